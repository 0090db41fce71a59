#include "platform/surface.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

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

// Released rasters waiting for reuse. Bounded so that a program that once handled big
// pictures does not keep hundreds of megabytes for nothing.
class RasterPool {
public:
    static RasterPool& instance()
    {
        static RasterPool pool;
        return pool;
    }

    // Keeps img if nothing else shares its pixels; the oldest go first beyond the bounds.
    void give(QImage&& img)
    {
        // Text keys cannot be removed from a QImage, so an image carrying them is not kept.
        if (img.isNull() || !img.isDetached() || img.format() != QImage::Format_RGB32
            || !img.textKeys().isEmpty())
            return;
        const auto bytes = static_cast<std::size_t>(img.sizeInBytes());
        if (bytes > MaxBytes)
            return;
        std::lock_guard lock(mutex_);
        while (!kept_.empty() && (kept_.size() >= MaxCount || bytes_ + bytes > MaxBytes)) {
            bytes_ -= static_cast<std::size_t>(kept_.front().sizeInBytes());
            kept_.erase(kept_.begin());
        }
        bytes_ += bytes;
        kept_.push_back(std::move(img));
    }

    // A raster of that size with unspecified pixels and a new image's metadata: a kept one
    // when there is one, else a new one (null when it cannot be allocated).
    QImage take(int w, int h)
    {
        QImage img;
        {
            std::lock_guard lock(mutex_);
            for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
                if (it->width() == w && it->height() == h) {
                    img = std::move(*it);
                    kept_.erase(std::next(it).base());
                    bytes_ -= static_cast<std::size_t>(img.sizeInBytes());
                    break;
                }
            }
        }
        if (img.isNull())
            return QImage(w, h, QImage::Format_RGB32);
        copyImageMetadata(img, QImage(1, 1, QImage::Format_RGB32));
        return img;
    }

    void clear()
    {
        std::lock_guard lock(mutex_);
        kept_.clear();
        bytes_ = 0;
    }

private:
    static constexpr std::size_t MaxCount = 4;
    static constexpr std::size_t MaxBytes = std::size_t{512} << 20;

    std::mutex mutex_;
    std::vector<QImage> kept_;
    std::size_t bytes_ = 0;
};

} // namespace

void PictureSurface::releaseSpareRasters()
{
    RasterPool::instance().clear();
}

void PictureSurface::replaceImage(QImage next)
{
    QImage old = std::exchange(image_, std::move(next));
    if (old.constBits() != image_.constBits())
        RasterPool::instance().give(std::move(old));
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
    QImage img = RasterPool::instance().take(innerW, innerH);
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
            // Shrinking: the old content covers it all.
            next = RasterPool::instance().take(w, h);
            if (!next.isNull()) {
                blit(next, image_, w, h);
                copyImageMetadata(next, image_);
            }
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
    replaceImage(std::move(next));
    changed();
    return true;
}

bool PictureSurface::setSizeForOverwrite(int outerWidth, int outerHeight)
{
    outerWidth = std::max(0, outerWidth);
    outerHeight = std::max(0, outerHeight);
    const int w = innerOf(outerWidth);
    const int h = innerOf(outerHeight);
    if (!areaAllowed(w, h))
        return false;
    if (w != image_.width() || h != image_.height()) {
        QImage next;
        if (w > 0 && h > 0) {
            next = RasterPool::instance().take(w, h);
            if (next.isNull())
                return false;
        }
        replaceImage(std::move(next));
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
    if (!p.isEmpty() && !areaAllowed(p.width(), p.height()))
        return; // cannot happen for pictures the program reads; kept as a guard
    picture_ = p;
    if (!p.isEmpty()) {
        outerW_ = p.width() + 4;
        outerH_ = p.height() + 4;
    }
    replaceImage(composeBackground(ScaleWidth(), ScaleHeight()));
    changed();
}

void PictureSurface::setBackColor(ColorValue c)
{
    back_ = c & 0xffffff;
    Cls();
}

void PictureSurface::Cls()
{
    replaceImage(composeBackground(ScaleWidth(), ScaleHeight()));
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
        image_ = RasterPool::instance().take(image_.width(), image_.height());
    return image_;
}

void PictureSurface::changed() const
{
    if (listener_)
        listener_();
}

} // namespace duo
