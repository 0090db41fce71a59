#include "surface.h"

#include <algorithm>
#include <cstring>

namespace duo {

namespace {

bool areaAllowed(int w, int h)
{
    return static_cast<std::int64_t>(w) * h <= MaxPicturePixels;
}

// Copies the top-left w x h block of src into dst at (0, 0).
void blit(QImage& dst, const QImage& src, int w, int h)
{
    const auto bytes = static_cast<std::size_t>(w) * sizeof(QRgb);
    for (int y = 0; y < h; ++y)
        std::memcpy(dst.scanLine(y), src.constScanLine(y), bytes);
}

} // namespace

PictureSurface::PictureSurface(int outerWidth, int outerHeight)
    : outerW_(std::max(0, outerWidth)), outerH_(std::max(0, outerHeight))
{
    image_ = composeBackground(ScaleWidth(), ScaleHeight());
}

QImage PictureSurface::composeBackground(int innerW, int innerH) const
{
    if (innerW <= 0 || innerH <= 0)
        return {};
    const QImage& pic = picture_.image();
    if (pic.width() == innerW && pic.height() == innerH)
        return pic;
    QImage img(innerW, innerH, QImage::Format_RGB32);
    if (img.isNull())
        return img;
    img.fill(toPixel(back_));
    if (!pic.isNull())
        blit(img, pic, std::min(innerW, pic.width()), std::min(innerH, pic.height()));
    return img;
}

bool PictureSurface::setSize(int outerWidth, int outerHeight)
{
    outerWidth = std::max(0, outerWidth);
    outerHeight = std::max(0, outerHeight);
    if (outerWidth == outerW_ && outerHeight == outerH_)
        return true;
    const int w = innerOf(outerWidth);
    const int h = innerOf(outerHeight);
    if (!areaAllowed(w, h))
        return false;

    QImage next;
    if (w > 0 && h > 0) {
        const int keepW = std::min(w, image_.width());
        const int keepH = std::min(h, image_.height());
        if (keepW == w && keepH == h) {
            next = image_.copy(0, 0, w, h); // shrinking: the old content covers it all
        } else {
            next = composeBackground(w, h);
            if (next.isNull())
                return false;
            if (keepW > 0 && keepH > 0) {
                if (next.constBits() == picture_.image().constBits())
                    next.detach();
                blit(next, image_, keepW, keepH);
            }
        }
        if (next.isNull())
            return false;
    }
    outerW_ = outerWidth;
    outerH_ = outerHeight;
    image_ = std::move(next);
    changed();
    return true;
}

void PictureSurface::setPicture(const Picture& p)
{
    if (!p.isEmpty() && !areaAllowed(p.width(), p.height()))
        return; // cannot happen for pictures the program reads; kept as a guard
    picture_ = p;
    if (!p.isEmpty()) {
        outerW_ = p.width() + 4;
        outerH_ = p.height() + 4;
    }
    image_ = composeBackground(ScaleWidth(), ScaleHeight());
    changed();
}

void PictureSurface::setBackColor(ColorValue c)
{
    back_ = c & 0xffffff;
    Cls();
}

void PictureSurface::Cls()
{
    image_ = composeBackground(ScaleWidth(), ScaleHeight());
    changed();
}

ColorValue PictureSurface::Point(int x, int y) const
{
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height())
        return NoColor;
    return fromPixel(reinterpret_cast<const QRgb*>(image_.constScanLine(y))[x]);
}

void PictureSurface::PSet(int x, int y, ColorValue c)
{
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height())
        return;
    reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = toPixel(c & 0xffffff);
}

void PictureSurface::Refresh() const
{
    changed();
}

QImage& PictureSurface::writableRaster()
{
    image_.detach();
    return image_;
}

QImage& PictureSurface::overwriteRaster()
{
    if (!image_.isNull() && !image_.isDetached())
        image_ = QImage(image_.width(), image_.height(), QImage::Format_RGB32);
    return image_;
}

void PictureSurface::changed() const
{
    if (listener_)
        listener_();
}

} // namespace duo
