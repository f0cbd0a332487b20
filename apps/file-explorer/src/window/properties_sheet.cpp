/*
 * Builds the text lines of the Properties sheet, each one a catalog message filled with named
 * arguments. For a single entry, properties_sheet starts with four fixed lines from the listing:
 * type, location, size and modified time. It then re-reads permissions and ownership with lstat
 * and adds one line for each optional projection the entry carries. several_properties_sheet
 * tallies files, folders, file bytes and parent folders across a selection. Both sheets keep their
 * size or total line at index 2, so the window can swap in folder_contents_text or
 * selection_total_text while counting goes on.
 */
#include "window/properties_sheet.hpp"

#include "command/resource_identity.hpp"
#include "controllers/availability/availability_sheets.hpp"
#include "fileops/image_size.hpp"
#include "i18n/catalog.hpp"
#include "i18n/formatters.hpp"
#include "model/column_texts.hpp"

#include "kavo_services/hex.hpp"
#include "kavo_services/utf8.hpp"

#include <fmt/format.h>

#include <cctype>
#include <grp.h>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace files::app {

namespace {

using collab::Residency;
using i18n::arg;
using i18n::count_arg;

std::string bytes_text(uint64_t bytes) { return i18n::format_bytes(bytes); }

// Each property adds a line only when it is present. Dimensions need both width and height.
void add_media_lines(std::vector<std::string>& lines, const kavo_collab::FilePropertiesV1& p)
{
    if (p.image_width && p.image_height)
        lines.push_back(i18n::t_args("files-property-dimensions", {i18n::arg("width", std::to_string(*p.image_width)), i18n::arg("height", std::to_string(*p.image_height))}));
    if (p.duration_ms)
        lines.push_back(i18n::t_args("files-property-duration", {arg("duration", duration_text(*p.duration_ms))}));
    if (p.page_count)
        lines.push_back(i18n::t_args("files-property-pages", {count_arg("count", *p.page_count)}));
    if (p.codec)
        lines.push_back(i18n::t_args("files-property-codec", {arg("codec", *p.codec)}));
    if (p.container)
        lines.push_back(i18n::t_args("files-property-container", {arg("container", *p.container)}));
}

// Partial shows only the bytes already held locally, while Resident shows the full size. The empty
// return is reached only for a state outside the three cases.
std::string residency_state(const Residency& r)
{
    switch (r.state) {
    case Residency::State::NotResident: return i18n::t("files-residency-metadata-only");
    case Residency::State::Partial: return i18n::t_args("files-residency-partly-local", {arg("bytes", bytes_text(r.resident_bytes))});
    case Residency::State::Resident: return i18n::t_args("files-residency-local", {arg("bytes", bytes_text(r.bytes))});
    }
    return {};
}

// Uses the reentrant lookup with its own 16 KiB buffer. If the call fails, finds no entry or has
// no name, the numeric id is shown instead, e.g. uid 1000 with no passwd entry gives "1000".
std::string name_of_user(uid_t uid)
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(uid);
}

// Same fallback as for users: a group without an entry shows as its number.
std::string name_of_group(gid_t gid)
{
    struct group entry {};
    struct group* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
        return found->gr_name;
    return std::to_string(gid);
}

// Read afresh rather than from the listing, so that the sheet shows what is on disk now.
void add_ownership_lines(std::vector<std::string>& lines, const model::DirectoryEntry& entry)
{
    struct stat st {};
    // lstat reports a symbolic link's own mode and owner, not its target's. When the call fails,
    // both lines are left out rather than shown as unknown.
    if (::lstat(entry.path.c_str(), &st) != 0)
        return;
    lines.push_back(i18n::t_args("files-property-permissions", {arg("mode", permissions_text(st.st_mode))}));
    lines.push_back(i18n::t_args("files-property-owner", {arg("owner", name_of_user(st.st_uid)), arg("group", name_of_group(st.st_gid))}));
}

}

// Worked example: mode 04750 fills "rwxr-x---", then setuid turns position 2 from 'x' into 's',
// giving "rwsr-x--- (4750)".
std::string permissions_text(mode_t mode)
{
    std::string text = "---------";
    const char* letters = "rwx";
    // The mask 0400 >> i walks owner, group and other through read, write and execute in that
    // order, and i % 3 picks the matching letter.
    for (int i = 0; i < 9; ++i)
        if (mode & (0400 >> i))
            text[size_t(i)] = letters[i % 3];
    // The special bits take the place of the execute letter, in capitals where execute is off.
    auto special = [&](mode_t bit, size_t at, char on) {
        if (mode & bit)
            text[at] = text[at] == 'x' ? on : char(std::toupper(on));
    };
    // Positions 2, 5 and 8 are the owner, group and other execute letters. For example, sticky
    // with others' execute off turns '-' into 'T'.
    special(S_ISUID, 2, 's');
    special(S_ISGID, 5, 's');
    special(S_ISVTX, 8, 't');
    // The mask drops the file-type bits, so only permission and special bits reach the octal form.
    return fmt::format("{} ({:04o})", text, mode & 07777);
}

// The counting flag picks the message that says the figure is still growing.
std::string folder_contents_text(uint64_t items, uint64_t bytes, bool counting)
{
    return i18n::t_args(counting ? "files-property-contents-counting" : "files-property-contents",
                        {count_arg("count", items), arg("size", bytes_text(bytes))});
}

// Hours appear only from 3,600,000 ms on. For example, 3,725,400 ms gives 3725 s and "1:02:05",
// while 65,000 ms gives "1:05" with unpadded minutes.
std::string duration_text(uint64_t ms)
{
    uint64_t seconds = ms / 1000;
    if (ms < 3'600'000)
        return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
    return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

Sheet properties_sheet(const model::DirectoryEntry& entry)
{
    const std::string unknown = i18n::t("files-property-unknown");
    // Any field that reads as an empty string is shown with the one localized unknown text fetched
    // above.
    auto or_unknown = [&](std::string value) { return value.empty() ? unknown : value; };
    Sheet sheet;
    sheet.title = i18n::t_args("files-properties-title", {arg("name", entry.name)});
    sheet.summary = properties_summary(entry);
    std::string type = entry.is_folder ? i18n::t("files-a11y-folder") : or_unknown(entry.mime_type.str());
    std::string location = or_unknown(kavo_services::lossy_utf8(entry.path.parent_path()));
    // A folder's size would be a walk of everything below it; the listing does not know it.
    std::string size = entry.is_folder ? unknown : model::size_text(entry);
    std::string modified = entry.modified ? model::modified_text(entry) : unknown;
    auto& lines = sheet.details;
    // The order fixes the size line at index 2, matching k_properties_size_line. Anything that
    // adds lines must come after these four. For a file, the exact byte count is added beside the
    // formatted size.
    lines = {
        i18n::t_args("files-property-type", {arg("type", type)}),
        i18n::t_args("files-property-location", {arg("location", location)}),
        entry.is_folder ? i18n::t_args("files-property-size", {arg("size", size)})
                        : i18n::t_args("files-property-size-exact", {arg("size", size), count_arg("bytes", entry.size)}),
        i18n::t_args("files-property-modified", {arg("time", modified)}),
    };
    add_ownership_lines(lines, entry);
    if (entry.record_id)
        lines.push_back(i18n::t_args("files-property-collaborative-record", {arg("record", uuid_text(*entry.record_id))}));
    if (entry.content_hash) {
        // Only the first eight bytes of the content hash are turned into hex for the line.
        auto prefix = std::span<const uint8_t>(*entry.content_hash).first(8);
        lines.push_back(i18n::t_args("files-property-content", {arg("hash", kavo_services::to_hex(prefix))}));
    }
    if (entry.metadata)
        add_media_lines(lines, entry.metadata->properties);
    // Outside a workspace nothing has read an image's size before: its header tells it.
    bool has_dimensions = entry.metadata && entry.metadata->properties.image_width;
    // The header is read only when no width came from metadata, the entry is not a folder and its
    // MIME type is an image. An unreadable header adds nothing.
    if (!has_dimensions && !entry.is_folder && entry.mime_type.view().starts_with("image/"))
        if (auto pixels = fileops::read_image_size(entry.path.fs()))
            lines.push_back(i18n::t_args("files-property-dimensions",
                                         {arg("width", std::to_string(pixels->width)), arg("height", std::to_string(pixels->height))}));
    if (entry.availability)
        lines.push_back(i18n::t_args("files-property-on-device", {arg("state", residency_state(entry.availability->residency))}));
    if (entry.share)
        lines.push_back(i18n::t_args("files-property-sharing", {count_arg("count", entry.share->active_grants())}));
    if (const auto& h = entry.history) {
        // Takes the larger of the recorded total and the versions held, so a partly loaded list
        // does not lower the count.
        uint64_t versions = std::max<uint64_t>(h->total_versions, h->versions.size());
        lines.push_back(i18n::t_args("files-property-history", {count_arg("versions", versions), count_arg("conflicts", h->open_conflicts())}));
    }
    return sheet;
}

// Folders add no bytes here; their contents arrive later through selection_total_text. Parent
// folders go into a set, so a location is named only when every entry shares one parent. An empty
// selection leaves the set empty and shows unknown.
Sheet several_properties_sheet(const std::vector<const model::DirectoryEntry*>& entries)
{
    uint64_t files = 0, folders = 0, bytes = 0;
    std::set<std::filesystem::path> places;
    for (const auto* entry : entries) {
        if (entry->is_folder) {
            ++folders;
        } else {
            ++files;
            bytes += entry->size;
        }
        places.insert(entry->path.fs().parent_path());
    }
    Sheet sheet;
    sheet.title = i18n::t_args("files-properties-several-title", {count_arg("count", entries.size())});
    sheet.summary = i18n::t("files-properties-summary");
    std::string location = places.size() == 1 ? kavo_services::lossy_utf8(*places.begin()) : i18n::t("files-property-unknown");
    sheet.details = {
        i18n::t_args("files-property-selection", {count_arg("files", files), count_arg("folders", folders)}),
        i18n::t_args("files-property-location", {arg("location", location)}),
        // Folders add their contents as they are counted.
        selection_total_text(entries.size(), bytes, folders > 0),
    };
    return sheet;
}

// The total appears both formatted and as an exact byte count, and the counting variant marks it
// as still growing.
std::string selection_total_text(uint64_t items, uint64_t bytes, bool counting)
{
    return i18n::t_args(counting ? "files-property-total-counting" : "files-property-total",
                        {count_arg("count", items), arg("size", bytes_text(bytes)), count_arg("bytes", bytes)});
}

}
