// SPDX-License-Identifier: GPL-3.0-or-later
// The pixel memory under the spare raster pool (platform/picture/raster_alloc.h): 2 MB aligned
// anonymous mappings marked for transparent huge pages, one per large raster.
#pragma once

#include <cstddef>

namespace duo {

inline constexpr std::size_t HugePage = std::size_t{2} << 20;

[[nodiscard]] inline std::size_t roundUp(std::size_t n, std::size_t to)
{
    return (n + to - 1) / to * to;
}

// Pixel memory of one large raster.
struct Block {
    void* data;
    std::size_t capacity;
};

// A 2 MB aligned mapping of `bytes` (a multiple of HugePage), marked for huge pages; null
// when the system refuses it. The kernel fills it on first touch, a 2 MB page at a time where
// it has them.
[[nodiscard]] void* mapBlock(std::size_t bytes);
void unmapBlock(const Block& b);

} // namespace duo
