// SPDX-License-Identifier: GPL-3.0-or-later
// Metadata as cameras write it, and as it arrives damaged: an EXIF block laid out the way a
// camera's firmware lays it out (IFD0 with the Exif and GPS pointers, the Exif directory with
// a user comment and the Interoperability pointer, IFD1 with a JPEG thumbnail, every value past
// its directory on an even offset), with the places of its directories and links recorded so
// that a test can break one of them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

namespace duo::test {

inline void putU16(QByteArray& b, std::uint32_t v, bool little)
{
    if (little) {
        b.append(char(v & 0xff));
        b.append(char((v >> 8) & 0xff));
    } else {
        b.append(char((v >> 8) & 0xff));
        b.append(char(v & 0xff));
    }
}

inline void putU32(QByteArray& b, std::uint32_t v, bool little)
{
    if (little) {
        putU16(b, v & 0xffff, true);
        putU16(b, v >> 16, true);
    } else {
        putU16(b, v >> 16, false);
        putU16(b, v & 0xffff, false);
    }
}

// v written over the four bytes at `at`, in the block's order.
inline void setU32(QByteArray& b, std::uint32_t at, std::uint32_t v, bool little)
{
    QByteArray four;
    putU32(four, v, little);
    b.replace(qsizetype(at), 4, four);
}

struct CameraExif {
    QByteArray block; // from the byte-order mark on
    bool little = false;
    std::uint32_t ifd0 = 8;
    std::uint32_t exifIfd = 0;
    std::uint32_t gpsIfd = 0;
    std::uint32_t interopIfd = 0;
    std::uint32_t ifd1 = 0;
    std::uint32_t ifd0NextAt = 0;       // where IFD0's link to IFD1 is written
    std::uint32_t ifd1NextAt = 0;       // where IFD1's (empty) link is written
    std::uint32_t makeOffsetAt = 0;     // the value field of IFD0's Make entry (an offset)
    std::uint32_t exifPointerAt = 0;    // the value field of IFD0's Exif pointer
    std::uint32_t interopPointerAt = 0; // the value field of the Exif directory's Interoperability pointer
    std::uint32_t thumbnailAt = 0;      // the value field of IFD1's thumbnail offset
};

namespace exif_detail {

struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    QByteArray value; // in the block's byte order, unpadded
};

inline QByteArray u16s(std::initializer_list<std::uint32_t> v, bool little)
{
    QByteArray b;
    for (const std::uint32_t x : v)
        putU16(b, x, little);
    return b;
}

inline QByteArray u32s(std::initializer_list<std::uint32_t> v, bool little)
{
    QByteArray b;
    for (const std::uint32_t x : v)
        putU32(b, x, little);
    return b;
}

inline Entry ascii(std::uint16_t tag, const QByteArray& text)
{
    return {tag, 2, std::uint32_t(text.size() + 1), text + '\0'};
}

// A directory at `at` and the values that do not fit its entries right after it; the value
// fields' places by tag in fields.
inline QByteArray directory(std::vector<Entry> entries, std::uint32_t at, std::uint32_t next, bool little,
                            std::vector<std::pair<std::uint16_t, std::uint32_t>>* fields = nullptr)
{
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    QByteArray dir, data;
    const std::uint32_t dataAt = at + 2 + 12 * std::uint32_t(entries.size()) + 4;
    putU16(dir, std::uint32_t(entries.size()), little);
    for (const Entry& e : entries) {
        putU16(dir, e.tag, little);
        putU16(dir, e.type, little);
        putU32(dir, e.count, little);
        if (fields)
            fields->push_back({e.tag, at + std::uint32_t(dir.size())});
        if (e.value.size() <= 4) {
            dir += e.value + QByteArray(4 - e.value.size(), '\0');
        } else {
            putU32(dir, dataAt + std::uint32_t(data.size()), little);
            data += e.value;
            if (data.size() % 2)
                data += '\0';
        }
    }
    putU32(dir, next, little);
    return dir + data;
}

inline std::uint32_t fieldOf(const std::vector<std::pair<std::uint16_t, std::uint32_t>>& fields, std::uint16_t tag)
{
    for (const auto& [t, at] : fields)
        if (t == tag)
            return at;
    return 0;
}

} // namespace exif_detail

// A small baseline JPEG, for a thumbnail.
inline QByteArray thumbnailJpeg()
{
    QImage img(16, 12, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 15, y * 20, 128));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, "jpeg");
    w.setQuality(60);
    w.write(img);
    return bytes;
}

// A camera's EXIF block: make, model "DC-3D", the date 2026:12:25 10:00:00, the orientation,
// exposure, a comment, GPS, and a thumbnail in IFD1.
inline CameraExif cameraExif(const QByteArray& make, int orientation, bool little = false)
{
    using namespace exif_detail;
    const QByteArray date("2026:12:25 10:00:00");
    const QByteArray thumbnail = thumbnailJpeg();
    CameraExif c;
    c.little = little;
    auto build = [&](std::uint32_t exifAt, std::uint32_t gpsAt, std::uint32_t interopAt, std::uint32_t ifd1At,
                     std::uint32_t thumbAt, CameraExif* places) {
        std::vector<std::pair<std::uint16_t, std::uint32_t>> f0, fe, f1;
        const std::vector<Entry> ifd0 = {
            ascii(0x010F, make),
            ascii(0x0110, "DC-3D"),
            {0x0112, 3, 1, u16s({std::uint32_t(orientation)}, little)},
            {0x011A, 5, 1, u32s({72, 1}, little)},
            {0x011B, 5, 1, u32s({72, 1}, little)},
            {0x0128, 3, 1, u16s({2}, little)},
            ascii(0x0131, "Duocam firmware 1.2"),
            ascii(0x0132, date),
            {0x0213, 3, 1, u16s({2}, little)},
            {0x8769, 4, 1, u32s({exifAt}, little)},
            {0x8825, 4, 1, u32s({gpsAt}, little)},
        };
        const std::vector<Entry> exif = {
            {0x829A, 5, 1, u32s({1, 125}, little)},
            {0x829D, 5, 1, u32s({28, 10}, little)},
            {0x8827, 3, 1, u16s({200}, little)},
            {0x9000, 7, 4, "0231"},
            ascii(0x9003, date),
            ascii(0x9004, date),
            {0x9101, 7, 4, QByteArray("\1\2\3\0", 4)},
            {0x920A, 5, 1, u32s({35, 1}, little)},
            // A comment, in the character code the standard names first.
            {0x9286, 7, 25, QByteArray("ASCII\0\0\0", 8) + QByteArray("left eye, 1/125 s")},
            {0xA000, 7, 4, "0100"},
            {0xA001, 3, 1, u16s({1}, little)},
            {0xA002, 4, 1, u32s({40}, little)},
            {0xA003, 4, 1, u32s({24}, little)},
            {0xA005, 4, 1, u32s({interopAt}, little)},
        };
        const std::vector<Entry> gps = {
            {0x0000, 1, 4, QByteArray("\2\3\0\0", 4)},           ascii(0x0001, "N"),
            {0x0002, 5, 3, u32s({48, 1, 51, 1, 30, 1}, little)}, ascii(0x0003, "E"),
            {0x0004, 5, 3, u32s({2, 1, 17, 1, 40, 1}, little)},
        };
        const std::vector<Entry> interop = {ascii(0x0001, "R98"), {0x0002, 7, 4, "0100"}};
        const std::vector<Entry> ifd1 = {
            {0x0103, 3, 1, u16s({6}, little)},       {0x011A, 5, 1, u32s({72, 1}, little)},
            {0x011B, 5, 1, u32s({72, 1}, little)},   {0x0128, 3, 1, u16s({2}, little)},
            {0x0201, 4, 1, u32s({thumbAt}, little)}, {0x0202, 4, 1, u32s({std::uint32_t(thumbnail.size())}, little)},
        };
        QByteArray t = little ? QByteArray("II*\0", 4) : QByteArray("MM\0*", 4);
        putU32(t, 8, little);
        t += directory(ifd0, 8, ifd1At, little, &f0);
        const auto e0 = std::uint32_t(t.size());
        t += directory(exif, e0, 0, little, &fe);
        const auto g0 = std::uint32_t(t.size());
        t += directory(gps, g0, 0, little);
        const auto i0 = std::uint32_t(t.size());
        t += directory(interop, i0, 0, little);
        const auto one = std::uint32_t(t.size());
        t += directory(ifd1, one, 0, little, &f1);
        const auto th = std::uint32_t(t.size());
        t += thumbnail;
        if (places) {
            places->block = t;
            places->exifIfd = e0;
            places->gpsIfd = g0;
            places->interopIfd = i0;
            places->ifd1 = one;
            places->ifd0NextAt = 8 + 2 + 12 * std::uint32_t(ifd0.size());
            places->ifd1NextAt = one + 2 + 12 * std::uint32_t(ifd1.size());
            places->makeOffsetAt = fieldOf(f0, 0x010F);
            places->exifPointerAt = fieldOf(f0, 0x8769);
            places->interopPointerAt = fieldOf(fe, 0xA005);
            places->thumbnailAt = fieldOf(f1, 0x0201);
        }
        return std::vector<std::uint32_t>{e0, g0, i0, one, th};
    };
    // The directories' sizes do not depend on the offsets in them: a first pass places them.
    const std::vector<std::uint32_t> at = build(0, 0, 0, 0, 0, nullptr);
    build(at[0], at[1], at[2], at[3], at[4], &c);
    return c;
}

// Bytes that look like nothing, the same for the same seed.
inline QByteArray noiseBytes(qsizetype n, std::uint32_t seed)
{
    QByteArray b(n, Qt::Uninitialized);
    std::uint32_t x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x >> 24);
    }
    return b;
}

// v written big-endian (as ICC profiles store numbers) over the four bytes at `at`.
inline QByteArray withIccNumber(QByteArray icc, qsizetype at, std::uint32_t v)
{
    setU32(icc, std::uint32_t(at), v, false);
    return icc;
}

// A display profile's header that states its size right (size bytes), then no tags at all:
// nothing to describe a colour with.
inline QByteArray tagFreeProfile(qsizetype size)
{
    QByteArray p(size, '\0');
    p = withIccNumber(p, 0, std::uint32_t(size));
    p.replace(8, 4, QByteArray("\x02\x10\0\0", 4));
    p.replace(12, 4, "mntr");
    p.replace(16, 4, "RGB ");
    p.replace(20, 4, "XYZ ");
    p.replace(36, 4, "acsp");
    return p;
}

} // namespace duo::test
