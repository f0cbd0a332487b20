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
//
// Where the block spans whole 2 MiB stretches, those are asked for as huge pages first: one such
// page is mapped, zeroed and later unmapped for about a third of what its 512 small pages cost,
// and a block written from start to end uses all of it. Kernels without transparent huge pages,
// or set never to use them, refuse that call, and small pages serve.
inline void populate_for_writing(void* data, size_t bytes)
{
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    constexpr uintptr_t k_huge_page = uintptr_t(2) << 20;
    auto begin = reinterpret_cast<uintptr_t>(data);
    uintptr_t huge_first = (begin + k_huge_page - 1) & ~(k_huge_page - 1);
    uintptr_t huge_last = (begin + bytes) & ~(k_huge_page - 1);
    if (huge_last > huge_first)
        ::madvise(reinterpret_cast<void*>(huge_first), huge_last - huge_first, MADV_HUGEPAGE);
    uintptr_t first = (begin + page - 1) & ~(page - 1);
    uintptr_t last = (begin + bytes) & ~(page - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

}
