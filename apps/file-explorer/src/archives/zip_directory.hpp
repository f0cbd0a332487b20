#pragma once

#include "kavo_services/error.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace files::fileops {

inline constexpr std::string_view k_zip_unrecognized = "Unrecognized archive format";
inline constexpr std::string_view k_zip_multi_disk = "Support for multi-disk files is not implemented";
inline constexpr std::string_view k_zip_directory_not_found = "ZIP central directory not found";
inline constexpr std::string_view k_zip_truncated_directory = "truncated ZIP central directory";
inline constexpr std::string_view k_zip_bad_signature = "Invalid central directory signature";
inline constexpr std::string_view k_zip_entries_missing = "the archive holds fewer entries than it declares";
inline constexpr std::string_view k_zip_entries_extra = "the archive holds more entries than it declares";

// One record of a ZIP central directory. The name is a view into the reader's buffer and lives
// until the next call of next().
struct ZipDirectoryEntry {
    enum class Type { File, Folder, Link };

    Type type = Type::File;
    // The stored bytes, or the Info-ZIP Unicode path when that field is there, is UTF-8 and was
    // made for exactly these bytes (its checksum matches). Nothing is converted or normalised:
    // two names that look alike stay two names. A NUL byte ends the name, as it ends it for
    // every reader that hands names out as C strings.
    std::string_view name;
    uint64_t uncompressed_size = 0;
    uint64_t compressed_size = 0;
    // Where the member's local header starts in the file; data prepended to the archive (a
    // self-extractor) is accounted for.
    uint64_t local_header_offset = 0;
    // From the extended timestamp field (UTC seconds), when the entry has one.
    std::optional<int64_t> unix_mtime;
    // The DOS date (high half) and time (low half), the writer's local wall-clock time.
    uint32_t dos_datetime = 0;
    // The Unix mode (type and permission bits), when a Unix system made the entry and gave one.
    std::optional<uint32_t> unix_mode;
};

// The central directory of a ZIP archive, read record by record. It is how a ZIP is browsed
// (the directory is all a listing needs) and how extraction learns the members and their exact
// names before libarchive reads their data.
//
// The archive is untrusted: the end record is searched for from the end and taken only when the
// directory it describes lies inside the file, before the end record, and starts with a
// directory signature (a forged end record in the comment does not count); every size, count
// and length is checked against the bytes that are there before anything is allocated or
// read; the directory is read through one buffer of bounded size, whatever it declares.
class ZipDirectoryReader {
public:
    // Reads from the descriptor (borrowed; it must outlive the reader) with positioned reads.
    static std::expected<ZipDirectoryReader, kavo_services::Error> open(int fd);
    // Reads from memory (borrowed, likewise).
    static std::expected<ZipDirectoryReader, kavo_services::Error> open(std::span<const unsigned char> bytes);

    ZipDirectoryReader(ZipDirectoryReader&&) noexcept;
    ZipDirectoryReader& operator=(ZipDirectoryReader&&) noexcept;
    ~ZipDirectoryReader();

    // The number of entries the end record declares.
    uint64_t declared_entries() const;
    // Where the end record that was taken ends: all of the archive but its comment.
    uint64_t end_of_end_record() const;

    // The next record in directory order, nullopt after the last. At the end the number of
    // records must match the declared number, except for archives of more than 65,535 entries
    // written without ZIP64 records, whose 16-bit count wrapped around.
    std::expected<std::optional<ZipDirectoryEntry>, kavo_services::Error> next();

private:
    struct State;
    explicit ZipDirectoryReader(std::unique_ptr<State> state);
    static std::expected<ZipDirectoryReader, kavo_services::Error> open(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

// The wall-clock seconds of a DOS date and time, counted as if the wall clock were UTC (the
// caller subtracts the zone's offset). Fields out of range carry over as the C library's mktime
// carries them (month 0 is December of the year before, hour 31 is 7 the next day).
int64_t dos_wall_clock_seconds(uint32_t dos_datetime);

}
