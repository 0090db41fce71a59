// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/orientation.h"

#include <algorithm>
#include <cstring>

#include "platform/picture/picture.h"
#include "platform/picture/raster_alloc.h"
#include "platform/formats/tiffdir.h"

namespace duo {

namespace {

// Finds the orientation tag in an EXIF block and uses it in three ways: to report the value, to
// rewrite it as 1, and to turn pixels. Reading and rewriting share one lookup, so both accept the
// same blocks. Turning takes only the number, and maps each upright pixel back to its stored one.
constexpr std::uint16_t OrientationTag = 0x0112;

} // namespace

namespace {

// Where the orientation tag's value lies in an EXIF block (a well-formed single short of the
// first directory), and in which byte order; at is 0 when there is none.
struct OrientationField {
    std::size_t at = 0;
    bool big = false;
    std::uint32_t value = 1;
};

// Each step that fails gives the default field, whose at of 0 callers take as "no tag". A found
// tag can't give 0, since at counts the six magic bytes too.
OrientationField findOrientation(ByteSpan app1)
{
    static constexpr unsigned char Magic[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (app1.size() < 6 || std::memcmp(app1.data(), Magic, 6) != 0)
        return {};
    const auto tiff = TiffBlock::open(app1.subspan(6));
    if (!tiff)
        return {};
    const auto ifd = tiff->directory(tiff->firstDirectory());
    if (!ifd)
        return {};
    const TiffEntry* e = ifd->find(OrientationTag);
    if (!e)
        return {};
    const auto v = tiff->shortValue(*e);
    if (!v)
        return {};
    return {6 + e->valueAt, !tiff->littleEndian(), *v};
}

} // namespace

int exifOrientation(ByteSpan app1)
{
    const OrientationField f = findOrientation(app1);
    // A readable tag outside 1 to 8, such as 0 or 9, counts as 1.
    return f.at != 0 && f.value >= 1 && f.value <= 8 ? int(f.value) : 1;
}

QByteArray withUprightOrientation(QByteArray app1)
{
    const OrientationField f =
        findOrientation(ByteSpan(reinterpret_cast<const unsigned char*>(app1.constData()), std::size_t(app1.size())));
    if (f.at != 0) {
        // Only the two value bytes change, so the block keeps its length and offsets: 00 01 in
        // big-endian order, 01 00 in little-endian. An out-of-range value is overwritten too.
        app1[qsizetype(f.at)] = char(f.big ? 0 : 1);
        app1[qsizetype(f.at) + 1] = char(f.big ? 1 : 0);
    }
    return app1;
}

QImage applyOrientation(QImage stored, int orientation)
{
    if (orientation <= 1 || orientation > 8 || stored.isNull())
        return stored;
    const int w = stored.width();
    const int h = stored.height();
    // From 5 up the axes trade places: a 4x3 picture comes out 3x4.
    const bool swap = orientation >= 5;
    QImage out = takeSpareRaster(swap ? h : w, swap ? w : h);
    if (out.isNull())
        return out;
    const auto* src = reinterpret_cast<const QRgb*>(stored.constBits());
    // The step between lines in pixels, taken from the stride because lines may be padded beyond
    // the width.
    const qsizetype srcLine = stored.bytesPerLine() / qsizetype(sizeof(QRgb));
    // Where the upright pixel (u, v) lies in the stored picture: x = ax*u + bx*v + cx,
    // y = ay*u + by*v + cy.
    int ax = 1, bx = 0, cx = 0, ay = 0, by = 1, cy = 0;
    switch (orientation) {
    case 2:
        ax = -1;
        cx = w - 1;
        break;
    case 3:
        ax = -1;
        cx = w - 1;
        by = -1;
        cy = h - 1;
        break;
    case 4:
        by = -1;
        cy = h - 1;
        break;
    case 5:
        ax = 0;
        bx = 1;
        ay = 1;
        by = 0;
        break;
    // With a stored 4x3 picture, upright (0, 0) reads stored (0, 2), the bottom-left corner, and
    // upright (2, 3) reads (3, 0).
    case 6:
        ax = 0;
        bx = 1;
        ay = -1;
        by = 0;
        cy = h - 1;
        break;
    case 7:
        ax = 0;
        bx = -1;
        cx = w - 1;
        ay = -1;
        by = 0;
        cy = h - 1;
        break;
    default:
        ax = 0;
        bx = -1;
        cx = w - 1;
        ay = 1;
        by = 0;
        break; // 8
    }
    // Square tiles keep both the reads and the writes within the cache for the turns.
    constexpr int Tile = 64;
    const int ow = out.width();
    const int oh = out.height();
    for (int v0 = 0; v0 < oh; v0 += Tile)
        for (int u0 = 0; u0 < ow; u0 += Tile)
            for (int v = v0; v < std::min(oh, v0 + Tile); ++v) {
                auto* dst = reinterpret_cast<QRgb*>(out.scanLine(v));
                // The minimum cuts off the last tile: a width of 100 gives columns 0 to 63, then
                // 64 to 99.
                for (int u = u0; u < std::min(ow, u0 + Tile); ++u) {
                    const int x = ax * u + bx * v + cx;
                    const int y = ay * u + by * v + cy;
                    dst[u] = src[qsizetype(y) * srcLine + x];
                }
            }
    copyImageMetadata(out, stored);
    return out;
}

} // namespace duo
