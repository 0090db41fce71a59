// SPDX-License-Identifier: GPL-3.0-or-later

#include "image_fun/layouts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/picture/image_convert.h"
#include "platform/picture/raster_alloc.h"
#include "platform/picture/surface.h"

namespace duo {

namespace {

constexpr QRgb Black = 0xff000000u;

QImage asRgb32(const QImage& img)
{
    return convertedImage(img, QImage::Format_RGB32);
}

// A black raster of w x h; null when it is refused or cannot be had.
QImage blackRaster(std::int64_t w, std::int64_t h)
{
    if (w <= 0 || h <= 0 || !innerAreaAllowed(w, h) || w > INT32_MAX || h > INT32_MAX)
        return {};
    QImage out = takeSpareRaster(int(w), int(h));
    if (!out.isNull())
        out.fill(Black);
    return out;
}

// Copies src into dst with its top-left corner at (x, y); what falls outside dst is dropped.
void place(QImage& dst, const QImage& src, int x, int y)
{
    const int x0 = std::max(0, x), x1 = std::min(dst.width(), x + src.width());
    const int y0 = std::max(0, y), y1 = std::min(dst.height(), y + src.height());
    if (x1 <= x0)
        return;
    for (int row = y0; row < y1; ++row)
        std::memcpy(reinterpret_cast<QRgb*>(dst.scanLine(row)) + x0,
                    reinterpret_cast<const QRgb*>(src.constScanLine(row - y)) + (x0 - x), std::size_t(x1 - x0) * 4);
}

// The mean of two pixels per channel, halves rounded up.
QRgb mean(QRgb a, QRgb b)
{
    const std::uint32_t r = ((a >> 16 & 0xff) + (b >> 16 & 0xff) + 1) / 2;
    const std::uint32_t g = ((a >> 8 & 0xff) + (b >> 8 & 0xff) + 1) / 2;
    const std::uint32_t bl = ((a & 0xff) + (b & 0xff) + 1) / 2;
    return Black | (r << 16) | (g << 8) | bl;
}

QImage padded(const QImage& eye, int w, int h)
{
    if (eye.width() == w && eye.height() == h)
        return eye;
    QImage out = blackRaster(w, h);
    if (!out.isNull())
        place(out, eye, 0, 0);
    return out;
}

QImage placedTogether(const QImage& first, const QImage& second, bool across, int dy)
{
    const std::int64_t w =
        across ? std::int64_t(first.width()) + second.width() : std::max(first.width(), second.width());
    const std::int64_t h = across ? std::max<std::int64_t>(first.height(), std::int64_t(second.height()) + dy)
                                  : std::int64_t(first.height()) + second.height();
    QImage out = blackRaster(w, h);
    if (out.isNull())
        return out;
    place(out, first, 0, 0);
    if (across)
        place(out, second, first.width(), dy);
    else
        place(out, second, 0, first.height());
    return out;
}

QImage halvesTogether(const QImage& right, const QImage& left, bool across)
{
    const int w = std::max(right.width(), left.width());
    const int h = std::max(right.height(), left.height());
    const QImage r = padded(right, w, h), l = padded(left, w, h);
    if (r.isNull() || l.isNull())
        return {};
    const QImage hr = across ? halveWidth(r) : halveHeight(r);
    const QImage hl = across ? halveWidth(l) : halveHeight(l);
    if (hr.isNull() || hl.isNull())
        return {};
    return placedTogether(hl, hr, across, 0);
}

} // namespace

bool isInterleaved(StereoLayout layout)
{
    return layout == StereoLayout::Rows || layout == StereoLayout::Columns || layout == StereoLayout::Checkerboard;
}

void halveRow(const QRgb* s, int w, QRgb* d)
{
    const int half = (w + 1) / 2;
    for (int x = 0; x < w / 2; ++x)
        d[x] = mean(s[2 * x], s[2 * x + 1]);
    if (w % 2 != 0)
        d[half - 1] = s[w - 1] | Black;
}

void meanOfRows(const QRgb* a, const QRgb* b, int w, QRgb* d)
{
    if (!b) {
        for (int x = 0; x < w; ++x)
            d[x] = a[x] | Black;
        return;
    }
    for (int x = 0; x < w; ++x)
        d[x] = mean(a[x], b[x]);
}

QImage halveWidth(const QImage& picture)
{
    if (picture.isNull())
        return {};
    const QImage in = asRgb32(picture);
    const int w = in.width(), h = in.height();
    const int half = (w + 1) / 2;
    QImage out = blackRaster(half, h);
    if (out.isNull())
        return out;
    for (int y = 0; y < h; ++y)
        halveRow(reinterpret_cast<const QRgb*>(in.constScanLine(y)), w, reinterpret_cast<QRgb*>(out.scanLine(y)));
    return out;
}

QImage halveHeight(const QImage& picture)
{
    if (picture.isNull())
        return {};
    const QImage in = asRgb32(picture);
    const int w = in.width(), h = in.height();
    const int half = (h + 1) / 2;
    QImage out = blackRaster(w, half);
    if (out.isNull())
        return out;
    for (int y = 0; y < half; ++y)
        meanOfRows(reinterpret_cast<const QRgb*>(in.constScanLine(2 * y)),
                   2 * y + 1 < h ? reinterpret_cast<const QRgb*>(in.constScanLine(2 * y + 1)) : nullptr, w,
                   reinterpret_cast<QRgb*>(out.scanLine(y)));
    return out;
}

AlignedEyes eyesAtOffset(const QImage& rightIn, const QImage& leftIn, int dx, int dy)
{
    const QImage right = asRgb32(rightIn), left = asRgb32(leftIn);
    const int w = right.width() - std::max(0, dx);
    const int h = right.height() - std::max(0, dy);
    AlignedEyes out;
    if (w <= 0 || h <= 0)
        return out;
    QImage r = blackRaster(w, h), l = blackRaster(w, h);
    if (r.isNull() || l.isNull())
        return out;
    place(r, right, 0, 0);
    place(l, left, -dx, -dy);
    out.right = std::move(r);
    out.left = std::move(l);
    return out;
}

QImage interleave(const QImage& rightIn, const QImage& leftIn, StereoLayout layout)
{
    if (!isInterleaved(layout) || rightIn.size() != leftIn.size() || rightIn.isNull())
        return {};
    const QImage right = asRgb32(rightIn), left = asRgb32(leftIn);
    const int w = right.width(), h = right.height();
    QImage out = blackRaster(w, h);
    if (out.isNull())
        return out;
    for (int y = 0; y < h; ++y) {
        const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        switch (layout) {
        case StereoLayout::Rows: std::memcpy(d, y % 2 == 0 ? l : r, std::size_t(w) * 4); break;
        case StereoLayout::Columns:
            for (int x = 0; x < w; ++x)
                d[x] = x % 2 == 0 ? l[x] : r[x];
            break;
        default:
            for (int x = 0; x < w; ++x)
                d[x] = (x + y) % 2 == 0 ? l[x] : r[x];
            break;
        }
        for (int x = 0; x < w; ++x)
            d[x] |= Black;
    }
    return out;
}

QImage composeLayout(const QImage& rightIn, const QImage& leftIn, StereoLayout layout, int dy)
{
    if (rightIn.isNull() || leftIn.isNull() || dy < 0)
        return {};
    const QImage right = asRgb32(rightIn), left = asRgb32(leftIn);
    switch (layout) {
    case StereoLayout::SideBySide: return placedTogether(left, right, true, dy);
    case StereoLayout::Cross: return placedTogether(right, left, true, dy);
    case StereoLayout::OverUnder: return dy == 0 ? placedTogether(left, right, false, 0) : QImage();
    case StereoLayout::UnderOver: return dy == 0 ? placedTogether(right, left, false, 0) : QImage();
    case StereoLayout::HalfSideBySide: return dy == 0 ? halvesTogether(right, left, true) : QImage();
    case StereoLayout::HalfOverUnder: return dy == 0 ? halvesTogether(right, left, false) : QImage();
    case StereoLayout::Rows:
    case StereoLayout::Columns:
    case StereoLayout::Checkerboard: {
        if (dy != 0)
            return {};
        if (right.size() == left.size())
            return interleave(right, left, layout);
        const AlignedEyes eyes = eyesAtOffset(right, left, 0, 0);
        return interleave(eyes.right, eyes.left, layout);
    }
    }
    return {};
}

} // namespace duo
