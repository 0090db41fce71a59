// Pixel operations on work surfaces: channel split, merge, offset trim, colour shift,
// half split and rectangle crop. No widgets here.
#pragma once

#include <cstdint>

#include "surface.h"

namespace duo {

// Status of every operation: 1 done, 0 refused, -1 (MergeChannels only) nothing to do.
using Status = std::int16_t;

// Gives red, then blue, then green the source's Picture, then writes at every pixel of the
// source's inner area its exact channel values: red R, green 256 x G, blue 65536 x B.
Status SplitChannels(const PictureSurface& source, PictureSurface& red, PictureSurface& green,
                     PictureSurface& blue);

// target(x, y) := first + second + third read at (x + dx, y + dy), added per component
// with each component saturating at 255; black where a given source has no pixel. first is
// required (0 when absent); -1 when the target's outer width is below 1. The target may be
// one of the sources.
Status MergeChannels(PictureSurface& target, const PictureSurface* first, const PictureSurface* second,
                     const PictureSurface* third, std::int16_t dx, std::int16_t dy);

// Cuts the right dx columns and bottom dy rows (positive offsets only) off trimmed and
// gives main the trimmed image as its Picture. 0, changing nothing, when an offset is as
// large as the outer size.
Status TrimByOffset(PictureSurface& trimmed, PictureSurface& main, std::int16_t dx, std::int16_t dy);

// target := the three channel surfaces, each moved by its level and held within its
// channel's range. 0, drawing nothing, for a level outside -255..255.
Status ShiftColors(PictureSurface& target, const PictureSurface& red, const PictureSurface& green,
                   const PictureSurface& blue, std::int16_t redLevel, std::int16_t greenLevel,
                   std::int16_t blueLevel);

// Left output takes the source's Picture; right output gets the source's persistent image
// from column ScaleWidth / 2 on. Both get outer size Width / 2 x Height. Note the order.
Status SplitHalves(const PictureSurface& source, PictureSurface& right, PictureSurface& left);

// Copies the inclusive rectangle (x1, y1)-(x2, y2) of source into dest at (0, 0); dest's
// outer size becomes the rectangle's size.
Status CropCopy(const PictureSurface& source, PictureSurface& dest, std::int16_t x1, std::int16_t y1,
                std::int16_t x2, std::int16_t y2);

} // namespace duo
