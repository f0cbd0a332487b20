/*
 * Picks the names an extraction folder or a new ZIP file takes: archive suffixes are stripped from
 * the name, then a number is counted up until the name is free on disk. lstat decides what is
 * free, so a dangling link counts as taken. The check is a snapshot and reserves nothing.
 */
#include "archives/archive_names.hpp"

#include "kavo_services/utf8.hpp"

#include <string>
#include <string_view>
#include <sys/stat.h>

namespace files::fileops {

namespace {

// Taken means anything is there, a dangling link included.
bool is_taken(const std::filesystem::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void strip_all(std::string& name, std::string_view suffix)
{
    // Repeated copies are stripped too, and the order matters: "x.gz.tar" loses ".tar" but keeps
    // ".gz", because ".gz" was stripped before ".tar" was exposed.
    while (name.ends_with(suffix))
        name.resize(name.size() - suffix.size());
}

// `folder` / (base + suffix), else `folder` / (base + " n" + suffix) for the first free n >= 2.
std::filesystem::path first_free(const std::filesystem::path& folder, const std::string& base, std::string_view suffix)
{
    std::filesystem::path candidate = folder / (base + std::string(suffix));
    // n starts at 2, so the first numbered try is "photos 2" and never "photos 1".
    for (uint64_t n = 2; is_taken(candidate); ++n)
        candidate = folder / (base + " " + std::to_string(n) + std::string(suffix));
    return candidate;
}

}

std::string extraction_folder_name(const std::filesystem::path& archive)
{
    std::string name = archive.filename().native();
    strip_all(name, ".gz");
    strip_all(name, ".tar");
    strip_all(name, ".zip");
    // An archive named only ".tar.gz" strips to nothing and falls back to this name.
    if (name.empty())
        name = "Archive";
    return name;
}

std::string numbered_folder_name(const std::string& base, unsigned n)
{
    return n <= 1 ? base : base + " " + std::to_string(n);
}

std::filesystem::path extraction_destination(const std::filesystem::path& archive)
{
    return first_free(archive.parent_path(), extraction_folder_name(archive), "");
}

std::filesystem::path zip_destination(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& sources)
{
    std::string base = "Archive";
    if (sources.size() == 1) {
        std::string stem = sources.front().stem().native();
        if (!stem.empty() && kavo_services::is_valid_utf8(stem))
            base = std::move(stem);
    }
    return first_free(folder, base, ".zip");
}

}
