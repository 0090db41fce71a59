#include "platform/surface.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/raster_alloc.h"

namespace duo {

namespace {

// Copies the w x h block of src at (x, y) into dst at the same place.
void blit(QImage& dst, const QImage& src, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    const auto bytes = static_cast<std::size_t>(w) * sizeof(QRgb);
    for (int row = y; row < y + h; ++row)
        std::memcpy(reinterpret_cast<QRgb*>(dst.scanLine(row)) + x,
                    reinterpret_cast<const QRgb*>(src.constScanLine(row)) + x, bytes);
}

// A raster of img's size and metadata holding img's pixels outside keep-out area `skip`
// (clipped to img); null when it cannot be allocated. Unlike QImage::detach, the copy comes
// from the spare rasters and leaves out what the caller overwrites anyway.
QImage copyExcept(const QImage& img, const QRect& skip)
{
    QImage next = takeSpareRaster(img.width(), img.height());
    if (next.isNull())
        return next;
    copyImageMetadata(next, img);
    const QRect s = skip.intersected(img.rect());
    if (s.isEmpty()) {
        blit(next, img, 0, 0, img.width(), img.height());
        return next;
    }
    const int w = img.width();
    blit(next, img, 0, 0, w, s.top());
    blit(next, img, 0, s.top(), s.left(), s.height());
    blit(next, img, s.right() + 1, s.top(), w - s.right() - 1, s.height());
    blit(next, img, 0, s.bottom() + 1, w, img.height() - s.bottom() - 1);
    return next;
}

} // namespace

void PictureSurface::releaseSpareRasters()
{
    duo::releaseSpareRasters();
}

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
    QImage img = takeSpareRaster(innerW, innerH);
    if (img.isNull())
        return img;
    const QRgb back = toPixel(back_);
    const int w = std::min(innerW, pic.width());
    const int h = std::min(innerH, pic.height());
    // The back colour only where the picture does not cover it.
    for (int y = 0; y < innerH; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        const int from = y < h ? w : 0;
        std::fill(row + from, row + innerW, back);
    }
    if (!pic.isNull())
        blit(img, pic, 0, 0, w, h);
    return img;
}

bool PictureSurface::setSize(int outerWidth, int outerHeight)
{
    outerWidth = std::max(0, outerWidth);
    outerHeight = std::max(0, outerHeight);
    if (outerWidth == outerW_ && outerHeight == outerH_)
        return true;
    const int w = innerExtent(outerWidth);
    const int h = innerExtent(outerHeight);
    if (!innerAreaAllowed(w, h))
        return false;

    QImage next;
    if (w > 0 && h > 0) {
        const int keepW = std::min(w, image_.width());
        const int keepH = std::min(h, image_.height());
        if (keepW == w && keepH == h) {
            // Shrinking: the old content covers it all.
            next = takeSpareRaster(w, h);
            if (next.isNull())
                return false;
            blit(next, image_, 0, 0, w, h);
            copyImageMetadata(next, image_);
        } else {
            next = composeBackground(w, h);
            if (next.isNull())
                return false;
            if (keepW > 0 && keepH > 0) {
                if (next.constBits() == picture_.image().constBits()) {
                    next = copyExcept(next, QRect(0, 0, keepW, keepH));
                    if (next.isNull())
                        return false;
                }
                blit(next, image_, 0, 0, keepW, keepH);
            }
        }
    }
    outerW_ = outerWidth;
    outerH_ = outerHeight;
    image_ = std::move(next);
    changed();
    return true;
}

bool PictureSurface::setSizeForOverwrite(int outerWidth, int outerHeight)
{
    outerWidth = std::max(0, outerWidth);
    outerHeight = std::max(0, outerHeight);
    const int w = innerExtent(outerWidth);
    const int h = innerExtent(outerHeight);
    if (!innerAreaAllowed(w, h))
        return false;
    if (w != image_.width() || h != image_.height()) {
        QImage next;
        if (w > 0 && h > 0) {
            next = takeSpareRaster(w, h);
            if (next.isNull())
                return false;
        }
        image_ = std::move(next);
    }
    const bool resized = outerWidth != outerW_ || outerHeight != outerH_;
    outerW_ = outerWidth;
    outerH_ = outerHeight;
    if (resized)
        changed();
    return true;
}

void PictureSurface::setPicture(const Picture& p)
{
    if (!p.isEmpty() && !innerAreaAllowed(p.width(), p.height()))
        return; // cannot happen for pictures the program reads; kept as a guard
    picture_ = p;
    if (!p.isEmpty()) {
        outerW_ = outerExtent(p.width());
        outerH_ = outerExtent(p.height());
    }
    image_ = QImage(); // lets its memory serve the new image
    image_ = composeBackground(ScaleWidth(), ScaleHeight());
    changed();
}

void PictureSurface::restore(const State& s)
{
    outerW_ = s.outerW;
    outerH_ = s.outerH;
    back_ = s.back;
    picture_ = s.picture;
    image_ = s.image;
    changed();
}

void PictureSurface::setBackColor(ColorValue c)
{
    back_ = c & 0xffffff;
    Cls();
}

void PictureSurface::Cls()
{
    image_ = QImage();
    image_ = composeBackground(ScaleWidth(), ScaleHeight());
    changed();
}

ColorValue PictureSurface::Point(int x, int y) const
{
    return readPixel(image_, x, y);
}

void PictureSurface::PSet(int x, int y, ColorValue c)
{
    if (!rasterHas(image_, x, y))
        return;
    reinterpret_cast<QRgb*>(writableRaster().scanLine(y))[x] = toPixel(c & 0xffffff);
}

void PictureSurface::Refresh() const
{
    changed();
}

QImage& PictureSurface::writableRaster()
{
    return overwriteRaster(QRect());
}

QImage& PictureSurface::overwriteRaster()
{
    return overwriteRaster(image_.rect());
}

QImage& PictureSurface::overwriteRaster(const QRect& area)
{
    if (image_.isNull() || image_.isDetached())
        return image_;
    // Written all over, the raster is a new one, with a new image's metadata.
    QImage own =
        area.contains(image_.rect()) ? takeSpareRaster(image_.width(), image_.height()) : copyExcept(image_, area);
    // Without memory for that, Qt's own detach is the last resort.
    if (own.isNull()) {
        image_.detach();
        // Qt's detach leaves a null image when it cannot copy.
        if (image_.isNull())
            noteRasterShortfall();
    } else
        image_ = std::move(own);
    return image_;
}

void PictureSurface::changed() const
{
    if (listener_)
        listener_();
}

} // namespace duo
