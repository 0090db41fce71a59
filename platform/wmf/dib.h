// Internal to the metafile player: device-independent bitmaps as records carry them.
#pragma once

#include <cstdint>

#include <QRgb>
#include <QString>
#include <QVector>

#include "platform/wmf/reader.h"

namespace duo::wmf {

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

} // namespace duo::wmf
