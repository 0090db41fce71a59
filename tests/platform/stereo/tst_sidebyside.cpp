// SPDX-License-Identifier: GPL-3.0-or-later
// A side-by-side stereo file read in the order it says: a JPS and a PNS hold their pair
// cross-eyed unless the file's own marks (a JPS descriptor's "left field first", a PNS's sTER
// mode 1) say the left eye's picture is on the left; read the other way round, every depth
// would come out inverted without a word.

#include <QBuffer>
#include <QImageWriter>
#include <QTest>
#include <QtEndian>

#include "platform/formats/jpegwrite.h"
#include "platform/stereo/sidebyside.h"
#include "platform/stereo/stereopair.h"
#include "platform/stereo/stereowrite.h"

using namespace duo;

namespace {

// Left half all red, right half all blue: which half an eye got is plain to see.
QImage halves()
{
    QImage img(32, 16, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, x < 16 ? qRgb(220, 20, 20) : qRgb(20, 20, 220));
    return img;
}

QByteArray jpsDescriptor(std::uint32_t word)
{
    QByteArray b("_JPSJPS_", 8);
    b.append(char(0)).append(char(4));
    char w[4];
    qToBigEndian<quint32>(word, w);
    b.append(w, 4);
    b.append(char(0)).append(char(0)); // no comment
    return b;
}

QByteArray jps(const std::optional<std::uint32_t>& word)
{
    JpegEncoding how;
    how.quality = 95;
    how.sampling = ChromaSampling::S444;
    if (word)
        how.segments.push_back({JpsMarker, jpsDescriptor(*word)});
    QByteArray out;
    if (!encodeJpegBytes(halves(), how, out).isEmpty())
        return {};
    return out;
}

QByteArray png()
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(halves());
    return out;
}

// The PNG with an sTER chunk of mode put in before its pixels.
QByteArray pns(int mode)
{
    QByteArray crossed = withCrossedStereoChunk(png());
    const qsizetype at = crossed.indexOf("sTER");
    if (at < 0)
        return {};
    // The mode byte follows the type; its CRC covers type and data.
    crossed[at + 4] = char(mode);
    quint32 crc = 0xffffffffu;
    for (qsizetype i = at; i < at + 5; ++i) {
        crc ^= uchar(crossed[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    qToBigEndian<quint32>(crc ^ 0xffffffffu, crossed.data() + at + 5);
    return crossed;
}

bool isRed(const QImage& img)
{
    const QRgb p = img.pixel(img.width() / 2, img.height() / 2);
    return qRed(p) > 150 && qBlue(p) < 80;
}

} // namespace

class tst_SideBySide : public QObject {
    Q_OBJECT
private slots:
    void orderAsTheFileSays_data();
    void orderAsTheFileSays();
};

void tst_SideBySide::orderAsTheFileSays_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("parallel"); // the left eye's picture on the left
    // Stereoscopic (1), side by side (2 << 8), flags << 16.
    QTest::newRow("JPS without a descriptor") << jps(std::nullopt) << "x.jps" << false;
    QTest::newRow("JPS, right field first") << jps(0x00000201u) << "x.jps" << false;
    QTest::newRow("JPS, left field first") << jps(0x00040201u) << "x.JPS" << true;
    QTest::newRow("JPS, left field first, half width") << jps(0x00060201u) << "x.jps" << true;
    QTest::newRow("PNS without sTER") << png() << "x.pns" << false;
    QTest::newRow("PNS, sTER cross-fuse") << pns(0) << "x.pns" << false;
    QTest::newRow("PNS, sTER diverging-fuse") << pns(1) << "x.pns" << true;
    // The marks of a JPS mean nothing in a file that is no JPS by its name.
    QTest::newRow("a JPEG with a JPS descriptor") << jps(0x00040201u) << "x.jpg" << true;
}

void tst_SideBySide::orderAsTheFileSays()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(bool, parallel);
    QVERIFY(!bytes.isEmpty());
    QCOMPARE(sideBySideLayoutOf(bytes, name), parallel ? SideBySide::Parallel : SideBySide::Cross);
    const EyePair eyes = loadPairData(bytes, name);
    QVERIFY2(eyes.ok(), qPrintable(eyes.message));
    // Parallel: the left eye is the left (red) half; cross-eyed: the right eye is.
    QCOMPARE(isRed(eyes.left.image()), parallel);
    QCOMPARE(isRed(eyes.right.image()), !parallel);
}

QTEST_GUILESS_MAIN(tst_SideBySide)
#include "tst_sidebyside.moc"
