// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the metafile player: the bitmaps records carry (read and decoded by the
// project's DIB reader) and the bitmap records (StretchDIB, DIBBitBlt, DIBStretchBlt),
// drawn on the canvas with their raster operations.
#pragma once

#include <cstdint>

#include <QImage>
#include <QRgb>
#include <QVector>

#include "platform/formats/bytes.h"
#include "platform/formats/dib.h"
#include "platform/formats/wmf/budget.h"
#include "platform/formats/wmf/reader.h"

namespace duo::wmf {

class Canvas;

// A DIB as a record carries it, its header and colours read, its pixels not yet decoded.
struct RecordDib {
    dib::Header header;
    // Up to 8 bits per pixel, 2^bits colours: indices past the bitmap's own table are black.
    QVector<QRgb> palette;
    ByteSpan bits; // from the pixel data to the end of the record
};

// Reads the DIB at r to the end of r: the header, the colour table (colours or, with
// DIB_PAL_COLORS, 16-bit indices into logicalPalette) and, for an uncompressed bitmap, checks
// that its pixels are all there. Unsupported is a bitmap GDI does not draw either, whose
// record is skipped; Damaged a broken one, with why the end of "the file is damaged (...)".
[[nodiscard]] dib::Problem readRecordDib(ByteReader& r, int usage, const QVector<QRgb>& logicalPalette,
                                         std::int64_t maxPixels, RecordDib& out);

// The bitmap's pixels, top row first, into out (Format_RGB32); the work is charged to
// budget first. Damaged, with why, for broken run-length data or when memory runs out.
[[nodiscard]] dib::Problem decodeRecordDib(const RecordDib& bitmap, WorkBudget& budget, QImage& out);

// One bitmap record of recordWords words. STRETCHDIB always carries a bitmap; the two
// BLT records carry one unless their size is the fixed part only, when they are brush
// operations.
void bitmapRecord(Canvas& canvas, ByteReader& r, std::uint16_t function, std::uint32_t recordWords);

} // namespace duo::wmf
