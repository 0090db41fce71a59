// SPDX-License-Identifier: GPL-3.0-or-later

#include "image_fun/raster_access.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <QRect>

#include "image_fun/pixel_kernels.h"

namespace duo::raster {

using namespace kernels;

// Opens parts of a surface for overwriting, copies pixels or one channel's levels in parallel row
// bands, and resizes a surface with its content kept. When resizing shrinks a picture, the old
// pixels are held first, the surface is then sized for overwriting, and the copy fills it last.
// Bounds are half-open here, while QRect's corner points are inclusive, hence the - 1.
Target targetFor(PictureSurface& s, int x0, int y0, int x1, int y1)
{
    return Target(s.overwriteRaster(QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1))));
}

Target targetFor(PictureSurface& s, int cols, int rows)
{
    return targetFor(s, 0, 0, cols, rows);
}

// Nothing is clipped: sx0 + w and h must lie within both src and plane.
void copyLevels(QImage& plane, const Source& src, int sx0, int w, int h)
{
    if (w <= 0 || h <= 0 || plane.isNull() || !src.channel())
        return;
    const int k = static_cast<int>(*src.channel());
    // Taken once before the bands start, since bits() may detach a shared image, which must not
    // happen inside the workers.
    uchar* const first = plane.bits();
    const qsizetype stride = plane.bytesPerLine();
    forRowBands(h, std::int64_t{w} * h, [&](int from, int end) {
        for (int y = from; y < end; ++y) {
            uchar* d = first + y * stride;
            if (src.isView()) {
                uchar* out[3] = {nullptr, nullptr, nullptr};
                out[k] = d;
                splitToPlanes(src.row(y) + sx0, out[0], out[1], out[2], w);
            } else
                std::memcpy(d, src.rowIn(y, sx0).plane, static_cast<std::size_t>(w));
        }
    });
}

// Target pixel (i, j) gets source pixel (i + sx0, j + sy0); target pixels without a source pixel
// stay untouched.
void copyBlock(const Target& t, const Source& src, int sx0, int sy0)
{
    // With sx0 = -3, a source 10 wide and a target 8 wide, i0 is 3 and i1 is min(8, 13) = 8:
    // target columns 3 to 7 get source columns 0 to 4.
    const int i0 = std::max(0, -sx0);
    const int j0 = std::max(0, -sy0);
    const int i1 = std::min(t.width(), src.width() - sx0);
    const int j1 = std::min(t.height(), src.height() - sy0);
    if (i1 <= i0 || j1 <= j0)
        return;
    const std::int64_t area = std::int64_t{i1 - i0} * (j1 - j0);
    const Store store = storeFor(area * 4);
    forRowBands(j1 - j0, area, [&](int first, int end) {
        for (int j = j0 + first; j < j0 + end; ++j)
            copyRow(t.row(j) + i0, src.row(j + sy0) + i0 + sx0, i1 - i0, store);
    });
}

bool resizeKeeping(PictureSurface& s, int outerWidth, int outerHeight)
{
    const int w = innerExtent(outerWidth);
    const int h = innerExtent(outerHeight);
    if (const std::optional<Channel> c = s.channel()) {
        // A shrink keeps a channel as a plane; a view's levels are taken out of its whole
        // pixels by the operations' own kernels and threads.
        const Source old(s);
        const bool shrinks = old.isView() && w > 0 && h > 0 && w <= old.width() && h <= old.height()
            && (w < old.width() || h < old.height());
        if (!shrinks)
            return s.setSize(outerWidth, outerHeight);
        if (!s.setSizeForOverwrite(outerWidth, outerHeight, *c))
            return false;
        copyLevels(s.overwritePlane(*c), old, 0, w, h);
        return true;
    }
    // This QImage shares the old pixels and keeps them alive once the surface is resized.
    const QImage old = s.raster();
    const bool shrinks =
        w > 0 && h > 0 && w <= old.width() && h <= old.height() && (w < old.width() || h < old.height());
    // Growth goes to setSize because copyBlock would leave the added area unwritten; so do results
    // below 1048576 pixels.
    if (!shrinks || std::int64_t{w} * h < (std::int64_t{1} << 20))
        return s.setSize(outerWidth, outerHeight);
    if (!s.setSizeForOverwrite(outerWidth, outerHeight))
        return false;
    QImage& raster = s.overwriteRaster();
    copyImageMetadata(raster, old);
    copyBlock(Target(raster), Source(old), 0, 0);
    return true;
}

// With sx0 = -3 and a source 10 wide, the columns asked for are 3 to 12.
Target blockTarget(PictureSurface& s, const Source& src, int sx0, int sy0)
{
    return targetFor(s, std::max(0, -sx0), std::max(0, -sy0), src.width() - sx0, src.height() - sy0);
}

} // namespace duo::raster
