// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel operations on work surfaces: channel split, merge, offset trim, colour shift,
// half split and rectangle crop. No widgets here.
//
// Every operation scans its area in the order x outer, y inner; the implementations work on
// raster rows, which gives the same result wherever a read cannot meet a pixel that the same
// call wrote before, and follow the column order literally where it can (a surface merged
// or cropped into itself with an offset pointing left or up). Sizes that the operations set
// are outer sizes; a fractional position or size takes its floor.
#pragma once

#include <cstdint>

#include "platform/picture/surface.h"

namespace duo {

// Status of every operation. The windows ignore it (a cast to void says so); tests read it.
enum class [[nodiscard]] Status : std::int16_t{
    Done = 1, Refused = 0,
    NothingToDo = -1, // MergeChannels only
};

// Gives red, then blue, then green the source's Picture, then writes at every pixel of the
// source's inner area its exact channel values: red R, green 256 x G, blue 65536 x B (in
// raster terms the pixel with only that component kept). Always 1.
Status SplitChannels(const PictureSurface& source, PictureSurface& red, PictureSurface& green, PictureSurface& blue);

// target(x, y) := first + second + third read at (x + dx, y + dy) for x < ScaleWidth - dx
// and y < ScaleHeight - dy, added per component with each component saturating at 255 (no
// carry into the next one), and black where a given source has no pixel. A positive dx
// (dy) leaves the rightmost dx columns (bottom dy rows) as they were. -1, drawing nothing,
// when the target's outer width is below 1; else 0, drawing nothing, when there is a
// position to visit but no first source; else 1. The target may be one of the sources.
Status MergeChannels(PictureSurface& target, const PictureSurface* first, const PictureSurface* second,
                     const PictureSurface* third, std::int16_t dx, std::int16_t dy);

// Cuts the right dx columns and bottom dy rows (positive offsets only) off trimmed and
// gives main the trimmed image as its Picture. 1 also when both offsets are 0 (nothing
// changes then); 0, changing nothing, when an offset is as large as the outer size (or the
// smaller raster cannot be allocated).
Status TrimByOffset(PictureSurface& trimmed, PictureSurface& main, std::int16_t dx, std::int16_t dy);

// target := the three channel surfaces read at the same position as colour numbers, each
// moved by its level (red L, green 256 L, blue 65536 L) and held within its channel's range
// (0..255, 0..65280, 0..16711680), summed. A channel surface without that pixel gives 0
// before the level applies. 0, drawing nothing, for a level outside -255..255; else 1.
Status ShiftColors(PictureSurface& target, const PictureSurface& red, const PictureSurface& green,
                   const PictureSurface& blue, std::int16_t redLevel, std::int16_t greenLevel, std::int16_t blueLevel);

// Left output takes the source's Picture; right output gets the source's persistent image
// from column ScaleWidth / 2 on (for an odd width the floor of it). Both get outer size
// Width / 2 (floor) x Height. Note the order of the outputs. Always 1.
Status SplitHalves(const PictureSurface& source, PictureSurface& right, PictureSurface& left);

// Copies the inclusive rectangle (x1, y1)-(x2, y2) of source into dest at (0, 0); dest is
// cleared and its outer size becomes the rectangle's size, so source pixels x1..x2 - 4 by
// y1..y2 - 4 land in its inner area; where the source has no pixel dest keeps what clearing
// gave. 1 without changing anything when x1 >= x2 and y1 >= y2. A rectangle reversed in one
// direction gives an outer size of 0 there and copies nothing. 0, changing nothing, when the
// rectangle's inner area would exceed MaxPicturePixels; 0 also when its raster cannot be
// allocated (dest is then cleared but keeps its size).
Status CropCopy(const PictureSurface& source, PictureSurface& dest, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                std::int16_t y2);

// The threads one operation may use on a large picture, at most MaxWorkThreads
// (platform/picture/work_pool.h); n = 0 (the default) picks the machine's core count within that
// bound. Each call still runs to completion before it returns.
void setOperationThreads(int n);
[[nodiscard]] int operationThreads();

} // namespace duo
