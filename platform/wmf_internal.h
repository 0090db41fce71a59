// Pieces of the metafile player shared by its files: a bounds-checked reader of record
// parameters, device-independent bitmaps, and the geometry that keeps everything handed
// to QPainter finite, near the raster and small.
#pragma once

#include <cstdint>
#include <vector>

#include <QImage>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QVector>

#include "platform/wmf.h"

namespace duo::wmf {

// Little-endian reads over a byte range. A read past the end returns 0 and marks the
// reader failed, so a record can be read in full and judged once.
class Reader {
public:
    Reader() = default;
    Reader(const unsigned char* data, qsizetype size) : p_(data), n_(size) {}

    [[nodiscard]] qsizetype remaining() const { return n_ - at_; }
    [[nodiscard]] qsizetype position() const { return at_; }
    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] const unsigned char* here() const { return p_ + at_; }

    // True when n more bytes are there; else the reader is failed.
    bool need(qsizetype n)
    {
        if (n < 0 || n > remaining())
            ok_ = false;
        return ok_;
    }
    std::uint8_t u8()
    {
        if (!need(1))
            return 0;
        return p_[at_++];
    }
    std::uint16_t u16()
    {
        if (!need(2))
            return 0;
        const auto v = static_cast<std::uint16_t>(p_[at_] | (p_[at_ + 1] << 8));
        at_ += 2;
        return v;
    }
    std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32()
    {
        const std::uint32_t lo = u16();
        const std::uint32_t hi = u16();
        return lo | (hi << 16);
    }
    std::int32_t s32() { return static_cast<std::int32_t>(u32()); }
    void skip(qsizetype n)
    {
        if (need(n))
            at_ += n;
    }
    // A reader over the next n bytes, which this one then skips.
    Reader sub(qsizetype n)
    {
        if (!need(n))
            return Reader(p_, 0).failed();
        Reader r(p_ + at_, n);
        at_ += n;
        return r;
    }

private:
    Reader failed()
    {
        ok_ = false;
        return *this;
    }
    const unsigned char* p_ = nullptr;
    qsizetype n_ = 0;
    qsizetype at_ = 0;
    bool ok_ = true;
};

// A colour as records store it: red, green, blue, one reserved byte.
[[nodiscard]] inline QRgb colorRef(Reader& r)
{
    const int red = r.u8();
    const int green = r.u8();
    const int blue = r.u8();
    r.u8();
    return qRgb(red, green, blue);
}

// --- Device-independent bitmaps (wmf_dib.cpp) ---

// A DIB whose header has been checked against the bytes present; rows point into the
// record's data.
struct Dib {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bitsPerPixel = 0;
    // Red, green and blue of 16- and 32-bit pixels: mask, shift and width of each.
    std::uint32_t masks[3] = {0, 0, 0};
    int shifts[3] = {0, 0, 0};
    int widths[3] = {0, 0, 0};
    QVector<QRgb> palette; // for up to 8 bits, always 2^bits entries
    const unsigned char* bits = nullptr;
    qsizetype rowBytes = 0;
};

enum class DibStatus { Ok, Unsupported, Damaged };

// Reads a DIB (header, colour table, pixels) from r. colorUsage 1 means the colour table
// holds indices into logicalPalette. Pictures above maxPixels are damaged; compressed or
// unusual ones are Unsupported and can be skipped. why says what was wrong.
[[nodiscard]] DibStatus readDib(Reader& r, int colorUsage, const QVector<QRgb>& logicalPalette,
                                std::int64_t maxPixels, Dib& out, QString& why);

// The colour at (x, y), top-down picture coordinates inside the DIB.
[[nodiscard]] QRgb dibPixel(const Dib& dib, int x, int y);

// --- Playing the records (wmf_player.cpp) ---

// Where the picture lies in the metafile's own units and the raster it becomes.
struct Frame {
    QRectF rect;         // normalised: the placeable bounding box, or the window
    int width = 0;       // raster size in pixels
    int height = 0;
    double unitsPerInch = 96; // of rect, for the fixed-scale map modes
    int objects = 0;     // object-table size from the header
    qsizetype recordsAt = 0; // file offset of the first record, for messages
};

// Plays the records (from just after the header) onto image, which is frame-sized and
// already white. Returns an empty string on success, else what is damaged.
[[nodiscard]] QString playRecords(Reader records, const Frame& frame, QImage& image, const WmfLimits& limits);

// --- Geometry (wmf_geometry.cpp) ---

// The part of a closed polygon inside the rectangle (Sutherland-Hodgman). Points inside
// keep their winding number, so both fill rules give the same pixels inside.
[[nodiscard]] QPolygonF clipPolygon(const QPolygonF& polygon, const QRectF& box);

// The runs of an open polyline inside the rectangle (Liang-Barsky per segment).
[[nodiscard]] std::vector<QPolygonF> clipPolyline(const QPolygonF& line, const QRectF& box);

// Length of a polyline, for the work estimate.
[[nodiscard]] double polylineLength(const QPolygonF& line);

// Points along an elliptic arc of centre c and radii rx, ry, from angle start through
// sweep (radians, counterclockwise on screen with y growing downwards), appended to out.
// The number of points grows with the radius so that the chords stay within a tenth of
// a pixel of the curve, up to a fixed bound.
void appendArc(QPolygonF& out, QPointF c, double rx, double ry, double start, double sweep);

} // namespace duo::wmf
