/*
 * Lists the direct children of one folder inside an archive by reading every member once and
 * folding each into the entry for its first path component below that folder. A member further
 * down makes that component a folder entry, and the name index keeps one entry per name however
 * many members share it. Reading errors end the whole listing.
 */
#include "fileops/archive_browse.hpp"

#include "fileops/archive_paths.hpp"
#include "fileops/archive_reader.hpp"

#include "model/entry_fields.hpp"

#include "kavo_services/utf8.hpp"

#include <ctime>
#include <string_view>
#include <unordered_map>

namespace files::fileops {

namespace {

class ChildCollector {
public:
    ChildCollector(const std::filesystem::path& archive, const std::string& inner)
        : m_prefix(inner.empty() ? std::string() : inner + "/")
    {
        // Entry paths are built as the archive path, "/", then the prefix and the name.
        m_base = archive.native();
        if (!m_base.ends_with('/'))
            m_base.push_back('/');
        m_base += m_prefix;
        ::tzset();
    }

    void add(const ArchiveMember& member)
    {
        const std::string& path = member.path;
        // Skips members outside the folder and the folder's own member, whose path is no longer
        // than the prefix.
        if (path.size() <= m_prefix.size() || !path.starts_with(m_prefix))
            return;
        std::string_view rest = std::string_view(path).substr(m_prefix.size());
        size_t slash = rest.find('/');
        bool deeper = slash != std::string_view::npos;
        // A pipe or link directly at this level is not listed, though one deeper still makes its
        // folder appear.
        if (!deeper && member.type == ArchiveMember::Type::Other)
            return;
        std::string_view name = deeper ? rest.substr(0, slash) : rest;
        bool is_folder = deeper || member.type == ArchiveMember::Type::Folder;

        auto [slot, inserted] = m_index.try_emplace(std::string(name), m_entries.size());
        if (inserted) {
            model::DirectoryEntry& entry = m_entries.emplace_back();
            entry.name = kavo_services::lossy_utf8(name);
            entry.path = std::filesystem::path(m_base + std::string(name));
            entry.mime_type = model::mime_type_for_name(name);
            entry.is_folder = is_folder;
            entry.size = is_folder ? 0 : member.declared_size;
        }
        model::DirectoryEntry& entry = m_entries[slot->second];
        // A name that is a file in one member and a folder in another is shown as the folder,
        // the one that can be opened.
        if (is_folder && !entry.is_folder) {
            entry.is_folder = true;
            entry.size = 0;
            entry.modified.reset();
        }
        // The time comes only from a member at this level whose kind matches the entry, and the
        // first such member wins.
        if (!deeper && !entry.modified && member.mtime_seconds && entry.is_folder == is_folder)
            entry.modified = model::LocalDateTime {*member.mtime_seconds, member.mtime_nanoseconds, m_offsets.at(*member.mtime_seconds)};
    }

    // Moves the entries out; the collector holds none afterwards.
    model::EntryList take() { return std::move(m_entries); }

private:
    std::string m_prefix;
    std::string m_base;
    std::unordered_map<std::string, size_t> m_index;
    model::EntryList m_entries;
    model::UtcOffsets m_offsets;
};

}

std::expected<model::EntryList, kavo_services::Error> list_archive_folder(const std::filesystem::path& archive,
                                                                          const std::filesystem::path& inner_folder)
{
    std::string inner = KAVO_TRY(normalize_entry_name(inner_folder.native()));
    std::unique_ptr<ArchiveReader> reader = KAVO_TRY(ArchiveReader::open(archive));
    ChildCollector children(archive, inner);
    // Members are read until the reader reports none, and the children collected are returned
    // then.
    for (;;) {
        std::optional<ArchiveMember> member = KAVO_TRY(reader->next());
        if (!member)
            return children.take();
        children.add(*member);
    }
}

}
