/*
 * Fixes the pixel format once, at construction, so that later reads can treat every raster as
 * four-byte pixels.
 */
#include "platform/picture.h"

#include <QColorSpace>

#include "platform/raster_alloc.h"

namespace duo {

Picture::Picture(QImage image)
{
    if (image.isNull())
        return;
    if (image.format() != QImage::Format_RGB32) {
        // The rvalue overload can convert in place; on failure the picture stays empty.
        image = std::move(image).convertToFormat(QImage::Format_RGB32);
        if (image.isNull())
            noteRasterShortfall();
    }
    image_ = std::move(image);
}

ColorValue Picture::pixel(int x, int y) const
{
    return readPixel(image_, x, y);
}

bool Picture::sharesPixelsWith(const Picture& other) const
{
    // Two empty pictures both give null pointers, which would otherwise compare as shared.
    return !image_.isNull() && image_.constBits() == other.image_.constBits();
}

// dst must be allocated beforehand: Qt's setters do nothing on a null image.
void copyImageMetadata(QImage& dst, const QImage& src)
{
    dst.setDotsPerMeterX(src.dotsPerMeterX());
    dst.setDotsPerMeterY(src.dotsPerMeterY());
    dst.setDevicePixelRatio(src.devicePixelRatio());
    dst.setOffset(src.offset());
    dst.setColorSpace(src.colorSpace());
    for (const QString& key : src.textKeys())
        dst.setText(key, src.text(key));
}

} // namespace duo
