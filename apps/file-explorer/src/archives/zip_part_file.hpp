#pragma once

#include "fileops/unique_fd.hpp"
#include "kavo_services/error.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace files::fileops {

// The file a ZIP is written as until it is complete, next to it: "NAME.zip.part" for NAME.zip,
// or "NAME n.zip.part" for the first n from 2 on when that is taken, so that a part left behind
// by a compression that died (or one still being written) never blocks another. Created
// exclusively, so that nothing planted under the name is truncated or followed, and locked as a
// work area (work_area_lock.hpp) for as long as it is written. Removed unless it was committed.
class ZipPartFile {
public:
    static std::expected<ZipPartFile, kavo_services::Error> create(const std::filesystem::path& zip_path);
    ZipPartFile(ZipPartFile&& other) noexcept;
    ZipPartFile& operator=(ZipPartFile&&) = delete;
    ~ZipPartFile();

    int fd() const { return m_fd.get(); }
    std::filesystem::path path() const { return m_folder / m_name; }

    // Flushes the file to disk and gives it its final name in the same folder without replacing
    // anything; the lock lasts until the part name is gone.
    std::expected<void, kavo_services::Error> commit(const std::filesystem::path& final_path);

private:
    ZipPartFile(std::filesystem::path folder, UniqueFd folder_fd, std::string name, UniqueFd fd);

    std::filesystem::path m_folder;
    UniqueFd m_folder_fd;
    // Empty once committed.
    std::string m_name;
    UniqueFd m_fd;
};

}
