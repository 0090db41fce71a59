// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions and smooth scaling on the program's own work pool: Qt's pixels for every
// conversion, a plain area average for the scaling, and never a thread of Qt's pool, which
// waits for ever for a thread that could not be started.

#include <cmath>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QTest>

#include "platform/picture/image_convert.h"
#include "tests/support/picture_fixtures.h"

using namespace duo;

namespace {

// The names of the process's threads, as the kernel has them.
QStringList threadNames()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(t + "/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromLatin1(comm.readAll()).trimmed();
    }
    return names;
}

// Rows compared byte for byte, as far as each row's pixels go.
bool sameBytes(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    const auto bytes = std::size_t((qsizetype(a.width()) * a.depth() + 7) / 8);
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0)
            return false;
    return true;
}

QImage inFormat(const QImage& rgb, QImage::Format f)
{
    QImage img = rgb.convertToFormat(f);
    if (f == QImage::Format_ARGB32) {
        // Every alpha level, so that a premultiplication has work to do.
        for (int y = 0; y < img.height(); ++y) {
            auto* p = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                p[x] = (p[x] & 0xffffffu) | (QRgb((x * 7 + y) & 255) << 24);
        }
    }
    return img;
}

// The average of the source over the target pixel's footprint, integrated over the plane
// pixel by pixel: an oracle for shrinking that shares no code with the separable scaler.
QRgb footprintMean(const QImage& src, QSize size, int tx, int ty)
{
    const double sx = double(src.width()) / size.width(), sy = double(src.height()) / size.height();
    const double x0 = tx * sx, x1 = (tx + 1) * sx, y0 = ty * sy, y1 = (ty + 1) * sy;
    double sum[3] = {0, 0, 0}, area = 0;
    for (int y = int(std::floor(y0)); y < int(std::ceil(y1)); ++y)
        for (int x = int(std::floor(x0)); x < int(std::ceil(x1)); ++x) {
            const double w = (std::min<double>(x + 1, x1) - std::max<double>(x, x0))
                * (std::min<double>(y + 1, y1) - std::max<double>(y, y0));
            const QRgb p = src.pixel(x, y);
            sum[0] += w * qRed(p);
            sum[1] += w * qGreen(p);
            sum[2] += w * qBlue(p);
            area += w;
        }
    return qRgb(int(std::lround(sum[0] / area)), int(std::lround(sum[1] / area)), int(std::lround(sum[2] / area)));
}

} // namespace

class tst_ImageConvert : public QObject {
    Q_OBJECT
private slots:
    // First: the later cases ask Qt itself for the expected pixels, which starts its pool.
    void noThreadOfQtsPool();
    void sameAsQt_data();
    void sameAsQt();
    void inPlaceReusesMemory();
    void shrinksByArea_data();
    void shrinksByArea();
    void growsLinearly();
    void averagesPremultiplied();
};

void tst_ImageConvert::noThreadOfQtsPool()
{
    // Made without a conversion of Qt's.
    QImage big(1500, 1000, QImage::Format_RGB888);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.bytesPerLine(); ++x)
            big.scanLine(y)[x] = uchar(x * 31 + y * 7);
    QVERIFY(!convertedImage(big, QImage::Format_RGB32).isNull());
    QVERIFY(!convertedImage(QImage(big), QImage::Format_RGBX8888).isNull());
    QVERIFY(!smoothScaled(big, QSize(640, 480)).isNull());
    QVERIFY(!smoothScaled(big, QSize(3000, 2000)).isNull());
    // Qt names its pool's threads so; they would have come for pictures this large.
    QVERIFY2(!threadNames().contains(QStringLiteral("Thread (pooled)")), qPrintable(threadNames().join(", ")));
}

void tst_ImageConvert::sameAsQt_data()
{
    QTest::addColumn<QImage>("source");
    QTest::addColumn<QImage::Format>("to");
    const QImage rgb = test::noise(700, 300, 7); // more than Qt converts alone: cut in bands
    QTest::newRow("24-bit to 32-bit") << inFormat(rgb, QImage::Format_RGB888) << QImage::Format_RGB32;
    QTest::newRow("with alpha to opaque") << inFormat(rgb, QImage::Format_ARGB32) << QImage::Format_RGB32;
    QTest::newRow("premultiplied") << inFormat(rgb, QImage::Format_ARGB32) << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("grey to 32-bit") << inFormat(rgb, QImage::Format_Grayscale8) << QImage::Format_RGB32;
    QTest::newRow("palette to 32-bit") << inFormat(rgb, QImage::Format_Indexed8) << QImage::Format_RGB32;
    QTest::newRow("32-bit to RGBX") << rgb << QImage::Format_RGBX8888;
    QTest::newRow("16-bit to 32-bit") << inFormat(rgb, QImage::Format_RGB16) << QImage::Format_RGB32;
    // Palettes are chosen over the whole picture: not cut, but still Qt's answer.
    QTest::newRow("32-bit to a palette") << rgb << QImage::Format_Indexed8;
    // Rows wider than a band: one row at a time.
    QTest::newRow("a very wide picture") << inFormat(test::noise(70000, 3, 9), QImage::Format_RGB888)
                                         << QImage::Format_RGB32;
}

void tst_ImageConvert::sameAsQt()
{
    QFETCH(QImage, source);
    QFETCH(QImage::Format, to);
    source.setDotsPerMeterX(3780);
    source.setDotsPerMeterY(2835);
    const QImage expected = source.convertToFormat(to);
    const QImage converted = convertedImage(source, to);
    QVERIFY(sameBytes(converted, expected));
    QCOMPARE(converted.dotsPerMeterY(), 2835);
    QCOMPARE(converted.colorTable(), expected.colorTable());
    QVERIFY(sameBytes(convertedImage(QImage(source).copy(), to), expected));
}

void tst_ImageConvert::inPlaceReusesMemory()
{
    QImage own = inFormat(test::noise(800, 600, 5), QImage::Format_ARGB32);
    const QImage expected = own.convertToFormat(QImage::Format_RGB32);
    const uchar* bits = own.constBits();
    const QImage converted = convertedImage(std::move(own), QImage::Format_RGB32);
    QCOMPARE(converted.constBits(), bits);
    QVERIFY(sameBytes(converted, expected));
    // A picture that is shared is left as it was.
    const QImage shared = inFormat(test::noise(800, 600, 6), QImage::Format_ARGB32);
    QImage copy = shared;
    const QImage before = shared.copy();
    QVERIFY(
        sameBytes(convertedImage(std::move(copy), QImage::Format_RGB32), before.convertToFormat(QImage::Format_RGB32)));
    QVERIFY(sameBytes(shared, before));
}

void tst_ImageConvert::shrinksByArea_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::newRow("by four each way") << QSize(400, 300) << QSize(100, 75);
    QTest::newRow("by one and a half") << QSize(300, 240) << QSize(200, 160);
    QTest::newRow("by odd ratios, other in each axis") << QSize(641, 479) << QSize(97, 203);
    QTest::newRow("to one pixel") << QSize(37, 23) << QSize(1, 1);
}

void tst_ImageConvert::shrinksByArea()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    const QImage src = test::noise(from.width(), from.height(), 11);
    const QImage out = smoothScaled(src, to);
    QCOMPARE(out.size(), to);
    QCOMPARE(out.format(), QImage::Format_RGB32);
    for (int y = 0; y < to.height(); ++y)
        for (int x = 0; x < to.width(); ++x) {
            const QRgb e = footprintMean(src, to, x, y), a = out.pixel(x, y);
            // The scaler sums in single precision: a level may round the other way.
            const bool close = std::abs(qRed(a) - qRed(e)) <= 1 && std::abs(qGreen(a) - qGreen(e)) <= 1
                && std::abs(qBlue(a) - qBlue(e)) <= 1;
            QVERIFY2(close,
                     qPrintable(QStringLiteral("(%1, %2): %3, expected %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(a & 0xffffff, 6, 16)
                                    .arg(e & 0xffffff, 6, 16)));
        }
}

void tst_ImageConvert::growsLinearly()
{
    // Two columns, 0 and 200: four target columns sit at source positions -0.25, 0.25,
    // 0.75 and 1.25, the outer ones held at the edge pixels.
    QImage src(2, 1, QImage::Format_RGB32);
    src.setPixel(0, 0, qRgb(0, 0, 0));
    src.setPixel(1, 0, qRgb(200, 100, 40));
    const QImage out = smoothScaled(src, QSize(4, 3));
    const int expected[4] = {0, 50, 150, 200};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            QCOMPARE(qRed(out.pixel(x, y)), expected[x]);
            QCOMPARE(qGreen(out.pixel(x, y)), expected[x] / 2);
        }
    // A plain colour stays that colour at every size.
    QImage plain(5, 7, QImage::Format_RGB32);
    plain.fill(qRgb(17, 130, 250));
    const QImage grown = smoothScaled(plain, QSize(23, 11));
    for (int y = 0; y < grown.height(); ++y)
        for (int x = 0; x < grown.width(); ++x)
            QCOMPARE(grown.pixel(x, y), qRgb(17, 130, 250));
}

void tst_ImageConvert::averagesPremultiplied()
{
    // A transparent red pixel beside an opaque blue one lends no red to their average.
    QImage src(2, 1, QImage::Format_ARGB32);
    src.setPixel(0, 0, qRgba(255, 0, 0, 0));
    src.setPixel(1, 0, qRgba(0, 0, 255, 255));
    const QImage out = smoothScaled(src, QSize(1, 1));
    QCOMPARE(out.format(), QImage::Format_ARGB32_Premultiplied);
    const QRgb p = qUnpremultiply(out.pixel(0, 0));
    QCOMPARE(qAlpha(out.pixel(0, 0)), 128);
    QCOMPARE(qRed(p), 0);
    QVERIFY(qBlue(p) >= 254);
}

QTEST_GUILESS_MAIN(tst_ImageConvert)
#include "tst_image_convert.moc"
