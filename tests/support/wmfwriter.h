// SPDX-License-Identifier: GPL-3.0-or-later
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

#include "platform/formats/wmf/records.h"

namespace duo::test {

class WmfWriter {
public:
    // No record has this function; a player skips it by its size.
    static constexpr quint16 UnknownRecord = 0x0999;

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

    WmfWriter& windowOrg(int x, int y) { return record(wmf::META_SETWINDOWORG, {y, x}); }
    WmfWriter& windowExt(int x, int y) { return record(wmf::META_SETWINDOWEXT, {y, x}); }
    WmfWriter& viewportOrg(int x, int y) { return record(wmf::META_SETVIEWPORTORG, {y, x}); }
    WmfWriter& viewportExt(int x, int y) { return record(wmf::META_SETVIEWPORTEXT, {y, x}); }
    WmfWriter& mapMode(int mode) { return record(wmf::META_SETMAPMODE, {mode}); }
    WmfWriter& pen(int style, int width, QRgb c)
    {
        const auto [lo, hi] = color(c);
        return record(wmf::META_CREATEPENINDIRECT, {style, width, 0, lo, hi});
    }
    WmfWriter& brush(int style, QRgb c, int hatch = 0)
    {
        const auto [lo, hi] = color(c);
        return record(wmf::META_CREATEBRUSHINDIRECT, {style, lo, hi, hatch});
    }
    WmfWriter& font(int height, const char* face, int escapement = 0, int weight = 400)
    {
        QByteArray p;
        for (int v : {height, 0, escapement, escapement, weight})
            put16(p, v);
        p.append(QByteArray(8, '\0'));
        p.append(face);
        p.append('\0');
        return raw(wmf::META_CREATEFONTINDIRECT, p);
    }
    WmfWriter& select(int index) { return record(wmf::META_SELECTOBJECT, {index}); }
    // A palette object of the colours.
    WmfWriter& palette(const std::vector<QRgb>& colors)
    {
        QByteArray p;
        put16(p, wmf::METAVERSION300);
        put16(p, int(colors.size()));
        for (QRgb c : colors) {
            const auto [lo, hi] = color(c);
            put16(p, lo), put16(p, hi);
        }
        return raw(wmf::META_CREATEPALETTE, p);
    }
    WmfWriter& selectPalette(int index) { return record(wmf::META_SELECTPALETTE, {index}); }
    // A brush of a DIB (as dib() writes one), its colour table read as usage says.
    WmfWriter& dibPatternBrush(const QByteArray& dib, int usage = wmf::DIB_RGB_COLORS)
    {
        QByteArray p;
        put16(p, wmf::BS_DIBPATTERNPT);
        put16(p, usage);
        p.append(dib);
        return raw(wmf::META_DIBCREATEPATTERNBRUSH, p);
    }
    // A region object of one scan and no scan lines: its bounding box (l, t)-(r, b) alone.
    WmfWriter& region(int l, int t, int r, int b)
    {
        // Next in chain, object type 6, object count (32 bits), size, scan count, largest scan.
        return record(wmf::META_CREATEREGION, {0, 6, 0, 0, 0, 1, 0, l, t, r, b});
    }
    WmfWriter& selectClipRegion(int index) { return record(wmf::META_SELECTCLIPREGION, {index}); }
    WmfWriter& fillRegion(int region, int brush) { return record(wmf::META_FILLREGION, {region, brush}); }
    WmfWriter& paintRegion(int region) { return record(wmf::META_PAINTREGION, {region}); }

    WmfWriter& deleteObject(int index) { return record(wmf::META_DELETEOBJECT, {index}); }
    WmfWriter& textColor(QRgb c)
    {
        const auto [lo, hi] = color(c);
        return record(wmf::META_SETTEXTCOLOR, {lo, hi});
    }
    WmfWriter& bkColor(QRgb c)
    {
        const auto [lo, hi] = color(c);
        return record(wmf::META_SETBKCOLOR, {lo, hi});
    }
    WmfWriter& bkMode(int mode) { return record(wmf::META_SETBKMODE, {mode, 0}); }
    WmfWriter& textAlign(int align) { return record(wmf::META_SETTEXTALIGN, {align, 0}); }
    WmfWriter& polyFillMode(int mode) { return record(wmf::META_SETPOLYFILLMODE, {mode, 0}); }
    WmfWriter& rop2(int mode) { return record(wmf::META_SETROP2, {mode, 0}); }
    WmfWriter& offsetWindowOrg(int dx, int dy) { return record(wmf::META_OFFSETWINDOWORG, {dy, dx}); }
    WmfWriter& scaleWindowExt(int xNum, int xDen, int yNum, int yDen)
    {
        return record(wmf::META_SCALEWINDOWEXT, {yDen, yNum, xDen, xNum});
    }
    WmfWriter& saveDC() { return record(wmf::META_SAVEDC, {}); }
    WmfWriter& restoreDC(int n) { return record(wmf::META_RESTOREDC, {n}); }
    WmfWriter& intersectClip(int l, int t, int r, int b) { return record(wmf::META_INTERSECTCLIPRECT, {b, r, t, l}); }
    WmfWriter& excludeClip(int l, int t, int r, int b) { return record(wmf::META_EXCLUDECLIPRECT, {b, r, t, l}); }
    WmfWriter& offsetClip(int x, int y) { return record(wmf::META_OFFSETCLIPRGN, {y, x}); }
    WmfWriter& rectangle(int l, int t, int r, int b) { return record(wmf::META_RECTANGLE, {b, r, t, l}); }
    WmfWriter& ellipse(int l, int t, int r, int b) { return record(wmf::META_ELLIPSE, {b, r, t, l}); }
    WmfWriter& roundRect(int l, int t, int r, int b, int w, int h)
    {
        return record(wmf::META_ROUNDRECT, {h, w, b, r, t, l});
    }
    // META_ARC, META_PIE or META_CHORD in the box, from the radial through start to the
    // one through end.
    WmfWriter& arcLike(quint16 function, int l, int t, int r, int b, QPoint start, QPoint end)
    {
        return record(function, {end.y(), end.x(), start.y(), start.x(), b, r, t, l});
    }
    WmfWriter& patBlt(quint32 rop, int x, int y, int w, int h)
    {
        return record(wmf::META_PATBLT, {int(rop & 0xffff), int(rop >> 16), h, w, y, x});
    }
    WmfWriter& setPixel(int x, int y, QRgb c)
    {
        const auto [lo, hi] = color(c);
        return record(wmf::META_SETPIXEL, {lo, hi, y, x});
    }
    WmfWriter& moveTo(int x, int y) { return record(wmf::META_MOVETO, {y, x}); }
    WmfWriter& lineTo(int x, int y) { return record(wmf::META_LINETO, {y, x}); }
    WmfWriter& poly(quint16 function, const std::vector<QPoint>& points)
    {
        QByteArray p;
        put16(p, int(points.size()));
        for (const QPoint& q : points)
            put16(p, q.x()), put16(p, q.y());
        return raw(function, p);
    }
    WmfWriter& polygon(const std::vector<QPoint>& points) { return poly(wmf::META_POLYGON, points); }
    WmfWriter& polyline(const std::vector<QPoint>& points) { return poly(wmf::META_POLYLINE, points); }
    WmfWriter& polyPolygon(const std::vector<std::vector<QPoint>>& polygons)
    {
        QByteArray p;
        put16(p, int(polygons.size()));
        for (const auto& poly : polygons)
            put16(p, int(poly.size()));
        for (const auto& poly : polygons)
            for (const QPoint& q : poly)
                put16(p, q.x()), put16(p, q.y());
        return raw(wmf::META_POLYPOLYGON, p);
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
        return raw(wmf::META_TEXTOUT, p);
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
        return raw(wmf::META_EXTTEXTOUT, p);
    }
    // StretchDIBits: source (sx, sy, sw, sh) in DIB pixels (sy from the bottom of a
    // bottom-up DIB), destination (dx, dy, dw, dh) in logical units.
    WmfWriter& stretchDib(const QByteArray& dib, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                          quint32 rop = wmf::SRCCOPY, int usage = wmf::DIB_RGB_COLORS)
    {
        QByteArray p;
        put32(p, rop);
        for (int v : {usage, sh, sw, sy, sx, dh, dw, dy, dx})
            put16(p, v);
        p.append(dib);
        return raw(wmf::META_STRETCHDIB, p);
    }
    WmfWriter& dibStretchBlt(const QByteArray& dib, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                             quint32 rop = wmf::SRCCOPY)
    {
        QByteArray p;
        put32(p, rop);
        for (int v : {sh, sw, sy, sx, dh, dw, dy, dx})
            put16(p, v);
        p.append(dib);
        return raw(wmf::META_DIBSTRETCHBLT, p);
    }
    WmfWriter& dibBitBlt(const QByteArray& dib, int dx, int dy, int w, int h, int sx, int sy,
                         quint32 rop = wmf::SRCCOPY)
    {
        QByteArray p;
        put32(p, rop);
        for (int v : {sy, sx, h, w, dy, dx})
            put16(p, v);
        p.append(dib);
        return raw(wmf::META_DIBBITBLT, p);
    }

    // The file, ending with the end record unless told not to.
    [[nodiscard]] QByteArray bytes(bool withEnd = true) const
    {
        QByteArray out;
        if (placeable_) {
            QByteArray h;
            put32(h, wmf::PlaceableKey);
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
            put32(body, 3), put16(body, wmf::META_EOF);
        put16(out, wmf::MEMORYMETAFILE);
        put16(out, wmf::StandardHeaderWords);
        put16(out, wmf::METAVERSION300);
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
        d.append(colorTable(table));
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

    // A bottom-up DIB written field by field, for what dib() does not write: run-length
    // data, colour tables of palette indices, indices past the table. table and pixels go
    // in as they are; colors is the header's count of table entries.
    static QByteArray rawDib(int width, int height, int bpp, int compression, int colors, const QByteArray& table,
                             const QByteArray& pixels)
    {
        QByteArray d;
        put32(d, 40);
        put32(d, quint32(width));
        put32(d, quint32(height));
        put16(d, 1);
        put16(d, bpp);
        put32(d, quint32(compression));
        put32(d, quint32(pixels.size()));
        put32(d, 0);
        put32(d, 0);
        put32(d, quint32(colors));
        put32(d, 0);
        d.append(table);
        d.append(pixels);
        return d;
    }
    // Colour-table entries (blue, green, red, 0) of the colours.
    static QByteArray colorTable(const std::vector<QRgb>& colors)
    {
        QByteArray t;
        for (QRgb c : colors) {
            t.append(char(qBlue(c)));
            t.append(char(qGreen(c)));
            t.append(char(qRed(c)));
            t.append('\0');
        }
        return t;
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
