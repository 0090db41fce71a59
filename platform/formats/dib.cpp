// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/dib.h"

#include <algorithm>
#include <bit>

#include "platform/formats/overblack.h"

namespace duo::dib {

namespace {

// Header sizes with a meaning of their own; the others between 16 and 64 are OS/2 2.x
// headers cut short after any field, whose missing fields are 0.
constexpr std::uint32_t CoreHeader = 12;
constexpr std::uint32_t InfoHeader = 40;
constexpr std::uint32_t V2Header = 52; // with the red, green and blue masks
constexpr std::uint32_t V3Header = 56; // and the alpha mask
constexpr std::uint32_t Os2HeaderMost = 64;
// Larger headers are read as far as the fields this reader knows (the V5 header is 124).
constexpr std::uint32_t HeaderMost = 4096;

Problem damaged(const QString& why)
{
    return {Status::Damaged, why};
}

Problem unsupported(const QString& why)
{
    return {Status::Unsupported, why};
}

// Tells OS/2 2.x headers from Windows ones by size alone: 40, 52 and 56 count as Windows sizes,
// while 108 and 124 lie above the OS/2 range.
bool isOs2v2(std::uint32_t size)
{
    return size >= 16 && size <= Os2HeaderMost && size != InfoHeader && size != V2Header && size != V3Header;
}

// One colour field of a bit-field pixel scaled to 0..255: v * 255 / max, rounded.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t max = 0;

    // For 0x7c00 the shift is 10 and max 31, so a field value of 16 becomes (16 * 255 + 15) / 31 =
    // 132. A mask of 0 keeps max at 0, which the call operator tests to avoid dividing by zero.
    explicit Field(std::uint32_t m) : mask(m)
    {
        if (m != 0) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    [[nodiscard]] std::uint32_t operator()(std::uint32_t pixel) const
    {
        if (max == 0)
            return 0;
        // v holds a subset of the bits in max, so the result stays within 255 even for a mask with
        // gaps. The product needs 64 bits, as v * 255 can overflow 32 with a wide mask.
        const std::uint64_t v = (pixel & mask) >> shift;
        return std::uint32_t((v * 255 + max / 2) / max);
    }
};

// Writes bit-field pixels, keeping alpha (unpremultiplied) when there is an alpha mask.
class FieldPixels {
public:
    explicit FieldPixels(const Header& h)
        : r_(h.masks[0]), g_(h.masks[1]), b_(h.masks[2]), a_(h.masks[3]), alpha_(h.masks[3] != 0)
    {
    }
    [[nodiscard]] bool hasAlpha() const { return alpha_; }
    [[nodiscard]] QRgb operator()(std::uint32_t v)
    {
        const std::uint32_t a = alpha_ ? a_(v) : 255;
        nonZeroAlpha_ |= a != 0;
        return (a << 24) | (r_(v) << 16) | (g_(v) << 8) | b_(v);
    }
    [[nodiscard]] bool sawNonZeroAlpha() const { return nonZeroAlpha_; }

private:
    Field r_, g_, b_, a_;
    bool alpha_;
    bool nonZeroAlpha_ = false;
};

// Alpha over black (the rule of platform/formats/overblack.h); a bitmap whose alpha is 0 everywhere was written by a
// program that left the byte unused, and is shown opaque, as other readers do.
void flattenAlpha(QImage& out, bool anyAlpha)
{
    // This is a second pass over the decoded picture, because whether alpha is 0 everywhere is not
    // settled before the last pixel.
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            if (!anyAlpha) {
                line[x] = p | 0xff000000u;
                continue;
            }
            line[x] = overBlack(p);
        }
    }
}

Problem badIndex(unsigned index, qsizetype entries)
{
    return damaged(QStringLiteral("a pixel uses colour %1 of a colour table of %2").arg(index).arg(entries));
}

// Decodes rows that lie a fixed stride apart. The length test up front is what lets the loops read
// src without further checks.
Problem decodeUncompressed(const Header& h, const QVector<QRgb>& palette, ByteSpan bits, QImage& out)
{
    const std::int64_t stride = rowStride(h.width, h.bitsPerPixel);
    if (std::int64_t(bits.size()) < uncompressedBytes(h))
        return damaged(QStringLiteral("it ends before the picture data does"));
    const int w = int(h.width);
    const int rows = int(h.height);
    const auto entries = palette.size();
    FieldPixels fields(h);
    for (int i = 0; i < rows; ++i) {
        const unsigned char* src = bits.data() + std::int64_t(i) * stride;
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(h.topDown ? i : rows - 1 - i));
        switch (h.bitsPerPixel) {
        case 1:
        case 4:
        case 8: {
            const int bpp = h.bitsPerPixel;
            const unsigned mask = (1u << bpp) - 1;
            for (int x = 0; x < w; ++x) {
                // The leftmost pixel sits in the highest bits: with 4 bits per pixel, x = 3 starts
                // at bit 12, so byte 1 is shifted by 8 - 4 - 4 = 0 and its low half is the index.
                const std::int64_t bit = std::int64_t(x) * bpp;
                const unsigned index = (src[bit >> 3] >> (8 - bpp - (bit & 7))) & mask;
                if (index >= unsigned(entries))
                    return badIndex(index, entries);
                dst[x] = palette[index] | 0xff000000u;
            }
            break;
        }
        case 16:
            for (int x = 0; x < w; ++x)
                dst[x] = fields(std::uint32_t(src[2 * x] | (src[2 * x + 1] << 8)));
            break;
        case 24:
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = src + 3 * std::int64_t(x);
                dst[x] = qRgb(p[2], p[1], p[0]);
            }
            break;
        default:
            for (int x = 0; x < w; ++x)
                dst[x] = fields(le32At(ByteSpan(src + 4 * std::int64_t(x), 4), 0));
            break;
        }
    }
    if ((h.bitsPerPixel == 16 || h.bitsPerPixel == 32) && fields.hasAlpha())
        flattenAlpha(out, fields.sawNonZeroAlpha());
    return {};
}

// Follows the codes two bytes at a time, with x and row as the write position from the bottom
// left. The data must close with an end-of-bitmap code; running out of bytes first is an error.
Problem decodeRunLength(const Header& h, const QVector<QRgb>& palette, ByteSpan bits, QImage& out)
{
    if (h.topDown)
        return damaged(QStringLiteral("run-length data cannot be stored top-down"));
    const bool four = h.compression == std::uint32_t(Compression::Rle4);
    const std::int64_t w = h.width;
    const std::int64_t rows = h.height;
    const auto entries = palette.size();
    // Rows may end early and moves may jump over pixels; those are not written below and stay
    // black.
    out.fill(qRgb(0, 0, 0));
    ByteReader r(bits);
    std::int64_t x = 0;
    std::int64_t row = 0; // from the bottom
    auto pastThePicture = [] { return damaged(QStringLiteral("its run-length data runs past the picture")); };
    for (;;) {
        if (r.remaining() < 2)
            return damaged(QStringLiteral("its run-length data ends before its end marker"));
        const unsigned count = r.u8();
        const unsigned code = r.u8();
        if (count > 0) {
            // A run of one index (RLE8) or of two alternating ones (RLE4). Some writers give
            // counts past the end of the row; those pixels are dropped, as other readers do.
            if (row >= rows)
                return pastThePicture();
            auto* dst = reinterpret_cast<QRgb*>(out.scanLine(int(rows - 1 - row)));
            // In RLE4 a count of 5 with code 0x3a gives the indices 3, 10, 3, 10, 3. x moves on
            // past the row's end, and dropped pixels still have their index checked.
            for (unsigned k = 0; k < count; ++k, ++x) {
                const unsigned index = four ? ((k & 1) ? code & 15 : code >> 4) : code;
                if (index >= unsigned(entries))
                    return badIndex(index, entries);
                if (x < w)
                    dst[x] = palette[index] | 0xff000000u;
            }
            continue;
        }
        if (code == 0) { // end of row
            x = 0;
            // row may equal rows, because the last row can have its own end marker before the end
            // of the bitmap. Pixels after that are refused by the tests for row >= rows.
            if (++row > rows)
                return pastThePicture();
        } else if (code == 1) { // end of bitmap
            return {};
        } else if (code == 2) { // move right and up
            const unsigned dx = r.u8();
            const unsigned dy = r.u8();
            if (!r.ok())
                return damaged(QStringLiteral("its run-length data ends before its end marker"));
            x += dx;
            row += dy;
            if (x > w || row > rows)
                return pastThePicture();
        } else { // `code` indices as they are, padded to a 16-bit boundary
            // code is at least 3 here. Five RLE4 indices take 3 bytes and one of padding; five
            // RLE8 indices take 5 and one of padding.
            const std::size_t bytes = four ? (code + 1) / 2 : code;
            if (!r.need(bytes + (bytes & 1)))
                return damaged(QStringLiteral("its run-length data ends before its end marker"));
            // Unlike an encoded run, a literal one that crosses the row's end is refused, so the
            // loop below needs no test of x.
            if (row >= rows || x + code > w)
                return pastThePicture();
            const unsigned char* src = r.here();
            auto* dst = reinterpret_cast<QRgb*>(out.scanLine(int(rows - 1 - row)));
            for (unsigned k = 0; k < code; ++k, ++x) {
                const unsigned index = four ? ((k & 1) ? src[k / 2] & 15 : src[k / 2] >> 4) : src[k];
                if (index >= unsigned(entries))
                    return badIndex(index, entries);
                dst[x] = palette[index] | 0xff000000u;
            }
            r.skip(bytes + (bytes & 1));
        }
    }
}

} // namespace

std::uint32_t Header::colorTableEntries() const
{
    // A count of 0 stands for the full table, 256 entries at 8 bits. At greater depths a table is
    // optional and its length is taken as given.
    if (bitsPerPixel <= 8 && colorsUsed == 0)
        return 1u << bitsPerPixel;
    return colorsUsed;
}

std::int64_t uncompressedBytes(const Header& h)
{
    if (h.height <= 0)
        return 0;
    // The last row is counted without its padding, which a file may lack: 2 rows of 3 pixels at 24
    // bits need 12 + 9 = 21 bytes. Adding 7 rounds a part-filled byte up.
    return rowStride(h.width, h.bitsPerPixel) * (h.height - 1) + (h.width * h.bitsPerPixel + 7) / 8;
}

// Leaves r behind the header and any masks that follow it, where the colour table begins. h is
// filled before it is judged, so a TooLarge result still carries the size for the message.
Problem readHeader(ByteReader& r, std::int64_t maxPixels, Header& h)
{
    h = Header{};
    h.size = r.u32();
    if (!r.ok())
        return damaged(QStringLiteral("it ends in its header"));
    if (h.size < CoreHeader || (h.size > CoreHeader && h.size < 16) || h.size > HeaderMost)
        return damaged(QStringLiteral("its header size of %1 bytes is none a bitmap has").arg(h.size));
    // f is confined to the header, while r moves past all of it, including fields not read here.
    // The size counts its own 4 bytes, already read.
    ByteReader f = r.sub(h.size - 4);
    if (!f.ok())
        return damaged(QStringLiteral("it ends in its header"));
    const bool os2 = isOs2v2(h.size);
    if (h.size == CoreHeader) {
        h.core = true;
        h.width = f.u16();
        h.height = f.u16();
        f.u16(); // planes
        h.bitsPerPixel = f.u16();
    } else {
        // OS/2 2.x headers may stop after any field; what is left out is 0.
        auto field32 = [&f] { return f.remaining() >= 4 ? f.u32() : (f.skip(f.remaining()), 0u); };
        // A field cut in the middle is passed over and counts as 0; f does not fail, as it would
        // on a plain read.
        auto field16 = [&f] { return f.remaining() >= 2 ? f.u16() : (f.skip(f.remaining()), std::uint16_t(0)); };
        h.width = std::int32_t(field32());
        h.height = std::int32_t(field32());
        field16(); // planes
        h.bitsPerPixel = field16();
        h.compression = field32();
        field32(); // image size: recomputed
        field32(); // resolution, unused
        field32();
        h.colorsUsed = field32();
        field32(); // important colours
        // A 64-byte OS/2 header has other fields in this place. The masks are read whatever the
        // compression, and replaced below if it does not use them.
        if (!os2 && h.size >= V2Header) {
            for (int i = 0; i < 3; ++i)
                h.masks[i] = f.u32();
            if (h.size >= V3Header)
                h.masks[3] = f.u32();
        }
    }
    if (h.height < 0) {
        h.topDown = true;
        h.height = -h.height;
    }
    if (h.width <= 0 || h.height <= 0)
        return damaged(
            QStringLiteral("its header gives %1 x %2 pixels").arg(h.width).arg(h.topDown ? -h.height : h.height));
    if (h.width > maxPixels || h.height > maxPixels || h.width * h.height > maxPixels)
        return {Status::TooLarge, {}};

    const auto c = h.compression;
    const int bpp = h.bitsPerPixel;
    // OS/2 gives these two compression numbers other meanings than Windows does, so they are
    // tested before the general cases, which would report the second as a JPEG picture.
    if (os2 && c == std::uint32_t(Compression::BitFields))
        return unsupported(QStringLiteral("an OS/2 bitmap with Huffman-coded data"));
    if (os2 && c == std::uint32_t(Compression::Jpeg))
        return unsupported(QStringLiteral("an OS/2 bitmap with 24-bit run-length data"));
    if (c == std::uint32_t(Compression::Jpeg))
        return unsupported(QStringLiteral("a bitmap that holds a JPEG picture"));
    if (c == std::uint32_t(Compression::Png))
        return unsupported(QStringLiteral("a bitmap that holds a PNG picture"));
    if (c > std::uint32_t(Compression::AlphaBitFields))
        return unsupported(QStringLiteral("a bitmap with compression %1").arg(c));
    // Depth is judged after compression, because a bitmap that holds a JPEG or PNG picture may
    // state 0 bits per pixel and would otherwise be called damaged.
    if (bpp == 2 || bpp == 64)
        return unsupported(QStringLiteral("a bitmap with %1 bits per pixel").arg(bpp));
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return damaged(QStringLiteral("a bitmap cannot have %1 bits per pixel").arg(bpp));
    const bool fields = c == std::uint32_t(Compression::BitFields) || c == std::uint32_t(Compression::AlphaBitFields);
    if ((c == std::uint32_t(Compression::Rle8) && bpp != 8) || (c == std::uint32_t(Compression::Rle4) && bpp != 4)
        || (fields && bpp != 16 && bpp != 32))
        return damaged(QStringLiteral("its compression %1 does not fit %2 bits per pixel").arg(c).arg(bpp));

    // These masks lie outside the header, so they come from r: 12 or 16 bytes, which also moves
    // the start of the colour table.
    if (fields && h.size < V2Header) {
        // Masks after a header too small to hold them.
        const int count = c == std::uint32_t(Compression::AlphaBitFields) ? 4 : 3;
        for (int i = 0; i < count; ++i)
            h.masks[i] = r.u32();
        if (!r.ok())
            return damaged(QStringLiteral("it ends in its colour masks"));
    }
    // Colour masks that are all 0 would turn the picture black, so they get the plain layout too,
    // and an alpha mask given with them is kept. Without bit fields it is cleared, so plain 32-bit
    // pixels come out opaque.
    if (!fields || (h.masks[0] == 0 && h.masks[1] == 0 && h.masks[2] == 0)) {
        // Plain 16- and 32-bit pixels: 5-5-5 and 8-8-8 with the top bits unused.
        const bool sixteen = bpp == 16;
        h.masks[0] = sixteen ? 0x7c00 : 0xff0000;
        h.masks[1] = sixteen ? 0x03e0 : 0x00ff00;
        h.masks[2] = sixteen ? 0x001f : 0x0000ff;
        if (!fields)
            h.masks[3] = 0;
    }
    return {};
}

Problem readColorTable(ByteReader& r, const Header& h, std::uint32_t entries, QVector<QRgb>& palette)
{
    palette.clear();
    const std::size_t entryBytes = std::size_t(h.colorEntryBytes());
    if (!r.need(std::size_t(entries) * entryBytes))
        return damaged(QStringLiteral("it ends in its colour table"));
    // A pixel of n bits cannot address more than 2^n colours: of 300 entries in an 8-bit bitmap,
    // 256 are kept. Deeper pixels carry their own colour, so their table is passed over.
    const std::uint32_t kept = h.bitsPerPixel <= 8 ? std::min(entries, 1u << h.bitsPerPixel) : 0;
    palette.reserve(qsizetype(kept));
    for (std::uint32_t i = 0; i < kept; ++i) {
        const int b = r.u8();
        const int g = r.u8();
        const int red = r.u8();
        if (!h.core)
            r.u8();
        palette.append(qRgb(red, g, b));
    }
    // Leaves r at the table's end, which decodeBmp() takes as the start of the pixels when the
    // file gives no offset.
    r.skip(std::size_t(entries - kept) * entryBytes);
    return {};
}

Problem decodePixels(const Header& h, const QVector<QRgb>& palette, ByteSpan bits, QImage& out)
{
    // The decoders write QRgb values through raw row pointers and take their bounds from h, so the
    // raster must match it in size and format.
    if (out.width() != h.width || out.height() != h.height || out.format() != QImage::Format_RGB32)
        return damaged(QStringLiteral("the raster does not fit the bitmap"));
    if (h.runLength())
        return decodeRunLength(h, palette, bits, out);
    return decodeUncompressed(h, palette, bits, out);
}

} // namespace duo::dib
