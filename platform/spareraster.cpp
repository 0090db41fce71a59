#include "platform/spareraster.h"

#include "platform/surface.h"

namespace duo {

// The pool belongs to PictureSurface; a surface resized for overwriting takes its raster
// from there, and one resized to nothing gives its raster back.

QImage takeSpareRaster(int w, int h)
{
    if (w <= 0 || h <= 0 || w > MaxPicturePixels || h > MaxPicturePixels)
        return {};
    PictureSurface s(0, 0);
    if (!s.setSizeForOverwrite(w + 4, h + 4))
        return {};
    return std::move(s.overwriteRaster());
}

void giveSpareRaster(QImage&& img)
{
    if (img.isNull())
        return;
    PictureSurface s(0, 0);
    s.overwriteRaster() = std::move(img);
    (void)s.setSizeForOverwrite(0, 0);
}

} // namespace duo
