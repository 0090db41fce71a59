// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/picture/surface.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/picture/raster_alloc.h"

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
    keep(composeBackground(ScaleWidth(), ScaleHeight()));
}

void PictureSurface::keep(Stored next)
{
    image_ = std::move(next.image);
    channel_ = next.channel;
    blank_ = next.blank;
}

const QImage& PictureSurface::img() const
{
    if (blank_) {
        // Painted when first looked at. Without memory for it (a shortfall is noted) the
        // surface stays as it was and this one look finds no pixels.
        QImage painted = takeSpareRaster(ScaleWidth(), ScaleHeight());
        if (painted.isNull()) {
            static const QImage none;
            return none;
        }
        painted.fill(toPixel(back_));
        image_ = std::move(painted);
        blank_ = false;
    }
    return image_;
}

QImage& PictureSurface::img()
{
    (void)std::as_const(*this).img();
    return image_;
}

PictureSurface::Stored PictureSurface::composeBackground(int innerW, int innerH) const
{
    if (innerW <= 0 || innerH <= 0)
        return {};
    const QImage& pic = picture_.stored();
    if (pic.width() == innerW && pic.height() == innerH)
        return {pic, picture_.channel()};
    // Back colour alone: painted only when someone looks at it (see img()).
    if (pic.isNull())
        return {QImage(), std::nullopt, true};
    QImage img = takeSpareRaster(innerW, innerH);
    if (img.isNull())
        return {};
    const QRgb back = toPixel(back_);
    const int w = std::min(innerW, pic.width());
    const int h = std::min(innerH, pic.height());
    // The back colour only where the picture does not cover it.
    for (int y = 0; y < innerH; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        const int from = y < h ? w : 0;
        std::fill(row + from, row + innerW, back);
    }
    if (const std::optional<Channel> c = picture_.channel()) {
        const bool view = isChannelView(pic);
        for (int y = 0; y < h; ++y) {
            auto* to = reinterpret_cast<QRgb*>(img.scanLine(y));
            if (view)
                expandViewRow(reinterpret_cast<const QRgb*>(pic.constScanLine(y)), to, w, *c);
            else
                expandChannelRow(pic.constScanLine(y), to, w, *c);
        }
    } else if (!pic.isNull())
        blit(img, pic, 0, 0, w, h);
    return {img, std::nullopt};
}

bool PictureSurface::makePlane()
{
    const QImage& viewed = img();
    QImage plane = makeChannelPlane(viewed.width(), viewed.height(), *channel_);
    if (plane.isNull())
        return false;
    for (int y = 0; y < viewed.height(); ++y)
        readChannelLevels(viewed, *channel_, 0, y, viewed.width(), plane.scanLine(y));
    image_ = std::move(plane);
    return true;
}

bool PictureSurface::viewChannel(const QImage& raster, Channel c)
{
    if (raster.format() != QImage::Format_RGB32 || raster.width() != ScaleWidth() || raster.height() != ScaleHeight())
        return false;
    image_ = raster;
    channel_ = c;
    blank_ = false;
    return true;
}

bool PictureSurface::viewChannel(int outerWidth, int outerHeight, const QImage& raster, Channel c)
{
    outerWidth = std::max(0, outerWidth);
    outerHeight = std::max(0, outerHeight);
    const int w = innerExtent(outerWidth);
    const int h = innerExtent(outerHeight);
    if (!innerAreaAllowed(w, h) || raster.format() != QImage::Format_RGB32 || raster.size() != QSize(w, h))
        return false;
    const bool resized = outerWidth != outerW_ || outerHeight != outerH_;
    outerW_ = outerWidth;
    outerH_ = outerHeight;
    image_ = raster;
    channel_ = c;
    blank_ = false;
    if (resized)
        changed();
    return true;
}

bool PictureSurface::makeWhole()
{
    if (!channel_)
        return true;
    QImage whole = expandedRaster(img(), channel_);
    if (whole.isNull() && !img().isNull())
        return false;
    image_ = std::move(whole);
    channel_.reset();
    return true;
}

Picture PictureSurface::Image() const
{
    return channel_ ? Picture::ofChannel(img(), *channel_) : Picture(img());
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
    if (blank_ && picture_.isEmpty()) {
        // All back colour before, and all back colour after.
        outerW_ = outerWidth;
        outerH_ = outerHeight;
        blank_ = w > 0 && h > 0;
        changed();
        return true;
    }

    QImage next;
    std::optional<Channel> nextChannel;
    if (w > 0 && h > 0) {
        const int keepW = std::min(w, img().width());
        const int keepH = std::min(h, img().height());
        if (keepW == w && keepH == h) {
            // Shrinking: the old content covers it all, a channel's (plane or view) as a
            // plane.
            if (channel_) {
                next = makeChannelPlane(w, h, *channel_);
                if (next.isNull())
                    return false;
                for (int y = 0; y < h; ++y)
                    readChannelLevels(img(), *channel_, 0, y, w, next.scanLine(y));
                nextChannel = channel_;
            } else {
                next = takeSpareRaster(w, h);
                if (next.isNull())
                    return false;
                blit(next, img(), 0, 0, w, h);
            }
            // A view's metadata is the viewed picture's, not the channel's (see expandedRaster).
            if (!(channel_ && isChannelView(img())))
                copyImageMetadata(next, img());
        } else {
            // Growing: the new area shows the back colour or the picture, so the result is
            // kept whole.
            const QImage old = expandedRaster(img(), channel_);
            if (old.isNull() && !img().isNull())
                return false;
            Stored composed = composeBackground(w, h);
            next = std::move(composed.image);
            if (composed.channel && !next.isNull())
                next = expandedRaster(next, composed.channel);
            if (composed.blank) {
                // The old content goes on top: the back colour is painted now.
                next = takeSpareRaster(w, h);
                if (!next.isNull())
                    next.fill(toPixel(back_));
            }
            if (next.isNull())
                return false;
            if (keepW > 0 && keepH > 0) {
                if (next.constBits() == picture_.stored().constBits()) {
                    next = copyExcept(next, QRect(0, 0, keepW, keepH));
                    if (next.isNull())
                        return false;
                }
                blit(next, old, 0, 0, keepW, keepH);
            }
        }
    }
    outerW_ = outerWidth;
    outerH_ = outerHeight;
    image_ = std::move(next);
    channel_ = nextChannel;
    blank_ = false;
    changed();
    return true;
}

bool PictureSurface::setSizeForOverwrite(int outerWidth, int outerHeight, std::optional<Channel> c)
{
    outerWidth = std::max(0, outerWidth);
    outerHeight = std::max(0, outerHeight);
    const int w = innerExtent(outerWidth);
    const int h = innerExtent(outerHeight);
    if (!innerAreaAllowed(w, h))
        return false;
    // The image kept serves only when it is already of that form and size, and its own: a
    // view shares the raster of the picture it was split from.
    const bool serves =
        !blank_ && channel_ == c && !(c && isChannelView(img())) && w == img().width() && h == img().height();
    if (!serves) {
        QImage next;
        if (w > 0 && h > 0) {
            next = c ? makeChannelPlane(w, h, *c) : takeSpareRaster(w, h);
            if (next.isNull())
                return false;
        }
        image_ = std::move(next);
        channel_ = c;
        blank_ = false;
    }
    const bool resized = outerWidth != outerW_ || outerHeight != outerH_;
    outerW_ = outerWidth;
    outerH_ = outerHeight;
    if (resized)
        changed();
    return true;
}

bool PictureSurface::shrinkSharing(int outerWidth, int outerHeight)
{
    const int w = innerExtent(outerWidth);
    const int h = innerExtent(outerHeight);
    if (channel_ || outerWidth > outerW_ || outerHeight > outerH_ || w <= 0 || h <= 0)
        return false;
    if (blank_ && picture_.isEmpty())
        return setSize(outerWidth, outerHeight);
    if (w > img().width() || h > img().height())
        return false;
    if (w != img().width() || h != img().height())
        image_ = topLeftView(img(), w, h);
    outerW_ = outerWidth;
    outerH_ = outerHeight;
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
    blank_ = false;
    keep(composeBackground(ScaleWidth(), ScaleHeight()));
    changed();
}

void PictureSurface::restore(const State& s)
{
    outerW_ = s.outerW;
    outerH_ = s.outerH;
    back_ = s.back;
    picture_ = s.picture;
    image_ = s.image;
    channel_ = s.channel;
    blank_ = s.blank;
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
    blank_ = false;
    keep(composeBackground(ScaleWidth(), ScaleHeight()));
    changed();
}

ColorValue PictureSurface::Point(int x, int y) const
{
    if (blank_)
        return x >= 0 && y >= 0 && x < ScaleWidth() && y < ScaleHeight() ? back_ : NoColor;
    return readStoredPixel(img(), channel_, x, y);
}

void PictureSurface::PSet(int x, int y, ColorValue c)
{
    if (!rasterHas(img(), x, y))
        return;
    c &= 0xffffff;
    if (channel_) {
        if (const std::optional<std::uint8_t> level = channelLevel(*channel_, c)) {
            // A view becomes a plane of its own first: the raster it views is never written.
            if (isChannelView(img()) && !makePlane())
                return;
            // A shared plane is copied by Qt's detach, which leaves no bits without memory.
            uchar* row = img().scanLine(y);
            if (!row) {
                noteRasterShortfall();
                return;
            }
            row[x] = *level;
            return;
        }
    }
    QImage& raster = writableRaster();
    if (!rasterHas(raster, x, y))
        return;
    reinterpret_cast<QRgb*>(raster.scanLine(y))[x] = toPixel(c);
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
    return overwriteRaster(img().rect());
}

QImage& PictureSurface::overwriteRaster(const QRect& area)
{
    if (blank_ && area.contains(QRect(0, 0, ScaleWidth(), ScaleHeight()))) {
        // Written all over: the back colour is never painted.
        blank_ = false;
        image_ = takeSpareRaster(ScaleWidth(), ScaleHeight());
        return image_;
    }
    if (channel_) {
        // The pixels outside area are kept, expanded to whole colour numbers.
        QImage whole = area.contains(img().rect()) ? takeSpareRaster(img().width(), img().height())
                                                   : expandedRaster(img(), channel_);
        if (whole.isNull() && !img().isNull())
            noteRasterShortfall();
        image_ = std::move(whole);
        channel_.reset();
        return img();
    }
    if (img().isNull() || img().isDetached())
        return img();
    // Written all over, the raster is a new one, with a new image's metadata.
    QImage own = area.contains(img().rect()) ? takeSpareRaster(img().width(), img().height()) : copyExcept(img(), area);
    // Without memory for that, Qt's own detach is the last resort.
    if (own.isNull()) {
        img().detach();
        // Qt's detach leaves a null image when it cannot copy.
        if (img().isNull())
            noteRasterShortfall();
    } else
        image_ = std::move(own);
    return img();
}

QImage& PictureSurface::overwritePlane(Channel c)
{
    const int w = ScaleWidth();
    const int h = ScaleHeight();
    if (channel_ == c && !isChannelView(img()) && img().width() == w && img().height() == h && img().isDetached())
        return img();
    image_ = QImage(); // lets its memory serve the plane
    blank_ = false;
    image_ = makeChannelPlane(w, h, c);
    channel_ = c;
    return img();
}

void PictureSurface::changed() const
{
    if (listener_)
        listener_();
}

} // namespace duo
