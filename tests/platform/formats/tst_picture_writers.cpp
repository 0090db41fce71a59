// SPDX-License-Identifier: GPL-3.0-or-later
// The writers of the stereo outputs below the command-line tool: JPEG through libjpeg-turbo
// (its sampling as the file's frame header states it, the pixels read back, failures as
// reasons), animated GIF (frames, delay, loop) and the multi-picture, JPS and PNS markers.
#include <QBuffer>
#include <QImageReader>
#include <QTest>

#include "platform/formats/gifwrite.h"
#include "platform/formats/jpegfile.h"
#include "platform/formats/jpegwrite.h"
#include "platform/stereo/mpo.h"
#include "platform/stereo/stereowrite.h"
#include "tests/support/imagecompare.h"
#include "tests/support/jpeg_segments.h"
#include "tests/support/picture_fixtures.h"

using namespace duo;
using namespace duo::test;
using duo::test::samplingOf;
using duo::test::segmentsOf;

namespace {

// The largest difference of any channel at any pixel.
// Smooth colours, which JPEG keeps closely.
QImage gradient(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    // Red grows with x, green with y, and blue starts at seed * 40 and gains less than 100 over
    // the diagonal. Seeds up to 3 stay below 220; at seed 4 the far corner of a 37 x 21 picture
    // would reach 160 + 96 = 256 and wrap to 0, a hard edge that JPEG keeps badly.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(20 + x * 200 / w, 20 + y * 200 / h, seed * 40 + (x + y) * 100 / (w + h)));
    return img;
}

// Passes on the array's own pointer and length. A temporary argument, as in mpoIndex(), lasts
// until the end of the full expression, so the decode has to happen in that same statement.
ByteSpan span(const QByteArray& b)
{
    return {reinterpret_cast<const unsigned char*>(b.constData()), std::size_t(b.size())};
}

} // namespace

// Qt Test runs the private slots in turn, and a slot ending in _data fills the rows of the test it
// is named after. The encoders report through a returned QString: empty means success, otherwise
// it holds the reason.
class tst_PictureWriters : public QObject {
    Q_OBJECT
private slots:
    void jpegSampling_data();
    void jpegSampling();
    void jpegSegmentsAndJfif();
    void jpegFailuresAreReasons();
    void animatedGif();
    void gifRefusals();
    void mpoIndex();
    void mpoRefusesNonJpeg();
    void jpsDescriptor();
    void pnsChunk();
};

void tst_PictureWriters::jpegSampling_data()
{
    // The enum travels as an int and is cast back in jpegSampling(); h and v are the sampling
    // factors expected for the first component.
    QTest::addColumn<int>("sampling");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("v");
    QTest::newRow("4:4:4") << int(ChromaSampling::S444) << 1 << 1;
    QTest::newRow("4:2:2") << int(ChromaSampling::S422) << 2 << 1;
    QTest::newRow("4:2:0") << int(ChromaSampling::S420) << 2 << 2;
}

void tst_PictureWriters::jpegSampling()
{
    QFETCH(int, sampling);
    QFETCH(int, h);
    QFETCH(int, v);
    // 37 x 21 is a multiple of neither 8 nor 16, so the right and bottom edges end inside a coding
    // block for all three samplings.
    const QImage img = gradient(37, 21, 1);
    JpegEncoding how;
    how.quality = 95;
    how.sampling = ChromaSampling(sampling);
    QByteArray bytes;
    QCOMPARE(encodeJpegBytes(img, how, bytes), QString());
    const auto f = samplingOf(bytes);
    QCOMPARE(f.size(), 3);
    // Subsampling shows as larger factors of the first component while the two colour components
    // stay at 1 x 1: 2 x 2 against 1 x 1 means colour at half the width and half the height.
    QCOMPARE(f[0], qMakePair(h, v));
    QCOMPARE(f[1], qMakePair(1, 1));
    QCOMPARE(f[2], qMakePair(1, 1));
    const DecodeResult back = decodeJpeg(span(bytes));
    QVERIFY(back.reason.isEmpty());
    // JPEG is lossy, so 12 levels of 255 are allowed; the measured difference goes into the
    // failure message.
    QVERIFY2(maxDifference(back.image, img) <= 12, qPrintable(QString::number(maxDifference(back.image, img))));
}

void tst_PictureWriters::jpegSegmentsAndJfif()
{
    JpegEncoding how;
    // 0xE3 and 0xEA are the markers APP3 and APP10 (0xE0 + n); they have to come out in the order
    // in which they were pushed.
    how.segments.push_back({0xE3, QByteArray("first")});
    how.segments.push_back({0xEA, QByteArray("second")});
    QByteArray bytes;
    QCOMPARE(encodeJpegBytes(gradient(8, 8, 2), how, bytes), QString());
    const auto s = segmentsOf(bytes);
    // QVERIFY leaves the test on failure, which keeps the three index accesses below within the
    // list.
    QVERIFY(s.size() >= 3);
    QCOMPARE(s[0].first, 0xE0);
    // The explicit length of 5 takes in the zero byte that ends the identifier; without it the
    // literal would stop after "JFIF".
    QVERIFY(s[0].second.startsWith(QByteArray("JFIF\0", 5)));
    QCOMPARE(s[1], qMakePair(0xE3, QByteArray("first")));
    QCOMPARE(s[2], qMakePair(0xEA, QByteArray("second")));
    // With the JFIF segment off, the first segment of the caller moves to the front. The same
    // array is used again, so an encoder that appended to it would still show 0xE0 here.
    how.jfif = false;
    QCOMPARE(encodeJpegBytes(gradient(8, 8, 2), how, bytes), QString());
    QCOMPARE(segmentsOf(bytes)[0].first, 0xE3);
}

void tst_PictureWriters::jpegFailuresAreReasons()
{
    // Noise compresses badly, so the encoded file needs more than one block; the count of 2 calls
    // below depends on that.
    const QImage img = test::noise(300, 300, 5);
    // A sink that takes the first block and then refuses: the encode stops with a reason.
    int calls = 0;
    const QString refused = encodeJpeg(img, {}, [&](const unsigned char*, std::size_t) { return ++calls == 1; });
    QCOMPARE(refused, jpegWriteRefused());
    // One accepted call and one refused: the encoder must not call the sink again after a refusal.
    QCOMPARE(calls, 2);
    // A sink that throws is refused the same way.
    const QString threw =
        encodeJpeg(img, {}, [](const unsigned char*, std::size_t) -> bool { throw std::bad_alloc(); });
    // The exception must be caught inside encodeJpeg(); if it came through, the test would end
    // before this comparison.
    QCOMPARE(threw, jpegWriteRefused());
    QByteArray bytes;
    // One pixel over the limit in width and a single row high, so the refusal is reached with a
    // small picture.
    QVERIFY(encodeJpegBytes(QImage(MaxJpegSide + 1, 1, QImage::Format_RGB32), {}, bytes)
                .contains("too large for a JPEG file"));
    QVERIFY(bytes.isEmpty());
    QCOMPARE(encodeJpegBytes(QImage(), {}, bytes), QStringLiteral("there is no picture to save"));
    JpegEncoding longSegment;
    // A segment's 16-bit length counts its own two bytes, which leaves at most 65533 for the data;
    // 70000 cannot be stated.
    longSegment.segments.push_back({0xE4, QByteArray(70000, 'x')});
    QVERIFY(encodeJpegBytes(img, longSegment, bytes).contains("longer than JPEG allows"));
}

void tst_PictureWriters::animatedGif()
{
    // Two frames of few colours each, which the shared palette holds exactly.
    QImage a(6, 4, QImage::Format_RGB32), b(6, 4, QImage::Format_RGB32);
    // Frame a alternates blue and red by the parity of x + y, frame b is green on the left half
    // and white on the right: four colours over both frames.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            a.setPixel(x, y, (x + y) % 2 ? qRgb(248, 0, 0) : qRgb(0, 0, 248));
            b.setPixel(x, y, x < 3 ? qRgb(0, 248, 0) : qRgb(248, 248, 248));
        }
    QByteArray gif;
    QCOMPARE(encodeAnimatedGif({a, b}, 230, gif), QString());
    QVERIFY(gif.startsWith("GIF89a"));
    QVERIFY(gif.contains("NETSCAPE2.0\x03\x01\x00\x00"));
    QBuffer buffer(&gif);
    QImageReader reader(&buffer, "gif");
    QCOMPARE(reader.imageCount(), 2);
    QCOMPARE(reader.loopCount(), -1); // for ever
    QImage frame;
    QVERIFY(reader.read(&frame));
    // 230 ms are exactly 23 hundredths of a second, so the delay comes back unchanged.
    QCOMPARE(reader.nextImageDelay(), 230);
    QCOMPARE(maxDifference(frame.convertToFormat(QImage::Format_RGB32), a), 0);
    QVERIFY(reader.read(&frame));
    QCOMPARE(maxDifference(frame.convertToFormat(QImage::Format_RGB32), b), 0);
    // The format keeps hundredths of a second.
    QCOMPARE(encodeAnimatedGif({a, b}, 154, gif), QString());
    // The encode above replaced the bytes under the first buffer, so a new buffer and reader start
    // from the beginning.
    QBuffer again(&gif);
    QImageReader rounded(&again, "gif");
    QVERIFY(rounded.read(&frame));
    // 154 ms are 15.4 hundredths; 15 are stored and read back as 150 ms.
    QCOMPARE(rounded.nextImageDelay(), 150);
}

void tst_PictureWriters::gifRefusals()
{
    QByteArray gif;
    QCOMPARE(encodeAnimatedGif({}, 100, gif), QStringLiteral("there is no picture to save"));
    QCOMPARE(encodeAnimatedGif({test::noise(4, 4), test::noise(5, 4)}, 100, gif),
             QStringLiteral("the frames differ in size"));
    // GIF states its width and height in 16 bits, at most 65535.
    QVERIFY(encodeAnimatedGif({QImage(70000, 1, QImage::Format_RGB32)}, 100, gif).contains("too large for a GIF file"));
    QVERIFY(gif.isEmpty());
}

void tst_PictureWriters::mpoIndex()
{
    // Seeds 1 and 3 differ in blue alone, by 80 levels at each pixel, so swapped eyes would break
    // the tolerance of 12 below.
    const QImage left = gradient(32, 24, 1), right = gradient(32, 24, 3);
    JpegEncoding how;
    how.quality = 95;
    QByteArray l, r;
    QCOMPARE(encodeJpegBytes(left, how, l), QString());
    QCOMPARE(encodeJpegBytes(right, how, r), QString());
    QString error;
    const QByteArray mpo = assembleMpo(l, r, error);
    QCOMPARE(error, QString());
    QVERIFY(isMpo(mpo));
    const MpoIndex index = readMpoIndex(mpo);
    QVERIFY2(index.ok(), qPrintable(index.reason));
    QCOMPARE(index.pictures.size(), 2);
    QCOMPARE(index.pictures[0].offset, 0);
    // The two sizes add up to the whole file, so no byte lies outside the pictures that the index
    // lists.
    QCOMPARE(index.pictures[0].size + index.pictures[1].size, mpo.size());
    // The JFIF segment stays first; the index follows it in the first picture.
    QCOMPARE(segmentsOf(mpo)[0].first, 0xE0);
    QCOMPARE(segmentsOf(mpo)[1].first, 0xE2);
    // Each picture decodes to its eye, the second carrying its own attributes.
    const QByteArray second = mpo.mid(index.pictures[1].offset, index.pictures[1].size);
    // After the identifier "MPF" and its zero byte comes a TIFF header: "MM" for big-endian, then
    // 0 and 42 ('*').
    QVERIFY(segmentsOf(second)[1].second.startsWith(QByteArray("MPF\0MM\0*", 8)));
    const DecodeResult a = decodeJpeg(span(mpo.left(index.pictures[0].size)));
    const DecodeResult b = decodeJpeg(span(second));
    QVERIFY(maxDifference(a.image, left) <= 12);
    QVERIFY(maxDifference(b.image, right) <= 12);
    // Both pictures are disparity views; the first is the representative one.
    const QByteArray first = segmentsOf(mpo)[1].second;
    // Read as big-endian words, the two attributes are 0x20020002 and 0x00020002; they differ in
    // the single bit 0x20000000 that marks the representative picture.
    QVERIFY(first.contains(QByteArray("\x20\x02\x00\x02", 4)));
    QVERIFY(first.contains(QByteArray("\x00\x02\x00\x02", 4)));
}

void tst_PictureWriters::mpoRefusesNonJpeg()
{
    QString error;
    // The second argument has at least the start and end markers of a JPEG (FF D8, FF D9), while
    // the first has neither.
    QVERIFY(assembleMpo(QByteArray("not a picture"), QByteArray("\xFF\xD8\xFF\xD9", 4), error).isEmpty());
    QCOMPARE(error, QStringLiteral("a view is not a JPEG picture"));
}

void tst_PictureWriters::jpsDescriptor()
{
    // 8 bytes of identifier, 2 of block length, 4 of descriptor and 2 of comment length make the
    // 16 bytes.
    const QByteArray d = jpsCrossedDescriptor();
    // Identifier, block length 4, stereoscopic (1) side by side (2) with the right eye's
    // picture first (flags 0), no comment.
    QCOMPARE(d, QByteArray("_JPSJPS_\x00\x04\x00\x00\x02\x01\x00\x00", 16));
}

void tst_PictureWriters::pnsChunk()
{
    const QImage img = test::noise(9, 5, 2);
    const QByteArray png = test::encode(img, "png");
    const QByteArray pns = withCrossedStereoChunk(png);
    const qsizetype ster = pns.indexOf("sTER");
    QVERIFY(ster > 0);
    // The stereo chunk has to stand before the image data.
    QVERIFY(ster < pns.indexOf("IDAT"));
    // Length 1, mode 0 (cross-fuse), then the CRC-32 of the type and the data.
    QCOMPARE(pns.mid(ster - 4, 4), QByteArray("\x00\x00\x00\x01", 4));
    QCOMPARE(pns.at(ster + 4), '\0');
    // The checksum is worked out here bit by bit, independent of the writer: start with all ones,
    // reflected polynomial 0xEDB88320, invert at the end.
    std::uint32_t c = 0xFFFFFFFFu;
    // Five bytes: the four letters of the type and the mode byte 0. The length field is not part
    // of a PNG chunk's CRC.
    for (const char ch : QByteArray("sTER\0", 5)) {
        c ^= std::uint8_t(ch);
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    c ^= 0xFFFFFFFFu;
    const QByteArray crc = pns.mid(ster + 5, 4);
    // PNG stores the CRC with its highest byte first. The casts to uint8_t matter where char is
    // signed: a byte such as 0x90 would otherwise spread its sign over the higher bits.
    QCOMPARE(std::uint32_t(std::uint8_t(crc[0])) << 24 | std::uint32_t(std::uint8_t(crc[1])) << 16
                 | std::uint32_t(std::uint8_t(crc[2])) << 8 | std::uint8_t(crc[3]),
             c);
    QImage back;
    QVERIFY(back.loadFromData(pns, "png"));
    QCOMPARE(back.convertToFormat(QImage::Format_RGB32), img);
    // An empty array is how this function reports input that is no PNG.
    QVERIFY(withCrossedStereoChunk(QByteArray("not a png")).isEmpty());
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(tst_PictureWriters)
#include "tst_picture_writers.moc"
