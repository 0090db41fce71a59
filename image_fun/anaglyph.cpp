// SPDX-License-Identifier: GPL-3.0-or-later

#include "image_fun/anaglyph.h"

#include "image_fun/image_fun.h"
#include "image_fun/merge_steps.h"

namespace duo {

void composeAnaglyph(PictureSurface& main, PictureSurface& scratch, const PictureSurface& frame,
                     const PictureSurface& red, const PictureSurface& green, const PictureSurface& blue,
                     std::int16_t dx, std::int16_t dy)
{
    main.setPicture(frame.Image());
    // A trim that refuses (an offset as large as the picture) leaves main as the merge left
    // it; the window shows whatever that is, so no status is looked at here either. A trim
    // that cannot fail cuts the merge's unvisited margin away before anyone reads it: the
    // merge need not copy the frame's pixels into it. (scratch's picture keeps that margin
    // unspecified; the window replaces it before any event.)
    const bool marginCut =
        main.ScaleWidth() > 0 && main.ScaleHeight() > 0 && trimSharesPixels(main.Width(), main.Height(), dx, dy);
    if (marginCut)
        (void)mergeChannelsDroppingMargin(main, &green, &blue, nullptr, dx, dy);
    else
        (void)MergeChannels(main, &green, &blue, nullptr, dx, dy);
    scratch.setPicture(main.Image());
    (void)TrimByOffset(scratch, main, dx, dy);
    (void)MergeChannels(main, &red, &scratch, nullptr, 0, 0);
}

} // namespace duo
