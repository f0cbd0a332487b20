#pragma once

#include "model/folder_model.hpp"

#include "kavo_services/thumbnails.hpp"
#include "kavo_ui/image.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>

namespace files::app {

// Removes the thumbnail folder earlier versions kept among the settings: the thumbnails they
// wrote there (64 hex digits and ".png") and the hidden files of writes cut short, then the
// folder when nothing else is left in it. Anything else a user put there stays.
void remove_old_thumbnail_cache(const std::filesystem::path& folder);

// Binds the thumbnail service to the entries being drawn: asks for a thumbnail the first time
// an entry is drawn, hands out the finished pictures, and forgets what belonged to an earlier
// listing so the service does not work for rows that are gone.
//
// What is thumbnailed where: files in the Trash get no external thumbnailer run on them (a file
// thrown away is the likeliest to be hostile, and those programs parse it without our bounds);
// entries of a browsed archive and of a remote account get no thumbnail at all unless
// set_remote_thumbnails(true), and even then no external program.
class ThumbnailBinder {
public:
    // Thumbnails are kept in the shared cache below cache_dir; without a service (it could not
    // start) every entry shows its kind icon. old_cache, when given, is removed on a thread of
    // its own.
    explicit ThumbnailBinder(std::filesystem::path cache_dir, std::optional<std::filesystem::path> old_cache = {});
    ~ThumbnailBinder();

    // The ready thumbnail of an entry of the folder, or nothing yet.
    std::optional<kavo_ui::Image> image_for(const model::DirectoryEntry& entry, const model::FolderModel& folder);
    // The size thumbnails are drawn at, in device pixels; picks the cache's flavor.
    void set_drawn_side(float pixels);
    void set_remote_thumbnails(bool on) { m_remote_thumbnails = on; }
    // Waits until every thumbnail asked for is made (screenshots of thumbnails).
    void wait_until_idle();
    // Outstanding requests; nothing without a service.
    std::optional<size_t> pending() const;
    const std::filesystem::path& cache_dir() const { return m_cache_dir; }

private:
    enum class Where { Local, Trash, Archive, Remote };
    void follow(const model::FolderModel& folder);

    std::filesystem::path m_cache_dir;
    std::unique_ptr<kavo_services::ThumbnailService> m_service;
    std::unordered_map<kavo_services::ThumbKey, kavo_ui::Image> m_images;
    uint64_t m_entries_version = 0;
    uint64_t m_listing_generation = 0;
    std::filesystem::path m_followed_dir;
    Where m_where = Where::Local;
    kavo_services::ThumbFlavor m_flavor = kavo_services::ThumbFlavor::Normal;
    bool m_remote_thumbnails = false;
    std::jthread m_cleanup;
};

}
