// SPDX-License-Identifier: GPL-3.0-or-later
// The largest picture the program makes or accepts, for every reader, the raster allocator,
// the metafile player and the work surfaces alike.
#pragma once

#include <cstdint>

namespace duo {

// In pixels (a 100-megapixel picture at 32 bits is 400 MB).
inline constexpr std::int64_t MaxPicturePixels = 100'000'000;

// A picture file larger than this is refused before it is read: the largest picture
// allowed, as an uncompressed 32-bit BMP, plus room for headers.
inline constexpr std::int64_t MaxPictureFileBytes = MaxPicturePixels * 4 + (1 << 20);

// Whether a raster of w x h pixels is within MaxPicturePixels (an empty one is).
[[nodiscard]] constexpr bool pictureAreaAllowed(std::int64_t w, std::int64_t h)
{
    return w * h <= MaxPicturePixels;
}

} // namespace duo
