#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace files::model {

// Maps in, writable, the whole pages of [data, data + bytes) in one call. For a large block that
// is about to be written from start to end this costs about a quarter less than a fault on each
// fresh page. The partial pages at either end fault as usual, and so does everything on a kernel
// without MADV_POPULATE_WRITE (before 5.14), which refuses the call.
inline void populate_for_writing(void* data, size_t bytes)
{
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto begin = reinterpret_cast<uintptr_t>(data);
    uintptr_t first = (begin + page - 1) & ~(page - 1);
    uintptr_t last = (begin + bytes) & ~(page - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

}
