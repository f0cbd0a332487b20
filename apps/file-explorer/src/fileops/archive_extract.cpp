#include "fileops/archive_extract.hpp"

#include "fileops/archive_paths.hpp"
#include "fileops/archive_reader.hpp"
#include "fileops/extraction_folder.hpp"
#include "fileops/names.hpp"

#include "i18n/catalog.hpp"
#include "jobs/job_progress.hpp"
#include "kavo_services/error.hpp"
#include "kavo_services/utf8.hpp"

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace files::fileops {

namespace {

using kavo_services::Error;

std::expected<void, Error> write_file(ArchiveReader& reader, ExtractionFolder& folder, std::string_view path)
{
    UniqueFd file = KAVO_TRY(folder.create_file(path));
    KAVO_TRY(reader.copy_data_to(file.get()));
    // Some file systems report a failed write only when the file is closed.
    if (::close(file.release()) != 0)
        return std::unexpected(Error::from_errno(errno, kavo_services::lossy_utf8(path)));
    return {};
}

// Writes the member that the reader returned last at `target` inside the folder.
std::expected<void, Error> write_member(ArchiveReader& reader, ExtractionFolder& folder, const ArchiveMember& member,
                                              std::string_view target)
{
    switch (member.type) {
    case ArchiveMember::Type::Folder: return folder.make_folder(target);
    case ArchiveMember::Type::File: return write_file(reader, folder, target);
    case ArchiveMember::Type::Other: break;
    }
    return {};
}

std::expected<std::vector<std::string>, Error> write_members(ArchiveReader& reader, ExtractionFolder& folder)
{
    std::vector<std::string> files;
    jobs::JobProgress* progress = jobs::current_progress();
    if (progress) {
        progress->set_items_total(reader.planned().entries());
        progress->add_bytes_total(reader.planned().declared_bytes());
    }
    for (;;) {
        if (jobs::cancel_requested())
            return std::unexpected(Error::text_only(std::string(jobs::k_cancelled)));
        std::optional<ArchiveMember> member = KAVO_TRY(reader.next());
        if (!member)
            return files;
        if (progress)
            progress->set_current(member->path);
        KAVO_TRY(write_member(reader, folder, *member, member->path));
        if (progress)
            progress->item_done();
        if (member->type == ArchiveMember::Type::File)
            files.push_back(std::move(member->path));
    }
}

// One item to copy out of an archive: a member and everything below it.
struct SelectedItem {
    // The member path, rebuilt by the entry path rule.
    std::string path;
    // Its final component: its name in the extraction folder, and the name it is placed under.
    std::string name;
    std::optional<Error> error;
    bool found = false;
    bool is_folder = false;
};

class Selection {
public:
    explicit Selection(const std::vector<std::filesystem::path>& items) : m_items(items.size())
    {
        for (size_t i = 0; i < items.size(); ++i) {
            SelectedItem& item = m_items[i];
            auto path = normalize_entry_name(items[i].native());
            if (!path)
                item.error = std::move(path.error());
            else if (path->empty())
                item.error = Error::text_only(std::string(k_empty_entry));
            else
                item.path = std::move(*path);
            item.name = item.path.substr(item.path.rfind('/') + 1);
        }
        // The views point into m_items, which is not resized from here on.
        std::unordered_map<std::string_view, size_t> names;
        for (size_t i = 0; i < m_items.size(); ++i) {
            SelectedItem& item = m_items[i];
            if (item.error)
                continue;
            if (!names.emplace(item.name, i).second)
                item.error = Error::text_only(std::string(k_member_name_twice));
            else
                m_by_path.emplace(item.path, i);
        }
    }

    bool empty() const { return m_by_path.empty(); }
    std::vector<SelectedItem>& items() { return m_items; }

    // The item a member belongs to and the member's path below it ("" for the item itself, else
    // starting with "/"). Only the member's own path and the folders above it are looked up, so
    // a large archive with a small selection costs a few lookups per member.
    std::optional<std::pair<SelectedItem*, std::string_view>> owner_of(std::string_view path)
    {
        for (size_t slash = path.find('/');; slash = path.find('/', slash + 1)) {
            std::string_view prefix = path.substr(0, slash);
            if (auto found = m_by_path.find(prefix); found != m_by_path.end())
                return std::pair {&m_items[found->second], path.substr(prefix.size())};
            if (slash == std::string_view::npos)
                return std::nullopt;
        }
    }

    void fail_all(const Error& error)
    {
        for (SelectedItem& item : m_items)
            if (!item.error)
                item.error = error;
    }

private:
    std::vector<SelectedItem> m_items;
    std::unordered_map<std::string_view, size_t> m_by_path;
};

// Writes the members of the selected items, each item under its name in the folder. A member
// that cannot be written fails its item only; the archive failing fails the whole read.
std::expected<void, Error> write_selected(ArchiveReader& reader, ExtractionFolder& folder, Selection& selection)
{
    std::string target;
    for (;;) {
        std::optional<ArchiveMember> next = KAVO_TRY(reader.next());
        if (!next)
            return {};
        const ArchiveMember& member = *next;
        auto owner = selection.owner_of(member.path);
        if (!owner)
            continue;
        auto [item, below] = *owner;
        if (item->error || (below.empty() && member.type == ArchiveMember::Type::Other))
            continue;
        item->found = true;
        item->is_folder = item->is_folder || !below.empty() || member.type == ArchiveMember::Type::Folder;
        target.assign(item->name).append(below);
        if (auto written = write_member(reader, folder, member, target); !written)
            item->error = std::move(written.error());
    }
}

// Moves a fully written item out of the extraction folder into `destination` under its name or
// the first free numbered one.
std::expected<std::filesystem::path, Error> place(ExtractionFolder& folder, const SelectedItem& item,
                                                  const std::filesystem::path& destination)
{
    if (!item.found)
        return std::unexpected(Error::text_only(std::string(k_member_not_found)));
    // A folder known only through members that write nothing (a pipe inside it) exists as well.
    if (item.is_folder)
        KAVO_TRY(folder.make_folder(item.name));
    NameParts parts = NameParts::split(std::filesystem::path(item.name));
    for (unsigned n = 1; n <= k_last_numbered_name; ++n) {
        std::string candidate = numbered_name(parts, n);
        auto moved = folder.move_out(item.name, candidate);
        if (moved)
            return destination / candidate;
        if (moved.error() != EEXIST)
            return std::unexpected(Error::from_errno(moved.error(), kavo_services::lossy_utf8(std::string_view(candidate))));
    }
    return std::unexpected(Error::text_only(i18n::t_args("files-destination-names-exhausted",
                                                         {i18n::arg("name", kavo_services::lossy_utf8(std::string_view(item.name))),
                                                          i18n::arg("path", kavo_services::lossy_utf8(destination))})));
}

}

std::expected<std::vector<std::filesystem::path>, Error> extract_archive(const std::filesystem::path& archive,
                                                                         const std::filesystem::path& destination)
{
    struct stat st {};
    if (::lstat(destination.c_str(), &st) == 0)
        return std::unexpected(Error {std::string(k_destination_exists), EEXIST});
    std::filesystem::path parent = destination.parent_path();
    if (parent.empty())
        return std::unexpected(Error::text_only("destination has no parent"));
    std::string name = destination.filename().native();
    if (name.empty())
        return std::unexpected(Error::text_only("destination has no name"));
    // An archive that is refused is refused here, before anything is created.
    std::unique_ptr<ArchiveReader> reader = KAVO_TRY(ArchiveReader::open_checked(archive));
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec)
        return std::unexpected(Error::from_errno(ec.value(), kavo_services::lossy_utf8(parent)));

    std::unique_ptr<ExtractionFolder> folder = KAVO_TRY(ExtractionFolder::reserve(parent, name));
    std::vector<std::string> files = KAVO_TRY(write_members(*reader, *folder));
    KAVO_TRY(folder->publish());

    std::vector<std::filesystem::path> paths;
    paths.reserve(files.size());
    std::string base = destination.native();
    if (!base.ends_with('/'))
        base.push_back('/');
    for (const std::string& relative : files)
        paths.emplace_back(base + relative);
    return paths;
}

std::vector<std::expected<std::filesystem::path, Error>> extract_members(const std::filesystem::path& archive,
                                                                         const std::vector<std::filesystem::path>& items,
                                                                         const std::filesystem::path& folder)
{
    Selection selection(items);
    std::vector<std::expected<std::filesystem::path, Error>> outcomes;
    outcomes.reserve(items.size());
    // Every item without an error by then has its members in `staging`.
    auto finish = [&](ExtractionFolder* staging) {
        for (const SelectedItem& item : selection.items()) {
            if (item.error)
                outcomes.emplace_back(std::unexpected(*item.error));
            else
                outcomes.push_back(place(*staging, item, folder));
        }
        return std::move(outcomes);
    };
    if (selection.empty())
        return finish(nullptr);

    auto reader = ArchiveReader::open_checked(archive);
    if (!reader) {
        selection.fail_all(reader.error());
        return finish(nullptr);
    }
    auto staging = ExtractionFolder::reserve(folder, archive.filename().native());
    if (!staging) {
        selection.fail_all(staging.error());
        return finish(nullptr);
    }
    if (auto written = write_selected(**reader, **staging, selection); !written)
        selection.fail_all(written.error());
    // What was not placed goes with the extraction folder.
    return finish(staging->get());
}

}
