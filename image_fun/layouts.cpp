// SPDX-License-Identifier: GPL-3.0-or-later

#include "image_fun/layouts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image_fun/layout_rows.h"
#include "platform/picture/image_convert.h"
#include "platform/picture/raster_alloc.h"
#include "platform/picture/surface.h"

namespace duo {

namespace {

// Builds whole stereo pictures from a right and a left eye, and also holds the row averaging that
// squeezes a picture to half size. Input is first brought to 32-bit pixels. Composing and weaving
// then hand the eyes to a LayoutRows kernel, which decides the frame size and writes it row by
// row, while halving and offset alignment loop over the rows here. The kernel calls back into the
// row averaging for its half layouts, so both paths round alike. Failure shows as a null image,
// and no state is kept between calls.
constexpr QRgb Black = 0xff000000u;

// The rows are later reinterpreted as QRgb, so an image has to pass through here before its scan
// lines are read.
QImage asRgb32(const QImage& img)
{
    return convertedImage(img, QImage::Format_RGB32);
}

// A black raster of w x h; null when it is refused or cannot be had.
QImage blackRaster(std::int64_t w, std::int64_t h)
{
    // The sizes arrive as 64-bit values and are checked against INT32_MAX before the casts below,
    // which could otherwise change them.
    if (w <= 0 || h <= 0 || !innerAreaAllowed(w, h) || w > INT32_MAX || h > INT32_MAX)
        return {};
    QImage out = takeSpareRaster(int(w), int(h));
    if (!out.isNull())
        out.fill(Black);
    return out;
}

// The mean of two pixels per channel, halves rounded up.
QRgb mean(QRgb a, QRgb b)
{
    // A channel sum is at most 511 with the added 1, so the result stays within 8 bits and cannot
    // spill into the next channel. For example, 10 and 13 give 24 / 2 = 12. Alpha is ignored and
    // set opaque.
    const std::uint32_t r = ((a >> 16 & 0xff) + (b >> 16 & 0xff) + 1) / 2;
    const std::uint32_t g = ((a >> 8 & 0xff) + (b >> 8 & 0xff) + 1) / 2;
    const std::uint32_t bl = ((a & 0xff) + (b & 0xff) + 1) / 2;
    return Black | (r << 16) | (g << 8) | bl;
}

// The returned function holds a reference to the image, not a copy, so the image must outlive it.
EyeRow scanLines(const QImage& img)
{
    return [&img](int r) { return reinterpret_cast<const QRgb*>(img.constScanLine(r)); };
}

// The kernel's frame made of whole pictures (Format_RGB32), every row of it.
QImage byRows(const LayoutRows& kernel, const QImage& right, const QImage& left)
{
    const QSize frame = kernel.frame();
    if (frame.isEmpty())
        return {};
    QImage out = takeSpareRaster(frame.width(), frame.height());
    if (out.isNull())
        return out;
    // The raster needs no black fill first, because the kernel writes every pixel of each row. The
    // images must have the sizes the kernel was built with, since its row bounds come from those.
    kernel.rows(0, frame.height(), scanLines(right), scanLines(left),
                [&out](int y) { return reinterpret_cast<QRgb*>(out.scanLine(y)); });
    return out;
}

} // namespace

bool isInterleaved(StereoLayout layout)
{
    return layout == StereoLayout::Rows || layout == StereoLayout::Columns || layout == StereoLayout::Checkerboard;
}

void halveRow(const QRgb* s, int w, QRgb* d)
{
    const int half = (w + 1) / 2;
    // For w = 5 the pairs fill d[0] and d[1], and the lone s[4] goes to d[2] below.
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
    // With h = 5, half is 3: row 2 of the result reads row 4 and passes null for the missing row
    // 5.
    for (int y = 0; y < half; ++y)
        meanOfRows(reinterpret_cast<const QRgb*>(in.constScanLine(2 * y)),
                   2 * y + 1 < h ? reinterpret_cast<const QRgb*>(in.constScanLine(2 * y + 1)) : nullptr, w,
                   reinterpret_cast<QRgb*>(out.scanLine(y)));
    return out;
}

AlignedEyes eyesAtOffset(const QImage& rightIn, const QImage& leftIn, int dx, int dy)
{
    const QImage right = asRgb32(rightIn), left = asRgb32(leftIn);
    // Only a positive offset shrinks the frame. With a right eye 100 wide, dx = 5 leaves 95
    // columns, while dx = -5 keeps 100 and the left eye's first 5 come out black.
    const int w = right.width() - std::max(0, dx);
    const int h = right.height() - std::max(0, dy);
    AlignedEyes out;
    if (w <= 0 || h <= 0 || !innerAreaAllowed(w, h))
        return out;
    QImage r = takeSpareRaster(w, h), l = takeSpareRaster(w, h);
    if (r.isNull() || l.isNull())
        return out;
    for (int y = 0; y < h; ++y) {
        const int ys = y + dy;
        alignedRow(reinterpret_cast<const QRgb*>(right.constScanLine(y)), right.width(), 0, w,
                   reinterpret_cast<QRgb*>(r.scanLine(y)));
        // A row above or below the left eye is passed as null, which alignedRow turns into a fully
        // black row.
        alignedRow(ys >= 0 && ys < left.height() ? reinterpret_cast<const QRgb*>(left.constScanLine(ys)) : nullptr,
                   left.width(), dx, w, reinterpret_cast<QRgb*>(l.scanLine(y)));
    }
    // Handed over only once both are filled, so the caller gets either both eyes or neither.
    out.right = std::move(r);
    out.left = std::move(l);
    return out;
}

QImage interleave(const QImage& rightIn, const QImage& leftIn, StereoLayout layout)
{
    // Once the sizes are equal, testing one eye for null covers both.
    if (!isInterleaved(layout) || rightIn.size() != leftIn.size() || rightIn.isNull())
        return {};
    const QImage right = asRgb32(rightIn), left = asRgb32(leftIn);
    return byRows(LayoutRows(right.size(), layout, 0, 0), right, left);
}

QImage composeLayout(const QImage& rightIn, const QImage& leftIn, StereoLayout layout, int dy)
{
    if (rightIn.isNull() || leftIn.isNull() || dy < 0)
        return {};
    // The interleaved layouts take no placement: eyes of different sizes are aligned with no
    // offset, to the right eye's frame.
    if (isInterleaved(layout) && dy != 0)
        return {};
    const QImage right = asRgb32(rightIn), left = asRgb32(leftIn);
    // Interleaved eyes of different sizes keep the right eye's frame: with a left eye 80 wide and
    // a right eye 100 wide, Columns gives black in the even columns from 80 on.
    return byRows(LayoutRows(right.size(), left.size(), layout, 0, dy), right, left);
}

} // namespace duo
