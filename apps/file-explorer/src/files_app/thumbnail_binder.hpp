#pragma once

#include "model/folder_model.hpp"

#include "kavo_services/thumbnails.hpp"
#include "kavo_ui/image.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_map>

namespace files::app {

// Binds the thumbnail service to the entries being drawn: asks for a thumbnail the first time
// an entry is drawn, hands out the finished pictures, and forgets what belonged to an earlier
// listing so the service does not work for rows that are gone.
class ThumbnailBinder {
public:
    // Thumbnails are kept in cache_dir; without a service (it could not start) every entry
    // shows its kind icon.
    explicit ThumbnailBinder(std::filesystem::path cache_dir);

    // The ready thumbnail of an entry of the folder, or nothing yet.
    std::optional<kavo_ui::Image> image_for(const model::DirectoryEntry& entry, const model::FolderModel& folder);
    // Waits until every thumbnail asked for is made (screenshots of thumbnails).
    void wait_until_idle();
    // Outstanding requests; nothing without a service.
    std::optional<size_t> pending() const;
    const std::filesystem::path& cache_dir() const { return m_cache_dir; }

private:
    void follow(const model::FolderModel& folder);

    std::filesystem::path m_cache_dir;
    std::unique_ptr<kavo_services::ThumbnailService> m_service;
    std::unordered_map<kavo_services::ThumbKey, kavo_ui::Image> m_images;
    uint64_t m_entries_version = 0;
    uint64_t m_listing_generation = 0;
};

}
