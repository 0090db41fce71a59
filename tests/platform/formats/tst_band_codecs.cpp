// SPDX-License-Identifier: GPL-3.0-or-later
// The readers and writers that take a picture a band of rows at a time, against the
// whole-picture decode and encode of the same files: the same pixels, the same refusals, the
// same bytes, whatever the band.
#include <QTemporaryDir>
#include <QTest>

#include "platform/formats/bmpfile.h"
#include "platform/formats/jpegfile.h"
#include "platform/formats/jpegwrite.h"
#include "platform/formats/picturefile.h"
#include "platform/formats/picturesink.h"
#include "tests/platform/formats/reader_fixtures.h"
#include "tests/support/imagecompare.h"
#include "tests/support/picture_fixtures.h"

using namespace duo;
using namespace duo::test;

namespace {

// A file in memory, with writes at places when asked to take them.
class MemorySink final : public PictureSink {
public:
    // With `places` false, canWriteAt() says no, yet writeAt() still stores what it is given, so
    // bytes in such a sink show that the caller did not heed the answer.
    explicit MemorySink(bool places = true) : places_(places) {}
    bool open() override { return true; }
    // Goes through writeAt() at a running position that only write() moves; writes at places leave
    // it where it was.
    bool write(const char* data, qint64 n) override
    {
        const bool done = writeAt(position_, data, n);
        position_ += n;
        return done;
    }
    bool canWriteAt() const override { return places_; }
    bool writeAt(qint64 offset, const char* data, qint64 n) override
    {
        // A write past the end grows the file and fills the gap with zeros, so rows may arrive in
        // any order: 4 bytes at offset 100 of an empty sink make 104 bytes. A write inside the
        // file replaces what was there and keeps its size.
        if (bytes.size() < offset + n)
            bytes.resize(offset + n, '\0');
        std::memcpy(bytes.data() + offset, data, std::size_t(n));
        return true;
    }
    bool flush() override { return true; }
    bool stage() override { return true; }
    bool commit() override { return true; }
    void cancel() override {}
    QString errorString() const override { return QStringLiteral("refused"); }
    QByteArray bytes;

private:
    bool places_;
    qint64 position_ = 0;
};

// Only a view: the array must outlive the span and stay unchanged while a reader uses it.
ByteSpan spanOf(const QByteArray& b)
{
    return {reinterpret_cast<const unsigned char*>(b.constData()), std::size_t(b.size())};
}

// The file decoded by JpegRows in bands of `band` rows; a null picture with why set when it
// refused.
QImage decodeInBands(JpegRows& rows, int band, QString& why)
{
    // The calls go start, read until the height is reached, then finish, and the first that fails
    // ends the decode with the reader's own reason. `why` is left alone on success. `band` must be
    // above zero, or the loop would not advance.
    if (!rows.start()) {
        why = rows.reason();
        return {};
    }
    QImage out(rows.width(), rows.height(), QImage::Format_RGB32);
    for (int y = 0; y < rows.height(); y += band) {
        // The last band is cut to the rows left: 37 rows in bands of 7 are read as five bands of 7
        // and one of 2.
        const int n = std::min(band, rows.height() - y);
        if (!rows.read(out.scanLine(y), out.bytesPerLine(), n)) {
            why = rows.reason();
            return {};
        }
        if (rows.rowsRead() != y + n) {
            why = QStringLiteral("the reader stands at row %1, not %2").arg(rows.rowsRead()).arg(y + n);
            return {};
        }
    }
    // The rows are handed back only once finish() agrees, so a refusal that comes after the last
    // row still gives a null picture.
    if (!rows.finish()) {
        why = rows.reason();
        return {};
    }
    return out;
}

QImage textured(int w, int h)
{
    // Each channel follows its own formula and wraps at 256, so a shifted row, a shifted column or
    // swapped channels change the pixels. At x = 1, y = 2 the pixel is (13, 11, 46).
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7 + y * 3) & 0xff, (x * x + y * 5) & 0xff, (x * y * 3 + 40) & 0xff));
    return img;
}

} // namespace

// Qt Test runs a slot named with `_data` first and then the slot of the same name once for each
// row it added; the two slots without such a partner run once.
class tst_BandCodecs : public QObject {
    Q_OBJECT

private slots:
    void jpegRowsGiveTheWholeDecode_data();
    void jpegRowsGiveTheWholeDecode();
    void jpegRowsRefuseAsTheWholeDecode_data();
    void jpegRowsRefuseAsTheWholeDecode();
    void jpegRowsFromAFileRefuseAsLoadPicture_data();
    void jpegRowsFromAFileRefuseAsLoadPicture();
    void jpegRowWriterGivesEncodeJpegBytes_data();
    void jpegRowWriterGivesEncodeJpegBytes();
    void jpegRowWriterRefusesAsEncodeJpeg();
    void bmpBandWriterGivesEncodeBmpBytes_data();
    void bmpBandWriterGivesEncodeBmpBytes();
    void bmpBandWriterNeedsPlaces();
};

void tst_BandCodecs::jpegRowsGiveTheWholeDecode_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("band");
    QTest::addColumn<bool>("fromFile");
    // Neither 53 nor 37 is a multiple of 8 or 16, so the coded blocks at the right and bottom
    // edges are only partly picture.
    const QImage img = textured(53, 37);
    struct Kind {
        const char* name;
        JpegSpec spec;
    };
    // Fields left out keep JpegSpec's defaults, so the first kind is 2x2 sampled at quality 92.
    const Kind kinds[] = {
        {"baseline 4:2:0", {img}},
        {"baseline 4:4:4", {img, JCS_RGB, JCS_YCbCr, 90, false, false, 0, 1, 1}},
        {"progressive", {img, JCS_RGB, JCS_YCbCr, 85, true}},
        {"arithmetic", {img, JCS_RGB, JCS_YCbCr, 85, false, true}},
        {"restart intervals", {img, JCS_RGB, JCS_YCbCr, 85, false, false, 2}},
        {"grey", {img, JCS_GRAYSCALE, JCS_GRAYSCALE}},
        {"Adobe CMYK", {img, JCS_CMYK, JCS_CMYK}},
        {"Adobe YCCK", {img, JCS_CMYK, JCS_YCCK}},
    };
    // With 16-row coded units, a band of 1 or 7 stops inside a unit, 16 matches one, and 37 takes
    // the whole picture in one read.
    for (const Kind& k : kinds)
        for (const int band : {1, 7, 16, 37})
            for (const bool fromFile : {false, true})
                QTest::addRow("%s, %d rows, %s", k.name, band, fromFile ? "file" : "memory")
                    << makeJpeg(k.spec) << band << fromFile;
}

void tst_BandCodecs::jpegRowsGiveTheWholeDecode()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(int, band);
    QFETCH(bool, fromFile);
    // The whole decode is the yardstick, so it must succeed before the bands are compared with it.
    const DecodeResult whole = decodeJpeg(spanOf(jpeg));
    QVERIFY2(!whole.image.isNull(), qPrintable(whole.reason));
    QTemporaryDir dir;
    const QString path = dir.filePath("eye.jpg");
    writeFile(path, jpeg);
    std::unique_ptr<JpegRows> rows =
        fromFile ? std::make_unique<JpegRows>(path) : std::make_unique<JpegRows>(spanOf(jpeg));
    QString why;
    const QImage banded = decodeInBands(*rows, band, why);
    QVERIFY2(!banded.isNull(), qPrintable(why));
    // makeJpeg() writes no EXIF block, and 1 is the upright orientation expected in its absence.
    QCOMPARE(rows->orientation(), 1);
    const QString diff = imageDifference(banded, whole.image);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_BandCodecs::jpegRowsRefuseAsTheWholeDecode_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    const QByteArray good = makeJpeg({noise(96, 80)});
    const QByteArray progressive = makeJpeg({noise(96, 80), JCS_RGB, JCS_YCbCr, 85, true});
    // Sixty-four 0xff bytes from the middle on; in coded data 0xff introduces a marker, so the
    // decoder meets markers where it expects picture data.
    QByteArray corrupt = good;
    for (qsizetype i = corrupt.size() / 2; i < corrupt.size() / 2 + 64; ++i)
        corrupt[i] = char(0xff);
    QTest::newRow("cut in its data") << good.left(good.size() * 2 / 3);
    QTest::newRow("progressive cut in a scan") << progressive.left(progressive.size() * 2 / 3);
    QTest::newRow("markers in its data") << corrupt;
    // 200 bytes end among the header's tables, before any coded picture data.
    QTest::newRow("header only") << good.left(200);
    // After the APP0 marker the space and the "n" stand where the segment length belongs: 0x206e,
    // or 8302 bytes, far more than follow.
    QTest::newRow("no JPEG") << QByteArray("\xff\xd8\xff\xe0 no more", 12);
}

void tst_BandCodecs::jpegRowsRefuseAsTheWholeDecode()
{
    QFETCH(QByteArray, jpeg);
    const DecodeResult whole = decodeJpeg(spanOf(jpeg));
    QVERIFY(whole.image.isNull());
    // Each band size gets a fresh reader, and the reason must be the same wherever the failure
    // falls: in start(), in a read or in finish().
    for (const int band : {1, 16}) {
        JpegRows rows(spanOf(jpeg));
        QString why;
        QVERIFY(decodeInBands(rows, band, why).isNull());
        QCOMPARE(why, whole.reason);
        // Nothing is decoded after a failure.
        unsigned char row[4 * 96];
        // The buffer holds one row of the 96-pixel pictures at 4 bytes a pixel; a stride of 0 is
        // enough for a single row.
        QVERIFY(!rows.read(row, 0, 1));
        QVERIFY(!rows.finish());
    }
}

void tst_BandCodecs::jpegRowsFromAFileRefuseAsLoadPicture_data()
{
    QTest::addColumn<QByteArray>("bytes"); // null: no file at all
    QTest::addColumn<bool>("folder");
    const QByteArray good = makeJpeg({noise(64, 48)});
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("a folder") << QByteArray() << true;
    // QByteArray("") is empty but not null, so this row writes a file of no bytes, where "missing"
    // writes none.
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("cut") << good.left(good.size() / 2) << false;
}

void tst_BandCodecs::jpegRowsFromAFileRefuseAsLoadPicture()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, folder);
    QTemporaryDir dir;
    const QString path = dir.filePath("eye.jpg");
    if (folder)
        QVERIFY(QDir(dir.path()).mkdir("eye.jpg"));
    else if (!bytes.isNull())
        writeFile(path, bytes);
    const PictureLoad whole = LoadPicture(path);
    QVERIFY(!whole.ok());
    JpegRows rows(path);
    QString why;
    QVERIFY(decodeInBands(rows, 8, why).isNull());
    // JpegRows gives the bare reason, while LoadPicture's message is already worded for the path,
    // so the reason is put through loadRefusal() before the two are compared.
    QCOMPARE(reason::loadRefusal(path, why), whole.message);
}

void tst_BandCodecs::jpegRowWriterGivesEncodeJpegBytes_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("sampling");
    QTest::addColumn<bool>("segments");
    QTest::addColumn<int>("band");
    // 17 and 9 are one past a multiple of 8, so the last blocks hold a single column or row of
    // picture. In this loop only the rows with band 5 carry header segments.
    for (const QSize size : {QSize(1, 1), QSize(17, 9), QSize(70, 45)})
        for (const int quality : {-1, 50, 97})
            for (const ChromaSampling sampling : {ChromaSampling::S444, ChromaSampling::S422, ChromaSampling::S420})
                for (const int band : {1, 5, 16})
                    QTest::addRow("%dx%d q%d s%d band %d", size.width(), size.height(), quality, int(sampling), band)
                        << textured(size.width(), size.height()) << quality << int(sampling) << (band == 5) << band;
    // A picture larger than libjpeg's own buffer gives several hand-overs to the writer.
    QTest::newRow("noise 300x200 band 13") << noise(300, 200) << 95 << int(ChromaSampling::S444) << true << 13;
}

void tst_BandCodecs::jpegRowWriterGivesEncodeJpegBytes()
{
    QFETCH(QImage, image);
    QFETCH(int, quality);
    QFETCH(int, sampling);
    QFETCH(bool, segments);
    QFETCH(int, band);
    JpegEncoding how;
    how.quality = quality;
    how.sampling = ChromaSampling(sampling);
    // The length 10 is given because the EXIF bytes contain zeros, at which a plain string would
    // end.
    if (segments)
        how.segments = {{0xE1, QByteArray("Exif\0\0II*\0", 10)}, {0xFE, QByteArray("a comment")}};
    QByteArray whole;
    QVERIFY(encodeJpegBytes(image, how, whole).isEmpty());
    // Keeps the comparison below from passing on two empty results.
    QVERIFY(whole.size() > 100);

    QByteArray banded;
    int handOvers = 0;
    const ByteWriter write = [&](const unsigned char* data, std::size_t n) {
        banded.append(reinterpret_cast<const char*>(data), qsizetype(n));
        ++handOvers;
        return true;
    };
    JpegRowWriter writer;
    QCOMPARE(writer.start(image.width(), image.height(), how, write), QString());
    for (int y = 0; y < image.height(); y += band)
        QCOMPARE(writer.write(image.constScanLine(y), image.bytesPerLine(), std::min(band, image.height() - y)),
                 QString());
    // finish() has to come before the comparison, as the end-of-image marker can only follow the
    // last row.
    QCOMPARE(writer.finish(), QString());
    QVERIFY(handOvers >= 1);
    // Sizes are compared first because a mismatch then reports two numbers; the check of the bytes
    // says only that they differ.
    QCOMPARE(banded.size(), whole.size());
    QVERIFY(banded == whole);
}

void tst_BandCodecs::jpegRowWriterRefusesAsEncodeJpeg()
{
    // Accepts everything, so the refusals of the large picture and the long segment cannot come
    // from the writer.
    const ByteWriter write = [](const unsigned char*, std::size_t) { return true; };
    JpegRowWriter tooLarge;
    QCOMPARE(tooLarge.start(70000, 10, {}, write),
             QStringLiteral("the picture is too large for a JPEG file (70000 x 10 pixels; at most 65500 a side)"));
    JpegEncoding longSegment;
    // A segment's length field has 16 bits and counts its own two bytes, which leaves at most
    // 65533 for the content.
    longSegment.segments = {{0xE1, QByteArray(70000, 'x')}};
    JpegRowWriter segment;
    const QString e = segment.start(10, 10, longSegment, write);
    QCOMPARE(e, QStringLiteral("a header segment of 70000 bytes is longer than JPEG allows"));
    QByteArray out;
    QCOMPARE(encodeJpegBytes(textured(10, 10), longSegment, out), e);

    // A writer that refuses part-way: the reason, then nothing more is written.
    // Several times libjpeg's buffer of encoded bytes.
    const QImage image = noise(600, 400);
    int calls = 0;
    // Takes the first hand-over and refuses the second, so `calls` stays at 2 unless the encoder
    // calls again after the refusal.
    const ByteWriter refusing = [&](const unsigned char*, std::size_t) { return ++calls < 2; };
    JpegRowWriter writer;
    QCOMPARE(writer.start(image.width(), image.height(), {}, refusing), QString());
    QString failure;
    for (int y = 0; y < image.height() && failure.isEmpty(); y += 20)
        failure = writer.write(image.constScanLine(y), image.bytesPerLine(), 20);
    // The refused hand-over may come only when the encoder empties its buffer at the end, so
    // finish() is asked if no band failed.
    if (failure.isEmpty())
        failure = writer.finish();
    QCOMPARE(failure, jpegWriteRefused());
    QCOMPARE(calls, 2);
    // A second finish() repeats the reason without calling the writer again.
    QCOMPARE(writer.finish(), jpegWriteRefused());
    QCOMPARE(calls, 2);
}

void tst_BandCodecs::bmpBandWriterGivesEncodeBmpBytes_data()
{
    // At 3 bytes a pixel, widths 1, 2, 3 and 4 need 1, 2, 3 and 0 bytes to reach a multiple of 4.
    // A band of 100 is more than the 19 rows, so it is cut to one write of them all.
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("band");
    // Widths of every padding a row can need.
    for (const int w : {1, 2, 3, 4, 5, 33})
        for (const int band : {1, 4, 7, 100})
            QTest::addRow("%dx19 band %d", w, band) << textured(w, 19) << band;
}

void tst_BandCodecs::bmpBandWriterGivesEncodeBmpBytes()
{
    QFETCH(QImage, image);
    QFETCH(int, band);
    MemorySink whole;
    QCOMPARE(encodeBmp(image, whole), QString());
    MemorySink banded;
    BmpBandWriter writer;
    QCOMPARE(writer.start(image.width(), image.height(), banded), QString());
    for (int y = 0; y < image.height(); y += band)
        QCOMPARE(writer.write(image.constScanLine(y), image.bytesPerLine(), std::min(band, image.height() - y)),
                 QString());
    QCOMPARE(banded.bytes.size(), whole.bytes.size());
    QVERIFY(banded.bytes == whole.bytes);
    QImage read;
    // Qt's own BMP reader is the outside check: equal bytes alone would not show a mistake that
    // both writers share.
    QVERIFY(read.loadFromData(banded.bytes, "BMP"));
    QVERIFY(maxDifference(read.convertToFormat(QImage::Format_RGB32), image) == 0);
}

void tst_BandCodecs::bmpBandWriterNeedsPlaces()
{
    MemorySink inOrder(false);
    BmpBandWriter writer;
    QVERIFY(!writer.start(4, 4, inOrder).isEmpty());
    // The refusal must come before any header byte goes out, so the sink is still empty.
    QVERIFY(inOrder.bytes.isEmpty());
}

// The guiless main starts a QCoreApplication, so the test needs no display; QImage works without
// one.
QTEST_GUILESS_MAIN(tst_BandCodecs)
#include "tst_band_codecs.moc"
