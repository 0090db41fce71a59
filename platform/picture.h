// An immutable, shared raster picture; the empty picture is the default.
#pragma once

#include <QImage>
#include <QSize>

#include "platform/colors.h"

namespace duo {

// The pictures that move between surfaces, views and files. Copies share pixels
// (QImage's implicit sharing), so handing a 24-megapixel picture around is free.
class Picture {
public:
    Picture() = default;
    // Takes any QImage; stores it as Format_RGB32 (alpha is dropped).
    explicit Picture(QImage image);

    [[nodiscard]] bool isEmpty() const { return image_.isNull(); }
    [[nodiscard]] int width() const { return image_.width(); }
    [[nodiscard]] int height() const { return image_.height(); }
    [[nodiscard]] QSize size() const { return image_.size(); }
    // The raster, Format_RGB32; a null image for the empty picture.
    [[nodiscard]] const QImage& image() const { return image_; }
    // NoColor outside the picture.
    [[nodiscard]] ColorValue pixel(int x, int y) const;

    // True when both share the same pixel buffer (no copy was made between them).
    [[nodiscard]] bool sharesPixelsWith(const Picture& other) const;

    friend bool operator==(const Picture& a, const Picture& b) { return a.image_ == b.image_; }

private:
    QImage image_;
};

// Whether (x, y) is a pixel of the raster (never of a null image).
[[nodiscard]] inline bool rasterHas(const QImage& raster, int x, int y)
{
    return x >= 0 && y >= 0 && x < raster.width() && y < raster.height();
}

// The colour at (x, y) of a Format_RGB32 raster; NoColor where it has no pixel.
[[nodiscard]] inline ColorValue readPixel(const QImage& raster, int x, int y)
{
    if (!rasterHas(raster, x, y))
        return NoColor;
    return fromPixel(reinterpret_cast<const QRgb*>(raster.constScanLine(y))[x]);
}

// Carries over what QImage::copy keeps besides the pixels (resolution, colour space, texts),
// for code that copies pixels into a raster of its own.
void copyImageMetadata(QImage& dst, const QImage& src);

} // namespace duo
