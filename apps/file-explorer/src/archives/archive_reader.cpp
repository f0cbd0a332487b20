/*
 * Reads ZIP and TAR archives, plain or gzip-compressed, member by member through libarchive. Each
 * header becomes an ArchiveMember with a normalized path and a size already admitted by
 * ArchiveLimits. For a ZIP, the central directory is first read into a plan of offsets, names,
 * types and sizes, sorted by local header offset. Each header libarchive later reads is matched
 * against the next plan entry, so the members read cannot differ from what the limits saw. Callers
 * alternate next() with copy_data_to() or read_data(), which use the m_declared, m_sparse and
 * m_member_path values that next() sets.
 */
#include "archives/archive_reader.hpp"

#include "jobs/job_progress.hpp"

#include "archives/archive_paths.hpp"
#include "archives/archive_source.hpp"
#include "archives/ascii_nocase.hpp"
#include "archives/utf8_names_scope.hpp"
#include "archives/zip_directory.hpp"

#include "kavo_services/error.hpp"
#include "kavo_services/utf8.hpp"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <unistd.h>

namespace files::fileops {

namespace {

using kavo_services::Error;

// Unlike archive_kind, every name falls back to Tar and any ".gz" means gzip, so "notes.gz" opens
// as a gzip TAR and a name without an extension opens as a plain TAR.
ArchiveKind reader_kind(const std::filesystem::path& path)
{
    std::string_view name(path.native());
    if (size_t slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    size_t dot = name.rfind('.');
    std::string_view extension = dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot + 1);
    if (equals_ascii_nocase(extension, "zip"))
        return ArchiveKind::Zip;
    if (equals_ascii_nocase(extension, "gz") || equals_ascii_nocase(extension, "tgz"))
        return ArchiveKind::TarGz;
    return ArchiveKind::Tar;
}

// libarchive's own text, or the system's for its errno, with that errno; some failures (a gzip
// stream that lacks its trailer) come with neither.
std::optional<Error> error_of(struct archive* a)
{
    // A negative errno from libarchive is treated as no errno; libarchive's text, when present,
    // wins and keeps that possibly zero errnum beside it.
    int errnum = std::max(archive_errno(a), 0);
    if (const char* text = archive_error_string(a))
        return Error {text, errnum};
    if (errnum > 0)
        return Error::from_errno(errnum);
    return std::nullopt;
}

Error error_or_unreadable(struct archive* a) { return error_of(a).value_or(Error::text_only("unreadable archive")); }

ArchiveMember::Type zip_member_type(ZipDirectoryEntry::Type type)
{
    return type == ZipDirectoryEntry::Type::Folder ? ArchiveMember::Type::Folder : ArchiveMember::Type::File;
}

// The attributes of a TAR member that travel, within the bounds of what one member may carry.
std::vector<ExtendedAttribute> attributes_of(struct archive_entry* entry)
{
    std::vector<ExtendedAttribute> kept;
    // The reset returns how many attributes the entry has, so zero means there is nothing to walk.
    if (archive_entry_xattr_reset(entry) == 0)
        return kept;
    size_t bytes = 0;
    const char* name = nullptr;
    const void* value = nullptr;
    size_t size = 0;
    // The walk stops once k_member_attributes_limit attributes are kept; skipped attributes do not
    // count toward it.
    while (archive_entry_xattr_next(entry, &name, &value, &size) == ARCHIVE_OK && kept.size() < k_member_attributes_limit) {
        if (!name)
            continue;
        std::string_view text(name);
        // Overlong names or values, and attributes that carries_over refuses, are skipped without
        // ending the walk.
        if (text.size() > k_attribute_name_limit || size > k_attribute_value_limit || !carries_over(text))
            continue;
        // This is written as a subtraction so bytes + size cannot overflow; once the byte budget
        // would be exceeded, no later attribute is tried, even a smaller one.
        if (size > k_member_attribute_bytes_limit - bytes)
            break;
        bytes += size;
        // A null value keeps the attribute name with an empty value.
        kept.push_back({std::string(text), std::string(static_cast<const char*>(value), value ? size : 0)});
    }
    return kept;
}

}

std::expected<std::optional<ArchiveMemberView>, Error> admit_zip_entry(const ZipDirectoryEntry& entry, ArchiveLimits& limits,
                                                                       std::string& scratch)
{
    // Returning nullopt rather than an error lets plan_zip keep a placeholder plan entry for the
    // link.
    if (entry.type == ZipDirectoryEntry::Type::Link)
        return std::nullopt;
    // The size admitted is the central directory's, and next_zip later holds libarchive to it.
    KAVO_TRY(limits.admit(entry.uncompressed_size));
    ArchiveMemberView member {.type = zip_member_type(entry.type), .declared_size = entry.uncompressed_size};
    member.path = KAVO_TRY(normalize_entry_name(entry.name, scratch));
    // "./" names the top folder itself; only a folder can be that.
    if (member.path.empty() && (member.type != ArchiveMember::Type::Folder || entry.name.empty()))
        return std::unexpected(Error::text_only(std::string(k_empty_entry)));
    return member;
}

std::expected<std::unique_ptr<ArchiveReader>, Error> ArchiveReader::open(const std::filesystem::path& path)
{
    std::unique_ptr<ArchiveSource> source = KAVO_TRY(ArchiveSource::open(path));
    return from_source(std::move(source), reader_kind(path));
}

std::expected<std::unique_ptr<ArchiveReader>, Error> ArchiveReader::open(UniqueFd fd, ArchiveKind kind)
{
    std::unique_ptr<ArchiveSource> source = KAVO_TRY(ArchiveSource::open(std::move(fd)));
    return from_source(std::move(source), kind);
}

std::expected<std::unique_ptr<ArchiveReader>, Error> ArchiveReader::from_source(std::unique_ptr<ArchiveSource> source, ArchiveKind kind)
{
    Utf8NamesScope utf8_names;
    struct archive* a = archive_read_new();
    if (!a)
        return std::unexpected(Error::from_errno(ENOMEM));
    // The reader owns the handle from here on, so its destructor frees the handle on every later
    // error return.
    std::unique_ptr<ArchiveReader> reader(new ArchiveReader(kind, std::move(source), a));
    if (kind == ArchiveKind::Zip) {
        archive_read_support_format_zip_seekable(a);
        // The ZIP plan is built from the central directory before the source is attached and
        // libarchive opens the stream.
        KAVO_TRY(reader->plan_zip());
    } else {
        archive_read_support_format_tar(a);
        if (kind == ArchiveKind::TarGz)
            archive_read_support_filter_gzip(a);
    }
    reader->m_source->attach(a);
    // A warning on open is accepted; any worse status fails the reader.
    if (int status = archive_read_open1(a); status != ARCHIVE_OK && status != ARCHIVE_WARN)
        return std::unexpected(error_or_unreadable(a));
    return reader;
}

std::expected<std::unique_ptr<ArchiveReader>, Error> ArchiveReader::open_checked(const std::filesystem::path& path)
{
    ArchiveLimits planned;
    if (reader_kind(path) != ArchiveKind::Zip) {
        // For a TAR, a first pass reads only the headers, so m_planned holds the whole archive's
        // totals before any data is written. That reader is then dropped and a fresh one is opened
        // for the real pass.
        std::unique_ptr<ArchiveReader> headers = KAVO_TRY(open(path));
        // next() admits each header into m_limits; any failure, a limit included, ends
        // open_checked.
        while (KAVO_TRY(headers->next())) {
        }
        planned = headers->m_limits;
    }
    std::unique_ptr<ArchiveReader> reader = KAVO_TRY(open(path));
    // A ZIP's central directory was admitted as a whole when it was opened.
    reader->m_planned = reader->m_kind == ArchiveKind::Zip ? reader->m_limits : planned;
    return reader;
}

std::expected<void, Error> ArchiveReader::plan_zip()
{
    // The central directory is read straight from the file descriptor, apart from libarchive.
    ZipDirectoryReader directory = KAVO_TRY(ZipDirectoryReader::open(m_source->fd()));
    m_source->limit_size(int64_t(directory.end_of_end_record()));
    std::string scratch;
    for (;;) {
        std::optional<ZipDirectoryEntry> entry = KAVO_TRY(directory.next());
        if (!entry)
            break;
        ZipPlan plan {.local_header_offset = entry->local_header_offset, .declared_size = entry->uncompressed_size};
        std::optional<ArchiveMemberView> member = KAVO_TRY(admit_zip_entry(*entry, m_limits, scratch));
        if (member) {
            plan.name_begin = m_zip_names.size();
            plan.name_length = uint32_t(member->path.size());
            plan.type = member->type;
            // Only the permission and special bits of a recorded Unix mode are kept; when no mode
            // is recorded, none are set.
            plan.permissions = entry->unix_mode ? std::optional<mode_t>(mode_t(*entry->unix_mode & 07777)) : std::nullopt;
            // Names are packed into one string and addressed by offset and length, which avoids a
            // string object per entry.
            m_zip_names.append(member->path);
        } else {
            // A link keeps a plan entry so the header matching stays in step, but it carries no
            // name.
            plan.link = true;
        }
        m_zip_plan.push_back(plan);
    }
    // libarchive reads the members in the order of their local headers and reads one header once.
    std::stable_sort(m_zip_plan.begin(), m_zip_plan.end(),
                     [](const ZipPlan& a, const ZipPlan& b) { return a.local_header_offset < b.local_header_offset; });
    // Two directory entries that point at one local header would get a single member from
    // libarchive, so such archives are refused.
    for (size_t i = 1; i < m_zip_plan.size(); ++i) {
        if (m_zip_plan[i].local_header_offset == m_zip_plan[i - 1].local_header_offset)
            return std::unexpected(Error::text_only(std::string(k_zip_shared_header)));
    }
    return {};
}

ArchiveReader::ArchiveReader(ArchiveKind kind, std::unique_ptr<ArchiveSource> source, struct archive* handle)
    : m_kind(kind), m_source(std::move(source)), m_archive(handle)
{
}

ArchiveReader::~ArchiveReader() { archive_read_free(m_archive); }

Error ArchiveReader::library_error() const { return error_or_unreadable(m_archive); }

Error ArchiveReader::write_error(int error) const
{
    // The error names the current member, converted lossily to UTF-8.
    return Error::from_errno(error, kavo_services::lossy_utf8(std::string_view(m_member_path)));
}

Error ArchiveReader::truncated() const
{
    return Error::text_only(m_kind == ArchiveKind::Zip ? "truncated ZIP entry" : "truncated TAR entry");
}

std::expected<std::optional<ArchiveMember>, Error> ArchiveReader::next()
{
    Utf8NamesScope utf8_names;
    for (;;) {
        struct archive_entry* entry = nullptr;
        int status = archive_read_next_header(m_archive, &entry);
        if (status == ARCHIVE_EOF) {
            // libarchive ended before every planned ZIP member appeared.
            if (m_zip_next < m_zip_plan.size())
                return std::unexpected(Error::text_only(std::string(k_zip_entries_missing)));
            return std::nullopt;
        }
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return std::unexpected(library_error());

        // A name libarchive could not convert (invalid UTF-8 under ZIP's UTF-8 flag, a TAR name in
        // another form) is missing here, and that warning is only about the name.
        const char* name = archive_entry_pathname(entry);
        bool name_converted = name != nullptr;
        if (m_kind == ArchiveKind::Zip) {
            // Any other warning on a ZIP header says that the central directory and the local
            // header disagree (sizes, checksum); the central directory's sizes are the ones the
            // limits were meant to see, so such an archive is refused rather than read by the
            // other set. The name is the directory's in any case.
            if (status == ARCHIVE_WARN && name_converted)
                return std::unexpected(library_error());
            std::optional<ArchiveMember> member = KAVO_TRY(next_zip(entry));
            if (!member)
                continue;
            return member;
        }

        mode_t type = archive_entry_filetype(entry);
        // TAR hard links and symbolic links are skipped before admission, so they never count
        // toward the limits.
        if (archive_entry_hardlink(entry) || type == AE_IFLNK)
            continue;
        // When the plain name could not be converted, the UTF-8 form of the name is tried instead.
        if (!name)
            name = archive_entry_pathname_utf8(entry);
        if (!name)
            return std::unexpected(library_error());

        // A header without a size declares 0, so any data block for that member then fails the
        // bound in read_data.
        m_declared = archive_entry_size_is_set(entry) ? static_cast<uint64_t>(archive_entry_size(entry)) : 0;
        // This is recorded for read_data, which lets only a sparse member end short of its size.
        m_sparse = archive_entry_sparse_count(entry) > 0;
        KAVO_TRY(m_limits.admit(m_declared));

        ArchiveMember member;
        member.type = type == AE_IFREG ? ArchiveMember::Type::File
            : type == AE_IFDIR         ? ArchiveMember::Type::Folder
                                       : ArchiveMember::Type::Other;
        member.path = KAVO_TRY(normalize_entry_name(name));
        // "./" names the top folder itself, which tar writes first; only a folder can be that.
        if (member.path.empty() && (member.type != ArchiveMember::Type::Folder || *name == '\0'))
            return std::unexpected(Error::text_only(std::string(k_empty_entry)));
        member.declared_size = m_declared;
        m_member_path = member.path;
        if (archive_entry_mtime_is_set(entry)) {
            member.mtime_seconds = archive_entry_mtime(entry);
            long nanoseconds = archive_entry_mtime_nsec(entry);
            // Nanoseconds outside 0 to 999,999,999 are set to 0 instead of failing the member.
            member.mtime_nanoseconds = nanoseconds >= 0 && nanoseconds < 1'000'000'000 ? uint32_t(nanoseconds) : 0;
        }
        member.permissions = mode_t(archive_entry_perm(entry) & 07777);
        member.attributes = attributes_of(entry);
        return member;
    }
}

// The member libarchive read, as the central directory describes it; nullopt for a link.
std::expected<std::optional<ArchiveMember>, Error> ArchiveReader::next_zip(struct archive_entry* entry)
{
    // libarchive produced more headers than the directory has entries.
    if (m_zip_next >= m_zip_plan.size())
        return std::unexpected(Error::text_only(std::string(k_zip_entries_extra)));
    const ZipPlan& plan = m_zip_plan[m_zip_next++];
    mode_t type = archive_entry_filetype(entry);
    // Each header must be the kind the plan expects: a link for a link, a folder for a folder, and
    // for a file anything that is neither a link nor a folder.
    bool matches = plan.link ? type == AE_IFLNK
        : type == AE_IFDIR   ? plan.type == ArchiveMember::Type::Folder
                             : type != AE_IFLNK && plan.type == ArchiveMember::Type::File;
    // A size that libarchive reports must equal the directory's; when the size is unset it is not
    // checked here, but read_data still bounds the data by the directory's size.
    if (!plan.link && archive_entry_size_is_set(entry) && uint64_t(archive_entry_size(entry)) != plan.declared_size)
        matches = false;
    if (!matches)
        return std::unexpected(Error::text_only(std::string(k_zip_entries_disagree)));
    if (plan.link)
        return std::nullopt;

    ArchiveMember member;
    member.type = plan.type;
    member.path.assign(m_zip_names, plan.name_begin, plan.name_length);
    member.declared_size = plan.declared_size;
    m_declared = plan.declared_size;
    m_sparse = false;
    m_member_path = member.path;
    // Unlike TAR, only whole seconds are taken here, and the permissions come from the central
    // directory rather than from libarchive.
    if (archive_entry_mtime_is_set(entry))
        member.mtime_seconds = archive_entry_mtime(entry);
    member.permissions = plan.permissions;
    return member;
}

std::expected<void, Error> ArchiveReader::copy_data_to(int fd)
{
    // Each block is written at its own offset with pwrite, so gaps between sparse blocks are left
    // unwritten.
    bool extend = KAVO_TRY(read_data([&](std::span<const char> bytes, uint64_t offset) -> std::expected<void, Error> {
        for (size_t done = 0; done < bytes.size();) {
            ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(offset + done));
            // Interrupted writes are retried, and short writes continue from where they stopped.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return std::unexpected(write_error(errno));
            done += size_t(n);
        }
        return {};
    }));
    // A sparse member that ends in a hole is extended to its declared size, which supplies the
    // trailing zeros that no block carried.
    if (extend && ::ftruncate(fd, off_t(m_declared)) != 0)
        return std::unexpected(write_error(errno));
    return {};
}

std::expected<bool, Error> ArchiveReader::read_data(const BlockWriter& write)
{
    Utf8NamesScope utf8_names;
    uint64_t end = 0;
    for (;;) {
        const void* data = nullptr;
        size_t length = 0;
        la_int64_t offset = 0;
        int status = archive_read_data_block(m_archive, &data, &length, &offset);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return std::unexpected(error_of(m_archive).value_or(truncated()));
        if (jobs::cancel_requested())
            return std::unexpected(Error::text_only(std::string(jobs::k_cancelled)));
        if (length > 0) {
            jobs::count_bytes(length);
            // Bounded before it is written: a member never grows past what the limits admitted.
            if (offset < 0 || uint64_t(offset) > m_declared || length > m_declared - uint64_t(offset))
                return std::unexpected(truncated());
            KAVO_TRY(write(std::span(static_cast<const char*>(data), length), uint64_t(offset)));
            // end tracks the furthest byte written, and blocks that arrive out of order do not
            // lower it.
            end = std::max(end, uint64_t(offset) + length);
        }
        // libarchive delivers the last block with a warning when the member's size or checksum
        // does not match its headers.
        if (status == ARCHIVE_WARN)
            return std::unexpected(end != m_declared ? truncated() : library_error());
    }
    // A sparse member may end in a hole, which no block covers.
    if (m_sparse && end < m_declared)
        return true;
    // Any other member must end exactly at its declared size; an empty member, declared 0 with no
    // blocks, ends at 0 and passes.
    if (end != m_declared)
        return std::unexpected(truncated());
    return false;
}

}
