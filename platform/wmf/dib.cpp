/*
 * Reads an uncompressed device-independent bitmap in two steps. readDib() checks the header,
 * colour masks, colour table and data size, and records in a Dib where the rows lie and how to
 * take a pixel apart. dibPixel() then computes single colours from that record without checks of
 * its own, so it relies on a Dib for which readDib() returned Ok.
 */
#include <algorithm>
#include <bit>

#include "platform/wmf/dib.h"

namespace duo::wmf {

namespace {

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;

// More colour-table entries than this is no real bitmap.
constexpr std::uint32_t MaxColorTable = 65536;

// Scales one masked channel to 0..255. Narrow channels are stretched so that their maximum gives
// 255: with 5 bits, 16 becomes 16 * 255 / 31 = 131. Wider ones lose their low bits: with 10 bits,
// 1023 becomes 255. An absent mask gives 0.
int component(const Dib& d, int i, std::uint32_t pixel)
{
    const int bits = d.widths[i];
    if (bits == 0)
        return 0;
    const std::uint32_t v = (pixel & d.masks[i]) >> d.shifts[i];
    if (bits >= 8)
        return int(v >> (bits - 8));
    return int(v * 255u / ((1u << bits) - 1u));
}

} // namespace

// The reader must stand at the header's size field. The text in why is set only for Damaged, and
// out is meaningful only after Ok, since the palette is filled before the pixel data is checked.
DibStatus readDib(Reader& r, int colorUsage, const QVector<QRgb>& logicalPalette, std::int64_t maxPixels,
                  Dib& out, QString& why)
{
    auto damaged = [&](const char* what) {
        why = QString::fromLatin1(what);
        return DibStatus::Damaged;
    };
    const std::uint32_t headerSize = r.u32();
    if (!r.ok())
        return damaged("a bitmap ends in its header");
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bpp = 0;
    std::uint32_t compression = BI_RGB;
    std::uint32_t colorsUsed = 0;
    bool core = false;
    std::uint32_t masks[3] = {0, 0, 0};
    bool masksGiven = false;
    if (headerSize == 12) {
        core = true;
        width = r.u16();
        height = r.u16();
        r.u16(); // planes
        bpp = r.u16();
    } else if (headerSize >= 40 && headerSize <= 1024) {
        // The size field has already been read, hence the - 4. Reading through h keeps the fields
        // within the size that the header states.
        Reader h = r.sub(qsizetype(headerSize) - 4);
        width = h.s32();
        height = h.s32();
        h.u16(); // planes
        bpp = h.u16();
        compression = h.u32();
        h.skip(12); // image size and resolution: the size is recomputed, resolution unused
        colorsUsed = h.u32();
        h.u32(); // important colours
        if (headerSize >= 52) {
            // Later header versions carry the masks inside the header.
            for (auto& m : masks)
                m = h.u32();
            masksGiven = true;
        }
        if (!h.ok())
            return damaged("a bitmap ends in its header");
    } else {
        return damaged("a bitmap header has an unknown size");
    }
    if (!r.ok())
        return damaged("a bitmap ends in its header");
    const bool topDown = height < 0;
    // Negating in 64 bits also holds for the lowest 32-bit height, which has no positive
    // counterpart in 32 bits.
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0)
        return damaged("a bitmap has no pixels");
    if (width > maxPixels || height > maxPixels || width * height > maxPixels)
        return damaged("a bitmap is too large");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return DibStatus::Unsupported;
    // A 40-byte header has no room for the masks, so they follow it and must be read before the
    // colour table.
    if (compression == BI_BITFIELDS && !masksGiven && !core) {
        for (auto& m : masks)
            m = r.u32();
        masksGiven = true;
    } else if (compression != BI_RGB && compression != BI_BITFIELDS) {
        return DibStatus::Unsupported; // run-length, JPEG or PNG data
    }
    if (compression == BI_BITFIELDS && bpp != 16 && bpp != 32)
        return DibStatus::Unsupported;
    // Plain RGB uses the fixed layouts even when a longer header carried masks: 5 bits per channel
    // at 16 bits per pixel, 8 bits otherwise.
    if (compression == BI_RGB || !masksGiven) {
        if (bpp == 16) {
            masks[0] = 0x7c00;
            masks[1] = 0x03e0;
            masks[2] = 0x001f;
        } else {
            masks[0] = 0xff0000;
            masks[1] = 0x00ff00;
            masks[2] = 0x0000ff;
        }
    }

    // The colour table: RGB quads (triples in the old header) or, with colorUsage 1,
    // 16-bit indices into the selected logical palette.
    std::uint32_t entries = colorsUsed;
    // Zero means a full table up to 8 bits per pixel, such as 16 entries for 4 bits. Deeper
    // bitmaps then have none, and a table they do carry is skipped.
    if (entries == 0 && bpp <= 8)
        entries = 1u << bpp;
    if (entries > MaxColorTable)
        return damaged("a bitmap's colour table is too large");
    if (colorUsage != 0 && colorUsage != 1)
        return DibStatus::Unsupported;
    const qsizetype entrySize = colorUsage == 1 ? 2 : (core ? 3 : 4);
    if (!r.need(qsizetype(entries) * entrySize))
        return damaged("a bitmap ends in its colour table");
    out.palette.clear();
    if (bpp <= 8) {
        // A table may be longer than the pixels can index: with 4 bits and 20 entries, 16 are kept
        // and 4 skipped, so that the reader ends up at the pixels.
        const std::uint32_t used = std::min<std::uint32_t>(entries, 1u << bpp);
        out.palette.reserve(qsizetype(1) << bpp);
        for (std::uint32_t i = 0; i < used; ++i) {
            if (colorUsage == 1) {
                const std::uint16_t index = r.u16();
                out.palette.append(index < logicalPalette.size() ? logicalPalette[index] : qRgb(0, 0, 0));
            } else {
                const int b = r.u8();
                const int g = r.u8();
                const int red = r.u8();
                if (!core)
                    r.u8();
                out.palette.append(qRgb(red, g, b));
            }
        }
        // Indices past the table are black.
        while (out.palette.size() < (qsizetype(1) << bpp))
            out.palette.append(qRgb(0, 0, 0));
        r.skip(qsizetype(entries - used) * entrySize);
    } else {
        r.skip(qsizetype(entries) * entrySize);
    }

    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which round up to 4 * 4 = 16
    // bytes.
    const std::int64_t rowBytes = ((width * bpp + 31) / 32) * 4;
    if (!r.ok() || rowBytes * height > r.remaining())
        return damaged("a bitmap ends before its pixels do");
    out.width = int(width);
    out.height = int(height);
    out.topDown = topDown;
    out.bitsPerPixel = bpp;
    for (int i = 0; i < 3; ++i) {
        out.masks[i] = masks[i];
        // The shift is the number of zero bits below the mask, the width the span up to its
        // highest bit: 0x03e0 gives shift 5 and width 5.
        out.shifts[i] = masks[i] ? std::countr_zero(masks[i]) : 0;
        out.widths[i] = masks[i] ? 32 - std::countl_zero(masks[i] >> out.shifts[i]) : 0;
    }
    // The pixels are not copied; bits keeps the reader's position, so the bytes must outlive the
    // Dib.
    out.bits = r.here();
    out.rowBytes = qsizetype(rowBytes);
    r.skip(qsizetype(rowBytes * height));
    return DibStatus::Ok;
}

// Row 0 is the top of the picture. Bottom-up bitmaps store it last, so with a height of 10, y = 0
// reads file row 9. Both x and y must lie inside the bitmap.
QRgb dibPixel(const Dib& d, int x, int y)
{
    const int fileRow = d.topDown ? y : d.height - 1 - y;
    const unsigned char* row = d.bits + qsizetype(fileRow) * d.rowBytes;
    switch (d.bitsPerPixel) {
    case 1:
        // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 7 - 2 = 5.
        return d.palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
    case 4:
        return d.palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
    case 8:
        return d.palette[row[x]];
    case 16: {
        const std::uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
        return qRgb(component(d, 0, v), component(d, 1, v), component(d, 2, v));
    }
    case 24: {
        const unsigned char* p = row + 3 * qsizetype(x);
        return qRgb(p[2], p[1], p[0]);
    }
    default: {
        const unsigned char* p = row + 4 * qsizetype(x);
        // The top byte is widened first because shifting 128 or more by 24 does not fit a signed
        // int.
        const std::uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
        return qRgb(component(d, 0, v), component(d, 1, v), component(d, 2, v));
    }
    }
}

} // namespace duo::wmf
