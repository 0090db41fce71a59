// Internal to the metafile player: the bitmap records (StretchDIB, DIBBitBlt,
// DIBStretchBlt), drawn on the canvas with their raster operations.
#pragma once

#include <cstdint>

#include "platform/wmf/canvas.h"
#include "platform/wmf/reader.h"

namespace duo::wmf {

// One bitmap record of recordWords words. STRETCHDIB always carries a bitmap; the two
// BLT records carry one unless their size is the fixed part only, when they are brush
// operations.
void bitmapRecord(Canvas& canvas, Reader& r, std::uint16_t function, std::uint32_t recordWords);

} // namespace duo::wmf
