// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/wmf/bitmaps.h"

#include <cmath>
#include <vector>

#include "platform/formats/wmf/canvas.h"
#include "platform/formats/wmf/geometry.h"
#include "platform/formats/wmf/records.h"

namespace duo::wmf {

namespace {

dib::Problem broken(const QString& why)
{
    return {dib::Status::Damaged, QStringLiteral("a bitmap in it is broken: %1").arg(why)};
}

// Source column of each target column, by the target pixel's centre; -1 outside the
// DIB. The columns inside form one run, as the mapping is monotonic.
std::vector<int> mapAxis(int from, int n, double destStart, double destSize, double srcStart, double srcSize, bool flip,
                         int limit)
{
    std::vector<int> map(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double u = (from + i + 0.5 - destStart) / destSize * srcSize;
        if (flip)
            u = srcSize - u;
        const double s = std::floor(srcStart + clampD(u, 0, srcSize - 1e-9));
        map[std::size_t(i)] = (s >= 0 && s < limit) ? int(s) : -1;
    }
    return map;
}

// The first and last index of m's run of columns inside the DIB; last < first if none.
void insideRun(const std::vector<int>& m, int& first, int& last)
{
    first = 0;
    while (first < int(m.size()) && m[std::size_t(first)] < 0)
        ++first;
    last = int(m.size()) - 1;
    while (last >= first && m[std::size_t(last)] < 0)
        --last;
}

// Draws the part (sx, sy, sw, sh) of the DIB, in top-down pixel coordinates, stretched
// onto the logical rectangle (dx, dy, dw, dh). Either extent may be negative to mirror.
// The stretch is done here, nearest pixel, for the visible pixels only: its cost is that
// of the pixels it writes, whatever the two sizes.
void drawDib(Canvas& canvas, const RecordDib& bitmap, std::uint32_t rop, double sx, double sy, double sw, double sh,
             double dx, double dy, double dw, double dh)
{
    if (sw == 0 || sh == 0 || dw == 0 || dh == 0)
        return;
    const QPointF a = canvas.dev(dx, dy);
    const QPointF b = canvas.dev(dx + dw, dy + dh);
    bool flipX = (b.x() < a.x()) != (sw < 0);
    bool flipY = (b.y() < a.y()) != (sh < 0);
    if (sw < 0)
        sx += sw, sw = -sw;
    if (sh < 0)
        sy += sh, sh = -sh;
    const QRectF destF = canvas.deviceBox(dx, dy, dx + dw, dy + dh);
    if (destF.width() <= 0 || destF.height() <= 0)
        return;
    QRect target = canvas.pixelRect(destF);
    const State& st = canvas.state();
    if (st.clipped)
        target &= st.clip.boundingRect();
    if (target.isEmpty())
        return;
    const std::vector<int> cols =
        mapAxis(target.left(), target.width(), destF.left(), destF.width(), sx, sw, flipX, int(bitmap.header.width));
    const std::vector<int> rows =
        mapAxis(target.top(), target.height(), destF.top(), destF.height(), sy, sh, flipY, int(bitmap.header.height));
    int c0, c1, r0, r1;
    insideRun(cols, c0, c1);
    insideRun(rows, r0, r1);
    if (c1 < c0 || r1 < r0)
        return;
    const int w = c1 - c0 + 1;
    const int h = r1 - r0 + 1;
    // Decoded only now, when some of it shows.
    QImage pixels;
    if (const dib::Problem p = decodeRecordDib(bitmap, canvas.budget(), pixels); !p.ok())
        throw Damage{p.why};
    canvas.spend(double(w) * h * cost::BitmapPixel + cost::PainterCall);
    QImage tile(w, h, QImage::Format_RGB32);
    if (tile.isNull())
        throw Damage{QStringLiteral("a bitmap cannot be drawn: not enough memory")};
    const bool invert = rop == NOTSRCCOPY;
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<QRgb*>(tile.scanLine(y));
        const int srcY = rows[std::size_t(r0 + y)];
        for (int x = 0; x < w; ++x) {
            const QRgb p = reinterpret_cast<const QRgb*>(pixels.constScanLine(srcY))[cols[std::size_t(c0 + x)]];
            out[x] = invert ? (p ^ 0x00ffffffu) : p;
        }
    }
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (rop) {
    case SRCPAINT: mode = QPainter::RasterOp_SourceOrDestination; break;
    case SRCAND: mode = QPainter::RasterOp_SourceAndDestination; break;
    case SRCINVERT: mode = QPainter::RasterOp_SourceXorDestination; break;
    case SRCERASE: mode = QPainter::RasterOp_SourceAndNotDestination; break;
    case NOTSRCERASE: mode = QPainter::RasterOp_NotSourceAndNotDestination; break;
    case MERGEPAINT: mode = QPainter::RasterOp_NotSourceOrDestination; break;
    case SRCCOPY:
    default: break; // NOTSRCCOPY inverted the tile; others are drawn as a copy
    }
    if (canvas.nothingVisible())
        return;
    QPainter& painter = canvas.painter();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(mode);
    painter.drawImage(QPoint(target.left() + c0, target.top() + r0), tile);
}

bool takesNoSource(std::uint32_t rop)
{
    return rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT || rop == PATCOPY || rop == PATINVERT;
}

} // namespace

dib::Problem readRecordDib(ByteReader& r, int usage, const QVector<QRgb>& logicalPalette, std::int64_t maxPixels,
                           RecordDib& out)
{
    out = RecordDib{};
    dib::Header& h = out.header;
    const dib::Problem header = dib::readHeader(r, maxPixels, h);
    if (header.status == dib::Status::TooLarge)
        return {dib::Status::Damaged,
                QStringLiteral("a bitmap in it is too large: %1 x %2 pixels").arg(h.width).arg(h.height)};
    // A header read whole that gives a size but a bit count or compression no bitmap has:
    // GDI refuses to draw it and goes on with the next record, and so does the player.
    if (header.status == dib::Status::Damaged && r.ok() && h.width > 0 && h.height > 0)
        return {dib::Status::Unsupported, header.why};
    if (header.status == dib::Status::Damaged)
        return broken(header.why);
    if (!header.ok())
        return header;
    if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)
        return {dib::Status::Unsupported, QStringLiteral("colour usage %1").arg(usage)};

    const std::uint32_t entries = h.colorTableEntries();
    const bool indexed = h.bitsPerPixel <= 8;
    if (usage == DIB_PAL_COLORS) {
        if (!r.need(std::size_t(entries) * 2))
            return broken(QStringLiteral("it ends in its colour table"));
        const std::uint32_t kept = indexed ? std::min(entries, 1u << h.bitsPerPixel) : 0;
        out.palette.reserve(qsizetype(kept));
        for (std::uint32_t i = 0; i < kept; ++i) {
            const std::uint16_t index = r.u16();
            out.palette.append(index < logicalPalette.size() ? logicalPalette[index] : qRgb(0, 0, 0));
        }
        r.skip(std::size_t(entries - kept) * 2);
    } else if (const dib::Problem table = dib::readColorTable(r, h, entries, out.palette); !table.ok()) {
        return broken(table.why);
    }
    if (indexed)
        out.palette.resize(qsizetype(1) << h.bitsPerPixel, qRgb(0, 0, 0));

    out.bits = r.rest();
    r.skip(r.remaining());
    if (!h.runLength() && std::int64_t(out.bits.size()) < dib::uncompressedBytes(h))
        return broken(QStringLiteral("it ends before its pixels do"));
    return {};
}

dib::Problem decodeRecordDib(const RecordDib& bitmap, WorkBudget& budget, QImage& out)
{
    const dib::Header& h = bitmap.header;
    budget.spend(double(h.width) * double(h.height) * cost::DecodedPixel);
    out = QImage(int(h.width), int(h.height), QImage::Format_RGB32);
    if (out.isNull())
        return {dib::Status::Damaged, QStringLiteral("a bitmap cannot be drawn: not enough memory")};
    if (const dib::Problem p = dib::decodePixels(h, bitmap.palette, bitmap.bits, out); !p.ok()) {
        out = QImage();
        return broken(p.why);
    }
    return {};
}

void bitmapRecord(Canvas& canvas, ByteReader& r, std::uint16_t function, std::uint32_t recordWords)
{
    const std::uint32_t rop = r.u32();
    // Three words of size and function, then the fixed part, whose length in words is
    // the function's high byte.
    const bool withoutBitmap = function != META_STRETCHDIB && recordWords == std::uint32_t((function >> 8) + 3);
    if (withoutBitmap) {
        // The destination is the last four fields, whichever record it is.
        r.skip(r.remaining() - 8);
        const int dh = r.s16(), dw = r.s16(), dy = r.s16(), dx = r.s16();
        if (r.ok())
            canvas.patternBlt(rop, canvas.deviceBox(dx, dy, dx + dw, dy + dh));
        return;
    }
    int usage = DIB_RGB_COLORS;
    if (function == META_STRETCHDIB)
        usage = r.u16();
    int sh, sw, sy, sx, dh, dw, dy, dx;
    if (function == META_DIBBITBLT) {
        sy = r.s16(), sx = r.s16(), dh = r.s16(), dw = r.s16(), dy = r.s16(), dx = r.s16();
        sh = dh, sw = dw;
    } else {
        sh = r.s16(), sw = r.s16(), sy = r.s16(), sx = r.s16();
        dh = r.s16(), dw = r.s16(), dy = r.s16(), dx = r.s16();
    }
    if (!r.ok())
        return;
    RecordDib bitmap;
    const dib::Problem p = readRecordDib(r, usage, canvas.state().palette, canvas.maxBitmapPixels(), bitmap);
    if (p.status == dib::Status::Damaged)
        throw Damage{p.why};
    if (!p.ok())
        return;
    double top = sy;
    if (function == META_STRETCHDIB && !bitmap.header.topDown)
        top = double(bitmap.header.height) - double(sy) - sh; // this record counts rows from the bottom
    if (takesNoSource(rop)) {
        canvas.patternBlt(rop, canvas.deviceBox(dx, dy, dx + dw, dy + dh));
        return;
    }
    drawDib(canvas, bitmap, rop, sx, top, sw, sh, dx, dy, dw, dh);
}

} // namespace duo::wmf
