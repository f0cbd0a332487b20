#include "archives/archive_browse.hpp"

#include "archives/archive_kind.hpp"
#include "archives/archive_paths.hpp"
#include "archives/archive_reader.hpp"
#include "fileops/unique_fd.hpp"
#include "archives/zip_directory.hpp"

#include "model/entry_fields.hpp"

#include "kavo_services/text.hpp"
#include "kavo_services/utf8.hpp"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <unordered_map>

namespace files::fileops {

namespace {

using kavo_services::Error;

// A member as the listing needs it; the path views memory of the reader that produced it.
struct ListedMember {
    std::string_view path;
    ArchiveMember::Type type = ArchiveMember::Type::Other;
    uint64_t declared_size = 0;
    std::optional<int64_t> unix_seconds {};
    uint32_t nanoseconds = 0;
    // A ZIP member's DOS time, the writer's wall clock, when it has no time in UTC.
    std::optional<uint32_t> dos_datetime {};
};

class ChildCollector {
public:
    ChildCollector(const std::filesystem::path& archive, const std::string& inner)
        : m_prefix(inner.empty() ? std::string() : inner + "/")
    {
        m_base = archive.native();
        if (!m_base.ends_with('/'))
            m_base.push_back('/');
        m_base += m_prefix;
        ::tzset();
    }

    void add(const ListedMember& member)
    {
        std::string_view path = member.path;
        if (path.size() <= m_prefix.size() || !path.starts_with(m_prefix))
            return;
        std::string_view rest = path.substr(m_prefix.size());
        size_t slash = rest.find('/');
        bool deeper = slash != std::string_view::npos;
        if (!deeper && member.type == ArchiveMember::Type::Other)
            return;
        std::string_view name = deeper ? rest.substr(0, slash) : rest;
        bool is_folder = deeper || member.type == ArchiveMember::Type::Folder;

        // Looked up by view: most members of a big archive fall into a child already listed.
        auto found = m_index.find(name);
        if (found == m_index.end()) {
            found = m_index.emplace(std::string(name), m_entries.size()).first;
            model::DirectoryEntry& entry = m_entries.emplace_back();
            entry.name = kavo_services::lossy_utf8(name);
            entry.path = m_paths.join(m_base, false, name);
            entry.mime_type = m_mime_types.for_name(name);
            entry.is_folder = is_folder;
            entry.size = is_folder ? 0 : member.declared_size;
        }
        model::DirectoryEntry& entry = m_entries[found->second];
        // A name that is a file in one member and a folder in another is shown as the folder,
        // the one that can be opened.
        if (is_folder && !entry.is_folder) {
            entry.is_folder = true;
            entry.size = 0;
            entry.modified.reset();
        }
        if (!deeper && !entry.modified && entry.is_folder == is_folder)
            entry.modified = time_of(member);
    }

    model::EntryList take() { return std::move(m_entries); }

private:
    std::optional<model::LocalDateTime> time_of(const ListedMember& member)
    {
        if (member.unix_seconds)
            return model::LocalDateTime {*member.unix_seconds, member.nanoseconds, m_offsets.at(*member.unix_seconds)};
        if (member.dos_datetime) {
            int64_t seconds = m_offsets.instant_of_wall_clock(dos_wall_clock_seconds(*member.dos_datetime));
            return model::LocalDateTime {seconds, 0, m_offsets.at(seconds)};
        }
        return std::nullopt;
    }

    std::string m_prefix;
    std::string m_base;
    std::unordered_map<std::string, size_t, kavo_services::StringHash, std::equal_to<>> m_index;
    model::EntryList m_entries;
    model::UtcOffsets m_offsets;
    model::MimeTypes m_mime_types;
    model::EntryPath::Writer m_paths;
};

// A ZIP is listed from its central directory alone, which holds every name, type, size and time
// and is a fraction of the archive; nothing is allocated per member but the children.
std::expected<void, Error> list_zip(const std::filesystem::path& archive, ChildCollector& children)
{
    UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::unexpected(Error::from_errno(errno));
    ZipDirectoryReader directory = KAVO_TRY(ZipDirectoryReader::open(fd.get()));
    ArchiveLimits limits;
    std::string scratch;
    for (;;) {
        std::optional<ZipDirectoryEntry> entry = KAVO_TRY(directory.next());
        if (!entry)
            return {};
        std::optional<ArchiveMemberView> member = KAVO_TRY(admit_zip_entry(*entry, limits, scratch));
        if (!member)
            continue;
        ListedMember listed {.path = member->path, .type = member->type, .declared_size = member->declared_size, .unix_seconds = {},
                             .nanoseconds = 0, .dos_datetime = {}};
        if (entry->unix_mtime)
            listed.unix_seconds = entry->unix_mtime;
        else
            listed.dos_datetime = entry->dos_datetime;
        children.add(listed);
    }
}

}

std::expected<model::EntryList, kavo_services::Error> list_archive_folder(const std::filesystem::path& archive,
                                                                          const std::filesystem::path& inner_folder)
{
    std::string inner = KAVO_TRY(normalize_entry_name(inner_folder.native()));
    ChildCollector children(archive, inner);
    if (archive_kind(archive) == ArchiveKind::Zip) {
        KAVO_TRY(list_zip(archive, children));
        return children.take();
    }
    std::unique_ptr<ArchiveReader> reader = KAVO_TRY(ArchiveReader::open(archive));
    for (;;) {
        std::optional<ArchiveMember> member = KAVO_TRY(reader->next());
        if (!member)
            return children.take();
        children.add({member->path, member->type, member->declared_size, member->mtime_seconds, member->mtime_nanoseconds, std::nullopt});
    }
}

}
