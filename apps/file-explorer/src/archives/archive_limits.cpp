/*
 * Admits entries one at a time and refuses before either total changes, so a failed entry leaves
 * the count and the byte sum as they were.
 */
#include "archives/archive_limits.hpp"

namespace files::fileops {

using kavo_services::Error;

std::expected<void, Error> ArchiveLimits::admit(uint64_t declared_size)
{
    if (m_entries >= k_max_archive_entries)
        return std::unexpected(Error::text_only(std::string(k_too_many_entries)));
    uint64_t sum = 0;
    // The overflow check comes first, so a size near 2^64 cannot wrap the sum back under the
    // limit.
    if (__builtin_add_overflow(m_declared_bytes, declared_size, &sum))
        return std::unexpected(Error::text_only(std::string(k_size_overflow)));
    if (sum > k_max_expanded_bytes)
        return std::unexpected(Error::text_only(std::string(k_expands_too_far)));
    ++m_entries;
    m_declared_bytes = sum;
    return {};
}

}
