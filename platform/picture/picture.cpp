// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/picture/picture.h"

#include <array>
#include <cstring>

#include <QColorSpace>

#include "platform/picture/image_convert.h"
#include "platform/picture/raster_alloc.h"

namespace duo {

QImage makeChannelPlane(int w, int h, Channel c)
{
    if (w <= 0 || h <= 0)
        return {};
    // The bytes come from the rasters' own allocator, a whole raster a quarter as wide: a
    // plane reuses released blocks, sits on huge pages and runs short of memory as every
    // other raster does (takeSpareRaster notes the shortfall).
    QImage backing = takeSpareRaster((w + 3) / 4, h);
    if (backing.isNull())
        return {};
    auto* kept = new QImage(std::move(backing));
    // The only holder of its block: writing the plane writes the block in place.
    QImage plane(
        kept->bits(), w, h, kept->bytesPerLine(), QImage::Format_Indexed8,
        [](void* block) { delete static_cast<QImage*>(block); }, kept);
    // One table per channel, shared by every plane of it.
    static const std::array<QList<QRgb>, 3> tables = [] {
        std::array<QList<QRgb>, 3> t;
        for (int k = 0; k < 3; ++k)
            for (int v = 0; v < 256; ++v)
                t[static_cast<std::size_t>(k)].append(
                    channelPixel(static_cast<Channel>(k), static_cast<std::uint8_t>(v)));
        return t;
    }();
    plane.setColorTable(tables[static_cast<std::size_t>(c)]);
    return plane;
}

QImage expandedRaster(const QImage& raster, std::optional<Channel> channel)
{
    if (!channel || raster.isNull())
        return raster;
    QImage whole = takeSpareRaster(raster.width(), raster.height());
    if (whole.isNull())
        return whole;
    // A view's raster carries the metadata of the picture it was split from; its expansion
    // has a new raster's, as a plane made by the split has.
    const bool view = isChannelView(raster);
    if (!view)
        copyImageMetadata(whole, raster);
    for (int y = 0; y < raster.height(); ++y) {
        auto* to = reinterpret_cast<QRgb*>(whole.scanLine(y));
        if (view)
            expandViewRow(reinterpret_cast<const QRgb*>(raster.constScanLine(y)), to, raster.width(), *channel);
        else
            expandChannelRow(raster.constScanLine(y), to, raster.width(), *channel);
    }
    return whole;
}

void readChannelLevels(const QImage& stored, Channel c, int x, int y, int n, uchar* d)
{
    if (!isChannelView(stored)) {
        std::memcpy(d, stored.constScanLine(y) + x, static_cast<std::size_t>(n));
        return;
    }
    // Whole pixels shifted down, rather than every fourth byte: this loop vectorises.
    const auto* s = reinterpret_cast<const QRgb*>(stored.constScanLine(y)) + x;
    const int shift = 8 * channelByte(c);
    for (int i = 0; i < n; ++i)
        d[i] = static_cast<uchar>(s[i] >> shift);
}

Picture::Picture(QImage image)
{
    if (image.isNull())
        return;
    if (image.format() != QImage::Format_RGB32) {
        image = convertedImage(std::move(image), QImage::Format_RGB32);
        if (image.isNull())
            noteRasterShortfall();
    }
    image_ = std::move(image);
}

Picture Picture::ofChannel(QImage plane, Channel c)
{
    Picture p;
    if (plane.isNull())
        return p;
    p.image_ = std::move(plane);
    p.channel_ = c;
    p.expansion_ = std::make_shared<Expansion>();
    return p;
}

const QImage& Picture::image() const
{
    if (!expansion_)
        return image_;
    std::call_once(expansion_->once, [this] { expansion_->image = expandedRaster(image_, channel_); });
    return expansion_->image;
}

ColorValue Picture::pixel(int x, int y) const
{
    return readStoredPixel(image_, channel_, x, y);
}

bool Picture::sharesPixelsWith(const Picture& other) const
{
    return !image_.isNull() && image_.constBits() == other.image_.constBits();
}

bool operator==(const Picture& a, const Picture& b)
{
    // A view's raster holds other channels besides its own: only planes and whole rasters
    // compare as they are kept.
    const bool asKept = a.channel_ == b.channel_ && (!a.channel_ || a.image_.format() == b.image_.format());
    if (asKept && !(a.channel_ && isChannelView(a.image_)))
        return a.image_ == b.image_;
    if (asKept && a.image_.constBits() == b.image_.constBits() && a.size() == b.size())
        return true; // views of one channel of the same raster
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

QImage topLeftView(const QImage& raster, int w, int h)
{
    return partView(raster, 0, w, h);
}

QImage partView(const QImage& raster, int x, int w, int h)
{
    auto* whole = new QImage(raster);
    // Built from const pixels, the view is never written in place: Qt detaches it first.
    QImage view(
        whole->constBits() + std::ptrdiff_t{x} * (whole->depth() / 8), w, h, whole->bytesPerLine(), whole->format(),
        [](void* kept) { delete static_cast<QImage*>(kept); }, whole);
    copyImageMetadata(view, raster);
    if (raster.format() == QImage::Format_Indexed8)
        view.setColorTable(raster.colorTable());
    return view;
}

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
