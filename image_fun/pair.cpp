// SPDX-License-Identifier: GPL-3.0-or-later

#include "image_fun/pair.h"

#include <algorithm>
#include <limits>

#include "image_fun/image_fun.h"
#include "image_fun/pixel_kernels.h"

namespace duo {

namespace {

using namespace kernels;

// The two last merges in one pass. After the first merge, on (the right picture on black)
// has nothing but black left of column dx, and the left picture on black, which the second
// merge makes and the third adds, has nothing but black from column dx on: their sum is on
// with the left picture's pixels put in front of column dx (black below the left picture).
// Writes that sum into scratch, whose picture stays on, as the merges leave it.
void putLeftInFront(PictureSurface& scratch, const PictureSurface& left, int dx)
{
    const QImage on = scratch.picture().image();
    const QImage l = left.raster();
    QImage& out = scratch.overwriteRaster();
    const int w = std::min(on.width(), out.width());
    const int h = std::min(on.height(), out.height());
    const int front = std::min(dx, w);
    const int leftW = std::min({front, l.width()});
    const std::int64_t area = std::int64_t{w} * h;
    const Store store = storeFor(area * 4);
    forRowBands(h, area, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
            const auto* s = reinterpret_cast<const QRgb*>(on.constScanLine(y));
            int x = 0;
            if (y < l.height() && leftW > 0) {
                copyRow(d, reinterpret_cast<const QRgb*>(l.constScanLine(y)), leftW, store);
                x = leftW;
            }
            fillRow(d + x, Black, front - x);
            copyRow(d + front, s + front, w - front, store);
        }
    });
}

} // namespace

Status combineSideBySide(PictureSurface& main, PictureSurface& scratch, const PictureSurface& right,
                         const PictureSurface& left, std::int16_t dy)
{
    // The right picture is placed by a negative merge offset, which is 16 bits wide.
    const int dx = left.ScaleWidth();
    const int width = right.Width() + left.Width() - 3;
    if (dx > std::numeric_limits<std::int16_t>::max() || dy < 0)
        return Status::Refused;
    const int innerWidth = innerExtent(width);
    // scratch keeps a height of its own only when main's widened image is empty (below).
    const bool mainEmpty = main.ScaleHeight() == 0 || innerWidth == 0;
    if (!innerAreaAllowed(innerWidth, main.ScaleHeight())
        || (mainEmpty && !innerAreaAllowed(innerWidth, scratch.ScaleHeight())))
        return Status::Refused;

    main.setBackColor(RGB(0, 0, 0));
    // The first merge writes every pixel of the widened main surface (black where the right
    // picture has none), so what widening keeps or paints there cannot show; and a main
    // surface with an inner area hands scratch a picture below, which sets scratch's size
    // and content, so scratch's widening shows only when main's image is empty.
    if (!main.setSizeForOverwrite(width, main.Height()))
        return Status::Refused;
    const bool empty = main.ScaleHeight() == 0 || main.ScaleWidth() == 0;
    if (empty && !scratch.setWidth(width))
        return Status::Refused;
    const auto shift = static_cast<std::int16_t>(-dx);
    (void)MergeChannels(main, &right, nullptr, nullptr, shift, static_cast<std::int16_t>(-dy));
    scratch.setPicture(main.Image());
    if (empty) {
        // Nothing to place: the merges as they stand, on surfaces without pixels.
        (void)MergeChannels(main, &left, nullptr, nullptr, 0, 0);
        (void)MergeChannels(scratch, &main, &scratch, nullptr, 0, 0);
    } else {
        // The left picture merged into main on black and main added to scratch: main's own
        // picture is replaced below, so only the sum is made.
        putLeftInFront(scratch, left, dx);
    }
    main.setPicture(scratch.Image());
    return Status::Done;
}

} // namespace duo
