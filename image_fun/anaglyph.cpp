#include "image_fun/anaglyph.h"

#include "image_fun/image_fun.h"

namespace duo {

void composeAnaglyph(PictureSurface& main, PictureSurface& scratch, const PictureSurface& frame,
                     const PictureSurface& red, const PictureSurface& green, const PictureSurface& blue,
                     std::int16_t dx, std::int16_t dy)
{
    main.setPicture(frame.Image());
    // A trim that refuses (an offset as large as the picture) leaves main as the merge left
    // it; the window shows whatever that is, so no status is looked at here either.
    (void)MergeChannels(main, &green, &blue, nullptr, dx, dy);
    scratch.setPicture(main.Image());
    (void)TrimByOffset(scratch, main, dx, dy);
    (void)MergeChannels(main, &red, &scratch, nullptr, 0, 0);
}

} // namespace duo
