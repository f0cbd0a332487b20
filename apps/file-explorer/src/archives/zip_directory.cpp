#include "archives/zip_directory.hpp"

#include "kavo_services/utf8.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fmt/format.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace files::fileops {

namespace {

using kavo_services::Error;

constexpr size_t k_end_record_size = 22;
constexpr size_t k_locator_size = 20;
constexpr size_t k_zip64_end_record_size = 56;
constexpr size_t k_header_size = 46;
constexpr size_t k_max_comment = 0xFFFF;
// Large enough for the largest record (three 16-bit lengths after the fixed part) and for the
// whole directory of most archives, 100,000 members with 20-byte names included.
constexpr size_t k_window_size = size_t(8) << 20;

constexpr uint32_t k_end_signature = 0x06054b50;
constexpr uint32_t k_locator_signature = 0x07064b50;
constexpr uint32_t k_zip64_end_signature = 0x06064b50;
constexpr uint32_t k_header_signature = 0x02014b50;

constexpr std::string_view k_unexpected_end = "unexpected end of the ZIP archive";

uint16_t u16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const unsigned char* p) { return uint32_t(u16(p)) | uint32_t(u16(p + 2)) << 16; }
uint64_t u64(const unsigned char* p) { return uint64_t(u32(p)) | uint64_t(u32(p + 4)) << 32; }

constexpr std::array<uint32_t, 256> k_crc_table = [] {
    std::array<uint32_t, 256> table {};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}();

uint32_t crc32_of(std::string_view bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes)
        crc = k_crc_table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::unexpected<Error> failure(std::string_view text) { return std::unexpected(Error::text_only(std::string(text))); }

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    auto year_of_era = unsigned(year - era * 400);
    unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + int64_t(day_of_era) - 719468;
}

// Why an end record candidate was passed over, worst last; the worst one met is reported when
// no candidate is usable.
enum class Rejection { NotARecord, MultiDisk, NoDirectory };

struct EndRecord {
    uint64_t entries = 0;
    uint64_t directory_size = 0;
    // Where the record says the directory starts, and where it was found.
    uint64_t stated_start = 0;
    uint64_t directory_start = 0;
    // Where the directory must end: the ZIP64 end record, else the end record.
    uint64_t directory_end = 0;
    bool zip64 = false;
};

}

struct ZipDirectoryReader::State {
    int fd = -1;
    std::span<const unsigned char> memory;
    uint64_t size = 0;

    uint64_t declared = 0;
    bool zip64 = false;
    uint64_t end_of_end_record = 0;
    uint64_t directory_start = 0;
    uint64_t directory_size = 0;
    uint64_t correction = 0;

    uint64_t consumed = 0;
    uint64_t parsed = 0;
    bool finished = false;

    // The part of the directory in memory: [window_start, window_start + window_length) of the
    // directory's bytes.
    std::unique_ptr<unsigned char[]> buffer;
    size_t capacity = 0;
    const unsigned char* window = nullptr;
    uint64_t window_start = 0;
    size_t window_length = 0;

    // `length` bytes at `offset` of the archive, which the caller has checked lie inside it: a
    // view of the memory, or read into `into`.
    std::expected<const unsigned char*, Error> read(uint64_t offset, size_t length, unsigned char* into) const
    {
        if (fd < 0)
            return memory.data() + offset;
        for (size_t done = 0; done < length;) {
            ssize_t n = ::pread(fd, into + done, length - done, off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return std::unexpected(Error::from_errno(errno));
            // The file shrank since its size was taken.
            if (n == 0)
                return failure(k_unexpected_end);
            done += size_t(n);
        }
        return into;
    }

    bool has_signature(uint64_t offset, uint32_t signature) const
    {
        if (offset > size || size - offset < 4)
            return false;
        unsigned char bytes[4];
        auto p = read(offset, 4, bytes);
        return p && u32(*p) == signature;
    }

    // Makes [consumed, consumed + length) of the directory available at window.
    std::expected<const unsigned char*, Error> directory_bytes(size_t length)
    {
        if (consumed < window_start || consumed + length > window_start + window_length) {
            size_t load = size_t(std::min<uint64_t>(capacity, directory_size - consumed));
            if (fd >= 0 && !buffer)
                buffer.reset(new unsigned char[capacity]);
            window = KAVO_TRY(read(directory_start + consumed, load, buffer.get()));
            window_start = consumed;
            window_length = load;
        }
        return window + (consumed - window_start);
    }

    std::expected<EndRecord, Rejection> judge(const unsigned char* record, uint64_t position) const;
    std::expected<void, Error> locate();
    std::expected<ZipDirectoryEntry, Error> parse(const unsigned char* header) const;
};

// Whether the end record at `position` describes a directory that is there.
std::expected<EndRecord, Rejection> ZipDirectoryReader::State::judge(const unsigned char* p, uint64_t position) const
{
    using R = Rejection;
    if (u16(p + 20) > size - position - k_end_record_size)
        return std::unexpected(R::NotARecord);
    uint32_t disk = u16(p + 4);
    uint32_t directory_disk = u16(p + 6);
    uint64_t entries_here = u16(p + 8);
    EndRecord end {.entries = u16(p + 10), .directory_size = u32(p + 12), .stated_start = u32(p + 16), .directory_end = position};

    if (position >= k_locator_size && has_signature(position - k_locator_size, k_locator_signature)) {
        unsigned char locator_bytes[k_locator_size];
        auto locator = read(position - k_locator_size, k_locator_size, locator_bytes);
        if (!locator)
            return std::unexpected(R::NotARecord);
        if (u32(*locator + 4) != 0 || u32(*locator + 16) > 1)
            return std::unexpected(R::MultiDisk);
        uint64_t locator_position = position - k_locator_size;
        // Where the locator says, or right before it when data was prepended to the archive.
        std::optional<uint64_t> found;
        uint64_t stated = u64(*locator + 8);
        if (stated <= locator_position && locator_position - stated >= k_zip64_end_record_size
            && has_signature(stated, k_zip64_end_signature))
            found = stated;
        else if (locator_position >= k_zip64_end_record_size
                 && has_signature(locator_position - k_zip64_end_record_size, k_zip64_end_signature))
            found = locator_position - k_zip64_end_record_size;
        if (found) {
            unsigned char zip64_bytes[k_zip64_end_record_size];
            auto record = read(*found, k_zip64_end_record_size, zip64_bytes);
            if (!record)
                return std::unexpected(R::NotARecord);
            disk = u32(*record + 16);
            directory_disk = u32(*record + 20);
            entries_here = u64(*record + 24);
            end = {.entries = u64(*record + 32),
                   .directory_size = u64(*record + 40),
                   .stated_start = u64(*record + 48),
                   .directory_end = *found,
                   .zip64 = true};
        } else if (end.entries == 0xFFFF || end.directory_size == 0xFFFFFFFF || end.stated_start == 0xFFFFFFFF) {
            return std::unexpected(R::NotARecord);
        }
    }
    if (disk != 0 || directory_disk != 0 || entries_here != end.entries)
        return std::unexpected(R::MultiDisk);
    // The directory lies before its end record; an end record pointing elsewhere is no record.
    if (end.directory_size > end.directory_end || end.stated_start > end.directory_end - end.directory_size)
        return std::unexpected(R::NotARecord);
    end.directory_start = end.stated_start;
    if (end.directory_size < 4)
        return end;
    // Right before the end record, where it is in every archive written in one go, or further on
    // than stated when data was prepended to the archive; else where the record says, with
    // something between the directory and the end record.
    uint64_t adjacent = end.directory_end - end.directory_size;
    if (has_signature(adjacent, k_header_signature)) {
        end.directory_start = adjacent;
        return end;
    }
    if (has_signature(end.stated_start, k_header_signature))
        return end;
    return std::unexpected(R::NoDirectory);
}

std::expected<void, Error> ZipDirectoryReader::State::locate()
{
    if (size < k_end_record_size)
        return failure(k_zip_unrecognized);
    size_t tail_length = size_t(std::min<uint64_t>(size, k_end_record_size + k_max_comment + k_locator_size));
    uint64_t tail_start = size - tail_length;
    std::vector<unsigned char> tail_buffer(fd >= 0 ? tail_length : 0);
    const unsigned char* tail = KAVO_TRY(read(tail_start, tail_length, tail_buffer.data()));

    // From the end backwards, so that a ZIP stored uncompressed near the end of this one does not
    // stand in for it; a candidate whose directory is not there is passed over, which is what
    // becomes of an end record forged inside the comment.
    Rejection worst = Rejection::NotARecord;
    for (size_t i = tail_length - k_end_record_size + 1; i-- > 0;) {
        if (tail[i] != 'P' || u32(tail + i) != k_end_signature)
            continue;
        auto end = judge(tail + i, tail_start + i);
        if (!end) {
            worst = std::max(worst, end.error());
            continue;
        }
        // Every record takes at least the fixed part of a header.
        if (end->entries > end->directory_size / k_header_size)
            return failure(k_zip_entries_missing);
        declared = end->entries;
        zip64 = end->zip64;
        end_of_end_record = tail_start + i + k_end_record_size;
        directory_start = end->directory_start;
        directory_size = end->directory_size;
        // Offsets inside the directory are short by the length of what was prepended.
        correction = end->directory_start - end->stated_start;
        capacity = size_t(std::min<uint64_t>(directory_size, k_window_size));
        return {};
    }
    switch (worst) {
    case Rejection::NotARecord: break;
    case Rejection::MultiDisk: return failure(k_zip_multi_disk);
    case Rejection::NoDirectory: return failure(k_zip_directory_not_found);
    }
    return failure(k_zip_unrecognized);
}

// The record at `header`, whose lengths the caller has checked against the directory.
std::expected<ZipDirectoryEntry, Error> ZipDirectoryReader::State::parse(const unsigned char* header) const
{
    ZipDirectoryEntry entry;
    unsigned system = header[5];
    entry.dos_datetime = u32(header + 12);
    entry.compressed_size = u32(header + 20);
    entry.uncompressed_size = u32(header + 24);
    size_t name_length = u16(header + 28);
    size_t extra_length = u16(header + 30);
    uint32_t attributes = u32(header + 38);
    entry.local_header_offset = u32(header + 42);
    std::string_view stored(reinterpret_cast<const char*>(header + k_header_size), name_length);
    entry.name = stored;

    // The fields that ZIP64 moves into its extra field, in the order they appear there.
    bool need_uncompressed = entry.uncompressed_size == 0xFFFFFFFF;
    bool need_compressed = entry.compressed_size == 0xFFFFFFFF;
    bool need_offset = entry.local_header_offset == 0xFFFFFFFF;
    const unsigned char* extra = header + k_header_size + name_length;
    for (size_t at = 0; extra_length - at >= 4;) {
        unsigned id = u16(extra + at);
        size_t length = u16(extra + at + 2);
        at += 4;
        if (length > extra_length - at)
            return std::unexpected(
                Error::text_only(fmt::format("Extra data overflow: Need {} bytes but only found {} bytes", length, extra_length - at)));
        const unsigned char* data = extra + at;
        at += length;
        switch (id) {
        case 0x0001: {
            size_t used = 0;
            auto take = [&](bool& needed, uint64_t& field, std::string_view what) -> std::expected<void, Error> {
                if (!needed)
                    return {};
                if (length - used < 8 || u64(data + used) > uint64_t(std::numeric_limits<int64_t>::max()))
                    return failure(what);
                field = u64(data + used);
                used += 8;
                needed = false;
                return {};
            };
            KAVO_TRY(take(need_uncompressed, entry.uncompressed_size, "Malformed 64-bit uncompressed size"));
            KAVO_TRY(take(need_compressed, entry.compressed_size, "Malformed 64-bit compressed size"));
            KAVO_TRY(take(need_offset, entry.local_header_offset, "Malformed 64-bit local header offset"));
            break;
        }
        case 0x5455:
            // The central copy holds the modification time only. Read unsigned, so that times
            // after 2038 stay after 2038.
            if (length >= 5 && (data[0] & 1) != 0)
                entry.unix_mtime = int64_t(u32(data + 1));
            break;
        case 0x7075: {
            // Version, the checksum of the stored name it was made for, the name in UTF-8. A
            // tool that renamed the entry without knowing the field leaves a stale one behind.
            if (length < 5 || u32(data + 1) != crc32_of(stored))
                break;
            std::string_view unicode(reinterpret_cast<const char*>(data + 5), length - 5);
            if (kavo_services::is_valid_utf8(unicode))
                entry.name = unicode;
            break;
        }
        default: break;
        }
    }
    if (size_t nul = entry.name.find('\0'); nul != std::string_view::npos)
        entry.name = entry.name.substr(0, nul);
    if (__builtin_add_overflow(entry.local_header_offset, correction, &entry.local_header_offset))
        return failure(k_zip_truncated_directory);

    // The type from the attributes of the system that wrote the entry, Unix modes or the DOS
    // folder bit; a trailing "/" makes a folder whatever they say, and what is neither a folder
    // nor a link is a file.
    uint32_t mode = system == 3 ? attributes >> 16 : system == 0 && (attributes & 0x10) != 0 ? S_IFDIR : 0;
    // Some writers on Unix leave the mode out (zero); such an entry gets the usual mode.
    if (system == 3 && mode != 0)
        entry.unix_mode = mode;
    if ((mode & S_IFMT) == S_IFDIR || entry.name.ends_with('/'))
        entry.type = ZipDirectoryEntry::Type::Folder;
    else if ((mode & S_IFMT) == S_IFLNK)
        entry.type = ZipDirectoryEntry::Type::Link;
    return entry;
}

ZipDirectoryReader::ZipDirectoryReader(std::unique_ptr<State> state) : m_state(std::move(state)) {}
ZipDirectoryReader::ZipDirectoryReader(ZipDirectoryReader&&) noexcept = default;
ZipDirectoryReader& ZipDirectoryReader::operator=(ZipDirectoryReader&&) noexcept = default;
ZipDirectoryReader::~ZipDirectoryReader() = default;

std::expected<ZipDirectoryReader, Error> ZipDirectoryReader::open(std::unique_ptr<State> state)
{
    KAVO_TRY(state->locate());
    return ZipDirectoryReader(std::move(state));
}

std::expected<ZipDirectoryReader, Error> ZipDirectoryReader::open(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::unexpected(Error::from_errno(errno));
    auto state = std::make_unique<State>();
    state->fd = fd;
    state->size = st.st_size > 0 ? uint64_t(st.st_size) : 0;
    return open(std::move(state));
}

std::expected<ZipDirectoryReader, Error> ZipDirectoryReader::open(std::span<const unsigned char> bytes)
{
    auto state = std::make_unique<State>();
    state->memory = bytes;
    state->size = bytes.size();
    return open(std::move(state));
}

uint64_t ZipDirectoryReader::declared_entries() const { return m_state->declared; }

uint64_t ZipDirectoryReader::end_of_end_record() const { return m_state->end_of_end_record; }

std::expected<std::optional<ZipDirectoryEntry>, Error> ZipDirectoryReader::next()
{
    State& s = *m_state;
    if (s.finished)
        return std::nullopt;
    uint64_t remaining = s.directory_size - s.consumed;
    if (remaining == 0) {
        s.finished = true;
        if (s.parsed == s.declared)
            return std::nullopt;
        if (s.parsed < s.declared)
            return failure(k_zip_entries_missing);
        // Writers from before ZIP64 kept counting in 16 bits.
        if (!s.zip64 && s.parsed > 0xFFFF && s.parsed % 0x10000 == s.declared)
            return std::nullopt;
        return failure(k_zip_entries_extra);
    }
    if (remaining < k_header_size)
        return failure(s.parsed < s.declared ? k_zip_entries_missing : k_zip_truncated_directory);
    const unsigned char* header = KAVO_TRY(s.directory_bytes(k_header_size));
    if (u32(header) != k_header_signature)
        return failure(k_zip_bad_signature);
    size_t record = k_header_size + size_t(u16(header + 28)) + u16(header + 30) + u16(header + 32);
    if (record > remaining)
        return failure(k_zip_truncated_directory);
    header = KAVO_TRY(s.directory_bytes(record));
    ZipDirectoryEntry entry = KAVO_TRY(s.parse(header));
    s.consumed += record;
    ++s.parsed;
    return entry;
}

int64_t dos_wall_clock_seconds(uint32_t dos_datetime)
{
    uint32_t date = dos_datetime >> 16;
    uint32_t time = dos_datetime & 0xFFFF;
    int64_t year = 1980 + ((date >> 9) & 0x7F);
    int month = int((date >> 5) & 0x0F) - 1;  // -1 … 14, carried into the year
    int64_t day = date & 0x1F;
    year += month < 0 ? -1 : month / 12;
    month = (month + 12) % 12;
    int64_t days = days_from_civil(year, unsigned(month + 1), 1) + day - 1;
    return days * 86'400 + int64_t((time >> 11) & 0x1F) * 3600 + int64_t((time >> 5) & 0x3F) * 60 + int64_t((time << 1) & 0x3E);
}

}
