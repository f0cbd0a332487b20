/*
 * Turns the service's thumbnails into images for drawn entries and keeps them in m_images, keyed
 * by ThumbKey. follow is run on every image_for call. A new entries version starts a new service
 * generation, and a new listing also clears the images. A first lookup of an entry with status
 * Unknown sends one request; later draws pick up the finished picture.
 */
#include "files_app/thumbnail_binder.hpp"

#include "model/workspace_roots.hpp"

#include "kavo_ui/wake.hpp"

namespace files::app {

namespace {

// Milliseconds since the Unix epoch, 0 without a time. Example: 10 s and 250000000 ns give 10000 +
// 250 = 10250.
int64_t modified_ms(const model::DirectoryEntry& e)
{
    if (!e.modified)
        return 0;
    return e.modified->unix_seconds * 1000 + int64_t(e.modified->nanoseconds / 1000000);
}

}

// m_cache_dir is declared before m_service, so it is set before the service is created with it.
// The callback wakes the UI loop so that finished thumbnails get drawn.
ThumbnailBinder::ThumbnailBinder(std::filesystem::path cache_dir)
    : m_cache_dir(std::move(cache_dir)), m_service(kavo_services::ThumbnailService::create(m_cache_dir, 2, [] { kavo_ui::wake(); }))
{
}

void ThumbnailBinder::follow(const model::FolderModel& folder)
{
    // Nothing changed since the last call, so the pending requests and the images stay.
    if (folder.entries_version() == m_entries_version)
        return;
    m_entries_version = folder.entries_version();
    // Requests for the old list that have not started are of no use any more; pictures of
    // another folder will not be drawn again.
    if (m_service)
        m_service->begin_generation();
    // Only a new listing clears the images; a changed entry list within the same listing keeps
    // them.
    if (folder.listing_generation() != m_listing_generation) {
        m_listing_generation = folder.listing_generation();
        m_images.clear();
    }
}

std::optional<kavo_ui::Image> ThumbnailBinder::image_for(const model::DirectoryEntry& entry, const model::FolderModel& folder)
{
    follow(folder);
    // Folders and entries inside an archive get no thumbnail.
    if (!m_service || entry.is_folder || folder.archive())
        return std::nullopt;
    auto category = kavo_services::category_for_path(entry.path);
    if (category == kavo_services::ThumbCategory::None)
        return std::nullopt;
    // The key includes the content hash, modified time and size, so a changed file gets a new key
    // and never reuses an old image.
    auto key = kavo_services::ThumbKey::of_path_meta(entry.path, entry.content_hash.optional(), modified_ms(entry), entry.size);
    if (auto it = m_images.find(key); it != m_images.end())
        return it->second;
    // A finished picture is converted once and then served from m_images.
    if (auto picture = m_service->picture(key)) {
        auto image = kavo_ui::Image::from_argb32(picture->width, picture->height, picture->pixels);
        m_images.emplace(key, image);
        return image;
    }
    // A request is sent only while the service knows nothing of the key, so repeated draws do not
    // queue it again.
    if (m_service->status(key) == kavo_services::ThumbStatus::Unknown) {
        // A collaborative file is readable here only when its content is on this device.
        bool collaborative = model::is_inside_roots(folder.current_dir(), folder.workspace_roots());
        // Residency decides when availability is known; otherwise a missing sync state or Local
        // counts as readable.
        bool readable = entry.availability ? entry.availability->residency.state == collab::Residency::State::Resident
                                           : !entry.sync_state || *entry.sync_state == model::SyncState::Local;
        kavo_services::ThumbRequest request;
        request.path = entry.path;
        request.key = key;
        request.category = category;
        request.collaborative = collaborative;
        request.locally_readable = !collaborative || readable;
        request.priority = 1;  // asked while drawing: the entry is visible
        m_service->request_file(request);
    }
    return std::nullopt;
}

void ThumbnailBinder::wait_until_idle()
{
    if (m_service)
        m_service->block_until_idle();
}

std::optional<size_t> ThumbnailBinder::pending() const
{
    if (!m_service)
        return std::nullopt;
    return m_service->pending();
}

}
