// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/picture/raster_blocks.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace duo {

void* mapBlock(std::size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer heap memory shows overruns that a mapping would hide.
    return std::aligned_alloc(HugePage, bytes);
#else
    const std::size_t span = bytes + HugePage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = roundUp(start, HugePage);
    if (aligned > start)
        munmap(raw, aligned - start);
    if (const std::uintptr_t tail = start + span - (aligned + bytes); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    void* p = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
    // Refused where the kernel has no transparent huge pages; the block works either way.
    (void)madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
#endif
}

void unmapBlock(const Block& b)
{
#if defined(__SANITIZE_ADDRESS__)
    std::free(b.data);
#else
    munmap(b.data, b.capacity);
#endif
}

} // namespace duo
