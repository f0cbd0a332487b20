#pragma once

#include "archives/archive_kind.hpp"
#include "archives/archive_limits.hpp"
#include "fileops/item_attributes.hpp"
#include "fileops/unique_fd.hpp"
#include "kavo_services/error.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct archive;
struct archive_entry;

namespace files::fileops {

class ArchiveSource;
struct ZipDirectoryEntry;

inline constexpr std::string_view k_zip_shared_header = "two entries of the ZIP archive share one local header";
inline constexpr std::string_view k_zip_entries_disagree = "the ZIP central directory does not match the entries it lists";

// One member of an archive as extraction and browsing see it: it passed the limits and the entry
// path rule, and it is not a link.
struct ArchiveMember {
    enum class Type { File, Folder, Other };

    Type type = Type::Other;
    // The rebuilt entry path, components joined by "/"; empty only for a folder entry that names
    // the archive's own top folder ("./", as tar writes it).
    std::string path;
    uint64_t declared_size = 0;
    std::optional<int64_t> mtime_seconds;
    uint32_t mtime_nanoseconds = 0;
    // The permission bits the archive records (set-ID and sticky bits included; extraction
    // drops them), when it records any.
    std::optional<mode_t> permissions {};
    // The extended attributes a TAR member carries that travel (item_attributes.hpp), within
    // the bounds below; others are left out.
    std::vector<ExtendedAttribute> attributes {};
};

// What a member may carry in extended attributes; beyond that they are left out, as they would be
// by a file system without room for them.
inline constexpr size_t k_member_attributes_limit = 64;
inline constexpr size_t k_member_attribute_bytes_limit = size_t(256) << 10;
inline constexpr size_t k_attribute_name_limit = 255;

// The same member as a view, for walks that keep nothing per member.
struct ArchiveMemberView {
    std::string_view path {};
    ArchiveMember::Type type = ArchiveMember::Type::Other;
    uint64_t declared_size = 0;
};

// The rules a ZIP central directory record passes before it is used, by extraction and browsing
// alike: a link is skipped (nullopt) without being counted; anything else is admitted by the
// limits with its uncompressed size and its name rebuilt by the entry path rule (the path views
// the record or `scratch`). A ZIP has only files, folders and links.
std::expected<std::optional<ArchiveMemberView>, kavo_services::Error> admit_zip_entry(const ZipDirectoryEntry& entry,
                                                                                      ArchiveLimits& limits,
                                                                                      std::string& scratch);

// Reads an archive as untrusted input with libarchive: ZIP through the seekable reader (central
// directory sizes), TAR through the tar reader, gzip-compressed TAR through the gzip filter and
// nothing else. Error texts of libarchive are passed on unchanged.
//
// A ZIP's central directory is read first with our own reader: every member passes the limits
// and the entry path rule before the first one is read, and names are taken from there byte for
// byte, where libarchive would recompose a UTF-8 name (so that "café" spelled with a combining
// accent and "café" with a precomposed one, two different names, would collide). The members
// libarchive then reads, in the order of their local headers, are matched one to one with the
// directory's; an archive whose entries do not all turn up fails.
class ArchiveReader {
public:
    // The reader by extension: "zip" is ZIP, "gz" and "tgz" gzip-compressed TAR, anything else TAR.
    static std::expected<std::unique_ptr<ArchiveReader>, kavo_services::Error> open(const std::filesystem::path& archive);
    // The same, for readers whose members will be written: every member's header is read once
    // beforehand (ZIP: the central directory, which open() reads anyway; TAR: a pass over the
    // headers that skips the data), so that an archive the limits or the path rule refuse is
    // refused before anything is written.
    static std::expected<std::unique_ptr<ArchiveReader>, kavo_services::Error> open_checked(const std::filesystem::path& archive);
    // The reader of an archive open on `fd`, read as `kind`.
    static std::expected<std::unique_ptr<ArchiveReader>, kavo_services::Error> open(UniqueFd fd, ArchiveKind kind);
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;
    ~ArchiveReader();

    // The next member in archive order, nullopt after the last. Symbolic and hard links are
    // skipped without being counted; every other entry is admitted by the limits and then
    // rebuilt by the path rule, either of which can fail the archive.
    std::expected<std::optional<ArchiveMember>, kavo_services::Error> next();

    // Writes the data of the member that next() returned into fd (at its offsets, so sparse
    // members keep their holes). Never writes past the declared size, and fails with "truncated
    // ZIP entry" or "truncated TAR entry" unless exactly the declared size arrived.
    std::expected<void, kavo_services::Error> copy_data_to(int fd);

    // The same checks as copy_data_to, with the blocks handed to write(bytes, offset) instead,
    // in the order they arrive; a failure of write ends the read with it. Returns whether the
    // file must then be extended to the declared size (a sparse member that ends in a hole).
    using BlockWriter = std::function<std::expected<void, kavo_services::Error>(std::span<const char>, uint64_t)>;
    std::expected<bool, kavo_services::Error> read_data(const BlockWriter& write);

    // The size declared for the member that next() returned.
    uint64_t declared_size() const { return m_declared; }

    // The entry count and declared bytes of the whole archive, for a reader from open_checked.
    const ArchiveLimits& planned() const { return m_planned; }

private:
    // One record of the ZIP central directory, in the order libarchive reads the members.
    struct ZipPlan {
        uint64_t local_header_offset = 0;
        uint64_t declared_size = 0;
        // Of the rebuilt path in m_zip_names.
        size_t name_begin = 0;
        uint32_t name_length = 0;
        bool link = false;
        ArchiveMember::Type type = ArchiveMember::Type::Other;
        std::optional<mode_t> permissions {};
    };

    static std::expected<std::unique_ptr<ArchiveReader>, kavo_services::Error> from_source(std::unique_ptr<ArchiveSource> source,
                                                                                           ArchiveKind kind);
    ArchiveReader(ArchiveKind kind, std::unique_ptr<ArchiveSource> source, struct archive* handle);
    std::expected<void, kavo_services::Error> plan_zip();
    std::expected<std::optional<ArchiveMember>, kavo_services::Error> next_zip(::archive_entry* entry);
    kavo_services::Error library_error() const;
    kavo_services::Error truncated() const;
    kavo_services::Error write_error(int error) const;

    ArchiveKind m_kind;
    std::unique_ptr<ArchiveSource> m_source;
    struct archive* m_archive;
    ArchiveLimits m_limits;
    ArchiveLimits m_planned;
    std::vector<ZipPlan> m_zip_plan;
    std::string m_zip_names;
    size_t m_zip_next = 0;
    // Of the member next() returned last.
    std::string m_member_path;
    uint64_t m_declared = 0;
    bool m_sparse = false;
};

}
