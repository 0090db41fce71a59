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
    const std::int64_t innerWidth = std::max(width - 4, 0);
    if (innerWidth * main.ScaleHeight() > MaxPicturePixels || innerWidth * scratch.ScaleHeight() > MaxPicturePixels)
        return false;

    main.setBackColor(RGB(0, 0, 0));
    // The first merge writes every pixel of the widened main surface (black where the right
    // picture has none), so what widening keeps or paints there cannot show; and a main
    // surface with an inner area hands scratch a picture below, which sets scratch's size
    // and content, so scratch's widening shows only when main's image is empty.
    if (!main.setSizeForOverwrite(width, main.Height()))
        return false;
    if (main.ScaleHeight() == 0 || main.ScaleWidth() == 0) {
        if (!scratch.setWidth(width))
            return false;
    }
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
