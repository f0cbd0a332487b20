#pragma once

#include "controllers/controller_host.hpp"

#include <filesystem>
#include <vector>

namespace files::app {

// Compressing entries of the shown folder into a ZIP, extracting archives beside themselves, and
// copying members out of a browsed archive. Each runs as a job: the archive work on the worker,
// the undo record, the listing and the status back on the window's thread.
class ArchiveController {
public:
    explicit ArchiveController(ControllerHost& host) : m_host(host) {}

    // Compresses the entries at `indices` of the shown folder into one ZIP beside them, then
    // offers its name for editing.
    void compress(const std::vector<size_t>& indices);
    // Extracts the archives among the entries at `indices`; with no entries while an archive is
    // browsed, that archive.
    void extract(const std::vector<size_t>& indices);
    // Copies the members `items` of `archive` into `destination`.
    void paste_members(std::filesystem::path archive, std::vector<std::filesystem::path> items, std::filesystem::path destination);

private:
    ControllerHost& m_host;
};

}
