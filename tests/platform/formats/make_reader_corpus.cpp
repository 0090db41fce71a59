// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seeds of the BMP, GIF, JPEG, PNG, TIFF, WebP and HEIF fuzzers and the corpus
// replay:
//   make_reader_corpus tests/data
// fills tests/data/bmp-corpus, gif-corpus, jpeg-corpus, png-corpus, tiff-corpus, webp-corpus
// and heif-corpus (HEIC and AVIF). A seed named "good-..." is a
// complete file that must load; "bad-..." must be refused; the fuzzers add their finds as
// crash-..., timeout-... and oom-..., which must only never crash.
#include <cstdio>

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QImageWriter>
#include <QFile>

#include "platform/stereo/heicwrite.h"
#include "tests/platform/formats/format_fixtures.h"
#include "tests/platform/formats/heif_fixtures.h"
#include "tests/platform/formats/reader_fixtures.h"
#include "tests/support/corpus_maker.h"
#include "tests/support/metadata_fixtures.h"

using namespace duo::test;

namespace {

// Red climbs from 0 to 255 along x and green along y, while blue wraps at 256, so each pixel
// depends on its place. With w = 17, x = 8 gives 8 * 255 / 16 = 127 and x = 16 gives 255. The
// max(1, ...) keeps a picture one pixel wide or high from dividing by zero.
QImage pattern(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         qRgb((x * 255) / std::max(1, w - 1), (y * 255) / std::max(1, h - 1), (x * y * 7) & 0xff));
    return img;
}

// Within a block one BmpSpec is changed step by step and written after each step, so a field set
// for one seed also holds for the next until it is set again. The order of the lines therefore
// matters. `ok &=` still runs the call on its right after a failure, so one failed seed does not
// stop the others.
bool bmpSeeds(const QDir& d)
{
    bool ok = true;
    // Each row is shifted by three colours against the one before, and the modulo keeps the index
    // below n, inside a palette of n entries. With n = 16, the pixel (12, 4) gets 24 % 16 = 8.
    auto index = [](int n) { return [n](int x, int y) { return std::uint32_t((x + 3 * y) % n); }; };
    for (int bits : {1, 4, 8}) {
        BmpSpec s;
        // 13 pixels fill no whole number of four-byte units at these depths: a row needs 2, 7 or
        // 13 bytes at 1, 4 or 8 bits and is padded to 4, 8 or 16. At 1 and 4 bits the last used
        // byte is only partly filled too.
        s.width = 13;
        s.height = 5;
        s.bitsPerPixel = bits;
        s.palette = greyRamp(1 << bits);
        s.pixels = bmpRows(13, 5, bits, index(1 << bits));
        ok &= put(d, QStringLiteral("good-pal%1.bmp").arg(bits), makeBmp(s));
        s.headerSize = 12;
        ok &= put(d, QStringLiteral("good-os2-pal%1.bmp").arg(bits), makeBmp(s));
    }
    {
        BmpSpec s; // OS/2 1.x with fewer colours than 8 bits allow: the table ends where the pixels start
        s.headerSize = 12;
        s.width = 9;
        s.height = 4;
        s.bitsPerPixel = 8;
        s.palette = greyRamp(20);
        s.pixels = bmpRows(9, 4, 8, index(20));
        ok &= put(d, QStringLiteral("good-os2-short-palette.bmp"), makeBmp(s));
        // This longer header has a field for the number of colours, so the 20 entries are stated
        // here.
        s.headerSize = 64;
        s.colorsUsed = 20;
        ok &= put(d, QStringLiteral("good-os2v2-64.bmp"), makeBmp(s));
        // Sixteen bytes end right after the bit depth, before the compression and colour count
        // fields, so the palette's length has to come from the start of the pixels again.
        s.headerSize = 16;
        s.colorsUsed = 0;
        ok &= put(d, QStringLiteral("good-os2v2-16.bmp"), makeBmp(s));
    }
    {
        BmpSpec s;
        s.width = 7;
        // A negative height marks rows stored from the top down. bmpRows gets the positive 6 and a
        // final true instead, and the two must agree or the picture is upside down. A row takes 7
        // * 3 = 21 bytes, padded to 24.
        s.height = -6;
        s.bitsPerPixel = 24;
        s.pixels = bmpRows(
            7, 6, 24, [](int x, int y) { return std::uint32_t(x * 30 | (y * 40) << 8 | (x ^ y) << 16); }, true);
        ok &= put(d, QStringLiteral("good-rgb24-topdown.bmp"), makeBmp(s));
    }
    {
        BmpSpec s;
        s.width = 6;
        s.height = 3;
        s.bitsPerPixel = 16;
        s.pixels =
            bmpRows(6, 3, 16, [](int x, int y) { return std::uint32_t((x * 5) << 10 | (y * 9) << 5 | (x + y)); });
        ok &= put(d, QStringLiteral("good-rgb555.bmp"), makeBmp(s));
        // The pixel words stay as they were made for 5-5-5; from here on only the header and the
        // masks change. The same bits are thus read as 5-6-5 and then as 4-4-4-4 with alpha, and
        // each seed shows other colours.
        s.compression = 3;
        s.masks = {0xf800, 0x07e0, 0x001f};
        ok &= put(d, QStringLiteral("good-rgb565.bmp"), makeBmp(s));
        s.headerSize = 108;
        s.masks = {0x0f00, 0x00f0, 0x000f, 0xf000};
        ok &= put(d, QStringLiteral("good-argb4444-v4.bmp"), makeBmp(s));
    }
    {
        BmpSpec s;
        s.width = 5;
        s.height = 4;
        s.bitsPerPixel = 32;
        // The top byte, x * 60, is unused in a plain 32-bit BMP. The same bytes are written again
        // below with a mask of 0xff000000, which turns it into an alpha from 0 to 240.
        s.pixels = bmpRows(
            5, 4, 32, [](int x, int y) { return std::uint32_t(x * 50 | (y * 60) << 8 | 0x80 << 16 | (x * 60) << 24); });
        ok &= put(d, QStringLiteral("good-rgb32.bmp"), makeBmp(s));
        s.headerSize = 124;
        s.compression = 3;
        s.masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
        ok &= put(d, QStringLiteral("good-argb32-v5.bmp"), makeBmp(s));
        // The short header has no room for masks, so with compression 6 all four, alpha included,
        // follow it.
        s.headerSize = 40;
        s.compression = 6;
        ok &= put(d, QStringLiteral("good-argb32-alphabitfields.bmp"), makeBmp(s));
        s.compression = 3;
        // The three masks share the 32 bits as 11, 11 and 10, so channels wider than 8 bits have
        // to be scaled down, and no bits are left for alpha.
        s.masks = {0xffe00000, 0x001ffc00, 0x000003ff};
        ok &= put(d, QStringLiteral("good-rgb-11-11-10.bmp"), makeBmp(s));
    }
    {
        BmpSpec s; // RLE8: a run, an absolute run, a move, end of row, end of bitmap
        s.width = 8;
        s.height = 3;
        s.bitsPerPixel = 8;
        s.compression = 1;
        s.palette = greyRamp(8);
        // Row one is four pixels of colour 1, then 2, 3, 4 as they are with a zero to pad the odd
        // count: seven of eight pixels are coded. Row two skips two pixels, sets two to 5 and ends
        // early. Row three is eight of colour 7. The length, 22, must be given since the data
        // holds zero bytes.
        s.pixels = QByteArray("\x04\x01\x00\x03\x02\x03\x04\x00\x00\x00"
                              "\x00\x02\x02\x00\x02\x05\x00\x00"
                              "\x08\x07\x00\x01",
                              22);
        ok &= put(d, QStringLiteral("good-rle8.bmp"), makeBmp(s));
        s.compression = 2;
        s.bitsPerPixel = 4;
        // A run alternates two colours: 05 12 gives 1 2 1 2 1. The absolute run of three packs 3,
        // 4, 5 into 34 50 with a spare nibble, and being two bytes long needs no padding. Row two
        // is 6 7 repeated to eight pixels; row three moves by three and sets two pixels.
        s.pixels = QByteArray("\x05\x12\x00\x03\x34\x50\x00\x00"
                              "\x08\x67\x00\x00"
                              "\x00\x02\x03\x00\x02\x11\x00\x01",
                              20);
        ok &= put(d, QStringLiteral("good-rle4.bmp"), makeBmp(s));
        // Fourteen bytes remain, ending in 00 02: a move whose two distance bytes are gone.
        s.pixels.chop(6);
        ok &= put(d, QStringLiteral("bad-rle4-cut.bmp"), makeBmp(s));
    }
    {
        BmpSpec s;
        s.width = 4;
        s.height = 4;
        s.bitsPerPixel = 8;
        s.palette = greyRamp(4);
        s.colorsUsed = 4;
        // The indices are 0, 2, 4, 6 against a palette of four, so the third and fourth pixel of
        // every row point past its end.
        s.pixels = bmpRows(4, 4, 8, [](int x, int) { return std::uint32_t(x * 2); });
        ok &= put(d, QStringLiteral("bad-pal8-index-beyond.bmp"), makeBmp(s));
    }
    return ok;
}

bool gifSeeds(const QDir& d)
{
    bool ok = true;
    // Three neighbours share a colour and each row is shifted by one, which gives LZW repeated
    // strings to code. For 64 x 64 the index reaches only 63 / 3 + 63 = 84, so n = 256 never
    // wraps.
    auto indices = [](int w, int h, int n) {
        std::vector<std::uint8_t> v;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v.push_back(std::uint8_t((x / 3 + y) % n));
        return v;
    };
    GifSpec s;
    s.width = 40;
    s.height = 30;
    s.global = greyRamp(16);
    s.indices = indices(40, 30, 16);
    ok &= put(d, QStringLiteral("good-plain.gif"), makeGif(s));
    s.interlaced = true;
    ok &= put(d, QStringLiteral("good-interlaced.gif"), makeGif(s));
    s.interlaced = false;
    s.transparent = 3;
    // The 40 x 30 frame at (5, 4) ends at (45, 34) inside a 50 x 36 screen, which leaves an
    // uncovered border on all four sides.
    s.screenWidth = 50;
    s.screenHeight = 36;
    s.left = 5;
    s.top = 4;
    ok &= put(d, QStringLiteral("good-transparent-offset.gif"), makeGif(s));
    // A fresh spec drops the global table, the offset and the transparent colour, so this seed is
    // given only a local table.
    s = GifSpec{};
    s.width = 64;
    s.height = 64;
    s.local = greyRamp(256);
    s.indices = indices(64, 64, 256);
    // A comment extension: its introducer and label, a block of three bytes, and the zero that
    // ends the blocks. The literal is split because in "\x03abc" the letters would be read as
    // further hex digits of the escape.
    s.afterFirstFrame = QByteArray("\x21\xfe\x03"
                                   "abc"
                                   "\x00",
                                   7);
    ok &= put(d, QStringLiteral("good-local-256.gif"), makeGif(s));
    QByteArray cut = makeGif(s);
    ok &= put(d, QStringLiteral("bad-cut.gif"), cut.left(cut.size() / 2));
    return ok;
}

bool jpegSeeds(const QDir& d)
{
    bool ok = true;
    JpegSpec s;
    s.image = pattern(40, 24);
    ok &= put(d, QStringLiteral("good-baseline.jpg"), makeJpeg(s));
    // The EXIF, stray byte and cut seeds are edits of this one encoded file, so each differs from
    // the good baseline only by its edit.
    const QByteArray base = makeJpeg(s);
    ok &= put(d, QStringLiteral("good-exif-6.jpg"), withExifOrientation(base, 6));
    ok &= put(d, QStringLiteral("good-exif-5-motorola.jpg"), withExifOrientation(base, 5, true));
    QByteArray stray = base;
    stray.insert(endOfFirstSegment(base), '\x00');
    ok &= put(d, QStringLiteral("good-stray-byte.jpg"), stray);
    ok &= put(d, QStringLiteral("bad-cut-baseline.jpg"), base.left(base.size() * 2 / 3));
    s.progressive = true;
    ok &= put(d, QStringLiteral("good-progressive.jpg"), makeJpeg(s));
    s.progressive = false;
    s.arithmetic = true;
    ok &= put(d, QStringLiteral("good-arithmetic.jpg"), makeJpeg(s));
    s.arithmetic = false;
    // The sampling factors of 1 x 1 are not set back afterwards, so the grey, CMYK and YCCK seeds
    // are made with them as well.
    s.restartRows = 1;
    s.hSampling = 1;
    s.vSampling = 1;
    ok &= put(d, QStringLiteral("good-restart-444.jpg"), makeJpeg(s));
    s.restartRows = 0;
    s.input = JCS_GRAYSCALE;
    s.coded = JCS_GRAYSCALE;
    ok &= put(d, QStringLiteral("good-grey.jpg"), makeJpeg(s));
    s.input = JCS_CMYK;
    s.coded = JCS_CMYK;
    ok &= put(d, QStringLiteral("good-cmyk.jpg"), makeJpeg(s));
    // The input stays CMYK; only the coded colour space changes, so libjpeg does the conversion to
    // YCCK.
    s.coded = JCS_YCCK;
    const QByteArray ycck = makeJpeg(s);
    ok &= put(d, QStringLiteral("good-ycck.jpg"), ycck);
    ok &= put(d, QStringLiteral("bad-cut-ycck.jpg"), ycck.left(ycck.size() / 2));
    return ok;
}

} // namespace

// A picture with every alpha level along x, for the formats that carry alpha.
QImage translucent(int w, int h)
{
    // ARGB32 is not premultiplied, so the column x = 0 keeps its colours although its alpha is 0:
    // the pixel (0, 1) has green 53 and blue 11. A reader or writer that multiplies by alpha on
    // the way would lose them.
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(
                x, y, qRgba((x * 37) & 0xff, (y * 53) & 0xff, ((x + y) * 11) & 0xff, (x * 255) / std::max(1, w - 1)));
    return img;
}

bool pngSeeds(const QDir& d)
{
    bool ok = true;
    const QImage rgb = pattern(17, 9);
    ok &= put(d, QStringLiteral("good-rgb.png"), makePng(rgb));
    ok &= put(d, QStringLiteral("good-alpha.png"), makePng(translucent(12, 5)));
    ok &= put(d, QStringLiteral("good-grey.png"), makePng(rgb.convertToFormat(QImage::Format_Grayscale8)));
    ok &= put(d, QStringLiteral("good-grey16.png"), makePng(rgb.convertToFormat(QImage::Format_Grayscale16)));
    ok &= put(d, QStringLiteral("good-rgba16.png"), makePng(translucent(7, 7).convertToFormat(QImage::Format_RGBA64)));
    ok &= put(d, QStringLiteral("good-palette.png"), makePng(rgb.convertToFormat(QImage::Format_Indexed8)));
    ok &= put(d, QStringLiteral("good-mono.png"), makePng(rgb.convertToFormat(QImage::Format_Mono)));
    {
        QByteArray withText;
        QBuffer b(&withText);
        b.open(QIODevice::WriteOnly);
        QImageWriter w(&b, "png");
        // The text has to be set before write(), which puts out the whole file.
        w.setText(QStringLiteral("Comment"), QStringLiteral("seed"));
        w.write(translucent(19, 11));
        ok &= put(d, QStringLiteral("good-with-text.png"), withText);
    }
    const QByteArray png = makePng(rgb);
    const qsizetype idat = pngChunk(png, "IDAT");
    QByteArray badCrc = png;
    // Counted from the chunk's type name, 6 is the third data byte, just past the two-byte zlib
    // header. The XOR surely changes it while the stored checksum stays, so the two no longer
    // match.
    badCrc[idat + 6] = char(badCrc[idat + 6] ^ 0x55);
    ok &= put(d, QStringLiteral("bad-idat-crc.png"), badCrc);
    ok &= put(d, QStringLiteral("bad-cut-idat.png"), png.left(idat + 12));
    // The four bytes before the type name are the chunk's length, so they go as well and the file
    // ends cleanly after the chunk before it.
    ok &= put(d, QStringLiteral("bad-no-iend.png"), png.left(pngChunk(png, "IEND") - 4));
    return ok;
}

// The width, the height and the samples are separate fields of the spec, so a new size always
// comes with new samples from a picture of that size.
bool tiffSeeds(const QDir& d)
{
    bool ok = true;
    const QImage rgb = pattern(9, 7);
    TiffSpec s;
    s.width = 9;
    s.height = 7;
    s.pixels = tiffSamples(rgb, false);
    for (auto [c, name] : {std::pair{COMPRESSION_NONE, "none"},
                           {COMPRESSION_LZW, "lzw"},
                           {COMPRESSION_ADOBE_DEFLATE, "deflate"},
                           {COMPRESSION_PACKBITS, "packbits"}}) {
        s.compression = c;
        ok &= put(d, QStringLiteral("good-rgb-%1.tif").arg(QLatin1String(name)), makeTiff(s));
    }
    // Strip 1 of 4 with a byte count of 0, uncompressed and LZW: the directory no longer says
    // where its rows end.
    s.compression = COMPRESSION_NONE;
    // The count is altered in the finished file, since the encoder would write the true one.
    ok &= put(d, QStringLiteral("bad-zero-strip-count.tif"), withTiffByteCount(makeTiff(s), 1, 0));
    s.compression = COMPRESSION_LZW;
    ok &= put(d, QStringLiteral("bad-zero-strip-count-lzw.tif"), withTiffByteCount(makeTiff(s), 1, 0));
    s.compression = COMPRESSION_NONE;
    s.cameraTags = true;
    ok &= put(d, QStringLiteral("good-camera-private-tag.tif"), makeTiff(s));
    s.cameraTags = false;
    s.width = 40;
    s.height = 20;
    // Tiles of 16 cover 40 x 20 as three across and two down. The right column holds only 8
    // columns of the picture and the lower row only 4 rows; tile 4, spoilt below, is the middle
    // one of the lower row.
    s.tileSide = 16;
    s.pixels = tiffSamples(pattern(40, 20), false);
    const QByteArray tiled = makeTiff(s);
    ok &= put(d, QStringLiteral("good-rgb-tiled.tif"), tiled);
    ok &= put(d, QStringLiteral("bad-zero-tile-count.tif"), withTiffByteCount(tiled, 4, 0));
    s.tileSide = 0;
    s.compression = COMPRESSION_JPEG;
    // Eight rows a strip match the height of JPEG's blocks, so the 16 rows make two strips.
    s.rowsPerStrip = 8;
    s.width = 16;
    s.height = 16;
    s.pixels = tiffSamples(pattern(16, 16), false);
    const QByteArray jpegTiff = makeTiff(s);
    ok &= put(d, QStringLiteral("good-rgb-jpeg.tif"), jpegTiff);
    qsizetype at = 0;
    qsizetype len = 0;
    if (tiffFirstStrip(jpegTiff, at, len)) {
        // The first half, with the headers, stays readable, and the last two bytes stay for the
        // end marker. For a strip of 600 bytes, 300 to 597 are overwritten. In coded JPEG data
        // 0xff introduces a marker, so the run holds no picture data.
        QByteArray spoilt = jpegTiff;
        for (qsizetype i = at + len / 2; i < at + len - 2; ++i)
            spoilt[i] = char(0xff);
        ok &= put(d, QStringLiteral("bad-jpeg-strip.tif"), spoilt);
    }
    s = TiffSpec{};
    s.width = 9;
    s.height = 7;
    s.samples = 4;
    s.compression = COMPRESSION_LZW;
    s.pixels = tiffSamples(translucent(9, 7), true);
    ok &= put(d, QStringLiteral("good-rgba.tif"), makeTiff(s));
    s.extra = EXTRASAMPLE_ASSOCALPHA;
    // This orientation is a quarter turn, so the stored 9 x 7 picture is shown as 7 x 9.
    s.orientation = ORIENTATION_RIGHTTOP;
    ok &= put(d, QStringLiteral("good-rgba-assoc-turned.tif"), makeTiff(s));
    s = TiffSpec{};
    s.samples = 1;
    s.bits = 16;
    s.photometric = PHOTOMETRIC_MINISBLACK;
    for (int i = 0; i < s.width * s.height; ++i) {
        // The ramp wraps past 16 bits: i = 58 gives 64438 and i = 59 gives 65549 - 65536 = 13. The
        // two bytes are appended in the machine's own order.
        const std::uint16_t v = std::uint16_t(i * 1111);
        s.pixels.append(reinterpret_cast<const char*>(&v), 2);
    }
    s.secondPage = true;
    ok &= put(d, QStringLiteral("good-grey16-two-pages.tif"), makeTiff(s));
    s = TiffSpec{};
    s.samples = 1;
    s.bits = 8;
    s.photometric = PHOTOMETRIC_PALETTE;
    // A TIFF palette holds all reds, then all greens, then all blues, in 16 bits; 257 stretches
    // 255 to 65535. Entry 100 is red 25700, green 39835 and blue 48316, so mixed-up thirds show.
    for (int i = 0; i < 256; ++i)
        s.palette.push_back(std::uint16_t(i * 257));
    for (int i = 0; i < 256; ++i)
        s.palette.push_back(std::uint16_t((255 - i) * 257));
    for (int i = 0; i < 256; ++i)
        s.palette.push_back(std::uint16_t((i * 7 % 256) * 257));
    for (int i = 0; i < s.width * s.height; ++i)
        s.pixels.append(char(i * 5));
    ok &= put(d, QStringLiteral("good-palette.tif"), makeTiff(s));
    // Three lines in a row are alike before the blocks shift, which suits a code that describes
    // each line by its changes from the one above.
    const QByteArray fax = makeFaxTiff(64, 40, [](int x, int y) { return (x / 5 + y / 3) % 3 == 0; });
    ok &= put(d, QStringLiteral("good-fax4.tif"), fax);
    if (tiffFirstStrip(fax, at, len)) {
        QByteArray spoilt = fax;
        // 0000 0001 is no code of two-dimensional coding (all ones would be: "same as
        // the line above").
        for (qsizetype i = at + len / 3; i < at + len; ++i)
            spoilt[i] = char(0x01);
        ok &= put(d, QStringLiteral("bad-fax4-code.tif"), spoilt);
        // The coded lines stop halfway: zero bits are no valid code.
        QByteArray stopped = fax;
        for (qsizetype i = at + len / 2; i < at + len; ++i)
            stopped[i] = '\0';
        ok &= put(d, QStringLiteral("bad-fax4-zeros.tif"), stopped);
    }
    return ok;
}

bool webpSeeds(const QDir& d)
{
    bool ok = true;
    const QByteArray lossless = makeWebp(translucent(13, 9), true);
    ok &= put(d, QStringLiteral("good-lossless-alpha.webp"), lossless);
    const QByteArray lossy = makeWebp(pattern(24, 16).convertToFormat(QImage::Format_ARGB32), false);
    ok &= put(d, QStringLiteral("good-lossy.webp"), lossy);
    ok &= put(d, QStringLiteral("good-lossy-alpha.webp"), makeWebp(translucent(16, 8), false));
    ok &= put(d, QStringLiteral("good-turned.webp"), webpWithOrientation(lossless, 6));
    // The RIFF header still gives the full length, ten bytes more than the file now has.
    ok &= put(d, QStringLiteral("bad-cut-lossy.webp"), lossy.left(lossy.size() - 10));
    QByteArray spoilt = lossless;
    // In a plain lossless WebP the RIFF header, the chunk header, the signature and the size take
    // the first 25 bytes, so the damage starts in the coded data and the size still reads well.
    for (qsizetype i = 30; i < spoilt.size(); ++i)
        spoilt[i] = char(spoilt[i] ^ 0xa5);
    ok &= put(d, QStringLiteral("bad-spoilt-lossless.webp"), spoilt);
    return ok;
}

// Small HEIC and AVIF files as phones and editors write them, made with libheif's encoders;
// a file libheif cannot make here is missing, which the replay's count shows.
bool heifSeeds(const QDir& d)
{
    bool ok = true;
    // Makes one file, reports a failure by name without stopping the rest, and returns the bytes
    // so that the cut and spoilt seeds below can be made from the very file written here.
    auto heif = [&](const QString& name, const QImage& picture, const HeifSpec& spec) {
        const QByteArray bytes = makeHeif(picture, spec);
        if (bytes.isEmpty()) {
            std::fprintf(stderr, "libheif could not make %s\n", qPrintable(name));
            ok = false;
        }
        ok &= put(d, name, bytes);
        return bytes;
    };
    const QImage picture = heifTestPicture(32, 24);
    HeifSpec s;
    const QByteArray plain = heif(QStringLiteral("good-8bit.heic"), picture, s);
    // s.orientation stays 1, so the EXIF block comes without an irot or imir beside it.
    s.exif = cameraExif("Phone", 6).block;
    heif(QStringLiteral("good-exif.heic"), picture, s);
    s.exif.clear();
    s.orientation = 6; // irot
    heif(QStringLiteral("good-turned.heic"), picture, s);
    s.orientation = 2; // imir
    heif(QStringLiteral("good-mirrored.heic"), picture, s);
    s.orientation = 1;
    s.icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    heif(QStringLiteral("good-icc.heic"), picture, s);
    // The profile is cleared before the nclx values are set, so each of the two files carries one
    // kind of colour description.
    s.icc.clear();
    s.primaries = 12; // Display P3 with the sRGB curve, as an iPhone says it in nclx
    s.transfer = 13;
    heif(QStringLiteral("good-nclx-p3.heic"), picture, s);
    s = HeifSpec{};
    // Ten bits take makeHeif's two-byte branch: level 200 becomes (200 * 1023 + 127) / 255 = 802,
    // stored low byte first as 0x22 0x03.
    s.bits = 10;
    heif(QStringLiteral("good-10bit.heic"), picture, s);
    s.bits = 8;
    // The flag and the picture must both have alpha: without the flag makeHeif drops the channel,
    // and without the picture's own it would be 255 everywhere.
    s.alpha = true;
    heif(QStringLiteral("good-alpha.heic"), heifTestPicture(32, 24, true), s);
    s = HeifSpec{};
    s.av1 = true;
    const QByteArray avif = heif(QStringLiteral("good-8bit.avif"), picture, s);
    // Not 10 bits: aom's encoder of this version stops on an assertion of its own there.
    s.orientation = 8;
    heif(QStringLiteral("good-turned.avif"), picture, s);
    s.orientation = 1;
    s.alpha = true;
    heif(QStringLiteral("good-alpha.avif"), heifTestPicture(24, 16, true), s);

    QByteArray stereo;
    // An empty string means success, otherwise it is the reason. The second view is the first
    // mirrored left to right, so swapped views can be told apart. put() runs only when the
    // encoding worked.
    const QString why = duo::encodeStereoHeic(picture, picture.mirrored(true, false), 60, stereo);
    if (!why.isEmpty())
        std::fprintf(stderr, "no stereo HEIC: %s\n", qPrintable(why));
    ok &= why.isEmpty() && put(d, QStringLiteral("good-stereo.heic"), stereo);

    ok &= put(d, QStringLiteral("bad-cut.heic"), plain.left(plain.size() * 2 / 3));
    ok &= put(d, QStringLiteral("bad-cut.avif"), avif.left(avif.size() * 2 / 3));
    // The item locations' box says it runs past the end of the `meta` box that holds it.
    const qsizetype iloc = plain.indexOf("iloc") - 4;
    // A box starts with its four-byte size, so 4 is taken off the place of the type name. When the
    // name is not found, -1 becomes -5, and returning here keeps the edit below from a negative
    // index.
    if (iloc < 0) {
        std::fprintf(stderr, "no iloc box in the HEIC seed\n");
        return false;
    }
    QByteArray longIloc = plain;
    // The size is big-endian, so its third byte counts in steps of 256 and adding 4 makes the box
    // 1024 bytes longer: a size of 72 would become 1096.
    longIloc[iloc + 2] = char(longIloc[iloc + 2] + 4);
    ok &= put(d, QStringLiteral("bad-iloc-size.heic"), longIloc);
    return ok;
}

// Exits with 2 for a wrong number of arguments, with 1 when the folders could not be had or a seed
// failed, and with 0 otherwise. A new format needs its folder both in the list for corpusRoot and
// in a call below, under the same name.
int main(int argc, char** argv)
{
    const std::optional<QDir> made = corpusRoot(
        argc, argv,
        {"bmp-corpus", "gif-corpus", "jpeg-corpus", "png-corpus", "tiff-corpus", "webp-corpus", "heif-corpus"});
    if (!made)
        return argc != 2 ? 2 : 1;
    const QDir& root = *made;
    bool ok = true;
    ok &= bmpSeeds(QDir(root.filePath(QStringLiteral("bmp-corpus"))));
    ok &= gifSeeds(QDir(root.filePath(QStringLiteral("gif-corpus"))));
    ok &= jpegSeeds(QDir(root.filePath(QStringLiteral("jpeg-corpus"))));
    ok &= pngSeeds(QDir(root.filePath(QStringLiteral("png-corpus"))));
    ok &= tiffSeeds(QDir(root.filePath(QStringLiteral("tiff-corpus"))));
    ok &= webpSeeds(QDir(root.filePath(QStringLiteral("webp-corpus"))));
    ok &= heifSeeds(QDir(root.filePath(QStringLiteral("heif-corpus"))));
    return ok ? 0 : 1;
}
