// Picture files: reading BMP, GIF, JPEG (also as ".jps"), refusing bad files with a
// message instead of crashing, and writing BMP files that never leave a half-written file.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/imagecompare.h"
#include "platform/picturefile.h"
#include "tests/platform/failing_sink.h"
#include "tests/support/picture_fixtures.h"

using namespace duo;
using namespace duo::test;

namespace {

// Stores v in four bytes from index at, lowest byte first, the order BMP headers use: 20000 is
// 0x4E20 and becomes 20 4E 00 00. The array must already reach to at + 3, since nothing here makes
// it longer.
void put32(QByteArray& d, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = char((v >> (8 * i)) & 0xff);
}

// The largest difference of any component between two pictures of one size.
int maxComponentDifference(const QImage& a, const QImage& b)
{
    // The loops run over the size of a, so b must be at least as large; readsEachFormat compares
    // the sizes before it calls this. Alpha is left out, and a picture without pixels gives 0.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The worst single component counts, not a sum: (200, 100, 50) against (198, 101, 53)
            // differs by 2, 1 and 3, which makes 3.
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs the slot of the same name once for each
// row it added. All tests share one temporary folder and the global picture sink maker, so file
// names must not clash between rows that need a file and rows that need it absent.
class tst_PictureFile : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. If the temporary folder could not be made, the failure here
    // keeps Qt Test from running any of them.
    void initTestCase();
    // Qt Test calls this after each test function and each data row, even a failed one. A failing
    // check returns from its test at once, so a reset at the end of
    // failedSaveLeavesTheOldFileIntact could be skipped, and later saves would still go to the
    // failing sink.
    void cleanup();
    void readsEachFormat_data();
    void readsEachFormat();
    void emptyPathIsTheEmptyPicture();
    void badFilesAreErrorsNotCrashes_data();
    void badFilesAreErrorsNotCrashes();
    void saveWritesA24BitBmp();
    void saveReplacesAnExistingFile();
    void failedSaveLeavesTheOldFileIntact();
    void saveRefusals_data();
    void saveRefusals();

private:
    QString write(const QString& name, const QByteArray& bytes);
    // Deleted with its contents when the test object goes. "nothing-here.bmp" and "nothing.bmp"
    // must never be written here, because their rows rely on the files being absent.
    QTemporaryDir dir_;
};

void tst_PictureFile::initTestCase()
{
    QVERIFY(dir_.isValid());
}

void tst_PictureFile::cleanup()
{
    setPictureSinkMaker({});
}

QString tst_PictureFile::write(const QString& name, const QByteArray& bytes)
{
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

    // One flat colour keeps the JPEG loss tiny, which is what makes a tolerance of 3 workable;
    // noise would stray much further.
    const QImage flat = [] {
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(qRgb(200, 100, 50));
        return img;
    }();
    // An odd width makes BMP rows end in padding: 7 pixels take 21 bytes at 24 bits and are padded
    // to 24, or 7 padded to 8 when indexed. A reader that ignores the padding would shift the
    // rows.
    const QImage pattern = noise(7, 5);
    QTest::newRow("bmp 24-bit") << "p.bmp" << encode(pattern, "bmp") << pattern << 0;
    // Reducing to a palette may change colours, so the expected picture takes the same trip
    // through Indexed8 and back instead of being the raw pattern.
    QTest::newRow("bmp 8-bit indexed")
        << "i.bmp" << encode(pattern.convertToFormat(QImage::Format_Indexed8), "bmp")
        << pattern.convertToFormat(QImage::Format_Indexed8).convertToFormat(QImage::Format_RGB32) << 0;
    QTest::newRow("gif") << "t.gif" << tinyGifBytes()
                         << tinyGifPixels() << 0;
    QTest::newRow("jpeg") << "f.jpg" << encode(flat, "jpeg", 95) << flat << 3;
    QTest::newRow("jpeg named .jps") << "f.jps" << encode(flat, "jpeg", 95) << flat << 3;
    // The bytes are JPEG under a BMP name, so a loader that trusted the extension would fail this
    // row.
    QTest::newRow("jpeg named .bmp: content decides") << "odd.bmp" << encode(flat, "jpeg", 95) << flat << 3;
    // The file holds one grey component, but a loaded picture has to be RGB32, so the expected
    // image is made grey and then widened again.
    QTest::newRow("grey jpeg") << "g.jpg" << encode(flat.convertToFormat(QImage::Format_Grayscale8), "jpeg", 95)
                               << flat.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32)
                               << 3;
}

void tst_PictureFile::readsEachFormat()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    QFETCH(int, tolerance);
    // The checks build on one another: the load must succeed before the size means anything, and
    // the sizes must agree before maxComponentDifference reads the same positions in both images.
    const PictureLoad load = LoadPicture(write(name, bytes));
    QVERIFY2(load.ok(), qPrintable(load.error));
    QCOMPARE(load.picture.size(), expected.size());
    QCOMPARE(load.picture.image().format(), QImage::Format_RGB32);
    if (tolerance == 0)
        DUO_COMPARE_IMAGES(load.picture.image(), expected);
    else
        QVERIFY(maxComponentDifference(load.picture.image(), expected) <= tolerance);
}

void tst_PictureFile::emptyPathIsTheEmptyPicture()
{
    // An empty path counts as a successful load of no picture, unlike the path of a missing file,
    // which is an error in the rows below.
    const PictureLoad load = LoadPicture(QString());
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

    // The first 200 bytes keep the headers and a little pixel data, so the size fields can be
    // changed while the file stays tiny. The declared 400 million pixels must be refused from the
    // header, not after an attempt to hold them.
    QByteArray hugeBmp = bmp.left(200);
    put32(hugeBmp, 18, 20000); // 20000 x 20000 in the header, 200 bytes of file
    put32(hugeBmp, 22, 20000);

    QByteArray hugeJpeg = jpeg;
    // FF C0 marks the baseline frame header of a JPEG. After the marker come two length bytes and
    // one precision byte, so the height sits at offsets 5 and 6 and the width at 7 and 8, high
    // byte first: 75 30 is 0x7530, or 30000.
    const int sof = int(hugeJpeg.indexOf("\xFF\xC0"));
    // Without a match indexOf gives -1, and the writes below would land on bytes 4 to 7 of the
    // file instead of the frame header.
    QVERIFY(sof > 0);
    hugeJpeg[sof + 5] = char(0x75); // height 30000
    hugeJpeg[sof + 6] = char(0x30);
    hugeJpeg[sof + 7] = char(0x75); // width 30000
    hugeJpeg[sof + 8] = char(0x30);

    QByteArray hugeGif = tinyGifBytes();
    // GIF keeps the screen width in bytes 6 and 7 and the height in 8 and 9, low byte first, so
    // 30000 is written 30 75 here, the reverse of the JPEG above.
    hugeGif[6] = char(0x30); // logical screen 30000 x 30000
    hugeGif[7] = char(0x75);
    hugeGif[8] = char(0x30);
    hugeGif[9] = char(0x75);

    QTest::newRow("missing") << "nothing-here.bmp" << QByteArray() << "not found";
    QTest::newRow("empty") << "empty.jpg" << QByteArray("") << "empty";
    QTest::newRow("garbage") << "garbage.gif" << QByteArray("this is no picture at all, just words") << "not a picture";
    // A sound picture in a format that is not accepted: the message has to name the format found
    // in the content, although the file is called .bmp.
    QTest::newRow("png is not supported") << "x.bmp" << encode(noise(4, 4), "png") << "PNG";
    QTest::newRow("truncated jpeg") << "cut.jpg" << jpeg.left(jpeg.size() / 2) << "damaged";
    QTest::newRow("20-byte jpeg") << "tiny.jpg" << jpeg.left(20) << "damaged";
    // A row of 40 pixels takes 120 bytes, so cutting 100 bytes damages just the last stored row.
    // Even such a small loss must be reported, not filled in.
    QTest::newRow("truncated bmp") << "cut.bmp" << bmp.left(bmp.size() - 100) << "damaged";
    // 30 bytes hold the 14-byte file header and 16 of the 40 bytes of the info header, so the cut
    // falls inside the header itself.
    QTest::newRow("bmp header only") << "head.bmp" << bmp.left(30) << "damaged";
    QTest::newRow("oversized bmp header") << "huge.bmp" << hugeBmp << "too large";
    QTest::newRow("oversized jpeg header") << "huge.jpg" << hugeJpeg << "too large";
    QTest::newRow("oversized gif header") << "huge.gif" << hugeGif << "too large";
    QTest::newRow("truncated gif") << "cut.gif" << tinyGifBytes().left(40) << "damaged";
}

void tst_PictureFile::badFilesAreErrorsNotCrashes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    // The test is isNull, not isEmpty: an array of zero length that is not null still has to be
    // written, as a file of 0 bytes, while a null one leaves the path without a file.
    const QString path = bytes.isNull() ? dir_.filePath(name) : write(name, bytes);
    const PictureLoad load = LoadPicture(path);
    QVERIFY(!load.ok());
    // A failed load must not hand over a partly decoded picture along with its error.
    QVERIFY(load.picture.isEmpty());
    // The message shows the path as the platform writes it, with backslashes on Windows, so the
    // expected text is converted the same way.
    QVERIFY2(load.error.contains(QDir::toNativeSeparators(path)), qPrintable(load.error));
    QVERIFY2(load.error.contains(reason), qPrintable(load.error));
}

void tst_PictureFile::saveWritesA24BitBmp()
{
    const QImage pattern = noise(13, 7); // 13 * 3 = 39 bytes a row: rows need padding
    const QString path = dir_.filePath("saved.bmp");
    // SavePicture returns the error text, and an empty string means success.
    QCOMPARE(SavePicture(Picture(pattern), path), QString());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    // Offset 28 holds the low byte of the bit depth in the BMP info header.
    QCOMPARE(int(bytes[28]), 24);
    // 14 + 40 bytes of headers, then seven rows of 39 bytes padded to 40: 54 + 280 = 334.
    QCOMPARE(bytes.size(), 54 + 40 * 7);
    const PictureLoad back = LoadPicture(path);
    QVERIFY2(back.ok(), qPrintable(back.error));
    DUO_COMPARE_IMAGES(back.picture.image(), pattern);
}

void tst_PictureFile::saveReplacesAnExistingFile()
{
    // The old content is no picture at all, so the load below can succeed only if the new bytes
    // took its place.
    const QString path = write("replace.bmp", QByteArray(5000, 'x'));
    const QImage pattern = noise(3, 3);
    QCOMPARE(SavePicture(Picture(pattern), path), QString());
    const PictureLoad back = LoadPicture(path);
    QVERIFY2(back.ok(), qPrintable(back.error));
    DUO_COMPARE_IMAGES(back.picture.image(), pattern);
}

void tst_PictureFile::failedSaveLeavesTheOldFileIntact()
{
    const QByteArray old = encode(noise(20, 20), "bmp");
    const QString path = write("keep.bmp", old);
    // Must be set before SavePicture runs. The new picture needs 54 + 200 * 600 = 120054 bytes, so
    // the failure at 300 comes in its first row, well after writing has begun.
    setPictureSinkMaker(failAfterBytes(300)); // header and part of the rows are out
    const QString error = SavePicture(Picture(noise(200, 200)), path);
    QVERIFY(error.contains(QDir::toNativeSeparators(path)));
    QVERIFY(error.contains("could not be written"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Compares raw bytes, not decoded pixels, so even a changed header would be noticed.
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
    // "." resolves to the temporary folder itself, a path that exists but cannot be replaced by a
    // file.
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
    // Asks for a file, not for mere existence, because in the "." row the path is a folder that
    // rightly exists.
    QVERIFY(!QFileInfo(path).isFile());
}

// Reading and writing QImage needs no window system, so a core application is enough. The moc
// include that follows is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(tst_PictureFile)
#include "tst_picturefile.moc"
