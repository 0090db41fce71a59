// SPDX-License-Identifier: GPL-3.0-or-later
// The merge and trim as the anaglyph sequence runs them (internal to image_fun): a merge
// whose unvisited margin the trim right after cuts off need not keep that margin.
#pragma once

#if !defined(DUOSCOPE_IMAGE_FUN_INTERNALS)
#error "image_fun/merge_steps.h is internal to the duoscope_image_fun target"
#endif

#include <cstdint>

#include "image_fun/image_fun.h"

namespace duo {

// Whether TrimByOffset of a surface of that outer size by (dx, dy) cuts something and
// cannot fail: it then keeps the top-left part without copying it (a whole surface whose
// inner area stays at least three quarters of what it was).
[[nodiscard]] bool trimSharesPixels(int outerWidth, int outerHeight, std::int16_t dx, std::int16_t dy);

// MergeChannels, except that the target's unvisited margin (the rightmost dx columns and
// bottom dy rows of a positive offset) is left unspecified instead of kept: for a target
// whose margin is cut off before anything reads it.
Status mergeChannelsDroppingMargin(PictureSurface& target, const PictureSurface* first, const PictureSurface* second,
                                   const PictureSurface* third, std::int16_t dx, std::int16_t dy);

} // namespace duo
