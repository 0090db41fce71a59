// SPDX-License-Identifier: GPL-3.0-or-later
// Picture files: reading BMP, GIF, JPEG (also as ".jps"), refusing bad files with a
// message instead of crashing, and writing BMP files that never leave a half-written file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <thread>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/imagecompare.h"
#include "platform/formats/overblack.h"
#include "platform/formats/picturefile.h"
#include "tests/platform/formats/failing_sink.h"
#include "tests/platform/formats/format_fixtures.h"
#include "tests/platform/formats/reader_fixtures.h"
#include "tests/support/picture_fixtures.h"

using namespace duo;
using namespace duo::test;

namespace {

// Overwrites four bytes in place, lowest first, as BMP headers store numbers: 20000 = 0x4E20
// becomes 20 4E 00 00. The array must already reach to at + 3.
void put32(QByteArray& d, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = char((v >> (8 * i)) & 0xff);
}

// The largest difference of any component between two pictures of one size.
int maxComponentDifference(const QImage& a, const QImage& b)
{
    // The loops follow the size of a, so b must be at least as large. Alpha is left out of the
    // comparison.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace

// Most tests write bytes to the temporary folder, load them with LoadPicture() and compare pixels
// or the message. Format tests come in pairs: the _data slot builds the files, the slot of the
// same name checks one row at a time.
class tst_PictureFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void readsEachFormat_data();
    void readsEachFormat();
    void bytesInMemoryAreRefusedUnderTheirName_data();
    void bytesInMemoryAreRefusedUnderTheirName();
    void emptyPathIsTheEmptyPicture();
    void badFilesAreErrorsNotCrashes_data();
    void badFilesAreErrorsNotCrashes();
    void pathsThatAreNoFileAreRefused_data();
    void pathsThatAreNoFileAreRefused();
    void saveWritesA24BitBmp();
    void channelPictureSavesAsItsColours();
    void saveReplacesAnExistingFile();
    void failedSaveLeavesTheOldFileIntact();
    void saveRefusals_data();
    void saveRefusals();
    void bitFieldPixelsAtFullRange_data();
    void bitFieldPixelsAtFullRange();
    void bmpLayouts_data();
    void bmpLayouts();
    void transparentPixelsAreBlack_data();
    void transparentPixelsAreBlack();
    void completeJpegsLoadExactly_data();
    void completeJpegsLoadExactly();
    void cmykAndYcckJpegs_data();
    void cmykAndYcckJpegs();
    void exifOrientationTurnsUpright_data();
    void exifOrientationTurnsUpright();
    void tiffOrientationAsQtAutoTransform_data();
    void tiffOrientationAsQtAutoTransform();
    void pngAndWebpExifOrientation_data();
    void pngAndWebpExifOrientation();
    void damagedPngTiffWebpAreRefused_data();
    void damagedPngTiffWebpAreRefused();

private:
    QString write(const QString& name, const QByteArray& bytes);
    // One folder for the whole run, deleted with the test object; tests share it, and rows of one
    // test may write over the same name.
    QTemporaryDir dir_;
};

void tst_PictureFile::initTestCase()
{
    // A failure here stops the run before any test tries to write.
    QVERIFY(dir_.isValid());
}

void tst_PictureFile::cleanup()
{
    // Qt Test calls this after each test and data row, failed ones too, so the failing sink that
    // failedSaveLeavesTheOldFileIntact() installs cannot reach later saves.
    setPictureSinkMaker({});
}

QString tst_PictureFile::write(const QString& name, const QByteArray& bytes)
{
    // Giving back the path lets a test write and load in one expression.
    const QString path = dir_.filePath(name);
    writeFile(path, bytes);
    return path;
}

void tst_PictureFile::readsEachFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected");
    QTest::addColumn<int>("tolerance"); // JPEG is lossy

    // A single colour survives JPEG almost unchanged, so the lossy rows can use small tolerances;
    // noise would need far larger ones.
    const QImage flat = [] {
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(qRgb(200, 100, 50));
        return img;
    }();
    // 7 pixels of 3 bytes make 21 bytes a row, which BMP pads to 24, so a reader that ignores the
    // padding shears the picture.
    const QImage pattern = noise(7, 5);
    QTest::newRow("bmp 24-bit") << "p.bmp" << encode(pattern, "bmp") << pattern << 0;
    // Going down to a palette may change colours, so the expected picture is the reduced one
    // brought back to RGB32, not the source.
    QTest::newRow("bmp 8-bit indexed")
        << "i.bmp" << encode(pattern.convertToFormat(QImage::Format_Indexed8), "bmp")
        << pattern.convertToFormat(QImage::Format_Indexed8).convertToFormat(QImage::Format_RGB32) << 0;
    QTest::newRow("gif") << "t.gif" << tinyGifBytes() << tinyGifPixels() << 0;
    QTest::newRow("jpeg") << "f.jpg" << encode(flat, "jpeg", 95) << flat << 3;
    QTest::newRow("jpeg named .jps") << "f.jps" << encode(flat, "jpeg", 95) << flat << 3;
    QTest::newRow("jpeg named .bmp: content decides") << "odd.bmp" << encode(flat, "jpeg", 95) << flat << 3;
    QTest::newRow("grey jpeg") << "g.jpg" << encode(flat.convertToFormat(QImage::Format_Grayscale8), "jpeg", 95)
                               << flat.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32)
                               << 3;

    auto rgb32 = [](const QImage& img) { return img.convertToFormat(QImage::Format_RGB32); };
    QTest::newRow("png") << "p.png" << makePng(pattern) << pattern << 0;
    QTest::newRow("png named .bmp: content decides") << "png.bmp" << makePng(pattern) << pattern << 0;
    const QImage grey = pattern.convertToFormat(QImage::Format_Grayscale8);
    QTest::newRow("grey png") << "g.png" << makePng(grey) << rgb32(grey) << 0;
    const QImage palette = pattern.convertToFormat(QImage::Format_Indexed8);
    QTest::newRow("palette png") << "i.png" << makePng(palette) << rgb32(palette) << 0;
    // 7 pixels of one bit fill one byte a row and leave its last bit unused.
    const QImage mono = pattern.convertToFormat(QImage::Format_Mono);
    QTest::newRow("1-bit png") << "m.png" << makePng(mono) << rgb32(mono) << 0;
    // 16 bits a sample come to 8 by rounding, as Qt's own conversion does.
    const QImage deep = pattern.convertToFormat(QImage::Format_RGBX64);
    QTest::newRow("16-bit png") << "d.png" << makePng(deep) << rgb32(deep) << 0;
    const QImage grey16 = pattern.convertToFormat(QImage::Format_Grayscale16);
    // One level of slack, because the reader and Qt may round 16-bit grey to 8 bits differently.
    QTest::newRow("16-bit grey png") << "g16.png" << makePng(grey16) << rgb32(grey16) << 1;

    // One TiffSpec is changed from row to row. makeTiff() turns it into bytes as each row is
    // added, but a setting stays until it is put back, which is why secondPage, compression and
    // cameraTags are reset below.
    TiffSpec rgbTiff;
    rgbTiff.width = pattern.width();
    rgbTiff.height = pattern.height();
    rgbTiff.pixels = tiffSamples(pattern, false);
    QTest::newRow("tiff") << "p.tif" << makeTiff(rgbTiff) << pattern << 0;
    rgbTiff.compression = COMPRESSION_LZW;
    QTest::newRow("tiff, LZW") << "lzw.tif" << makeTiff(rgbTiff) << pattern << 0;
    rgbTiff.compression = COMPRESSION_ADOBE_DEFLATE;
    QTest::newRow("tiff, Deflate") << "zip.tif" << makeTiff(rgbTiff) << pattern << 0;
    rgbTiff.secondPage = true;
    QTest::newRow("tiff of two pages: the first") << "pages.tif" << makeTiff(rgbTiff) << pattern << 0;
    rgbTiff.secondPage = false;
    rgbTiff.compression = COMPRESSION_NONE;
    rgbTiff.cameraTags = true;
    // libtiff warns of the private tag while it reads the directory: no damage.
    QTest::newRow("tiff from a camera, with a private tag libtiff does not know")
        << "cam.tif" << makeTiff(rgbTiff) << pattern << 0;
    rgbTiff.cameraTags = false;
    // TIFF tiles have sides that are multiples of 16, so this single tile is larger than the 7 x 5
    // picture and its padding must be cut off.
    rgbTiff.tileSide = 16;
    QTest::newRow("tiff in tiles") << "tiles.tif" << makeTiff(rgbTiff) << pattern << 0;
    TiffSpec jpegTiff;
    jpegTiff.width = jpegTiff.height = 16;
    // The whole picture lies in one strip.
    jpegTiff.rowsPerStrip = 16;
    jpegTiff.compression = COMPRESSION_JPEG;
    jpegTiff.pixels = tiffSamples(flat, false);
    QTest::newRow("tiff, JPEG") << "j.tif" << makeTiff(jpegTiff) << flat << 3;
    TiffSpec greyTiff;
    greyTiff.width = 3;
    greyTiff.height = 1;
    greyTiff.samples = 1;
    greyTiff.bits = 16;
    greyTiff.photometric = PHOTOMETRIC_MINISBLACK;
    // The samples are appended in the byte order of the machine that runs the test.
    for (const std::uint16_t v : {std::uint16_t(0), std::uint16_t(0x8000), std::uint16_t(0xffff)})
        greyTiff.pixels.append(reinterpret_cast<const char*>(&v), 2);
    QImage greyExpected(3, 1, QImage::Format_RGB32);
    greyExpected.setPixel(0, 0, qRgb(0, 0, 0));
    // 0x8000 * 255 / 65535 = 127.502, which rounds to 128; taking the fraction off would give 127.
    greyExpected.setPixel(1, 0, qRgb(128, 128, 128));
    greyExpected.setPixel(2, 0, qRgb(255, 255, 255));
    QTest::newRow("16-bit grey tiff") << "g16.tif" << makeTiff(greyTiff) << greyExpected << 0;
    TiffSpec paletteTiff;
    paletteTiff.width = 2;
    paletteTiff.height = 1;
    paletteTiff.samples = 1;
    paletteTiff.bits = 8;
    paletteTiff.photometric = PHOTOMETRIC_PALETTE;
    // A TIFF palette holds all reds, then all greens, then all blues, 256 of each with 16 bits.
    // Green of entry 2 is therefore at 256 + 2.
    paletteTiff.palette.assign(3 * 256, 0);
    paletteTiff.palette[1] = 0xffff;       // entry 1: red
    paletteTiff.palette[256 + 2] = 0x8080; // entry 2: half green
    paletteTiff.pixels = QByteArray("\x01\x02", 2);
    QImage paletteExpected(2, 1, QImage::Format_RGB32);
    paletteExpected.setPixel(0, 0, qRgb(255, 0, 0));
    // 0x8080 is 128 * 257, so it comes down to exactly 128.
    paletteExpected.setPixel(1, 0, qRgb(0, 128, 0));
    QTest::newRow("palette tiff") << "i.tif" << makeTiff(paletteTiff) << paletteExpected << 0;
    // The same rule, black where (x + y) % 4 is 0, is written again in the lambda given to
    // makeFaxTiff() below; the two must stay in step.
    QImage fax(20, 6, QImage::Format_RGB32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 20; ++x)
            fax.setPixel(x, y, (x + y) % 4 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    QTest::newRow("Group 4 fax tiff") << "fax.tif" << makeFaxTiff(20, 6, [](int x, int y) { return (x + y) % 4 == 0; })
                                      << fax << 0;

    QTest::newRow("webp, lossless") << "l.webp" << makeWebp(pattern.convertToFormat(QImage::Format_ARGB32), true)
                                    << pattern << 0;
    QTest::newRow("webp, lossy") << "f.webp" << makeWebp(flat.convertToFormat(QImage::Format_ARGB32), false) << flat
                                 << 4;
}

void tst_PictureFile::readsEachFormat()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    QFETCH(int, tolerance);
    const PictureLoad load = LoadPicture(write(name, bytes));
    QVERIFY2(load.ok(), qPrintable(load.message));
    QCOMPARE(load.picture.size(), expected.size());
    // Whatever the file held (palette, grey, 16 bits, one bit), the loaded picture has this one
    // pixel format.
    QCOMPARE(load.picture.image().format(), QImage::Format_RGB32);
    // The size comparison above has already passed, so maxComponentDifference() stays inside both
    // pictures.
    if (tolerance == 0)
        DUO_COMPARE_IMAGES(load.picture.image(), expected);
    else
        QVERIFY(maxComponentDifference(load.picture.image(), expected) <= tolerance);
    // The same bytes from memory are the same picture.
    const PictureLoad fromMemory = decodePicture(bytes, name);
    QVERIFY2(fromMemory.ok(), qPrintable(fromMemory.message));
    DUO_COMPARE_IMAGES(fromMemory.picture.image(), load.picture.image());
}

void tst_PictureFile::bytesInMemoryAreRefusedUnderTheirName_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    // The name here is a label, not a path: it must appear in the message as given, with no file
    // of that name needed.
    QTest::newRow("no picture") << QByteArray("hello, world")
                                << "Cannot load the picture shot.mpo (picture 2): it is not a picture file.";
    QTest::newRow("nothing") << QByteArray() << "Cannot load the picture shot.mpo (picture 2): the file is empty.";
    // The expected text stops at the bracket, since what follows is the decoder's own wording; the
    // test therefore compares only the beginning.
    QTest::newRow("a JPEG cut short") << encode(noise(64, 64), "jpeg", 90).left(300)
                                      << "Cannot load the picture shot.mpo (picture 2): the file is damaged (";
}

void tst_PictureFile::bytesInMemoryAreRefusedUnderTheirName()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const PictureLoad load = decodePicture(bytes, QStringLiteral("shot.mpo (picture 2)"));
    QVERIFY(!load.ok());
    QVERIFY(load.picture.isEmpty());
    QVERIFY2(load.message.startsWith(error), qPrintable(load.message));
}

void tst_PictureFile::emptyPathIsTheEmptyPicture()
{
    const PictureLoad load = LoadPicture(QString());
    // An empty path counts as success with nothing loaded, so ok() alone does not tell a caller
    // that there are pixels.
    QVERIFY(load.ok());
    QVERIFY(load.picture.isEmpty());
}

void tst_PictureFile::badFilesAreErrorsNotCrashes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // a null array: no file at all
    QTest::addColumn<QString>("reason");

    const QByteArray jpeg = encode(noise(64, 64), "jpeg", 90);
    const QByteArray bmp = encode(noise(40, 30), "bmp");

    // 54 bytes of header and 146 of pixels remain.
    QByteArray hugeBmp = bmp.left(200);
    // Width and height are at offsets 18 and 22: 14 bytes of file header, then the 4-byte size of
    // the second header.
    put32(hugeBmp, 18, 20000); // 20000 x 20000 in the header, 200 bytes of file
    put32(hugeBmp, 22, 20000);

    QByteArray hugeJpeg = jpeg;
    // FF C0 starts the baseline frame header: marker (2 bytes), length (2), precision (1), height
    // (2), width (2). Height is thus at sof + 5 and width at sof + 7, high byte first: 0x7530 =
    // 30000.
    const int sof = int(hugeJpeg.indexOf("\xFF\xC0"));
    // Stops here if the marker is missing, since indexOf() would then give -1 and the writes below
    // would hit the wrong bytes.
    QVERIFY(sof > 0);
    hugeJpeg[sof + 5] = char(0x75); // height 30000
    hugeJpeg[sof + 6] = char(0x30);
    hugeJpeg[sof + 7] = char(0x75); // width 30000
    hugeJpeg[sof + 8] = char(0x30);

    QByteArray hugeGif = tinyGifBytes();
    // GIF numbers have the low byte first, so 30000 = 0x7530 is written 30 75, the reverse of the
    // JPEG above.
    hugeGif[6] = char(0x30); // logical screen 30000 x 30000
    hugeGif[7] = char(0x75);
    hugeGif[8] = char(0x30);
    hugeGif[9] = char(0x75);

    // A null array tells the test to write no file, while QByteArray("") in the next row is empty
    // but not null and makes a file of 0 bytes. Swapping them would change what both rows check.
    QTest::newRow("missing") << "nothing-here.bmp" << QByteArray() << "not found";
    QTest::newRow("empty") << "empty.jpg" << QByteArray("") << "empty";
    QTest::newRow("garbage") << "garbage.gif" << QByteArray("this is no picture at all, just words") << "not a picture";
    QTest::newRow("ppm is not supported") << "x.bmp" << encode(noise(4, 4), "ppm") << "PPM";
    QTest::newRow("truncated jpeg") << "cut.jpg" << jpeg.left(jpeg.size() / 2) << "damaged";
    QTest::newRow("20-byte jpeg") << "tiny.jpg" << jpeg.left(20) << "damaged";
    // A row is 40 * 3 = 120 bytes, so even less than one missing row has to be noticed.
    QTest::newRow("truncated bmp") << "cut.bmp" << bmp.left(bmp.size() - 100) << "damaged";
    // 30 bytes end inside the 54 bytes of headers.
    QTest::newRow("bmp header only") << "head.bmp" << bmp.left(30) << "damaged";
    // This file is cut short as well, but the reason must be the size: the header has to be judged
    // before pixels are read or memory for 20000 x 20000 of them is taken.
    QTest::newRow("oversized bmp header") << "huge.bmp" << hugeBmp << "too large";
    QTest::newRow("oversized jpeg header") << "huge.jpg" << hugeJpeg << "too large";
    QTest::newRow("oversized gif header") << "huge.gif" << hugeGif << "too large";
    QTest::newRow("truncated gif") << "cut.gif" << tinyGifBytes().left(40) << "damaged";

    // Files that end early or hold what cannot be.
    auto rle8 = [](const QByteArray& data, int height = 2) {
        BmpSpec s;
        s.width = 4;
        s.height = height;
        s.bitsPerPixel = 8;
        s.compression = 1;
        // Two entries, so 0 and 1 are the valid indexes in the run-length rows below.
        s.palette = {qRgb(1, 2, 3), qRgb(4, 5, 6)};
        s.pixels = data;
        return makeBmp(s);
    };
    BmpSpec rle4;
    rle4.width = 6;
    rle4.height = 2;
    rle4.bitsPerPixel = 4;
    rle4.compression = 2;
    rle4.palette = {qRgb(1, 2, 3), qRgb(4, 5, 6)};
    // 06 01 is six pixels alternating between colours 0 and 1, 00 00 ends the row, 06 10 is six
    // pixels starting with 1, and 00 01 ends the picture.
    rle4.pixels = QByteArray("\x06\x01\x00\x00\x06\x10\x00\x01", 8);
    QTest::newRow("RLE4 as it is loads") << "rle4.bmp" << makeBmp(rle4) << QString();
    BmpSpec rle4cut = rle4;
    // Takes away the second row's run and the end marker, leaving a complete first row.
    rle4cut.pixels.chop(4);
    QTest::newRow("truncated RLE4 bmp") << "cut-rle4.bmp" << makeBmp(rle4cut) << "damaged";
    // Both rows are complete here (04 01 is four pixels of colour 1, 00 00 ends a row); the
    // missing 00 01 alone makes the file bad.
    QTest::newRow("RLE without its end marker")
        << "noend.bmp" << rle8(QByteArray("\x04\x01\x00\x00\x04\x01\x00\x00", 8)) << "end marker";
    // Two row ends bring the position to row 2 of a picture with rows 0 and 1, and the run 02 01
    // then has nowhere to go.
    QTest::newRow("RLE past the last row")
        << "past.bmp" << rle8(QByteArray("\x00\x00\x00\x00\x02\x01\x00\x01", 8)) << "runs past";
    // 00 05 announces five literal pixels for a row of 4; the 00 after them pads to an even count.
    // This is refused, whereas a repeated run that is too long is cut to its row, as the last row
    // of bmpLayouts_data() shows.
    QTest::newRow("RLE absolute run past the row")
        << "wide.bmp" << rle8(QByteArray("\x00\x05\x01\x01\x01\x01\x01\x00\x00\x01", 10)) << "runs past";
    // 00 02 00 03 moves 0 to the right and 3 rows on, in a picture of 2 rows.
    QTest::newRow("RLE move past the picture")
        << "move.bmp" << rle8(QByteArray("\x00\x02\x00\x03\x00\x01", 6)) << "runs past";
    // The negative height means top-down, which BMP does not allow together with run-length
    // coding.
    QTest::newRow("RLE top-down") << "topdown.bmp" << rle8(QByteArray("\x04\x01\x00\x01", 4), -2) << "top-down";
    QTest::newRow("RLE index beyond the palette")
        << "rleindex.bmp" << rle8(QByteArray("\x04\x02\x00\x01", 4)) << "colour 2 of a colour table of 2";
    BmpSpec badIndex;
    badIndex.width = 3;
    badIndex.bitsPerPixel = 8;
    badIndex.palette = {qRgb(1, 2, 3), qRgb(4, 5, 6)};
    badIndex.colorsUsed = 2;
    // The indexes are 0, 100 and 200. The first is valid, so the message must name 100, the first
    // one beyond the table.
    badIndex.pixels = bmpRows(3, 1, 8, [](int x, int) { return std::uint32_t(x * 100); });
    QTest::newRow("palette index beyond the palette") << "pal8badindex.bmp" << makeBmp(badIndex) << "colour 100";

    GifSpec gif;
    gif.width = 40;
    gif.height = 30;
    gif.global = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 255, 0)};
    // The changing indexes (0, 2, 0, 3, 1, ...) keep the compressed data long enough for the 30
    // bytes cut off below to reach into it.
    for (int i = 0; i < 40 * 30; ++i)
        gif.indices.push_back(std::uint8_t((i * 7 / 3) % 4));
    const QByteArray wholeGif = makeGif(gif);
    QTest::newRow("gif as it is loads") << "whole.gif" << wholeGif << QString();
    QTest::newRow("gif cut in its picture data") << "cut2.gif" << wholeGif.left(wholeGif.size() - 30) << "ends before";
    GifSpec shortGif = gif;
    // 800 of 1200 indexes: the compressed stream itself is encoded whole, so the shortage shows
    // only when the pixels are counted.
    shortGif.indices.resize(40 * 20); // the data ends with 10 rows missing
    QTest::newRow("gif whose data ends before its pixels") << "short.gif" << makeGif(shortGif) << "ends before";
    JpegSpec progressiveSpec;
    progressiveSpec.image = noise(48, 32);
    progressiveSpec.progressive = true;
    const QByteArray progressive = makeJpeg(progressiveSpec);
    // The cut falls just before the last FF DA, the marker that starts a scan. The scans before it
    // are whole, so no scan breaks off in the middle; the missing one must be noticed all the
    // same.
    QTest::newRow("progressive jpeg cut between two scans")
        << "scans.jpg" << progressive.left(progressive.lastIndexOf("\xff\xda")) << "incomplete";
    // Only the closing byte is gone. The pixels are all there, so this one loads.
    QTest::newRow("gif without a trailer loads") << "notrailer.gif" << wholeGif.chopped(1) << QString();

    // Intact files of a kind that is not read, and impossible ones.
    QByteArray twelveBit = jpeg;
    // The precision byte follows the marker and the 2-byte length, at sof + 4.
    twelveBit[sof + 4] = char(12);
    QTest::newRow("12-bit jpeg") << "twelve.jpg" << twelveBit << "not supported";
    QByteArray lossless = jpeg;
    // FF C3 in place of FF C0 declares a lossless JPEG.
    lossless[sof + 1] = char(0xc3);
    QTest::newRow("lossless jpeg") << "lossless.jpg" << lossless << "not supported";
    BmpSpec png;
    // Compression 5 with a bit count of 0 declares that the pixel data is a whole PNG file; 4,
    // further down, does so for a JPEG.
    png.bitsPerPixel = 0;
    png.compression = 5;
    png.pixels = encode(noise(2, 2), "png");
    QTest::newRow("bmp holding a png") << "png.bmp" << makeBmp(png)
                                       << "not supported (a bitmap that holds a PNG picture)";
    BmpSpec embeddedJpeg = png;
    embeddedJpeg.compression = 4;
    embeddedJpeg.pixels = jpeg;
    QTest::newRow("bmp holding a jpeg") << "jpeg.bmp" << makeBmp(embeddedJpeg)
                                        << "not supported (a bitmap that holds a JPEG picture)";
    BmpSpec twoBit;
    twoBit.bitsPerPixel = 2;
    twoBit.palette = {qRgb(0, 0, 0), qRgb(1, 1, 1), qRgb(2, 2, 2), qRgb(3, 3, 3)};
    twoBit.pixels = QByteArray(4, '\0');
    QTest::newRow("2-bit bmp") << "two.bmp" << makeBmp(twoBit) << "not supported (a bitmap with 2 bits per pixel)";
    // The message differs from the row above: 2 bits is a kind that is not read, 7 bits is a count
    // that no bitmap can have.
    BmpSpec sevenBit = twoBit;
    sevenBit.bitsPerPixel = 7;
    QTest::newRow("impossible bit count") << "seven.bmp" << makeBmp(sevenBit) << "cannot have 7 bits per pixel";
}

void tst_PictureFile::badFilesAreErrorsNotCrashes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    // For a null array the path is made but no file is written, which gives the "missing" row.
    const QString path = bytes.isNull() ? dir_.filePath(name) : write(name, bytes);
    const PictureLoad load = LoadPicture(path);
    if (reason.isEmpty()) { // the intact file next to the broken ones, to show what breaks it
        QVERIFY2(load.ok(), qPrintable(load.message));
        return;
    }
    QVERIFY(!load.ok());
    QVERIFY(load.picture.isEmpty());
    // The message shows the path in the platform's own notation, so the test converts it before
    // searching.
    QVERIFY2(load.message.contains(QDir::toNativeSeparators(path)), qPrintable(load.message));
    QVERIFY2(load.message.contains(reason), qPrintable(load.message));
}

// The other end of a pipe, so that a reader that opens the pipe gets an empty file instead
// of waiting for ever: the test then fails on the reason rather than hangs.
class PipeWriter {
public:
    // The path is kept as encoded bytes because open() takes those. It is set before the thread
    // starts and not changed afterwards, so the thread may read it without a lock.
    explicit PipeWriter(const QString& path) : path_(QFile::encodeName(path))
    {
        thread_ = std::thread([this] {
            // Opening a pipe for writing waits until somebody opens it for reading. Closing at
            // once then gives that reader the end of the file.
            const int fd = ::open(path_.constData(), O_WRONLY);
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~PipeWriter()
    {
        // A reader of our own lets the writer's open return if nobody else opened the pipe.
        const int fd = ::open(path_.constData(), O_RDONLY | O_NONBLOCK);
        // The descriptor opened above is closed only after the join. Closed earlier, it could be
        // gone before the thread reached its open(), which would then wait for ever, and the join
        // with it.
        thread_.join();
        if (fd >= 0)
            ::close(fd);
    }

private:
    QByteArray path_;
    // A running std::thread must be joined before it is destroyed, or the program is terminated;
    // the destructor above sees to that.
    std::thread thread_;
};

void tst_PictureFile::pathsThatAreNoFileAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a folder") << dir_.path() << "it is a folder, not a picture file";
    const QString folder = dir_.filePath(QStringLiteral("folder.bmp"));
    QVERIFY(QDir().mkpath(folder));
    QTest::newRow("a folder named like a picture") << folder << "it is a folder, not a picture file";
    const QString pipe = dir_.filePath(QStringLiteral("pipe.jpg"));
    // A pipe left from an earlier call is accepted; errno is looked at only when mkfifo() has
    // failed.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0 || errno == EEXIST);
    QTest::newRow("a pipe") << pipe << "it is a pipe, not a picture file";
    // Reading /dev/zero has no end, so a reader that did not check the kind of file first would
    // not come back. A device that the system lacks is left out.
    for (const char* device : {"/dev/zero", "/dev/random", "/dev/null"})
        if (QFileInfo::exists(QString::fromLatin1(device)))
            QTest::addRow("the device %s", device)
                << QString::fromLatin1(device) << "it is a device, not a picture file";
}

void tst_PictureFile::pathsThatAreNoFileAreRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    // stat() finds the kind from the path without opening it, so the check itself cannot block on
    // the pipe.
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    std::optional<PipeWriter> writer;
    // A pipe alone needs a partner; for folders and devices the optional stays empty.
    if (S_ISFIFO(st.st_mode))
        writer.emplace(path);
    const PictureLoad load = LoadPicture(path);
    // Ends the helper thread before the checks. If LoadPicture() did not open the pipe, as it
    // should not, the destructor's own reader sets the thread free.
    writer.reset();
    QVERIFY(!load.ok());
    QVERIFY(load.picture.isEmpty());
    // The whole message is compared, so neither the path nor the reason may carry anything extra.
    QCOMPARE(load.message,
             QStringLiteral("Cannot load the picture %1: %2.").arg(QDir::toNativeSeparators(path), reason));
}

void tst_PictureFile::saveWritesA24BitBmp()
{
    const QImage pattern = noise(13, 7); // 13 * 3 = 39 bytes a row: rows need padding
    const QString path = dir_.filePath("saved.bmp");
    QCOMPARE(SavePicture(Picture(pattern), path), QString());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    // The bit count is at offset 28: 14 bytes of file header plus 14 into the second header.
    QCOMPARE(int(bytes[28]), 24);
    // 54 bytes of headers and 7 rows of 39 bytes padded to 40, 334 in all.
    QCOMPARE(bytes.size(), 54 + 40 * 7);
    // Field by field the file Qt's own writer makes of it (Windows header, 96 dpi).
    QCOMPARE(bytes, encode(pattern, "bmp"));
    const PictureLoad back = LoadPicture(path);
    QVERIFY2(back.ok(), qPrintable(back.message));
    DUO_COMPARE_IMAGES(back.picture.image(), pattern);
}

void tst_PictureFile::channelPictureSavesAsItsColours()
{
    // A channel picture (one byte a pixel) is written as the whole picture of its colours.
    QImage plane = makeChannelPlane(13, 7, Channel::Green);
    QImage whole(13, 7, QImage::Format_RGB32);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) {
            // The values run past 255 in the last column: x = 12, y = 6 gives 228 + 42 = 270,
            // which becomes 14. Both pictures cast the same sum to 8 bits, so they wrap alike.
            plane.scanLine(y)[x] = static_cast<uchar>(x * 19 + y * 7);
            whole.setPixel(x, y, channelPixel(Channel::Green, static_cast<std::uint8_t>(x * 19 + y * 7)));
        }
    const QString path = dir_.filePath("channel.bmp");
    QCOMPARE(SavePicture(Picture::ofChannel(plane, Channel::Green), path), QString());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Comparing whole files shows that the single channel leaves no trace in the header: it is the
    // same 24-bit file.
    QCOMPARE(f.readAll(), encode(whole, "bmp"));
}

void tst_PictureFile::saveReplacesAnExistingFile()
{
    // The old content is no picture, so a successful load proves that it was replaced. It is also
    // longer than the new file of 54 + 3 * 12 = 90 bytes.
    const QString path = write("replace.bmp", QByteArray(5000, 'x'));
    const QImage pattern = noise(3, 3);
    QCOMPARE(SavePicture(Picture(pattern), path), QString());
    const PictureLoad back = LoadPicture(path);
    QVERIFY2(back.ok(), qPrintable(back.message));
    DUO_COMPARE_IMAGES(back.picture.image(), pattern);
}

void tst_PictureFile::failedSaveLeavesTheOldFileIntact()
{
    const QByteArray old = encode(noise(20, 20), "bmp");
    const QString path = write("keep.bmp", old);
    // The full file would be 54 + 200 * 600 = 120054 bytes, so the write breaks off within the
    // first row. The old file may be replaced only once the new one is complete.
    setPictureSinkMaker(failAfterBytes(300)); // header and part of the rows are out
    const QString error = SavePicture(Picture(noise(200, 200)), path);
    QVERIFY(error.contains(QDir::toNativeSeparators(path)));
    QVERIFY(error.contains("could not be written"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Byte for byte the old file, not merely one that still loads.
    QCOMPARE(f.readAll(), old);
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir_.path()).entryList({"keep.bmp*"}, QDir::Files), QStringList{"keep.bmp"});
}

void tst_PictureFile::saveRefusals_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<bool>("emptyPicture");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such folder") << "no/such/folder/x.bmp" << false << "does not exist";
    // "." leads to the test's own folder, which exists and cannot be replaced by a file.
    QTest::newRow("a folder of that name") << "." << false << "folder";
    QTest::newRow("no picture") << "nothing.bmp" << true << "no picture";
}

void tst_PictureFile::saveRefusals()
{
    QFETCH(QString, relativePath);
    QFETCH(bool, emptyPicture);
    QFETCH(QString, reason);
    const QString path = dir_.filePath(relativePath);
    const QString error = SavePicture(emptyPicture ? Picture() : Picture(noise(2, 2)), path);
    QVERIFY2(error.contains(reason), qPrintable(error));
    // No file may appear after a refusal; the check asks for a file because in the "." row the
    // path itself does exist.
    QVERIFY(!QFileInfo(path).isFile());
}

// --- the readers on files as they come ---

namespace {

// A 1 x 1 BMP: 14 + 40 bytes of headers, masks after them when given, one padded row.
QByteArray onePixelBmp(int bits, std::uint32_t pixel, std::vector<std::uint32_t> masks = {}, std::uint32_t header = 40)
{
    BmpSpec s;
    s.headerSize = header;
    s.bitsPerPixel = bits;
    // Compression 0 has no masks and 3 has bit masks. Four masks behind a 40-byte header need 6,
    // which says that an alpha mask follows the three colours; longer headers have room for alpha,
    // so they stay with 3.
    s.compression = masks.empty() ? 0 : (masks.size() == 4 && header == 40 ? 6 : 3);
    s.masks = std::move(masks);
    s.pixels = bmpRows(1, 1, bits, [pixel](int, int) { return pixel; });
    return makeBmp(s);
}

QImage solid(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// A small picture whose every quarter differs, so that a turn or mirror shows.
QImage quarters(int w, int h)
{
    // Red tells left from right, green top from bottom, and blue is 200 on one diagonal and 40 on
    // the other. Top left is (230, 220, 200) and top right (20, 220, 40), so no turn or mirror
    // gives the same picture again.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x < w / 2 ? 230 : 20, y < h / 2 ? 220 : 30, (x < w / 2) == (y < h / 2) ? 200 : 40));
    return img;
}

} // namespace

void tst_PictureFile::bitFieldPixelsAtFullRange_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QRgb>("expected");
    // 14 + 40 bytes of headers and one 2-byte pixel padded to 4.
    QCOMPARE(onePixelBmp(16, 0x7fff).size(), 58);
    // Without masks 16 bits mean 5-5-5, so 0x7fff has all fifteen colour bits set and must reach
    // 255, not 248 as a plain shift by 3 would give.
    QTest::newRow("16-bit white, 58 bytes") << onePixelBmp(16, 0x7fff) << qRgb(255, 255, 255);
    // 5 bits of 16: 16 * 255 / 31 = 131.6
    QTest::newRow("16-bit 5-5-5 middle") << onePixelBmp(16, 16u << 10 | 1u << 5 | 30u) << qRgb(132, 8, 247);
    // These masks give green a sixth bit, so 0xffff is white.
    QTest::newRow("16-bit 5-6-5 white") << onePixelBmp(16, 0xffff, {0xf800, 0x07e0, 0x001f}) << qRgb(255, 255, 255);
    // 6 bits: 32 * 255 / 63 = 129.5
    QTest::newRow("16-bit 5-6-5 green 32") << onePixelBmp(16, 32u << 5, {0xf800, 0x07e0, 0x001f}) << qRgb(0, 130, 0);
    // Four bits scale by 255 / 15 = 17: 15 gives 255, 8 gives 136 and 4 gives 68.
    QTest::newRow("16-bit 4-4-4 in a V4 header")
        << onePixelBmp(16, 0x0f84, {0x0f00, 0x00f0, 0x000f}, 108) << qRgb(255, 136, 68);
    QTest::newRow("32-bit 11-11-10 white")
        << onePixelBmp(32, 0xffffffff, {0xffe00000, 0x001ffc00, 0x000003ff}) << qRgb(255, 255, 255);
    // 1024 of 2047 and 512 of 1023: 127.56 and 127.62
    QTest::newRow("32-bit 11-11-10 middle")
        << onePixelBmp(32, 1024u << 21 | 0u << 10 | 512u, {0xffe00000, 0x001ffc00, 0x000003ff}) << qRgb(128, 0, 128);
    QTest::newRow("32-bit plain: the top byte is unused") << onePixelBmp(32, 0x00102030) << qRgb(0x10, 0x20, 0x30);
    // A one-bit channel is either 0 or 255. Green has an empty mask, thus no largest value to
    // scale by, and must come out as 0; blue has a mask but its bit is clear.
    QTest::newRow("16-bit one-bit mask") << onePixelBmp(16, 0x8000, {0x8000, 0, 0x0001}) << qRgb(255, 0, 0);
}

void tst_PictureFile::bitFieldPixelsAtFullRange()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QRgb, expected);
    const PictureLoad load = LoadPicture(write("fields.bmp", bytes));
    QVERIFY2(load.ok(), qPrintable(load.message));
    QCOMPARE(load.picture.size(), QSize(1, 1));
    QCOMPARE(QColor(load.picture.image().pixel(0, 0)), QColor(expected));
}

void tst_PictureFile::bmpLayouts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected");

    const std::vector<QRgb> colours = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    // Neighbours differ along rows and columns, so a shifted row or a wrong pixel offset changes
    // the picture.
    auto indexAt = [](int x, int y) { return std::uint32_t((x + y) % 4); };
    QImage byIndex(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            byIndex.setPixel(x, y, colours[indexAt(x, y)]);

    BmpSpec os2;
    // The 12-byte header has no field for the number of colours, so a table shorter than 256
    // entries can be recognised only by where the pixels start.
    os2.headerSize = 12;
    os2.width = 5;
    os2.height = 3;
    os2.bitsPerPixel = 8;
    os2.palette = colours; // 4 of 256 entries: the pixels start right after them
    os2.pixels = bmpRows(5, 3, 8, indexAt);
    QTest::newRow("OS/2 with a palette shorter than its bit count allows") << makeBmp(os2) << byIndex;
    os2.headerSize = 64;
    QTest::newRow("OS/2 2.x 64-byte header, short palette") << makeBmp(os2) << byIndex;
    // The copies take over size and palette; the header goes back to 40 bytes and the pixels are
    // packed anew at two to a byte.
    BmpSpec four = os2;
    four.headerSize = 40;
    four.bitsPerPixel = 4;
    four.pixels = bmpRows(5, 3, 4, indexAt);
    QTest::newRow("4-bit") << makeBmp(four) << byIndex;
    BmpSpec topDown = four;
    // A negative height means that the first stored row is the top one. bmpRows() gets true to
    // store them in that order, and the result is the same picture as before.
    topDown.height = -3;
    topDown.pixels = bmpRows(5, 3, 4, indexAt, true);
    QTest::newRow("4-bit top-down") << makeBmp(topDown) << byIndex;
    BmpSpec gap = four;
    // The table ends at 14 + 40 + 4 * 4 = 70, so a reader that went on from there instead of
    // following the offset would take the gap for pixels.
    gap.dataOffset = 200; // pixels further on than the table ends
    QTest::newRow("pixels at their own offset") << makeBmp(gap) << byIndex;

    // Run-length: row 0 (the bottom) "1 1 1 2 3", row 1 moved over by 2, then "0 0 0";
    // the top row is left out by the end marker: black.
    BmpSpec rle;
    rle.width = 5;
    rle.height = 3;
    rle.bitsPerPixel = 8;
    rle.compression = 1;
    rle.palette = colours;
    // 03 01, 01 02 and 01 03 are three pixels of colour 1, one of 2 and one of 3. After 00 00 ends
    // the row, 00 02 02 00 moves 2 to the right and no row on, 03 00 sets three pixels, and 00 01
    // ends the picture with one row unset.
    rle.pixels = QByteArray("\x03\x01\x01\x02\x01\x03\x00\x00"
                            "\x00\x02\x02\x00\x03\x00\x00\x01",
                            16);
    QImage rleExpected = solid(5, 3, qRgb(0, 0, 0));
    // Stored row 0 is the bottom, hence y = 2. Columns 0 to 2 take colour 1, column 3 takes 3 - 1
    // = 2 and column 4 takes 3.
    for (int x = 0; x < 5; ++x)
        rleExpected.setPixel(x, 2, colours[x < 3 ? 1 : x - 1]);
    for (int x = 2; x < 5; ++x)
        rleExpected.setPixel(x, 1, colours[0]);
    QTest::newRow("RLE8 with a move and an early end") << makeBmp(rle) << rleExpected;
    BmpSpec rle4 = rle;
    rle4.bitsPerPixel = 4;
    rle4.compression = 2;
    // With two colours to a byte, 03 11 is three pixels of colour 1, and 02 23 is one pixel of 2
    // and one of 3. The picture is the same as for RLE8.
    rle4.pixels = QByteArray("\x03\x11\x02\x23\x00\x00"
                             "\x00\x02\x02\x00\x03\x00\x00\x01",
                             14);
    QTest::newRow("RLE4 with a move and an early end") << makeBmp(rle4) << rleExpected;
    BmpSpec longRun = rle;
    longRun.height = 1;
    // The four pixels too many are dropped and do not run on into another row.
    longRun.pixels = QByteArray("\x09\x02\x00\x01", 4); // 9 pixels in a row of 5
    QTest::newRow("RLE8 run longer than its row") << makeBmp(longRun) << solid(5, 1, colours[2]);
}

void tst_PictureFile::bmpLayouts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    const PictureLoad load = LoadPicture(write("layout.bmp", bytes));
    QVERIFY2(load.ok(), qPrintable(load.message));
    DUO_COMPARE_IMAGES(load.picture.image(), expected);
}

void tst_PictureFile::transparentPixelsAreBlack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected");

    GifSpec red;
    red.global = {qRgb(255, 0, 0), qRgb(0, 255, 255)};
    red.transparent = 0;
    red.indices = {0};
    const QByteArray gif43 = makeGif(red);
    // 6 signature, 7 screen, 6 palette, 8 transparency block, 10 frame header, 1 code size, 4 data
    // (length, 2 bytes, terminator) and 1 trailer make 43.
    QCOMPARE(gif43.size(), 43);
    QTest::newRow("43-byte GIF, one transparent red pixel") << gif43 << solid(1, 1, qRgb(0, 0, 0));

    GifSpec framed;
    framed.screenWidth = 4;
    framed.screenHeight = 3;
    framed.left = 1;
    framed.top = 1;
    framed.width = 2;
    framed.height = 1;
    framed.global = {qRgb(255, 255, 0), qRgb(0, 0, 255)};
    // Colour 1 lands on (1, 1) and stays blue. Colour 0 is the transparent one, so (2, 1) is
    // black, as is the screen around the frame; yellow must show nowhere.
    framed.indices = {1, 0};
    framed.transparent = 0;
    QImage framedExpected = solid(4, 3, qRgb(0, 0, 0));
    framedExpected.setPixel(1, 1, qRgb(0, 0, 255));
    QTest::newRow("GIF: the screen outside the first frame") << makeGif(framed) << framedExpected;

    // Alpha 128 over black: 255 * 128 / 255 = 128; alpha 0 is black whatever the colour.
    BmpSpec alpha;
    alpha.width = 2;
    alpha.height = 1;
    alpha.bitsPerPixel = 32;
    alpha.headerSize = 124;
    alpha.compression = 3;
    alpha.masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
    // The first pixel has alpha 0x80 over (255, 64, 0): 64 * 128 / 255 = 32.1 gives (128, 32, 0).
    // The second has alpha 0, so its colour vanishes.
    alpha.pixels = bmpRows(2, 1, 32, [](int x, int) { return x == 0 ? 0x80ff4000u : 0x0000ffffu; });
    QImage alphaExpected(2, 1, QImage::Format_RGB32);
    alphaExpected.setPixel(0, 0, qRgb(128, 32, 0));
    alphaExpected.setPixel(1, 0, qRgb(0, 0, 0));
    QTest::newRow("BMP with alpha") << makeBmp(alpha) << alphaExpected;
    BmpSpec unusedAlpha = alpha;
    // With alpha 0 in all pixels the channel counts as unused. In the picture above one pixel has
    // an alpha, so there 0 does mean transparent; a reader must see all pixels before it can
    // decide.
    unusedAlpha.pixels = bmpRows(2, 1, 32, [](int, int) { return 0x00123456u; });
    QTest::newRow("BMP whose alpha is 0 everywhere is opaque")
        << makeBmp(unusedAlpha) << solid(2, 1, qRgb(0x12, 0x34, 0x56));

    // The same rule for every format with alpha: a transparent red pixel, a half
    // transparent one, a quarter opaque colour and an opaque green one.
    QImage straight(4, 1, QImage::Format_ARGB32);
    straight.setPixel(0, 0, qRgba(255, 0, 0, 0));
    straight.setPixel(1, 0, qRgba(255, 0, 0, 128));
    straight.setPixel(2, 0, qRgba(200, 100, 50, 64));
    straight.setPixel(3, 0, qRgba(0, 255, 0, 255));
    QImage overBlackExpected(4, 1, QImage::Format_RGB32);
    overBlackExpected.setPixel(0, 0, qRgb(0, 0, 0));
    overBlackExpected.setPixel(1, 0, qRgb(128, 0, 0));
    // For the three channels: 12927 / 255 = 50, 6527 / 255 = 25 and 3327 / 255 = 13, with the
    // fraction dropped.
    overBlackExpected.setPixel(2, 0, qRgb(50, 25, 13)); // (c * 64 + 127) / 255
    overBlackExpected.setPixel(3, 0, qRgb(0, 255, 0));
    // Checks overBlack() against the values set by hand first, so a mistake in the rule shows here
    // and not as a fault of one format.
    for (int x = 0; x < 4; ++x)
        QCOMPARE(overBlack(straight.pixel(x, 0)), overBlackExpected.pixel(x, 0));
    QTest::newRow("PNG with alpha") << makePng(straight) << overBlackExpected;
    QTest::newRow("16-bit PNG with alpha")
        << makePng(straight.convertToFormat(QImage::Format_RGBA64)) << overBlackExpected;
    QImage greyAlpha(2, 1, QImage::Format_ARGB32);
    greyAlpha.setPixel(0, 0, qRgba(255, 255, 255, 0));
    greyAlpha.setPixel(1, 0, qRgba(255, 255, 255, 128));
    QByteArray greyAlphaPng = makePng(greyAlpha);
    QImage greyAlphaExpected(2, 1, QImage::Format_RGB32);
    greyAlphaExpected.setPixel(0, 0, qRgb(0, 0, 0));
    // (255 * 128 + 127) / 255 = 128 in all three channels.
    greyAlphaExpected.setPixel(1, 0, qRgb(128, 128, 128));
    QTest::newRow("PNG, grey with alpha") << greyAlphaPng << greyAlphaExpected;
    // A palette with alpha (tRNS): each entry's colour over black.
    const QImage paletteAlpha = straight.convertToFormat(
        QImage::Format_Indexed8,
        {qRgba(255, 0, 0, 0), qRgba(255, 0, 0, 128), qRgba(200, 100, 50, 64), qRgba(0, 255, 0, 255)});
    QTest::newRow("PNG, palette with transparency") << makePng(paletteAlpha) << overBlackExpected;
    QTest::newRow("WebP, lossless with alpha") << makeWebp(straight, true) << overBlackExpected;
    TiffSpec unassociated;
    unassociated.width = 4;
    unassociated.height = 1;
    unassociated.samples = 4;
    // The samples hold the colours as they are, with alpha as the fourth, so the reader has to do
    // the multiplying.
    unassociated.pixels = tiffSamples(straight, true);
    QTest::newRow("TIFF with unassociated alpha") << makeTiff(unassociated) << overBlackExpected;
    TiffSpec associated = unassociated;
    associated.extra = EXTRASAMPLE_ASSOCALPHA;
    // Here the colours are already multiplied by alpha: 0x32, 0x19, 0x0d is (50, 25, 13) at alpha
    // 0x40. Multiplying again would make them too dark.
    associated.pixels = QByteArray("\0\0\0\0"
                                   "\x80\0\0\x80"
                                   "\x32\x19\x0d\x40"
                                   "\0\xff\0\xff",
                                   16);
    QTest::newRow("TIFF with associated alpha") << makeTiff(associated) << overBlackExpected;
}

void tst_PictureFile::transparentPixelsAreBlack()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    // The ending .pic names no format, so the reader has to go by the content.
    const PictureLoad load = LoadPicture(write("transparent.pic", bytes));
    QVERIFY2(load.ok(), qPrintable(load.message));
    DUO_COMPARE_IMAGES(load.picture.image(), expected);
}

void tst_PictureFile::completeJpegsLoadExactly_data()
{
    QTest::addColumn<QByteArray>("clean");
    QTest::addColumn<QByteArray>("variant");

    JpegSpec spec;
    spec.image = noise(48, 32);
    const QByteArray baseline = makeJpeg(spec);
    QByteArray stray = baseline;
    // libjpeg skips such a byte and merely warns, so a reader that took any warning for damage
    // would refuse this complete picture.
    stray.insert(endOfFirstSegment(baseline), '\x5a');
    QTest::newRow("a stray byte between two header segments") << baseline << stray;
    // The last two bytes are the end marker FF D9. All pixel data comes before it, so nothing of
    // the picture is lost.
    QTest::newRow("baseline without its end marker") << baseline << baseline.left(baseline.size() - 2);
    spec.progressive = true;
    const QByteArray progressive = makeJpeg(spec);
    QTest::newRow("progressive without its end marker") << progressive << progressive.left(progressive.size() - 2);
    QTest::newRow("bytes after the end marker") << baseline << baseline + QByteArray(100, '\0');
}

void tst_PictureFile::completeJpegsLoadExactly()
{
    QFETCH(QByteArray, clean);
    QFETCH(QByteArray, variant);
    const PictureLoad reference = LoadPicture(write("clean.jpg", clean));
    QVERIFY2(reference.ok(), qPrintable(reference.message));
    const PictureLoad load = LoadPicture(write("variant.jpg", variant));
    QVERIFY2(load.ok(), qPrintable(load.message));
    // The reference is the clean file through the same reader, not the source image. That takes
    // the JPEG loss out of the comparison, which can then be exact.
    DUO_COMPARE_IMAGES(load.picture.image(), reference.picture.image());
}

void tst_PictureFile::cmykAndYcckJpegs_data()
{
    QTest::addColumn<int>("coded");
    QTest::newRow("CMYK") << int(JCS_CMYK);
    QTest::newRow("YCCK") << int(JCS_YCCK);
}

void tst_PictureFile::cmykAndYcckJpegs()
{
    QFETCH(int, coded);
    JpegSpec spec;
    spec.image = noise(64, 64);
    // The encoder is fed four-component pixels. Only the colour space stored in the file differs
    // between the rows: CMYK as it is, or YCCK.
    spec.input = JCS_CMYK;
    spec.coded = J_COLOR_SPACE(coded);
    spec.quality = 98;
    // No component is stored at a lower resolution than the others.
    spec.hSampling = spec.vSampling = 1;
    const QImage flat = solid(16, 16, qRgb(200, 100, 50));
    JpegSpec flatSpec = spec;
    flatSpec.image = flat;
    const PictureLoad whole = LoadPicture(write("cmyk.jpg", makeJpeg(flatSpec)));
    QVERIFY2(whole.ok(), qPrintable(whole.message));
    // Colours are checked on a flat picture, where little is lost; the noise in spec serves for
    // the cuts below.
    QVERIFY(maxComponentDifference(whole.picture.image(), flat) <= 3);

    const QByteArray bytes = makeJpeg(spec);
    // One cut at half the file and one 40 bytes before its end; noise keeps the data dense, so
    // pixels are missing in both.
    for (const qsizetype keep : {bytes.size() / 2, bytes.size() - 40}) {
        const QString path = write("cut-cmyk.jpg", bytes.left(keep));
        const PictureLoad cut = LoadPicture(path);
        QVERIFY2(!cut.ok() && cut.message.contains("damaged"), qPrintable(cut.message + QString::number(keep)));
    }
}

void tst_PictureFile::exifOrientationTurnsUpright_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<QTransform>("turn"); // applied to the stored picture by Qt
    QTest::addColumn<bool>("mirror");     // left-right, before the turn

    QTest::newRow("1 as stored") << 1 << false << QTransform() << false;
    QTest::newRow("2 mirrored") << 2 << false << QTransform() << true;
    QTest::newRow("3 turned 180") << 3 << true << QTransform().rotate(180) << false;
    QTest::newRow("4 mirrored top-bottom") << 4 << false << QTransform().rotate(180) << true;
    // Mirroring takes (x, y) to (w - 1 - x, y), and the 270 degree turn takes that to (y, x),
    // which is the transposed picture. The turn first and the mirror second would give value 7
    // instead.
    QTest::newRow("5 transposed") << 5 << true << QTransform().rotate(270) << true;
    QTest::newRow("6 turned clockwise") << 6 << false << QTransform().rotate(90) << false;
    QTest::newRow("7 transversed") << 7 << false << QTransform().rotate(90) << true;
    QTest::newRow("8 turned anticlockwise") << 8 << true << QTransform().rotate(270) << false;
    // Valid values are 1 to 8; any other leaves the picture as stored and is no error.
    QTest::newRow("9 is no orientation") << 9 << false << QTransform() << false;
}

void tst_PictureFile::exifOrientationTurnsUpright()
{
    QFETCH(int, orientation);
    QFETCH(bool, bigEndian);
    QFETCH(QTransform, turn);
    QFETCH(bool, mirror);
    JpegSpec spec;
    spec.image = quarters(24, 16);
    const QByteArray plain = makeJpeg(spec);
    const PictureLoad stored = LoadPicture(write("stored.jpg", plain));
    QVERIFY2(stored.ok(), qPrintable(stored.message));
    // The expected picture starts from the reader's result for the same JPEG without the tag, so
    // both sides carry the same loss and can be compared exactly.
    QImage expected = stored.picture.image();
    // The mirror has to come before the turn, as the table assumes; for values 5 and 7 the order
    // changes the result.
    if (mirror)
        expected = expected.mirrored(true, false);
    expected = expected.transformed(turn);

    const PictureLoad load = LoadPicture(write("exif.jpg", withExifOrientation(plain, orientation, bigEndian)));
    QVERIFY2(load.ok(), qPrintable(load.message));
    DUO_COMPARE_IMAGES(load.picture.image(), expected);
}

void tst_PictureFile::tiffOrientationAsQtAutoTransform_data()
{
    QTest::addColumn<int>("orientation");
    for (int o = 1; o <= 8; ++o)
        QTest::addRow("orientation %d", o) << o;
}

// A TIFF comes upright as Qt's own TIFF reader gives it with autoTransform, for each value of
// the orientation tag.
void tst_PictureFile::tiffOrientationAsQtAutoTransform()
{
    QFETCH(int, orientation);
    // Without the plugin Qt has no picture to compare with, so the row is skipped and not failed.
    if (!QImageReader::supportedImageFormats().contains("tiff"))
        QSKIP("Qt's TIFF plugin (qt6-image-formats-plugins) is not installed");
    TiffSpec s;
    const QImage stored = quarters(6, 4);
    s.width = 6;
    s.height = 4;
    s.orientation = orientation;
    s.pixels = tiffSamples(stored, false);
    const QString path = write(QStringLiteral("o%1.tif").arg(orientation), makeTiff(s));
    QImageReader qt(path);
    // Has to be set before read(), which otherwise gives the pixels as stored.
    qt.setAutoTransform(true);
    const QImage expected = qt.read();
    QVERIFY2(!expected.isNull(), qPrintable(qt.errorString()));
    const PictureLoad load = LoadPicture(path);
    QVERIFY2(load.ok(), qPrintable(load.message));
    DUO_COMPARE_IMAGES(load.picture.image(), expected);
    // Values 5 to 8 swap the sides, so the 6 x 4 picture becomes 4 x 6.
    if (orientation >= 5)
        QCOMPARE(load.picture.size(), QSize(4, 6));
}

void tst_PictureFile::pngAndWebpExifOrientation_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected");
    const QImage stored = quarters(6, 4);
    // Value 6 means that the stored picture needs a quarter turn clockwise, which makes 4 x 6 out
    // of 6 x 4.
    const QImage turned = stored.transformed(QTransform().rotate(90));
    QTest::newRow("PNG with eXIf, turned clockwise")
        << withPngChunk(makePng(stored), "eXIf", exifTiffOrientation(6)) << turned;
    // The chunk is there but asks for no turn, so its mere presence must not change the picture.
    QTest::newRow("PNG with eXIf, as stored")
        << withPngChunk(makePng(stored), "eXIf", exifTiffOrientation(1)) << stored;
    QTest::newRow("WebP with EXIF, turned clockwise")
        << webpWithOrientation(makeWebp(stored.convertToFormat(QImage::Format_ARGB32), true), 6) << turned;
    QTest::newRow("WebP with EXIF, turned 180")
        << webpWithOrientation(makeWebp(stored.convertToFormat(QImage::Format_ARGB32), true), 3)
        << stored.transformed(QTransform().rotate(180));
}

void tst_PictureFile::pngAndWebpExifOrientation()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    // Catches a fixture that came out empty before the reader is blamed for it.
    QVERIFY(!bytes.isEmpty());
    const PictureLoad load = LoadPicture(write("exif.pic", bytes));
    QVERIFY2(load.ok(), qPrintable(load.message));
    DUO_COMPARE_IMAGES(load.picture.image(), expected);
}

void tst_PictureFile::damagedPngTiffWebpAreRefused_data()
{
    QTest::addColumn<QByteArray>("intact");
    QTest::addColumn<QByteArray>("damaged");
    QTest::addColumn<QString>("reason");

    const QImage picture = noise(40, 24);
    const QByteArray png = makePng(picture);
    const qsizetype idat = pngChunk(png, "IDAT");
    QVERIFY(idat > 0);
    // idat is the offset of the chunk's type, with the 4-byte length just before it. Its two low
    // bytes are enough: 24 rows of 1 + 40 * 3 bytes are 2904 before compression, far below 65536.
    const int idatLength = (uchar(png[idat - 2]) << 8) | uchar(png[idat - 1]);
    QByteArray badCrc = png;
    // The CRC follows the 4 type bytes and the data; one flipped bit spoils it while the data
    // stays intact.
    badCrc[idat + 4 + idatLength] = char(badCrc[idat + 4 + idatLength] ^ 0x01);
    QTest::newRow("PNG whose image data fails its CRC") << png << badCrc << "the file is damaged (IDAT: CRC error)";
    QByteArray badData = png;
    // 4 type bytes and then 16 into the data. The expected text stops after "IDAT: ", since the
    // wording depends on how the decoder trips over the changed bit.
    badData[idat + 20] = char(badData[idat + 20] ^ 0x01);
    QTest::newRow("PNG whose image data does not inflate") << png << badData << "the file is damaged (IDAT: ";
    // Leaves 36 bytes of image data after the type.
    QTest::newRow("PNG cut in its image data") << png << png.left(idat + 40) << "the file is damaged (it ends before";
    // Four bytes before the type is where the end chunk's length starts, so that chunk is gone
    // completely.
    QTest::newRow("PNG without its end chunk") << png << png.left(pngChunk(png, "IEND") - 4) << "the file is damaged (";

    // A fax picture: its strip spoilt with bytes that are no two-dimensional code, or cut to
    // zero bits halfway, the directory (after the strip) left intact.
    const QByteArray fax = makeFaxTiff(64, 40, [](int x, int y) { return (x / 5 + y / 3) % 3 == 0; });
    qsizetype at = 0;
    qsizetype len = 0;
    // Sets at and len to the offset and length of the strip; both variables are filled again for
    // the JPEG TIFF below.
    QVERIFY(tiffFirstStrip(fax, at, len));
    QVERIFY(len > 20);
    QByteArray badCode = fax;
    // The first third stays valid, so decoding starts well and fails on the way. Overwriting keeps
    // the file's length, and with it the offsets in the directory.
    for (qsizetype i = at + len / 3; i < at + len; ++i)
        badCode[i] = char(0x01);
    QTest::newRow("Group 4 TIFF with a bad code word")
        << fax << badCode << "the file is damaged (Bad code word at line";
    QByteArray zeros = fax;
    for (qsizetype i = at + len / 2; i < at + len; ++i)
        zeros[i] = '\0';
    QTest::newRow("Group 4 TIFF whose lines stop") << fax << zeros << "the file is damaged (";
    TiffSpec jpegSpec;
    jpegSpec.width = jpegSpec.height = 32;
    jpegSpec.rowsPerStrip = 32;
    jpegSpec.compression = COMPRESSION_JPEG;
    jpegSpec.pixels = tiffSamples(noise(32, 32), false);
    const QByteArray jpegTiff = makeTiff(jpegSpec);
    QVERIFY(tiffFirstStrip(jpegTiff, at, len));
    QByteArray cutJpeg = jpegTiff;
    // In JPEG data a row of 0xff bytes is filling before a marker and holds no pixels, so the
    // decoder runs out halfway although the strip has its full length.
    for (qsizetype i = at + len / 2; i < at + len; ++i)
        cutJpeg[i] = char(0xff);
    QTest::newRow("JPEG-compressed TIFF whose data ends early") << jpegTiff << cutJpeg << "the file is damaged (";
    TiffSpec rgb;
    // The spec's own default size has to match the 8 x 6 pixels given here.
    rgb.pixels = tiffSamples(noise(8, 6), false);
    const QByteArray plainTiff = makeTiff(rgb);
    QTest::newRow("TIFF cut before its directory")
        << plainTiff << plainTiff.left(plainTiff.size() / 2) << "the file is damaged (";
    // A byte count of 0 in the directory, the pixel data where it was: libtiff must not read
    // the rows from the strip's offset on as if the count were right.
    for (auto [compression, name] : {std::pair{COMPRESSION_NONE, "uncompressed"}, {COMPRESSION_LZW, "LZW"}}) {
        rgb.compression = compression;
        const QByteArray intact = makeTiff(rgb);
        // Strips count from 0, so this is the second one; the first is intact and reads well.
        QTest::addRow("%s TIFF whose strip 1 has a byte count of 0", name)
            << intact << withTiffByteCount(intact, 1, 0) << "the file is damaged (Invalid strip byte count 0, strip 1)";
    }
    rgb.compression = COMPRESSION_NONE;
    // One strip for the whole height. The uncompressed case must be set again first, since the
    // loop left LZW in the spec.
    rgb.rowsPerStrip = rgb.height;
    const QByteArray oneStrip = makeTiff(rgb);
    // Here libtiff warns as it reads the directory, and puts a count of its own in.
    QTest::newRow("TIFF of one strip with a byte count of 0")
        << oneStrip << withTiffByteCount(oneStrip, 0, 0)
        << "the file is damaged (Bogus \"StripByteCounts\" field, ignoring and calculating from imagelength)";
    TiffSpec tiles;
    tiles.width = 40;
    tiles.height = 20;
    // 40 x 20 needs 3 tiles across and 2 down, numbered 0 to 5 row by row, so tile 4 is the middle
    // one of the lower row.
    tiles.tileSide = 16;
    tiles.pixels = tiffSamples(noise(40, 20), false);
    const QByteArray tiled = makeTiff(tiles);
    QTest::newRow("tiled TIFF whose tile 4 has a byte count of 0")
        << tiled << withTiffByteCount(tiled, 4, 0) << "the file is damaged (0: Invalid tile byte count, tile 4)";

    const QByteArray lossy = makeWebp(picture.convertToFormat(QImage::Format_ARGB32), false);
    QTest::newRow("WebP cut short") << lossy << lossy.left(lossy.size() - 10) << "the file is damaged (it ends before";
    const QByteArray lossless = makeWebp(picture.convertToFormat(QImage::Format_ARGB32), true);
    QByteArray spoilt = lossless;
    // The first 30 bytes cover the RIFF header (12), the chunk header (8) and the start of the
    // lossless data with the picture's size, so the file is still taken for a WebP and fails on
    // its content.
    for (qsizetype i = 30; i < spoilt.size(); ++i)
        spoilt[i] = char(spoilt[i] ^ 0xa5);
    QTest::newRow("WebP with spoilt data") << lossless << spoilt << "the file is damaged (";
    QByteArray longChunk = lossy;
    longChunk[4] = char(0x7f); // the RIFF size runs past the end
    QTest::newRow("WebP whose RIFF size runs past its end") << lossy << longChunk << "the file is damaged (";
}

void tst_PictureFile::damagedPngTiffWebpAreRefused()
{
    QFETCH(QByteArray, intact);
    QFETCH(QByteArray, damaged);
    QFETCH(QString, reason);
    // The intact file has to load first; that shows the refusal below comes from the damage and
    // not from the kind of file.
    const PictureLoad good = LoadPicture(write("intact.pic", intact));
    QVERIFY2(good.ok(), qPrintable(good.message));
    const QString path = write("damaged.pic", damaged);
    const PictureLoad load = LoadPicture(path);
    QVERIFY(!load.ok());
    // Rows decoded before the damage was met must not be handed out as a picture.
    QVERIFY(load.picture.isEmpty());
    // A comparison of the beginning, because several rows leave the end of the message to the
    // decoding library.
    QVERIFY2(load.message.startsWith(
                 QStringLiteral("Cannot load the picture %1: %2").arg(QDir::toNativeSeparators(path), reason)),
             qPrintable(load.message));
}

QTEST_GUILESS_MAIN(tst_PictureFile)
#include "tst_picturefile.moc"
