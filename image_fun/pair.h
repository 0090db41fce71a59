// SPDX-License-Identifier: GPL-3.0-or-later
// Side-by-side pairs: the pixel sequence that puts a right and a left eye picture next to
// each other on black, shared by the main window's "Combine R/L" and the command-line tool.
// (Cutting a side-by-side picture in two is SplitHalves.)
#pragma once

#include <cstdint>

#include "image_fun/image_fun.h"
#include "platform/picture/surface.h"

namespace duo {

// main's back colour becomes black, and main and then scratch are widened to the outer
// widths of right and left added, minus 3 (heights stay: the result has main's inner
// height). The left picture lands at (0, 0) and the right one at (left's inner width, dy),
// black everywhere else, so the last column is black. Afterwards scratch holds the pair,
// main has it as its picture. dy counts downwards only: pass its absolute value. right and
// left must be neither main nor scratch. Done; Refused, changing nothing, when the widened
// size would be refused (too large, or wider than an offset of 16 bits reaches).
Status combineSideBySide(PictureSurface& main, PictureSurface& scratch, const PictureSurface& right,
                         const PictureSurface& left, std::int16_t dy);

} // namespace duo
