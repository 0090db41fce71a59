// SPDX-License-Identifier: GPL-3.0-or-later
// Device-independent bitmaps, as BMP files and metafile records hold them: the header
// (OS/2 1.x and 2.x, the Windows header and its V4/V5 extensions), colour masks, colour
// table, row stride and the pixels (uncompressed, bit fields, run-length), read from a
// byte span with every size checked. Problems come back as data.
#pragma once

#include <cstdint>

#include <QImage>
#include <QString>
#include <QVector>

#include "platform/formats/bytes.h"

namespace duo::dib {

enum class Compression : std::uint32_t {
    Rgb = 0,
    Rle8 = 1,
    Rle4 = 2,
    BitFields = 3,
    Jpeg = 4, // in an OS/2 2.x header: 24-bit run-length
    Png = 5,
    AlphaBitFields = 6,
};

enum class Status { Ok, Unsupported, Damaged, TooLarge };

struct Problem {
    Status status = Status::Ok;
    QString why; // what is wrong or unsupported, for the sentence the caller builds
    [[nodiscard]] bool ok() const { return status == Status::Ok; }
};

struct Header {
    std::uint32_t size = 0; // of the header itself
    bool core = false;      // the 12-byte OS/2 1.x header: 16-bit sizes, 3-byte colours
    std::int64_t width = 0;
    std::int64_t height = 0; // positive; topDown tells the row order
    bool topDown = false;
    int bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    // Red, green, blue and alpha of 16- and 32-bit pixels; alpha 0 means opaque.
    std::uint32_t masks[4] = {0, 0, 0, 0};

    [[nodiscard]] bool runLength() const
    {
        return compression == std::uint32_t(Compression::Rle8) || compression == std::uint32_t(Compression::Rle4);
    }
    // Bytes per colour-table entry.
    [[nodiscard]] int colorEntryBytes() const { return core ? 3 : 4; }
    // The colour-table entries the header asks for (before any limit by the room there is).
    [[nodiscard]] std::uint32_t colorTableEntries() const;
};

// Bytes of one uncompressed row, padded to a multiple of 4.
[[nodiscard]] constexpr std::int64_t rowStride(std::int64_t width, int bitsPerPixel)
{
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// Reads the header at r and, where the compression puts them after it, the colour masks;
// r is left at the colour table. Checks the sizes against maxPixels (TooLarge), the bit
// count and the compression, and fills in the default masks.
[[nodiscard]] Problem readHeader(ByteReader& r, std::int64_t maxPixels, Header& h);

// Reads `entries` colour-table entries (blue, green, red and, except in the core header, one
// unused byte) into palette, which gets at most 2^bits of them for up to 8 bits.
[[nodiscard]] Problem readColorTable(ByteReader& r, const Header& h, std::uint32_t entries, QVector<QRgb>& palette);

// The bytes the pixels of an uncompressed bitmap need (the last row without its padding).
[[nodiscard]] std::int64_t uncompressedBytes(const Header& h);

// Decodes the pixels in bits into out, which must be h.width x h.height, Format_RGB32.
// Colour indices beyond the palette are damage. Pixels with alpha are composited over black
// (a bitmap whose alpha is 0 everywhere is taken as opaque); pixels that run-length data
// leaves out are black.
[[nodiscard]] Problem decodePixels(const Header& h, const QVector<QRgb>& palette, ByteSpan bits, QImage& out);

} // namespace duo::dib
