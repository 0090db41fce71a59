#include "platform/wmf/bitmaps.h"

#include <cmath>
#include <vector>

#include "platform/wmf/dib.h"
#include "platform/wmf/geometry.h"

namespace duo::wmf {

namespace {

// Source column of each target column, by the target pixel's centre; -1 outside the
// DIB. The columns inside form one run, as the mapping is monotonic.
std::vector<int> mapAxis(int from, int n, double destStart, double destSize, double srcStart, double srcSize,
                         bool flip, int limit)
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
void drawDib(Canvas& canvas, const Dib& dib, std::uint32_t rop, double sx, double sy, double sw, double sh,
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
    const std::vector<int> cols = mapAxis(target.left(), target.width(), destF.left(), destF.width(), sx, sw,
                                          flipX, dib.width);
    const std::vector<int> rows = mapAxis(target.top(), target.height(), destF.top(), destF.height(), sy, sh,
                                          flipY, dib.height);
    int c0, c1, r0, r1;
    insideRun(cols, c0, c1);
    insideRun(rows, r0, r1);
    if (c1 < c0 || r1 < r0)
        return;
    const int w = c1 - c0 + 1;
    const int h = r1 - r0 + 1;
    canvas.spend(double(w) * h * cost::BitmapPixel + cost::PainterCall);
    QImage tile(w, h, QImage::Format_RGB32);
    if (tile.isNull())
        throw Damage{QStringLiteral("a bitmap cannot be drawn: not enough memory")};
    const bool invert = rop == NOTSRCCOPY;
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<QRgb*>(tile.scanLine(y));
        const int srcY = rows[std::size_t(r0 + y)];
        for (int x = 0; x < w; ++x) {
            const QRgb p = dibPixel(dib, cols[std::size_t(c0 + x)], srcY);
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

void bitmapRecord(Canvas& canvas, Reader& r, std::uint16_t function, std::uint32_t recordWords)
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
    Dib dib;
    QString why;
    const DibStatus status = readDib(r, usage, canvas.state().palette, canvas.maxBitmapPixels(), dib, why);
    if (status == DibStatus::Damaged)
        throw Damage{why};
    r.skip(r.remaining());
    if (status != DibStatus::Ok)
        return;
    double top = sy;
    if (function == META_STRETCHDIB && !dib.topDown)
        top = dib.height - double(sy) - sh; // this record counts rows from the bottom
    if (takesNoSource(rop)) {
        canvas.patternBlt(rop, canvas.deviceBox(dx, dy, dx + dw, dy + dh));
        return;
    }
    drawDib(canvas, dib, rop, sx, top, sw, sh, dx, dy, dw, dh);
}

} // namespace duo::wmf
