#include "image_fun/raster_access.h"

#include <algorithm>
#include <cstdint>

#include <QRect>

#include "image_fun/pixel_kernels.h"

namespace duo::raster {

using namespace kernels;

Target targetFor(PictureSurface& s, int x0, int y0, int x1, int y1)
{
    return Target(s.overwriteRaster(QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1))));
}

Target targetFor(PictureSurface& s, int cols, int rows)
{
    return targetFor(s, 0, 0, cols, rows);
}

void copyBlock(const Target& t, const Source& src, int sx0, int sy0)
{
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
    // A channel plane is a quarter of the bytes: the surface's own shrink keeps it a plane.
    if (s.channel())
        return s.setSize(outerWidth, outerHeight);
    const int w = innerExtent(outerWidth);
    const int h = innerExtent(outerHeight);
    const QImage old = s.raster();
    const bool shrinks =
        w > 0 && h > 0 && w <= old.width() && h <= old.height() && (w < old.width() || h < old.height());
    if (!shrinks || std::int64_t{w} * h < (std::int64_t{1} << 20))
        return s.setSize(outerWidth, outerHeight);
    if (!s.setSizeForOverwrite(outerWidth, outerHeight))
        return false;
    QImage& raster = s.overwriteRaster();
    copyImageMetadata(raster, old);
    copyBlock(Target(raster), Source(old), 0, 0);
    return true;
}

Target blockTarget(PictureSurface& s, const Source& src, int sx0, int sy0)
{
    return targetFor(s, std::max(0, -sx0), std::max(0, -sy0), src.width() - sx0, src.height() - sy0);
}

} // namespace duo::raster
