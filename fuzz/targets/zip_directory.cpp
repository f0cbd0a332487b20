// The ZIP central directory reader on arbitrary bytes: every record it gives is also run through
// the limits and the entry path rule, as browsing and extraction run it.
#include "archives/archive_limits.hpp"
#include "archives/archive_reader.hpp"
#include "archives/zip_directory.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto reader = files::fileops::ZipDirectoryReader::open(std::span<const unsigned char>(data, size));
    if (!reader)
        return 0;
    files::fileops::ArchiveLimits limits;
    std::string scratch;
    for (;;) {
        auto entry = reader->next();
        if (!entry || !*entry)
            return 0;
        (void)files::fileops::dos_wall_clock_seconds((*entry)->dos_datetime);
        if (!files::fileops::admit_zip_entry(**entry, limits, scratch))
            return 0;
    }
}
