/*
 * Connects a thumbnail service to the rows being drawn and removes a cache folder left by earlier
 * versions. image_for runs follow first, which drops queued requests when the folder's entries
 * change, and forgets cached images and reclassifies the folder when the listing or directory
 * changes. It then returns a cached image or one the service finished, or else queues a request
 * and returns nothing. set_drawn_side switches the flavor and discards images of the other size.
 * The old-cache cleanup runs on a jthread that the default destructor joins.
 */
#include "window/thumbnail_binder.hpp"

#include "window/trash_controller.hpp"
#include "model/workspace_roots.hpp"

#include "kavo_services/desktop_context.hpp"
#include "kavo_ui/wake.hpp"
#include "kavo_version/version.hpp"

#include <algorithm>
#include <unistd.h>

namespace files::app {

namespace {

// Milliseconds since the epoch for the cache key; an entry without a time counts as 0. For
// example, 5 s and 250000000 ns give 5250 ms.
int64_t modified_ms(const model::DirectoryEntry& e)
{
    if (!e.modified)
        return 0;
    return e.modified->unix_seconds * 1000 + int64_t(e.modified->nanoseconds / 1000000);
}

bool is_old_cache_file(std::string_view name)
{
    // Hidden names match only the temp files of cut-short writes; visible ones must be lowercase
    // hex digits before ".png", 68 characters in all.
    if (name.starts_with('.'))
        return name.find(".png.tmp-") != std::string_view::npos;
    return name.size() == 68 && name.ends_with(".png")
        && std::all_of(name.begin(), name.end() - 4, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::unique_ptr<kavo_services::ThumbnailService> start_service(const std::filesystem::path& cache_dir)
{
    kavo_services::ThumbServiceOptions options;
    options.cache_dir = cache_dir;
    options.workers = 2;
    options.data_dirs = kavo_services::DesktopContext::from_environment().all_data_dirs();
    options.failure_folder = "kavo-files-" + std::string(kavo_version::k_version);
    // A null result leaves the binder without a service; every later call checks for that.
    return kavo_services::ThumbnailService::create(std::move(options), [] { kavo_ui::wake(); });
}

}

void remove_old_thumbnail_cache(const std::filesystem::path& folder)
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().native();
        // is_regular_file follows symbolic links, so the is_symlink test is what leaves links in
        // place.
        if (is_old_cache_file(name) && it->is_regular_file(ec) && !it->is_symlink(ec))
            ::unlink(it->path().c_str());
    }
    ::rmdir(folder.c_str());
}

ThumbnailBinder::ThumbnailBinder(std::filesystem::path cache_dir, std::optional<std::filesystem::path> old_cache)
    : m_cache_dir(std::move(cache_dir)), m_service(start_service(m_cache_dir))
{
    // The cleanup runs on its own thread, so the constructor does not wait on the folder scan.
    if (old_cache)
        m_cleanup = std::jthread([folder = std::move(*old_cache)] { remove_old_thumbnail_cache(folder); });
}

ThumbnailBinder::~ThumbnailBinder() = default;

void ThumbnailBinder::set_drawn_side(float pixels)
{
    auto flavor = kavo_services::flavor_for_side(pixels);
    if (flavor == m_flavor)
        return;
    m_flavor = flavor;
    // Pictures of the other size are not drawn any more; their requests may go.
    m_images.clear();
    if (m_service)
        m_service->begin_generation();
}

void ThumbnailBinder::follow(const model::FolderModel& folder)
{
    if (folder.entries_version() == m_entries_version)
        return;
    m_entries_version = folder.entries_version();
    // Requests for the old list that have not started are of no use any more; pictures of
    // another folder will not be drawn again.
    if (m_service)
        m_service->begin_generation();
    // Two levels: any new entries_version ends queued requests, but cached images and the location
    // class reset only when the listing generation or the directory changed.
    if (folder.listing_generation() != m_listing_generation || folder.current_dir() != m_followed_dir) {
        m_listing_generation = folder.listing_generation();
        m_followed_dir = folder.current_dir();
        m_images.clear();
        // Archive wins over remote and remote over Trash; image_for uses this class to decide
        // which entries may be thumbnailed.
        m_where = folder.archive()                                  ? Where::Archive
                : folder.presenting()                               ? Where::Remote
                : TrashController::contains(folder.current_dir()) ? Where::Trash
                                                                    : Where::Local;
    }
}

std::optional<kavo_ui::Image> ThumbnailBinder::image_for(const model::DirectoryEntry& entry, const model::FolderModel& folder)
{
    follow(folder);
    if (!m_service || entry.is_folder)
        return std::nullopt;
    const bool remote = m_where == Where::Archive || m_where == Where::Remote;
    if (remote && !m_remote_thumbnails)
        return std::nullopt;
    auto category = kavo_services::category_for_path(entry.path);
    // A path with no built-in category falls back to External, the outside thumbnailer, only in a
    // local folder.
    if (category == kavo_services::ThumbCategory::None) {
        if (remote || m_where == Where::Trash)
            return std::nullopt;
        category = kavo_services::ThumbCategory::External;
    }
    // The key holds content hash, time, size and flavor, so a changed file or another size misses
    // any earlier entry.
    auto key = kavo_services::ThumbKey::of_path_meta(entry.path, entry.content_hash.optional(), modified_ms(entry), entry.size, m_flavor);
    if (auto it = m_images.find(key); it != m_images.end())
        return it->second;
    // A finished picture is converted once and kept in m_images, so later frames skip the service.
    if (auto picture = m_service->picture(key)) {
        auto image = kavo_ui::Image::from_argb32(picture->width, picture->height, picture->pixels);
        m_images.emplace(key, image);
        return image;
    }
    // Only an Unknown status sends a request, so a row drawn every frame while its thumbnail is
    // queued asks just once.
    if (m_service->status(key) == kavo_services::ThumbStatus::Unknown) {
        // A collaborative file is readable here only when its content is on this device.
        bool collaborative = model::is_inside_roots(folder.current_dir(), folder.workspace_roots());
        // Residency from availability decides when present; without it, a missing sync state or
        // Local counts as readable.
        bool readable = entry.availability ? entry.availability->residency.state == collab::Residency::State::Resident
                                           : !entry.sync_state || *entry.sync_state == model::SyncState::Local;
        kavo_services::ThumbRequest request;
        request.path = entry.path;
        request.key = key;
        request.category = category;
        request.flavor = m_flavor;
        request.mime_type = entry.mime_type.str();
        request.collaborative = collaborative;
        // Files outside the workspace roots always count as locally readable.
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
