// SPDX-License-Identifier: GPL-3.0-or-later
// Camera stereo files: an MPO that the test builds (two JPEGs and the multi-picture index)
// reads as a pair; damaged ones are refused with a reason, never read past their end.
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "cli/commands.h"
#include "cli/picture_io.h"
#include "platform/stereo/mpo.h"
#include "cli/stereo_pair.h"
#include "tests/cli/cli_fixtures.h"
#include "tests/support/imagecompare.h"

using namespace duo;
using namespace duo::cli;

namespace {

// Where the fixture's index fields sit: the segment starts at 2, its header at 10.
constexpr int HeaderAt = 10;
// The sum is 40: the header's 8 bytes, the directory's 2-byte entry count, the 12-byte version
// entry, then 8 bytes into the next entry, past its tag, type and value count.
constexpr int CountAt = HeaderAt + 8 + 2 + 12 + 8;     // value of the picture count
// Two entries (24 bytes) come before the picture list's own, and its value count sits 4 bytes in,
// at 48. The list holds raw bytes, so this count is its length in bytes.
constexpr int ListBytesAt = HeaderAt + 8 + 2 + 24 + 4; // byte count of the picture list
constexpr int DirectoryAt = HeaderAt + 4;              // offset of the first directory
// The version is the first entry, at 20, so its value count is at 24.
constexpr int VersionCountAt = HeaderAt + 8 + 2 + 4;   // value count of the version entry
// The next-directory offset follows the directory's three 12-byte entries: 10 + 8 + 2 + 36 = 56.
// It takes 4 bytes, so the picture list begins at 60, which is HeaderAt + 50.
constexpr int NextDirectoryAt = HeaderAt + 8 + 2 + 36; // the index directory's next offset
// Picture entries are 16 bytes each: attributes, size and offset of 4 bytes apiece, then two
// 2-byte dependent numbers. The second entry starts at 76, its size is at 80 and its offset at 84.
constexpr int SecondSizeAt = HeaderAt + 50 + 16 + 4;
constexpr int SecondOffsetAt = HeaderAt + 50 + 16 + 8;

// Overwrites four bytes in place, so at + 3 must lie within b. The bytes go in big-endian order,
// so it suits the fixtures built without asking for a little-endian index.
void putBigEndian32(QByteArray& b, int at, quint32 v)
{
    // The highest byte goes first: for 0x12345678 the shifts 24, 16, 8 and 0 write 12, 34, 56, 78.
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (24 - 8 * i)) & 0xff);
}

// The reading counterpart of putBigEndian32, with the same need for four bytes at the given place.
quint32 bigEndian32(const QByteArray& b, int at)
{
    quint32 v = 0;
    // Each byte goes through quint8 because char may be signed: 0xFF would otherwise widen to -1
    // and set every higher bit of the result.
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

// The phase shifts red by itself and blue by three times as much, so pictures of different phase
// cannot be mistaken for each other. At (10, 4), phase 0 gives (50, 28, 14) and phase 40 gives
// (90, 28, 134).
QImage gradient(int w, int h, int phase)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 5 + phase) & 255, (y * 7) & 255, (x + y + 3 * phase) & 255));
    return img;
}

} // namespace

// Qt Test runs the private slots in the order declared here, and finds each _data slot by its
// name, so its place in the list does not matter. The files the tests write share one temporary
// directory, so each test gives its files names of its own; the directory goes away with the
// object.
class tst_CliMpo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsAsPair_data();
    void readsAsPair();
    void damagedIsRefused_data();
    void damagedIsRefused();
    void withoutIndexIsAPlainJpeg();
    void eyesChosenByType_data();
    void eyesChosenByType();
    void previewsOnlyIsAJpeg_data();
    void devicePictures_data();
    void devicePictures();
    void previewsOnlyIsAJpeg();
    void shortSegmentIsDamaged_data();
    void shortSegmentIsDamaged();
    void hostileBytesNeverCrash();

private:
    QTemporaryDir dir_;
    QByteArray leftJpeg_, rightJpeg_;
    Picture leftPicture_, rightPicture_;
};

// Runs before the other slots and their _data functions, which build their fixtures from the JPEGs
// made here. A failed check here stops the whole run.
void tst_CliMpo::initTestCase()
{
    QVERIFY(dir_.isValid());
    leftJpeg_ = test::encode(gradient(64, 48, 0), "jpeg");
    rightJpeg_ = test::encode(gradient(64, 48, 40), "jpeg");
    // What the window's loader makes of each JPEG on its own is what the pair must hold.
    const QString l = dir_.filePath("left.jpg"), r = dir_.filePath("right.jpg");
    test::writeFile(l, leftJpeg_);
    test::writeFile(r, rightJpeg_);
    // The expected pictures are decoded from the JPEGs and not taken from the gradients, because
    // JPEG is lossy and the pixels would differ from the drawn ones.
    leftPicture_ = LoadPicture(l).picture;
    rightPicture_ = LoadPicture(r).picture;
    QVERIFY(!leftPicture_.isEmpty() && !rightPicture_.isEmpty());
}

void tst_CliMpo::readsAsPair_data()
{
    QTest::addColumn<bool>("little");
    QTest::addColumn<int>("extra");
    QTest::newRow("big-endian index") << false << 0;
    QTest::newRow("little-endian index") << true << 0;
    QTest::newRow("a third picture after the pair") << false << 1;
}

void tst_CliMpo::readsAsPair()
{
    QFETCH(bool, little);
    QFETCH(int, extra);
    QList<QByteArray> jpegs{leftJpeg_, rightJpeg_};
    // A third picture has its own size and phase, so if it were taken for an eye, the comparison
    // with the left and right pictures would fail.
    for (int i = 0; i < extra; ++i)
        jpegs.append(test::encode(gradient(32, 16, 99), "jpeg"));
    const QByteArray mpo = test::buildMpo(jpegs, little);
    const MpoIndex index = readMpoIndex(mpo);
    QVERIFY2(index.ok(), qPrintable(index.reason));
    QCOMPARE(index.pictures.size(), 2 + extra);
    // MpoPicture holds offsets from the start of the file, while the raw field in the index counts
    // from the header at 10. The second picture must end where the file does, or where the third
    // picture begins.
    QCOMPARE(index.pictures[1].offset + index.pictures[1].size, qint64(mpo.size()) - (extra ? jpegs[2].size() : 0));

    const QString path = dir_.filePath(QString("pair-%1-%2.mpo").arg(little).arg(extra));
    test::writeFile(path, mpo);
    QCOMPARE(pictureFormatOfFile(path), PictureFormat::Mpo);
    // The same bytes now go through the file reader, which must agree with the index on the number
    // of pictures and put the first two in the left and right eye.
    const EyePair pair = readPairFile(path);
    QVERIFY2(pair.ok(), qPrintable(pair.message));
    QCOMPARE(pair.pictures, 2 + extra);
    DUO_COMPARE_IMAGES(pair.left.image(), leftPicture_.image());
    DUO_COMPARE_IMAGES(pair.right.image(), rightPicture_.image());
    // As one picture an MPO is its first one.
    DUO_COMPARE_IMAGES(readPicture(path).picture.image(), leftPicture_.image());
}

void tst_CliMpo::damagedIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray good = test::buildMpo({leftJpeg_, rightJpeg_});
    // The undamaged file must be accepted first; otherwise the rows below could be refused for a
    // reason that has nothing to do with their damage.
    QVERIFY(readMpoIndex(good).ok());
    // These are the raw field values, so this offset counts from HeaderAt and not from the start
    // of the file.
    const quint32 secondOffset = bigEndian32(good, SecondOffsetAt);
    const quint32 secondSize = bigEndian32(good, SecondSizeAt);

    QTest::newRow("cut short in the second picture") << good.left(good.size() - 100) << "lies outside the file";
    QByteArray b = good;
    // This is 16 below 2^31: adding the header's place, 10, and then any size above 5 no longer
    // fits a signed 32-bit number, so the bounds check has to be made in a wider type.
    putBigEndian32(b, SecondOffsetAt, 0x7ffffff0u);
    QTest::newRow("second picture placed past the end") << b << "lies outside the file";
    // Each row starts again from the sound file. QByteArray shares its bytes until one copy is
    // written to, so later edits to b reach neither good nor the rows already added.
    b = good;
    putBigEndian32(b, SecondOffsetAt, 0);
    QTest::newRow("second picture placed nowhere") << b << "has no place";
    b = good;
    // The start moves 7 bytes into the second JPEG and the size shrinks by the same 7, so the end
    // stays put and the range still lies within the file. What is wrong is that no JPEG begins
    // there.
    putBigEndian32(b, SecondOffsetAt, secondOffset + 7);
    putBigEndian32(b, SecondSizeAt, secondSize - 7);
    QTest::newRow("second picture placed inside the first") << b << "not a JPEG";
    b = good;
    putBigEndian32(b, CountAt, 1);
    QTest::newRow("one picture only") << b << "only 1 picture";
    b = good;
    // At 16 bytes an entry this count needs 2^34 bytes, which is 0 in 32-bit arithmetic. A product
    // kept in 32 bits would seem to fit the list.
    putBigEndian32(b, CountAt, 0x40000000u);
    QTest::newRow("a count far beyond the list") << b << "does not fit";
    b = good;
    // Added to the list's place, 50 from the header, this length wraps to 34 in 32 bits and would
    // look as if it ended inside the segment.
    putBigEndian32(b, ListBytesAt, 0xfffffff0u);
    QTest::newRow("a list longer than its segment") << b << "does not fit";
    b = good;
    // A JPEG segment's 16-bit length counts its own two bytes as well, so 65535 bytes from the
    // header is beyond what any segment can hold.
    putBigEndian32(b, DirectoryAt, 0xffffu);
    QTest::newRow("directory outside the segment") << b << "directory lies outside";
    b = good;
    // The header opens with its byte-order mark, two equal letters. With the first one changed,
    // none of the numbers after it can be read.
    b[HeaderAt] = 'X';
    QTest::newRow("unknown byte order") << b << "byte order";
    // The index directory's next offset names the attribute directory: here the index again.
    b = good;
    // Offset 8 from the header is the index directory itself, right behind the 8-byte header. A
    // reader that followed the link without checking would come back to where it had been.
    putBigEndian32(b, NextDirectoryAt, 8);
    QTest::newRow("attribute directory loops to the index") << b << "directories loop";
    // The version ("0100", four bytes in the entry) said to be 16 LONGs: an offset out of reach.
    b = good;
    // Sixteen values do not fit the entry's four inline bytes, so those bytes are taken as an
    // offset instead: the characters "0100" read as 0x30313030, far past the segment.
    putBigEndian32(b, VersionCountAt, 16);
    QTest::newRow("a value outside the segment") << b << "lies outside it";
    b = good;
    b[6] = 'N'; // "MPF" -> "NPF"
    // The index is sound, but the second JPEG stops halfway: the window's loader sees that.
    b = good.left(int(secondOffset) + HeaderAt + int(secondSize) / 2);
    // The size in the index is halved along with the file, so the second picture still ends
    // exactly at the file's end and passes the bounds check. Only decoding it can show the damage.
    putBigEndian32(b, SecondSizeAt, secondSize / 2);
    QTest::newRow("second picture ends early") << b << "damaged";
}

void tst_CliMpo::damagedIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    // The row's name makes the file name, with its spaces turned into dashes. The replacement
    // comes before the directory is added, so the directory's own path is left alone.
    const QString path = dir_.filePath(QString("damaged-%1.mpo").arg(QTest::currentDataTag()).replace(' ', '-'));
    test::writeFile(path, bytes);
    const EyePair pair = readPairFile(path);
    QVERIFY2(!pair.ok(), "a damaged MPO was read");
    QVERIFY2(pair.message.contains(reason), qPrintable(pair.message));
    // The message must name the file as well as the reason, so that a user who gave several files
    // can tell which one failed.
    QVERIFY2(pair.message.contains(path), qPrintable(pair.message));
    // A refusal leaves both eyes empty, even in the row where the first picture is whole and only
    // the second one fails to decode.
    QVERIFY(pair.left.isEmpty() && pair.right.isEmpty());
}

// A segment with another identifier is some other application's data, which a JPEG may carry. The
// file is therefore a plain JPEG, and the reason says that the index is absent and not that it is
// damaged.
void tst_CliMpo::withoutIndexIsAPlainJpeg()
{
    QByteArray b = test::buildMpo({leftJpeg_, rightJpeg_});
    b[6] = 'N'; // "MPF" -> "NPF"
    const MpoIndex index = readMpoIndex(b);
    QVERIFY(!index.ok());
    QVERIFY2(index.reason.contains("no multi-picture index"), qPrintable(index.reason));
    QCOMPARE(sniffPictureFormat(b), PictureFormat::Jpeg);
}

// The rows pin down how the eyes are picked: primary pictures and thumbnails do not count as
// views, the views are taken by viewpoint number where the numbers are usable, and otherwise in
// the index's order. Expected eyes are positions from 0, while viewpoints are numbered from 1.
void tst_CliMpo::eyesChosenByType_data()
{
    QTest::addColumn<bool>("little");
    QTest::addColumn<QList<quint32>>("types");
    QTest::addColumn<QList<quint32>>("viewpoints"); // empty: no attribute directories
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("left"); // the pictures expected as the eyes, by position
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("views");
    const QList<quint32> none;
    // Every case runs in both byte orders, since types and viewpoints are numbers of several
    // bytes. The order is part of the row's name, which keeps names, and the files named after
    // them, distinct.
    for (const bool little : {false, true}) {
        const char* order = little ? "little-endian" : "big-endian";
        QTest::addRow("two views and a preview, %s", order)
            << little << QList<quint32>{test::MpDisparity, test::MpDisparity, test::MpLargeThumbnail} << none << 0 << 0
            << 1 << 2;
        QTest::addRow("a preview between the views, %s", order)
            << little << QList<quint32>{test::MpDisparity, test::MpLargeThumbnail, test::MpDisparity} << none << 0 << 0
            << 2 << 2;
        QTest::addRow("a primary picture, then the views, %s", order)
            << little << QList<quint32>{test::MpBaselinePrimary, test::MpDisparity, test::MpDisparity} << none << 0 << 1
            << 2 << 2;
        QTest::addRow("three views in the index's order, %s", order)
            << little << QList<quint32>{test::MpDisparity, test::MpDisparity, test::MpDisparity} << none << 0 << 0 << 1
            << 3;
        QTest::addRow("three views numbered from the left, %s", order)
            << little << QList<quint32>{test::MpMultiAngle, test::MpMultiAngle, test::MpMultiAngle}
            << QList<quint32>{1, 2, 3} << 0 << 0 << 1 << 3;
        // With base viewpoint 2 the left eye is the view numbered 2, at position 1, and the right
        // eye the next number, 3, at position 2.
        QTest::addRow("three views from the base viewpoint, %s", order)
            << little << QList<quint32>{test::MpMultiAngle, test::MpMultiAngle, test::MpMultiAngle}
            << QList<quint32>{1, 2, 3} << 2 << 1 << 2 << 3;
        // No view is numbered above base 3, so nothing could serve as its right eye. The choice
        // goes back to the first two views and does not fail.
        QTest::addRow("the last view as the base keeps a pair, %s", order)
            << little << QList<quint32>{test::MpDisparity, test::MpDisparity, test::MpDisparity}
            << QList<quint32>{1, 2, 3} << 3 << 0 << 1 << 3;
        // Viewpoint 1 belongs to the second picture, so the eyes are the other way round from the
        // index: left at position 1, right at position 0.
        QTest::addRow("views numbered against the index's order, %s", order)
            << little << QList<quint32>{test::MpDisparity, test::MpDisparity} << QList<quint32>{2, 1} << 0 << 1 << 0
            << 2;
        // Two views with the same number cannot be put in order by it, so the numbers are left
        // aside and position decides.
        QTest::addRow("a number given twice leaves the index's order, %s", order)
            << little << QList<quint32>{test::MpDisparity, test::MpDisparity} << QList<quint32>{1, 1} << 0 << 0 << 1
            << 2;
    }
}

void tst_CliMpo::eyesChosenByType()
{
    QFETCH(bool, little);
    QFETCH(QList<quint32>, types);
    QFETCH(QList<quint32>, viewpoints);
    QFETCH(int, base);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, views);
    test::MpoSpec spec;
    spec.little = little;
    spec.types = types;
    spec.viewpoints = viewpoints;
    spec.baseViewpoint = quint32(base);
    QList<Picture> expected;
    // The phase grows by 30 per picture, so views of equal size still differ in content and a
    // wrong choice of eye shows in the comparison below. Thumbnails are made smaller, 16 x 12.
    for (int i = 0; i < types.size(); ++i) {
        const bool preview = types[i] == test::MpLargeThumbnail;
        spec.jpegs.append(test::encode(gradient(preview ? 16 : 64, preview ? 12 : 48, 30 * i), "jpeg"));
        expected.append(decodePicture(spec.jpegs.last(), QStringLiteral("picture")).picture);
        QVERIFY(!expected.last().isEmpty());
    }
    const QByteArray mpo = test::buildMpo(spec);
    const MpoIndex index = readMpoIndex(mpo);
    QVERIFY2(index.ok(), qPrintable(index.reason));
    QCOMPARE(index.pictures.size(), types.size());
    QCOMPARE(index.left, left);
    QCOMPARE(index.right, right);
    QCOMPARE(index.views, views);

    const QString path = dir_.filePath(QStringLiteral("chosen-%1.mpo").arg(QTest::currentDataTag()).replace(' ', '-'));
    test::writeFile(path, mpo);
    QCOMPARE(pictureFormatOfFile(path), PictureFormat::Mpo);
    const EyePair pair = readPairFile(path);
    QVERIFY2(pair.ok(), qPrintable(pair.message));
    // The pair counts its views and not all pictures in the index: a primary picture or a preview
    // is left out, so two views and a thumbnail give 2.
    QCOMPARE(pair.pictures, views);
    DUO_COMPARE_IMAGES(pair.left.image(), expected[left].image());
    DUO_COMPARE_IMAGES(pair.right.image(), expected[right].image());

    QString out, err;
    QTextStream o(&out), e(&err);
    Console c{o, e, false};
    QCOMPARE(runCli({"duoscope-cli", "info", path}, c), ExitOk);
    // QTextStream may hold text back in its buffer, so it is flushed before the string behind it
    // is compared.
    o.flush();
    // Below the line, each picture of the index by its MP type, its viewpoint and its eye.
    const QHash<quint32, QString> typeNames = {{test::MpDisparity, "disparity view"},
                                               {test::MpMultiAngle, "multi-angle view"},
                                               {test::MpLargeThumbnail, "Large Thumbnail (VGA)"},
                                               {test::MpBaselinePrimary, "Baseline MP Primary"}};
    // For the big-endian row with a preview between the views, the text becomes "picture 1:
    // disparity view, the left eye", "picture 2: Large Thumbnail (VGA)" and "picture 3: disparity
    // view, the right eye", each indented by two spaces.
    QString lines;
    for (int i = 0; i < types.size(); ++i) {
        lines += QStringLiteral("  picture %1: %2").arg(i + 1).arg(typeNames.value(types[i]));
        const bool view = types[i] == test::MpDisparity || types[i] == test::MpMultiAngle;
        // A viewpoint is expected for views only, and only when the row gives one for each
        // picture. Rows with an empty list therefore expect none.
        if (view && i < viewpoints.size() && viewpoints.size() == types.size())
            lines += QStringLiteral(", viewpoint %1").arg(viewpoints[i]);
        if (i == left)
            lines += QStringLiteral(", the left eye");
        if (i == right)
            lines += QStringLiteral(", the right eye");
        lines += '\n';
    }
    QCOMPARE(out, QStringLiteral("%1: MPO, %2 pictures, 64 x 48\n").arg(path).arg(views) + lines);
}

void tst_CliMpo::previewsOnlyIsAJpeg_data()
{
    QTest::addColumn<bool>("little");
    QTest::addColumn<QList<quint32>>("types");
    for (const bool little : {false, true}) {
        const char* order = little ? "little-endian" : "big-endian";
        QTest::addRow("a primary picture and a preview, %s", order)
            << little << QList<quint32>{test::MpBaselinePrimary, test::MpLargeThumbnail};
        // One view alone has no partner, so a disparity type in the index is not enough to make
        // the file a pair.
        QTest::addRow("a view and two previews, %s", order)
            << little << QList<quint32>{test::MpDisparity, test::MpLargeThumbnail, 0x00010002u};
    }
}

void tst_CliMpo::previewsOnlyIsAJpeg()
{
    // A camera's single picture with its previews in the index: one picture, as viewers show
    // it, and as any JPEG given as a pair file, cut into halves.
    QFETCH(bool, little);
    QFETCH(QList<quint32>, types);
    test::MpoSpec spec;
    spec.little = little;
    spec.types = types;
    // The primary is 64 x 24, so each half is 32 wide. The previews are 32 x 12, so a preview
    // taken for an eye would differ in height.
    spec.jpegs.append(test::encode(gradient(64, 24, 5), "jpeg"));
    for (int i = 1; i < types.size(); ++i)
        spec.jpegs.append(test::encode(gradient(32, 12, 70 * i), "jpeg"));
    const QByteArray bytes = test::buildMpo(spec);
    QCOMPARE(sniffPictureFormat(bytes), PictureFormat::Jpeg);
    const QString path =
        dir_.filePath(QStringLiteral("previews-%1.mpo").arg(QTest::currentDataTag()).replace(' ', '-'));
    test::writeFile(path, bytes);
    const PictureLoad whole = readPicture(path);
    QVERIFY2(whole.ok(), qPrintable(whole.message));
    QCOMPARE(whole.picture.width(), 64);
    const EyePair pair = readPairFile(path);
    QVERIFY2(pair.ok(), qPrintable(pair.message));
    // A count of 0 says that the eyes were not read from a multi-picture index, although the file
    // has one.
    QCOMPARE(pair.pictures, 0);
    const Halves halves = cutHalves(whole.picture);
    DUO_COMPARE_IMAGES(pair.left.image(), halves.leftHalf.image());
    DUO_COMPARE_IMAGES(pair.right.image(), halves.rightHalf.image());

    QString out, err;
    QTextStream o(&out), e(&err);
    Console c{o, e, false};
    QCOMPARE(runCli({"duoscope-cli", "info", path}, c), ExitOk);
    o.flush();
    // The picture count includes the primary, so two types mean one preview, which is named
    // without a number.
    const QString parts = types.size() == 2 ? "preview" : "2 previews";
    QCOMPARE(out,
             QStringLiteral("%1: JPEG, 64 x 24 (a multi-picture file: primary picture and %2)\n").arg(path, parts));
}

// Multi-picture JPEGs as phones and Pillow write them: a primary with a gain map is one
// picture under any name, a Pillow pair is a pair under ".mpo" only.
void tst_CliMpo::devicePictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("pair");
    QTest::addColumn<QString>("info"); // info's first line after "PATH: "

    const QByteArray primary = test::encode(gradient(64, 48, 5), "jpeg");
    const QByteArray second = test::encode(gradient(64, 48, 90), "jpeg");
    const QByteArray gainMap = test::encode(gradient(32, 24, 40), "jpeg");
    // Puts an XMP segment directly behind the JPEG's two-byte start marker and leaves the rest as
    // it was.
    auto withXmp = [](const QByteArray& jpeg, const QByteArray& xmp) {
        // The identifier is 28 characters and its closing zero byte. The length is given because a
        // plain conversion from the literal would stop before that zero.
        QByteArray payload = QByteArray("http://ns.adobe.com/xap/1.0/", 29) + xmp;
        QByteArray seg;
        seg.append(char(0xFF));
        seg.append(char(0xE1));
        // A segment's length field counts its own two bytes but not the marker, hence the + 2, and
        // it is big-endian whatever order the index uses.
        test::putU16(seg, std::uint32_t(payload.size() + 2), false);
        return jpeg.left(2) + seg + payload + jpeg.mid(2);
    };
    const QByteArray hdrgmPrimary = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                                    "xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/1.0/\" hdrgm:Version=\"1.0\"/>"
                                    "</rdf:RDF></x:xmpmeta>";
    const QByteArray hdrgmMap = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                                "xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/1.0/\" hdrgm:Version=\"1.0\" "
                                "hdrgm:GainMapMax=\"2.3\"/></rdf:RDF></x:xmpmeta>";
    // This map is known by its auxiliary image type and has no gain map version or values. In its
    // file the primary has no XMP at all, so the second picture alone must give it away.
    const QByteArray appleMap = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                                "xmlns:apdi=\"http://ns.apple.com/pixeldatainfo/1.0/\" "
                                "apdi:AuxiliaryImageType=\"urn:com:apple:photo:2020:aux:hdrgainmap\"/>"
                                "</rdf:RDF></x:xmpmeta>";
    auto mpo = [](const QList<QByteArray>& jpegs, const QList<std::uint32_t>& types) {
        test::MpoSpec s;
        s.jpegs = jpegs;
        s.types = types;
        return test::buildMpo(s);
    };
    // Type 0 says nothing about the second picture. The gain map files and the Pillow pair share
    // these types, so they can be told apart only by the second picture's XMP and the file's name.
    const QList<std::uint32_t> primaryAndUndefined{test::MpBaselinePrimary, 0};
    const QByteArray ultraHdr = mpo({withXmp(primary, hdrgmPrimary), withXmp(gainMap, hdrgmMap)}, primaryAndUndefined);
    const QByteArray iphone = mpo({primary, withXmp(gainMap, appleMap)}, primaryAndUndefined);
    const QByteArray pillow = mpo({primary, second}, primaryAndUndefined);
    // Here the map is as large as the primary, so comparing sizes would take it for a second eye.
    // Its XMP has to decide, even under ".mpo".
    const QByteArray sameSizeMap = mpo({primary, withXmp(second, hdrgmMap)}, primaryAndUndefined);
    // Two disparity types declare the views outright, so this file is a pair under ".jpg" too,
    // unlike the Pillow one.
    const QByteArray camera = mpo({primary, second}, {test::MpDisparity, test::MpDisparity});
    const QString gain = "JPEG, 64 x 48 (a multi-picture file: primary picture and gain map)";
    QTest::newRow("Ultra HDR") << "ultrahdr.jpg" << ultraHdr << false << gain;
    QTest::newRow("Ultra HDR named .mpo") << "ultrahdr.mpo" << ultraHdr << false << gain;
    QTest::newRow("iPhone HDR") << "iphone.jpg" << iphone << false << gain;
    QTest::newRow("iPhone HDR named .mpo") << "iphone.mpo" << iphone << false << gain;
    QTest::newRow("a gain map of the primary's size") << "same.mpo" << sameSizeMap << false << gain;
    QTest::newRow("Pillow pair") << "pillow.mpo" << pillow << true << "MPO, 2 pictures, 64 x 48";
    // The suffix must be recognised in capitals as well.
    QTest::newRow("Pillow pair named .MPO") << "pillow2.MPO" << pillow << true << "MPO, 2 pictures, 64 x 48";
    QTest::newRow("Pillow pair named .jpg")
        << "pillow.jpg" << pillow << false
        << "JPEG, 64 x 48 (a multi-picture file: primary picture and 1 other picture)";
    QTest::newRow("camera views") << "camera.jpg" << camera << true << "MPO, 2 pictures, 64 x 48";
}

void tst_CliMpo::devicePictures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, pair);
    QFETCH(QString, info);
    const QString path = dir_.filePath(name);
    test::writeFile(path, bytes);
    // The first entry's size is at 10 + 50 + 4 = 64. The first picture starts at 0, so its size is
    // also where it ends, index segment included. Reading it this way relies on the big-endian
    // fixtures above.
    const QByteArray primary = bytes.left(qsizetype(bigEndian32(bytes, HeaderAt + 50 + 4)));
    const Picture first = decodePicture(primary, QStringLiteral("primary")).picture;
    QVERIFY(!first.isEmpty());
    QCOMPARE(pictureFormatOfFile(path), pair ? PictureFormat::Mpo : PictureFormat::Jpeg);
    QCOMPARE(isStereoFile(path), pair);
    // Every reader of one picture gives the primary.
    const PictureLoad whole = readPicture(path);
    QVERIFY2(whole.ok(), qPrintable(whole.message));
    DUO_COMPARE_IMAGES(whole.picture.image(), first.image());
    // As a pair file: the two pictures, or the primary cut into halves as any JPEG.
    const EyePair eyes = readPairFile(path);
    QVERIFY2(eyes.ok(), qPrintable(eyes.message));
    // Reading from memory gets the name along with the bytes, because for a file such as the
    // Pillow pair the name decides how it is read.
    const EyePair fromBytes = loadPairData(bytes, name);
    QVERIFY2(fromBytes.ok(), qPrintable(fromBytes.message));
    DUO_COMPARE_IMAGES(fromBytes.left.image(), eyes.left.image());
    if (pair) {
        // The fixture stores its pictures back to back, so the second one is everything after the
        // primary.
        const Picture other = decodePicture(bytes.mid(primary.size()), QStringLiteral("second")).picture;
        DUO_COMPARE_IMAGES(eyes.left.image(), first.image());
        DUO_COMPARE_IMAGES(eyes.right.image(), other.image());
    } else {
        const EyePair halves = eyesFromHalves(cutHalves(first), SideBySide::Parallel);
        DUO_COMPARE_IMAGES(eyes.left.image(), halves.left.image());
        DUO_COMPARE_IMAGES(eyes.right.image(), halves.right.image());
    }
    QString out, err;
    QTextStream o(&out), e(&err);
    Console c{o, e, false};
    QCOMPARE(runCli({"duoscope-cli", "info", path}, c), ExitOk);
    o.flush();
    // Only the first line is compared: for a pair, info goes on with a line for each picture of
    // the index.
    QCOMPARE(out.section('\n', 0, 0), QStringLiteral("%1: %2").arg(path, info));
    // The commands that take one stereo file take it as the reading above does.
    for (const char* command : {"split", "offset", "anaglyph"}) {
        QStringList args{"duoscope-cli", command, path};
        // Split gets two outputs, the right eye's first; offset prints its result and gets none.
        if (QByteArray(command) == "split")
            args << "-o" << dir_.filePath(name + "-r.png") << "-o" << dir_.filePath(name + "-l.png");
        else if (QByteArray(command) == "anaglyph")
            args << "-o" << dir_.filePath(name + "-anaglyph.png");
        QString out2, err2;
        QTextStream o2(&out2), e2(&err2);
        Console c2{o2, e2, false};
        const int status = runCli(args, c2);
        // The error text is flushed first, so that a failure reports the command's whole message.
        e2.flush();
        QVERIFY2(status == ExitOk, qPrintable(QString(command) + ": " + err2));
    }
}

// The length counts its own 2 bytes and the 4 of the identifier. So 2 leaves nothing, 6 leaves no
// header, and 13 leaves 7 bytes of a header that needs 8.
void tst_CliMpo::shortSegmentIsDamaged_data()
{
    QTest::addColumn<int>("length"); // the multi-picture segment's length field
    QTest::newRow("length 2, no room for the identifier") << 2;
    QTest::newRow("length 6, the identifier alone") << 6;
    QTest::newRow("length 13, a header cut short") << 13;
}

void tst_CliMpo::shortSegmentIsDamaged()
{
    QFETCH(int, length);
    QByteArray b = test::buildMpo({leftJpeg_, rightJpeg_});
    // Only the length changes; the identifier and the index bytes stay where they were, now beyond
    // the segment's stated end.
    b[4] = char(length >> 8); // the segment starts at 2: marker, then its length
    b[5] = char(length & 0xff);
    // The file still counts as an MPO although its length may exclude the identifier. It is thus
    // refused as damaged and not quietly read as a single JPEG.
    QCOMPARE(sniffPictureFormat(b), PictureFormat::Mpo);
    const MpoIndex index = readMpoIndex(b);
    QVERIFY(!index.ok());
    QVERIFY2(index.reason.contains("multi-picture index is damaged"), qPrintable(index.reason));
    const QString path = dir_.filePath(QStringLiteral("short-%1.mpo").arg(length));
    test::writeFile(path, b);
    // The commands must all fail in the same way, with the file-problem exit code and the same
    // message naming the file.
    for (const QStringList& args :
         {QStringList{"info", path},
          QStringList{"split", path, "-o", dir_.filePath("sr.png"), "-o", dir_.filePath("sl.png")},
          QStringList{"anaglyph", path, "-o", dir_.filePath("sa.png")}, QStringList{"offset", path}}) {
        QString out, err;
        QTextStream o(&out), e(&err);
        Console c{o, e, false};
        QCOMPARE(runCli(QStringList{"duoscope-cli"} + args, c), ExitFileProblem);
        e.flush();
        QVERIFY2(
            err.contains(QStringLiteral("Cannot load the picture %1: its multi-picture index is damaged").arg(path)),
            qPrintable(err));
    }
    // A refused input must not leave a picture behind that looks like a result.
    QVERIFY(!QFile::exists(dir_.filePath("sr.png")) && !QFile::exists(dir_.filePath("sa.png")));
}

void tst_CliMpo::hostileBytesNeverCrash()
{
    // Random damage to the header and index: each parse ends with an index that lies
    // within the file, or with a refusal.
    const QByteArray good = test::buildMpo({leftJpeg_, rightJpeg_});
    // The fixed seed gives the same damage on every run, so a failure can be repeated.
    QRandomGenerator rng(7);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray b = good;
        // One to six bytes are overwritten among the first 120, which take in the index header,
        // its directory and the picture list, ending at 92. A random byte may equal the old one,
        // so a round can leave the file sound.
        const int flips = 1 + int(rng.bounded(6));
        for (int i = 0; i < flips; ++i)
            b[int(rng.bounded(120))] = char(rng.bounded(256));
        // Every fifth round also cuts the file to a random length, from empty to one byte short of
        // whole.
        if (round % 5 == 0)
            b.truncate(int(rng.bounded(quint32(b.size()))));
        const MpoIndex index = readMpoIndex(b);
        if (!index.ok()) {
            ++refused;
            continue;
        }
        for (const MpoPicture& p : index.pictures)
            QVERIFY(p.offset >= 0 && p.size > 0 && p.offset + p.size <= b.size());
    }
    // At least one round must be refused, or the damage never reached anything the parser checks
    // and the test would show nothing.
    QVERIFY(refused > 0);
}

// The guiless main starts no GUI application, so the test runs without a display; QImage does not
// need one.
QTEST_GUILESS_MAIN(tst_CliMpo)
#include "tst_cli_mpo.moc"
