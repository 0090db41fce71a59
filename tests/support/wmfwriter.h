// Writes Windows Metafiles for the tests and the fuzzing seeds: an optional placeable
// header (22 bytes), the standard header (18 bytes), records, and the end record.
#pragma once

#include <initializer_list>
#include <map>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRgb>

namespace duo::test {

class WmfWriter {
public:
    // A placeable metafile whose frame is (left, top)-(right, bottom) at inch units per inch.
    static WmfWriter placeable(int left, int top, int right, int bottom, int inch = 96, int objects = 16)
    {
        WmfWriter w;
        w.placeable_ = true;
        w.frame_[0] = left, w.frame_[1] = top, w.frame_[2] = right, w.frame_[3] = bottom;
        w.inch_ = inch;
        w.objects_ = objects;
        return w;
    }
    // No placeable header: the window extent gives the size.
    static WmfWriter standard(int objects = 16)
    {
        WmfWriter w;
        w.objects_ = objects;
        return w;
    }

    // A record of 16-bit parameters, in file order.
    WmfWriter& record(quint16 function, std::initializer_list<int> words)
    {
        QByteArray p;
        for (int v : words)
            put16(p, v);
        return raw(function, p);
    }
    // A record of any parameter bytes (padded to whole words).
    WmfWriter& raw(quint16 function, QByteArray params)
    {
        if (params.size() & 1)
            params.append('\0');
        put32(records_, quint32(3 + params.size() / 2));
        put16(records_, function);
        records_.append(params);
        ++count_;
        return *this;
    }
    // Bytes appended as they are, for damaged files.
    WmfWriter& bytes(const QByteArray& b)
    {
        records_.append(b);
        return *this;
    }

    static std::pair<int, int> color(QRgb c) { return {qRed(c) | (qGreen(c) << 8), qBlue(c)}; }

    WmfWriter& windowOrg(int x, int y) { return record(0x020B, {y, x}); }
    WmfWriter& windowExt(int x, int y) { return record(0x020C, {y, x}); }
    WmfWriter& viewportOrg(int x, int y) { return record(0x020D, {y, x}); }
    WmfWriter& viewportExt(int x, int y) { return record(0x020E, {y, x}); }
    WmfWriter& mapMode(int mode) { return record(0x0103, {mode}); }
    WmfWriter& pen(int style, int width, QRgb c)
    {
        const auto [lo, hi] = color(c);
        return record(0x02FA, {style, width, 0, lo, hi});
    }
    WmfWriter& brush(int style, QRgb c, int hatch = 0)
    {
        const auto [lo, hi] = color(c);
        return record(0x02FC, {style, lo, hi, hatch});
    }
    WmfWriter& font(int height, const char* face, int escapement = 0, int weight = 400)
    {
        QByteArray p;
        for (int v : {height, 0, escapement, escapement, weight})
            put16(p, v);
        p.append(QByteArray(8, '\0'));
        p.append(face);
        p.append('\0');
        return raw(0x02FB, p);
    }
    WmfWriter& select(int index) { return record(0x012D, {index}); }
    WmfWriter& deleteObject(int index) { return record(0x01F0, {index}); }
    WmfWriter& textColor(QRgb c)
    {
        const auto [lo, hi] = color(c);
        return record(0x0209, {lo, hi});
    }
    WmfWriter& bkColor(QRgb c)
    {
        const auto [lo, hi] = color(c);
        return record(0x0201, {lo, hi});
    }
    WmfWriter& bkMode(int mode) { return record(0x0102, {mode, 0}); }
    WmfWriter& textAlign(int align) { return record(0x012E, {align, 0}); }
    WmfWriter& polyFillMode(int mode) { return record(0x0106, {mode, 0}); }
    WmfWriter& saveDC() { return record(0x001E, {}); }
    WmfWriter& restoreDC(int n) { return record(0x0127, {n}); }
    WmfWriter& intersectClip(int l, int t, int r, int b) { return record(0x0416, {b, r, t, l}); }
    WmfWriter& rectangle(int l, int t, int r, int b) { return record(0x041B, {b, r, t, l}); }
    WmfWriter& ellipse(int l, int t, int r, int b) { return record(0x0418, {b, r, t, l}); }
    WmfWriter& roundRect(int l, int t, int r, int b, int w, int h) { return record(0x061C, {h, w, b, r, t, l}); }
    // Arc (0x0817), Pie (0x081A) or Chord (0x0830) in the box, from the radial through
    // start to the one through end.
    WmfWriter& arcLike(quint16 function, int l, int t, int r, int b, QPoint start, QPoint end)
    {
        return record(function, {end.y(), end.x(), start.y(), start.x(), b, r, t, l});
    }
    WmfWriter& moveTo(int x, int y) { return record(0x0214, {y, x}); }
    WmfWriter& lineTo(int x, int y) { return record(0x0213, {y, x}); }
    WmfWriter& poly(quint16 function, const std::vector<QPoint>& points)
    {
        QByteArray p;
        put16(p, int(points.size()));
        for (const QPoint& q : points)
            put16(p, q.x()), put16(p, q.y());
        return raw(function, p);
    }
    WmfWriter& polygon(const std::vector<QPoint>& points) { return poly(0x0324, points); }
    WmfWriter& polyline(const std::vector<QPoint>& points) { return poly(0x0325, points); }
    WmfWriter& polyPolygon(const std::vector<std::vector<QPoint>>& polygons)
    {
        QByteArray p;
        put16(p, int(polygons.size()));
        for (const auto& poly : polygons)
            put16(p, int(poly.size()));
        for (const auto& poly : polygons)
            for (const QPoint& q : poly)
                put16(p, q.x()), put16(p, q.y());
        return raw(0x0538, p);
    }
    WmfWriter& textOut(int x, int y, const QByteArray& text)
    {
        QByteArray p;
        put16(p, int(text.size()));
        p.append(text);
        if (text.size() & 1)
            p.append('\0');
        put16(p, y);
        put16(p, x);
        return raw(0x0521, p);
    }
    // ExtTextOut; rect (left, top, right, bottom) is written when options ask for it.
    WmfWriter& extTextOut(int x, int y, const QByteArray& text, int options, const std::vector<int>& rect = {},
                          const std::vector<int>& dx = {})
    {
        QByteArray p;
        put16(p, y);
        put16(p, x);
        put16(p, int(text.size()));
        put16(p, options);
        for (int v : rect)
            put16(p, v);
        p.append(text);
        if (text.size() & 1)
            p.append('\0');
        for (int v : dx)
            put16(p, v);
        return raw(0x0A32, p);
    }
    // StretchDIBits: source (sx, sy, sw, sh) in DIB pixels (sy from the bottom of a
    // bottom-up DIB), destination (dx, dy, dw, dh) in logical units.
    WmfWriter& stretchDib(const QByteArray& dib, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                          quint32 rop = 0x00CC0020)
    {
        QByteArray p;
        put32(p, rop);
        for (int v : {0, sh, sw, sy, sx, dh, dw, dy, dx})
            put16(p, v);
        p.append(dib);
        return raw(0x0F43, p);
    }
    WmfWriter& dibStretchBlt(const QByteArray& dib, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                             quint32 rop = 0x00CC0020)
    {
        QByteArray p;
        put32(p, rop);
        for (int v : {sh, sw, sy, sx, dh, dw, dy, dx})
            put16(p, v);
        p.append(dib);
        return raw(0x0B41, p);
    }
    WmfWriter& dibBitBlt(const QByteArray& dib, int dx, int dy, int w, int h, int sx, int sy,
                         quint32 rop = 0x00CC0020)
    {
        QByteArray p;
        put32(p, rop);
        for (int v : {sy, sx, h, w, dy, dx})
            put16(p, v);
        p.append(dib);
        return raw(0x0940, p);
    }

    // The file, ending with the end record unless told not to.
    [[nodiscard]] QByteArray bytes(bool withEnd = true) const
    {
        QByteArray out;
        if (placeable_) {
            QByteArray h;
            put32(h, 0x9AC6CDD7u);
            put16(h, 0);
            for (int v : frame_)
                put16(h, v);
            put16(h, inch_);
            put32(h, 0);
            quint16 sum = 0;
            for (int i = 0; i < 20; i += 2)
                sum ^= quint16(quint8(h[i]) | (quint8(h[i + 1]) << 8));
            put16(h, sum);
            out.append(h);
        }
        QByteArray body = records_;
        if (withEnd)
            put32(body, 3), put16(body, 0);
        put16(out, 1);
        put16(out, 9);
        put16(out, 0x0300);
        put32(out, quint32((18 + body.size()) / 2));
        put16(out, objects_);
        put32(out, 0);
        put16(out, 0);
        out.append(body);
        return out;
    }

    // A DIB (BITMAPINFOHEADER, colour table, rows) of img at 1, 4, 8, 16, 24 or 32 bits.
    // Up to 8 bits the colour table lists img's colours in order of first appearance.
    static QByteArray dib(const QImage& source, int bpp, bool topDown = false)
    {
        const QImage img = source.convertToFormat(QImage::Format_RGB32);
        std::vector<QRgb> table;
        std::map<QRgb, int> index;
        if (bpp <= 8)
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QRgb c = img.pixel(x, y) & 0xffffff;
                    if (!index.count(c)) {
                        index[c] = int(table.size());
                        table.push_back(c);
                    }
                }
        QByteArray d;
        put32(d, 40);
        put32(d, quint32(img.width()));
        put32(d, quint32(topDown ? -img.height() : img.height()));
        put16(d, 1);
        put16(d, bpp);
        put32(d, 0);
        put32(d, 0);
        put32(d, 0);
        put32(d, 0);
        put32(d, quint32(table.size()));
        put32(d, 0);
        for (QRgb c : table) {
            d.append(char(qBlue(c)));
            d.append(char(qGreen(c)));
            d.append(char(qRed(c)));
            d.append('\0');
        }
        const int rowBytes = ((img.width() * bpp + 31) / 32) * 4;
        for (int i = 0; i < img.height(); ++i) {
            const int y = topDown ? i : img.height() - 1 - i;
            QByteArray row(rowBytes, '\0');
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                switch (bpp) {
                case 1: row[x / 8] = char(row[x / 8] | (index[c & 0xffffff] << (7 - x % 8))); break;
                case 4: row[x / 2] = char(row[x / 2] | (index[c & 0xffffff] << (x % 2 ? 0 : 4))); break;
                case 8: row[x] = char(index[c & 0xffffff]); break;
                case 16: {
                    const int v = ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
                    row[2 * x] = char(v & 0xff);
                    row[2 * x + 1] = char(v >> 8);
                    break;
                }
                default:
                    row[x * (bpp / 8)] = char(qBlue(c));
                    row[x * (bpp / 8) + 1] = char(qGreen(c));
                    row[x * (bpp / 8) + 2] = char(qRed(c));
                    break;
                }
            }
            d.append(row);
        }
        return d;
    }

    static void put16(QByteArray& b, int v)
    {
        b.append(char(v & 0xff));
        b.append(char((v >> 8) & 0xff));
    }
    static void put32(QByteArray& b, quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
    }

private:
    bool placeable_ = false;
    int frame_[4] = {0, 0, 0, 0};
    int inch_ = 96;
    int objects_ = 16;
    QByteArray records_;
    int count_ = 0;
};

} // namespace duo::test
