// SPDX-License-Identifier: GPL-3.0-or-later
// Picture files for the reader tests and the fuzzers' seeds, written byte by byte so that
// every field is the one a case needs: BMP files of any header, bit count and compression,
// GIF files with a real LZW coder, and JPEG files through libjpeg in any colour space and
// process, with EXIF orientation and cuts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include <QByteArray>
#include <QImage>

#include <jpeglib.h>

namespace duo::test {

inline void append16(QByteArray& d, std::uint32_t v)
{
    d.append(char(v & 0xff));
    d.append(char((v >> 8) & 0xff));
}

inline void append32(QByteArray& d, std::uint32_t v)
{
    append16(d, v & 0xffff);
    append16(d, v >> 16);
}

inline void set32(QByteArray& d, int at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = char((v >> (8 * i)) & 0xff);
}

// --- BMP ---

struct BmpSpec {
    std::uint32_t headerSize = 40; // 12: OS/2 1.x; 16..64: OS/2 2.x; 40, 52, 56, 108, 124
    std::int32_t width = 1;
    std::int32_t height = 1; // negative: top-down
    int bitsPerPixel = 24;
    std::uint32_t compression = 0;
    std::vector<QRgb> palette;
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint32_t> masks; // inside a header of 52 or more, else after it
    QByteArray pixels;                // as stored, rows padded
    std::int64_t dataOffset = -1;     // -1: just after the colour table
};

inline QByteArray makeBmp(const BmpSpec& s)
{
    QByteArray info;
    append32(info, s.headerSize);
    if (s.headerSize == 12) {
        append16(info, std::uint32_t(s.width));
        append16(info, std::uint32_t(s.height));
        append16(info, 1);
        append16(info, std::uint32_t(s.bitsPerPixel));
    } else {
        append32(info, std::uint32_t(s.width));
        append32(info, std::uint32_t(s.height));
        append16(info, 1);
        append16(info, std::uint32_t(s.bitsPerPixel));
        append32(info, s.compression);
        append32(info, std::uint32_t(s.pixels.size()));
        append32(info, 2835);
        append32(info, 2835);
        append32(info, s.colorsUsed);
        append32(info, 0);
        const bool os2 = s.headerSize != 40 && s.headerSize != 52 && s.headerSize != 56 && s.headerSize <= 64;
        if (!os2)
            for (std::size_t i = 0; i < s.masks.size() && info.size() + 4 <= qsizetype(s.headerSize); ++i)
                append32(info, s.masks[i]);
        info.resize(s.headerSize, '\0');
        if (s.headerSize == 40)
            for (std::uint32_t m : s.masks)
                append32(info, m);
    }
    for (QRgb c : s.palette) {
        info.append(char(qBlue(c)));
        info.append(char(qGreen(c)));
        info.append(char(qRed(c)));
        if (s.headerSize != 12)
            info.append('\0');
    }
    const std::int64_t offset = s.dataOffset >= 0 ? s.dataOffset : 14 + info.size();
    QByteArray file("BM");
    append32(file, std::uint32_t(14 + info.size() + s.pixels.size()));
    append32(file, 0);
    append32(file, std::uint32_t(offset));
    file += info;
    if (offset > file.size())
        file.append(QByteArray(qsizetype(offset - file.size()), '\0'));
    else
        file.truncate(qsizetype(offset));
    return file + s.pixels;
}

// Rows in file order (bottom-up unless topDown), each pixel value packed in `bits` bits,
// rows padded to 4 bytes.
inline QByteArray bmpRows(int w, int h, int bits, const std::function<std::uint32_t(int x, int y)>& value,
                          bool topDown = false)
{
    QByteArray out;
    const int stride = (w * bits + 31) / 32 * 4;
    for (int i = 0; i < h; ++i) {
        const int y = topDown ? i : h - 1 - i;
        QByteArray row(stride, '\0');
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = value(x, y);
            if (bits < 8) {
                const int bit = x * bits;
                row[bit / 8] = char(row[bit / 8] | (v << (8 - bits - bit % 8)));
            } else {
                for (int b = 0; b < bits / 8; ++b)
                    row[x * bits / 8 + b] = char((v >> (8 * b)) & 0xff);
            }
        }
        out += row;
    }
    return out;
}

inline std::vector<QRgb> greyRamp(int n)
{
    std::vector<QRgb> p;
    for (int i = 0; i < n; ++i)
        p.push_back(qRgb(i * 255 / std::max(1, n - 1), (i * 37) & 0xff, 255 - i * 255 / std::max(1, n - 1)));
    return p;
}

// --- GIF ---

// LZW as GIF codes it: codes from minCodeSize + 1 bits up to 12, least significant bit first,
// a clear code first and whenever the table is full, in data sub-blocks.
inline QByteArray gifLzw(const std::vector<std::uint8_t>& indices, int minCodeSize)
{
    QByteArray bytes;
    std::uint32_t acc = 0;
    int accBits = 0;
    int width = minCodeSize + 1;
    auto put = [&](unsigned code) {
        acc |= code << accBits;
        accBits += width;
        while (accBits >= 8) {
            bytes.append(char(acc & 0xff));
            acc >>= 8;
            accBits -= 8;
        }
    };
    const unsigned clear = 1u << minCodeSize;
    unsigned next = clear + 2;
    std::map<std::uint32_t, unsigned> table;
    put(clear);
    if (!indices.empty()) {
        unsigned w = indices[0];
        for (std::size_t i = 1; i < indices.size(); ++i) {
            const unsigned c = indices[i];
            const std::uint32_t key = (w << 8) | c;
            if (auto it = table.find(key); it != table.end()) {
                w = it->second;
                continue;
            }
            put(w);
            if (next < 4096) {
                table[key] = next;
                if (next == (1u << width) && width < 12)
                    ++width;
                ++next;
            } else {
                put(clear);
                table.clear();
                width = minCodeSize + 1;
                next = clear + 2;
            }
            w = c;
        }
        put(w);
    }
    put(clear + 1);
    if (accBits > 0)
        bytes.append(char(acc & 0xff));
    QByteArray blocks;
    blocks.append(char(minCodeSize));
    for (qsizetype at = 0; at < bytes.size(); at += 255) {
        const qsizetype n = std::min<qsizetype>(255, bytes.size() - at);
        blocks.append(char(n));
        blocks += bytes.mid(at, n);
    }
    blocks.append('\0');
    return blocks;
}

struct GifSpec {
    int screenWidth = 0; // 0: the frame's
    int screenHeight = 0;
    std::vector<QRgb> global; // 2, 4, ... 256 entries, or none
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<QRgb> local;
    bool interlaced = false;
    int transparent = -1;
    std::vector<std::uint8_t> indices; // row by row, top to bottom as shown
    bool trailer = true;
    QByteArray afterFirstFrame; // further blocks, such as a second frame
};

inline int gifTableBits(std::size_t entries)
{
    int bits = 0;
    while ((2u << bits) < entries)
        ++bits;
    return bits;
}

// The table padded with black to the power of two its size field gives.
inline void appendGifPalette(QByteArray& d, const std::vector<QRgb>& p)
{
    if (p.empty())
        return;
    for (std::size_t i = 0; i < (2u << gifTableBits(p.size())); ++i) {
        const QRgb c = i < p.size() ? p[i] : qRgb(0, 0, 0);
        d.append(char(qRed(c)));
        d.append(char(qGreen(c)));
        d.append(char(qBlue(c)));
    }
}

inline QByteArray makeGif(const GifSpec& s)
{
    QByteArray d("GIF89a");
    append16(d, std::uint32_t(s.screenWidth ? s.screenWidth : s.left + s.width));
    append16(d, std::uint32_t(s.screenHeight ? s.screenHeight : s.top + s.height));
    d.append(char(s.global.empty() ? 0 : 0x80 | 0x70 | gifTableBits(s.global.size())));
    d.append('\0');
    d.append('\0');
    appendGifPalette(d, s.global);
    if (s.transparent >= 0) {
        d.append("\x21\xf9\x04\x01", 4);
        append16(d, 0);
        d.append(char(s.transparent));
        d.append('\0');
    }
    d.append(',');
    append16(d, std::uint32_t(s.left));
    append16(d, std::uint32_t(s.top));
    append16(d, std::uint32_t(s.width));
    append16(d, std::uint32_t(s.height));
    d.append(char((s.local.empty() ? 0 : 0x80 | gifTableBits(s.local.size())) | (s.interlaced ? 0x40 : 0)));
    appendGifPalette(d, s.local);
    std::vector<std::uint8_t> order;
    if (s.interlaced) {
        for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = start; y < s.height; y += step)
                order.insert(order.end(), s.indices.begin() + std::ptrdiff_t(y) * s.width,
                             s.indices.begin() + std::ptrdiff_t(y + 1) * s.width);
    } else {
        order = s.indices;
    }
    const std::size_t colours = std::max(s.global.size(), s.local.size());
    d += gifLzw(order, std::max(2, gifTableBits(colours) + 1));
    d += s.afterFirstFrame;
    if (s.trailer)
        d.append(';');
    return d;
}

// --- JPEG ---

struct JpegSpec {
    QImage image;                  // RGB source; grey and CMYK are made from it
    J_COLOR_SPACE input = JCS_RGB; // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK (Adobe, inverted)
    J_COLOR_SPACE coded = JCS_YCbCr;
    int quality = 92;
    bool progressive = false;
    bool arithmetic = false;
    int restartRows = 0;
    int hSampling = 2, vSampling = 2; // of the first component
};

inline QByteArray makeJpeg(const JpegSpec& s)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(s.image.width());
    c.image_height = JDIMENSION(s.image.height());
    c.input_components = s.input == JCS_GRAYSCALE ? 1 : s.input == JCS_CMYK ? 4 : 3;
    c.in_color_space = s.input;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, s.coded);
    jpeg_set_quality(&c, s.quality, TRUE);
    if (c.num_components > 1) {
        c.comp_info[0].h_samp_factor = s.hSampling;
        c.comp_info[0].v_samp_factor = s.vSampling;
    }
    c.arith_code = s.arithmetic ? TRUE : FALSE;
    c.restart_in_rows = s.restartRows;
    if (s.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(std::size_t(s.image.width()) * 4);
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < s.image.width(); ++x) {
            const QRgb p = s.image.pixel(x, y);
            if (s.input == JCS_GRAYSCALE) {
                row[std::size_t(x)] = std::uint8_t(qGray(p));
            } else if (s.input == JCS_CMYK) {
                // Inverted as Adobe writes it, with the black channel at full "no ink".
                row[std::size_t(x) * 4] = std::uint8_t(qRed(p));
                row[std::size_t(x) * 4 + 1] = std::uint8_t(qGreen(p));
                row[std::size_t(x) * 4 + 2] = std::uint8_t(qBlue(p));
                row[std::size_t(x) * 4 + 3] = 255;
            } else {
                row[std::size_t(x) * 3] = std::uint8_t(qRed(p));
                row[std::size_t(x) * 3 + 1] = std::uint8_t(qGreen(p));
                row[std::size_t(x) * 3 + 2] = std::uint8_t(qBlue(p));
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

// An APP1 segment with an EXIF block whose first directory holds the orientation tag,
// inserted just after the start-of-image marker.
inline QByteArray withExifOrientation(const QByteArray& jpeg, int orientation, bool bigEndian = false)
{
    auto be16 = [](QByteArray& d, std::uint32_t v) {
        d.append(char((v >> 8) & 0xff));
        d.append(char(v & 0xff));
    };
    auto u16 = [&](QByteArray& d, std::uint32_t v) { bigEndian ? be16(d, v) : append16(d, v); };
    auto u32 = [&](QByteArray& d, std::uint32_t v) {
        if (bigEndian) {
            be16(d, v >> 16);
            be16(d, v & 0xffff);
        } else {
            append32(d, v);
        }
    };
    QByteArray exif("Exif", 4);
    exif.append('\0');
    exif.append('\0');
    exif += bigEndian ? QByteArray("MM") : QByteArray("II");
    u16(exif, 42);
    u32(exif, 8);
    u16(exif, 2);      // two entries: an unrelated one first
    u16(exif, 0x010f); // make: ASCII, 4 bytes inline
    u16(exif, 2);
    u32(exif, 4);
    exif.append("cam", 4);
    u16(exif, 0x0112);
    u16(exif, 3);
    u32(exif, 1);
    u16(exif, std::uint32_t(orientation));
    u16(exif, 0);
    u32(exif, 0); // no next directory
    QByteArray segment("\xff\xe1", 2);
    be16(segment, std::uint32_t(exif.size() + 2));
    segment += exif;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// The offset just past the first segment after the start-of-image marker (JFIF's APP0).
inline qsizetype endOfFirstSegment(const QByteArray& jpeg)
{
    const int length = (std::uint8_t(jpeg[4]) << 8) | std::uint8_t(jpeg[5]);
    return 4 + length;
}

} // namespace duo::test
