// SPDX-License-Identifier: GPL-3.0-or-later
// An immutable, shared raster picture; the empty picture is the default.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include <QImage>
#include <QSize>

#include "platform/picture/colors.h"

namespace duo {

// The colour component that a channel picture or surface holds (see Picture).
enum class Channel : std::uint8_t { Red, Green, Blue };

// The colour number of a channel holding level v: R, 256 x G or 65536 x B.
[[nodiscard]] constexpr ColorValue channelValue(Channel c, std::uint8_t v)
{
    return ColorValue{v} << (8 * static_cast<int>(c));
}

// The raster pixel of a channel holding level v (0xffRR0000, 0xff00GG00 or 0xff0000BB).
[[nodiscard]] constexpr QRgb channelPixel(Channel c, std::uint8_t v)
{
    return 0xff000000u | (QRgb{v} << (c == Channel::Red ? 16 : c == Channel::Green ? 8 : 0));
}

// The level of a colour number that has nothing but component c, or nothing when it has
// any other part (such a colour cannot be kept in a channel's one byte).
[[nodiscard]] constexpr std::optional<std::uint8_t> channelLevel(Channel c, ColorValue v)
{
    const int shift = 8 * static_cast<int>(c);
    if ((v & ~(0xff << shift)) != 0)
        return std::nullopt;
    return static_cast<std::uint8_t>(v >> shift);
}

// d := the raster pixels of n levels of channel c.
inline void expandChannelRow(const uchar* s, QRgb* d, int n, Channel c)
{
    const int shift = c == Channel::Red ? 16 : c == Channel::Green ? 8 : 0;
    for (int i = 0; i < n; ++i)
        d[i] = 0xff000000u | (QRgb{s[i]} << shift);
}

// The bits of channel c in a raster pixel.
[[nodiscard]] constexpr QRgb channelMask(Channel c)
{
    return QRgb{0xff} << (c == Channel::Red ? 16 : c == Channel::Green ? 8 : 0);
}

// d := the raster pixels of channel c of n whole pixels (what a channel view reads).
inline void expandViewRow(const QRgb* s, QRgb* d, int n, Channel c)
{
    const QRgb mask = channelMask(c);
    for (int i = 0; i < n; ++i)
        d[i] = 0xff000000u | (s[i] & mask);
}

// A channel picture is kept in one of two ways: as a plane of its own (Format_Indexed8, one
// level a byte), or as a view of the whole Format_RGB32 raster it was split from, sharing it
// and reading only its channel's byte of each pixel. Whether a stored raster of a channel
// picture is such a view.
[[nodiscard]] inline bool isChannelView(const QImage& stored)
{
    return stored.format() == QImage::Format_RGB32;
}

// The byte of a raster pixel (in memory) that holds channel c.
[[nodiscard]] constexpr int channelByte(Channel c)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "a pixel's channel bytes are read in little-endian order");
    return c == Channel::Red ? 2 : c == Channel::Green ? 1 : 0;
}

// d := the levels of channel c of the n pixels from (x, y) on of a channel picture's stored
// raster, a plane or a view (the pixels lie within it).
void readChannelLevels(const QImage& stored, Channel c, int x, int y, int n, uchar* d);

// A channel plane: Format_Indexed8, one level a byte, with the channel's colour table, so
// that Qt's own conversions and painting give the channel's colours. Null when w or h is
// not positive or the memory cannot be had (a shortfall is noted then).
[[nodiscard]] QImage makeChannelPlane(int w, int h, Channel c);

// The pictures that move between surfaces, views and files. Copies share pixels
// (QImage's implicit sharing), so handing a 24-megapixel picture around is free.
//
// A picture is either whole (Format_RGB32) or a channel picture: one colour component, kept
// as a channel plane of one byte a pixel or as a view of the whole raster it was split from
// (isChannelView). All read the same colour numbers; a channel picture is expanded to whole
// colour numbers only where someone asks for its image().
class Picture {
public:
    Picture() = default;
    // Takes any QImage; stores it as Format_RGB32 (alpha is dropped).
    explicit Picture(QImage image);
    // A channel picture of a channel plane (makeChannelPlane), or the view of channel c of
    // a Format_RGB32 raster; shares its pixels either way.
    static Picture ofChannel(QImage plane, Channel c);

    [[nodiscard]] bool isEmpty() const { return image_.isNull(); }
    [[nodiscard]] int width() const { return image_.width(); }
    [[nodiscard]] int height() const { return image_.height(); }
    [[nodiscard]] QSize size() const { return image_.size(); }
    // The raster, Format_RGB32; a null image for the empty picture. A channel picture is
    // expanded on the first call (null when the memory cannot be had), and the expansion is
    // kept as long as the picture or a copy of it lives: code that reads a channel
    // picture's pixels once reads stored() or expandedRaster(stored(), channel()) instead.
    [[nodiscard]] const QImage& image() const;
    // The pixels as kept: the Format_RGB32 raster, or a channel picture's plane or the
    // raster it views (isChannelView).
    [[nodiscard]] const QImage& stored() const { return image_; }
    // The channel of a channel picture; nothing for a whole or empty one.
    [[nodiscard]] std::optional<Channel> channel() const { return channel_; }
    // NoColor outside the picture.
    [[nodiscard]] ColorValue pixel(int x, int y) const;

    // True when both share the same pixel buffer (no copy was made between them); so do
    // a channel view and the raster it views.
    [[nodiscard]] bool sharesPixelsWith(const Picture& other) const;

    // Equal colour numbers at every pixel, however each is kept.
    friend bool operator==(const Picture& a, const Picture& b);

private:
    QImage image_;
    std::optional<Channel> channel_;
    // A channel picture's expansion, made once for it and its copies.
    struct Expansion {
        std::once_flag once;
        QImage image;
    };
    std::shared_ptr<Expansion> expansion_;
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

// The colour at (x, y) of a raster kept as Picture::stored keeps it: Format_RGB32 when
// channel is nothing, else a plane or a view of that channel; NoColor where it has no pixel.
[[nodiscard]] inline ColorValue readStoredPixel(const QImage& raster, std::optional<Channel> channel, int x, int y)
{
    if (!channel)
        return readPixel(raster, x, y);
    if (!rasterHas(raster, x, y))
        return NoColor;
    if (isChannelView(raster))
        return channelValue(*channel, raster.constScanLine(y)[4 * x + channelByte(*channel)]);
    return channelValue(*channel, raster.constScanLine(y)[x]);
}

// The Format_RGB32 raster of a stored raster (see readStoredPixel): itself, shared, when it
// is one; a new expansion of a plane or view, with its metadata, otherwise (null, with a shortfall
// noted, when the memory cannot be had).
[[nodiscard]] QImage expandedRaster(const QImage& raster, std::optional<Channel> channel);

// The top-left w x h part of a raster (within it), sharing its pixels: a read-only view
// that keeps the whole raster alive and that Qt copies when it is written. Its rows keep
// the raster's stride.
[[nodiscard]] QImage topLeftView(const QImage& raster, int w, int h);
// The same for the w x h part from column x of the top row on.
[[nodiscard]] QImage partView(const QImage& raster, int x, int w, int h);

// Carries over what QImage::copy keeps besides the pixels (resolution, colour space, texts),
// for code that copies pixels into a raster of its own.
void copyImageMetadata(QImage& dst, const QImage& src);

} // namespace duo
