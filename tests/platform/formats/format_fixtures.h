// SPDX-License-Identifier: GPL-3.0-or-later
// Small PNG, TIFF and WebP files made for the tests and the fuzzers' seeds: written with
// Qt's PNG writer, libtiff and libwebp, then cut or spoilt where a test needs damage.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QTemporaryFile>

#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace duo::test {

// A PNG of img through Qt's writer (its format picks the PNG colour type: Indexed8 a
// palette, Grayscale8 grey, RGBA64 16 bits, ARGB32 alpha).
inline QByteArray makePng(const QImage& img)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "png");
    return out;
}

// The offset of a PNG chunk's type ("IDAT"), or -1.
inline qsizetype pngChunk(const QByteArray& png, const char* type)
{
    qsizetype at = 8;
    while (at + 8 <= png.size()) {
        const std::uint32_t len = (std::uint32_t(uchar(png[at])) << 24) | (std::uint32_t(uchar(png[at + 1])) << 16)
            | (std::uint32_t(uchar(png[at + 2])) << 8) | std::uint32_t(uchar(png[at + 3]));
        if (png.mid(at + 4, 4) == type)
            return at + 4;
        at += 12 + qsizetype(len);
    }
    return -1;
}

struct TiffSpec {
    int width = 8;
    int height = 6;
    int samples = 3; // 1 grey or palette, 2 grey + alpha, 3 RGB, 4 RGB + alpha
    int bits = 8;    // 1, 8 or 16
    int compression = COMPRESSION_NONE;
    int photometric = PHOTOMETRIC_RGB;
    int extra = EXTRASAMPLE_UNASSALPHA; // the alpha's kind, where there is one
    int orientation = ORIENTATION_TOPLEFT;
    int rowsPerStrip = 2;
    // Samples in order, row by row, as many bytes as bits and samples need (16-bit
    // samples in the machine's order, as libtiff takes them).
    QByteArray pixels;
    std::vector<std::uint16_t> palette; // 3 x 2^bits entries, red then green then blue
    bool secondPage = false;
    int tileSide = 0; // square tiles of this side (a multiple of 16) instead of strips
    // Make, Model and a private tag of the camera's maker, unknown to libtiff, as cameras and
    // scanners write them beside the pixels.
    bool cameraTags = false;
};

// The camera's private tag: in the range TIFF leaves to makers, registered only while the
// file is written, so a reader meets a tag it does not know.
inline constexpr ttag_t CameraPrivateTag = 50900;

// The TIFF file libtiff writes for s (empty when it refuses).
inline QByteArray makeTiff(const TiffSpec& s)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    file.close();
    TIFF* t = TIFFOpen(file.fileName().toLocal8Bit().constData(), "w");
    if (!t)
        return {};
    const int pages = s.secondPage ? 2 : 1;
    const qsizetype rowBytes = (qsizetype(s.width) * s.samples * s.bits + 7) / 8;
    if (s.cameraTags) {
        static const TIFFFieldInfo info[] = {{CameraPrivateTag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_UNDEFINED,
                                              FIELD_CUSTOM, 1, 1, const_cast<char*>("MakerPrivateData")}};
        TIFFMergeFieldInfo(t, info, 1);
    }
    for (int page = 0; page < pages; ++page) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(s.width));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(s.height));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(s.samples));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(s.bits));
        TIFFSetField(t, TIFFTAG_COMPRESSION, std::uint16_t(s.compression));
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, std::uint16_t(s.photometric));
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(t, TIFFTAG_ORIENTATION, std::uint16_t(s.orientation));
        if (s.tileSide > 0) {
            TIFFSetField(t, TIFFTAG_TILEWIDTH, std::uint32_t(s.tileSide));
            TIFFSetField(t, TIFFTAG_TILELENGTH, std::uint32_t(s.tileSide));
        } else {
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(s.rowsPerStrip));
        }
        if (s.cameraTags) {
            TIFFSetField(t, TIFFTAG_MAKE, "FUJIFILM");
            TIFFSetField(t, TIFFTAG_MODEL, "FinePix REAL 3D W3");
            const QByteArray privateData(40, '\x5a');
            TIFFSetField(t, CameraPrivateTag, std::uint32_t(privateData.size()), privateData.constData());
        }
        if (s.samples == 2 || s.samples == 4) {
            const std::uint16_t kind = std::uint16_t(s.extra);
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), &kind);
        }
        if (s.photometric == PHOTOMETRIC_PALETTE) {
            const std::size_t n = std::size_t(1) << s.bits;
            std::vector<std::uint16_t> p = s.palette;
            p.resize(3 * n);
            TIFFSetField(t, TIFFTAG_COLORMAP, p.data(), p.data() + n, p.data() + 2 * n);
        }
        if (s.compression == COMPRESSION_JPEG)
            TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
        if (page + 1 < pages)
            TIFFSetField(t, TIFFTAG_SUBFILETYPE, std::uint32_t(FILETYPE_PAGE));
        auto rowOf = [&](int y) {
            QByteArray row = s.pixels.mid(qsizetype(y) * rowBytes, rowBytes);
            row.resize(rowBytes, '\0');
            if (page == 1)
                row.fill('\x7f');
            return row;
        };
        // Tiles take whole bytes a pixel (8 or 16 bits a sample); the parts of the edge tiles
        // beyond the picture are zero.
        const qsizetype pixelBytes = qsizetype(s.samples) * s.bits / 8;
        for (int ty = 0; s.tileSide > 0 && ty < s.height; ty += s.tileSide)
            for (int tx = 0; tx < s.width; tx += s.tileSide) {
                QByteArray tile(qsizetype(s.tileSide) * s.tileSide * pixelBytes, '\0');
                for (int y = ty; y < std::min(ty + s.tileSide, s.height); ++y) {
                    const QByteArray part =
                        rowOf(y).mid(tx * pixelBytes, qsizetype(std::min(s.tileSide, s.width - tx)) * pixelBytes);
                    std::copy(part.begin(), part.end(), tile.begin() + (y - ty) * s.tileSide * pixelBytes);
                }
                if (TIFFWriteTile(t, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0) < 0) {
                    TIFFClose(t);
                    return {};
                }
            }
        for (int y = 0; s.tileSide == 0 && y < s.height; ++y) {
            QByteArray row = rowOf(y);
            if (TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) < 0) {
                TIFFClose(t);
                return {};
            }
        }
        if (page + 1 < pages)
            TIFFWriteDirectory(t);
    }
    TIFFClose(t);
    QFile in(file.fileName());
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll();
}

// The byte offset and length of the first strip of a TIFF libtiff reads.
inline bool tiffFirstStrip(const QByteArray& tiff, qsizetype& offset, qsizetype& length)
{
    QTemporaryFile file;
    if (!file.open() || file.write(tiff) != tiff.size())
        return false;
    file.close();
    TIFF* t = TIFFOpen(file.fileName().toLocal8Bit().constData(), "r");
    if (!t)
        return false;
    const std::uint64_t* offsets = nullptr;
    const std::uint64_t* lengths = nullptr;
    const bool ok =
        TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets) && TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &lengths);
    if (ok) {
        offset = qsizetype(offsets[0]);
        length = qsizetype(lengths[0]);
    }
    TIFFClose(t);
    return ok;
}

// tiff (little-endian, as libtiff writes it here) with the byte count of its strip or tile
// index set to count in its first directory: the pixel data is where it was, the directory
// says otherwise. Empty when the file has no such strip or tile.
inline QByteArray withTiffByteCount(QByteArray tiff, int index, std::uint32_t count)
{
    auto at = [&](qsizetype i, int n) {
        std::uint32_t v = 0;
        for (int b = n - 1; b >= 0; --b)
            v = (v << 8) | uchar(tiff[i + b]);
        return v;
    };
    if (tiff.size() < 8 || !tiff.startsWith("II"))
        return {};
    const qsizetype dir = at(4, 4);
    if (dir + 2 > tiff.size())
        return {};
    const int entries = int(at(dir, 2));
    for (int e = 0; e < entries && dir + 2 + 12 * (e + 1) <= tiff.size(); ++e) {
        const qsizetype entry = dir + 2 + 12 * e;
        const std::uint32_t tag = at(entry, 2);
        if (tag != TIFFTAG_STRIPBYTECOUNTS && tag != TIFFTAG_TILEBYTECOUNTS)
            continue;
        const int size = at(entry + 2, 2) == TIFF_SHORT ? 2 : 4;
        const std::uint32_t n = at(entry + 4, 4);
        if (index < 0 || std::uint32_t(index) >= n)
            return {};
        const qsizetype values = qsizetype(n) * size <= 4 ? entry + 8 : qsizetype(at(entry + 8, 4));
        const qsizetype place = values + qsizetype(index) * size;
        if (place + size > tiff.size())
            return {};
        for (int b = 0; b < size; ++b)
            tiff[place + b] = char((count >> (8 * b)) & 0xff);
        return tiff;
    }
    return {};
}

// A 1-bit Group 4 fax TIFF of w x h (black where on(x, y)).
template <typename On>
inline QByteArray makeFaxTiff(int w, int h, On on)
{
    TiffSpec s;
    s.width = w;
    s.height = h;
    s.samples = 1;
    s.bits = 1;
    s.compression = COMPRESSION_CCITTFAX4;
    s.photometric = PHOTOMETRIC_MINISWHITE;
    s.rowsPerStrip = h;
    const int rowBytes = (w + 7) / 8;
    s.pixels = QByteArray(rowBytes * h, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (on(x, y))
                s.pixels[y * rowBytes + x / 8] = char(uchar(s.pixels[y * rowBytes + x / 8]) | (0x80 >> (x % 8)));
    return makeTiff(s);
}

// Samples of an ARGB32 picture as TIFF wants them: R, G, B (and A) per pixel.
inline QByteArray tiffSamples(const QImage& img, bool alpha)
{
    QByteArray out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            out.append(char(qRed(p)));
            out.append(char(qGreen(p)));
            out.append(char(qBlue(p)));
            if (alpha)
                out.append(char(qAlpha(p)));
        }
    return out;
}

// A WebP file of img (ARGB32): lossless keeps every pixel exactly; lossy at quality 90.
inline QByteArray makeWebp(const QImage& argb, bool lossless)
{
    const QImage img = argb.convertToFormat(QImage::Format_RGBA8888);
    std::uint8_t* out = nullptr;
    const std::size_t n = lossless
        ? WebPEncodeLosslessRGBA(img.constBits(), img.width(), img.height(), int(img.bytesPerLine()), &out)
        : WebPEncodeRGBA(img.constBits(), img.width(), img.height(), int(img.bytesPerLine()), 90, &out);
    QByteArray file(reinterpret_cast<const char*>(out), qsizetype(n));
    WebPFree(out);
    return file;
}

inline QByteArray exifTiffOrientation(int orientation);

// A WebP file with an EXIF chunk that gives the orientation, through libwebp's muxer.
inline QByteArray webpWithOrientation(const QByteArray& webp, int orientation)
{
    const QByteArray exif = QByteArray("Exif\0\0", 6) + exifTiffOrientation(orientation);
    WebPData image{reinterpret_cast<const std::uint8_t*>(webp.constData()), std::size_t(webp.size())};
    WebPMux* mux = WebPMuxCreate(&image, 1);
    if (!mux)
        return {};
    WebPData chunk{reinterpret_cast<const std::uint8_t*>(exif.constData()), std::size_t(exif.size())};
    WebPData assembled{nullptr, 0};
    QByteArray out;
    if (WebPMuxSetChunk(mux, "EXIF", &chunk, 1) == WEBP_MUX_OK && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK)
        out = QByteArray(reinterpret_cast<const char*>(assembled.bytes), qsizetype(assembled.size));
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return out;
}

// The CRC-32 of PNG chunks (the one of zlib and ISO 3309).
inline std::uint32_t pngCrc(const QByteArray& bytes)
{
    std::uint32_t c = 0xffffffffu;
    for (const char ch : bytes) {
        c ^= uchar(ch);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xffffffffu;
}

// png with a chunk of that type and data inserted after IHDR, its CRC right.
inline QByteArray withPngChunk(const QByteArray& png, const char* type, const QByteArray& data)
{
    QByteArray chunk;
    const auto be32 = [&chunk](std::uint32_t v) {
        for (int i = 3; i >= 0; --i)
            chunk.append(char((v >> (8 * i)) & 0xff));
    };
    be32(std::uint32_t(data.size()));
    const QByteArray body = QByteArray(type) + data;
    chunk.append(body);
    be32(pngCrc(body));
    QByteArray out = png;
    out.insert(8 + 25, chunk); // the signature, then IHDR: 4 + 4 + 13 + 4 bytes
    return out;
}

// The TIFF structure of an EXIF block that gives only the orientation (little-endian).
inline QByteArray exifTiffOrientation(int orientation)
{
    QByteArray exif("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18);
    exif.append(char(orientation));
    exif.append(QByteArray(7, '\0'));
    return exif;
}

} // namespace duo::test
