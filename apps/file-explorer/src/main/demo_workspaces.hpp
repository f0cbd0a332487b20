#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace files::launch {

// The files of the sync demo in the order they are written, each with its sync state.
inline constexpr std::pair<std::string_view, std::string_view> k_sync_demo_files[] = {
    {"Design brief.md", "local"},           {"meeting-notes.txt", "local"},      {"Q3 budget.ods", "projected"},
    {"architecture.pdf", "projected"},      {"launch-video.mp4", "downloading"}, {"dataset.parquet", "downloading"},
};

// Each builds its demo afresh in the temporary folder and answers the folder a scene shows, or
// why it could not be made; the first step that fails ends the seeding.
std::expected<std::filesystem::path, std::string> seed_sync_demo();
std::expected<std::filesystem::path, std::string> seed_thumbnails_demo();
std::expected<std::filesystem::path, std::string> seed_fs_thumbnails_demo();
std::expected<std::filesystem::path, std::string> seed_archive_demo();

// The demo a scene shows, seeded; nothing for a scene without one.
std::expected<std::optional<std::filesystem::path>, std::string> seed_scene_demo(std::string_view scene);

}
