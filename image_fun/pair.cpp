#include "image_fun/pair.h"

#include <algorithm>
#include <limits>

#include "image_fun/image_fun.h"

namespace duo {

bool CombineSideBySide(PictureSurface& main, PictureSurface& scratch, const PictureSurface& right,
                       const PictureSurface& left, std::int16_t dy)
{
    // The right picture is placed by a negative merge offset, which is 16 bits wide.
    const int dx = left.ScaleWidth();
    const int width = right.Width() + left.Width() - 3;
    if (dx > std::numeric_limits<std::int16_t>::max() || dy < 0)
        return false;
    const int innerWidth = innerExtent(width);
    if (!innerAreaAllowed(innerWidth, main.ScaleHeight()) || !innerAreaAllowed(innerWidth, scratch.ScaleHeight()))
        return false;

    main.setBackColor(RGB(0, 0, 0));
    if (!main.setWidth(width) || !scratch.setWidth(width))
        return false;
    const auto shift = static_cast<std::int16_t>(-dx);
    (void)MergeChannels(main, &right, nullptr, nullptr, shift, static_cast<std::int16_t>(-dy));
    scratch.setPicture(main.Image());
    (void)MergeChannels(main, &left, nullptr, nullptr, 0, 0);
    // Every pixel is black in at least one of the two, so the sum is the pair.
    (void)MergeChannels(scratch, &main, &scratch, nullptr, 0, 0);
    main.setPicture(scratch.Image());
    return true;
}

} // namespace duo
