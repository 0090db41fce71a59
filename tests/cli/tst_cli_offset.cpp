// SPDX-License-Identifier: GPL-3.0-or-later
// The suggested eye offset: exact on a picture and its shifted copy, and on a rendered
// stereo scene within a pixel of the true vertical offset.
#include <cmath>

#include <QTest>

#include "cli/offset.h"
#include "tests/cli/cli_fixtures.h"

using namespace duo;
using namespace duo::cli;

namespace {

// Smooth value noise in [0, 1): hashed lattice values, interpolated, so that both eyes
// sample the same surface detail from slightly different places.
double lattice(int i, int j, quint32 seed)
{
    quint32 h = quint32(i) * 73856093u ^ quint32(j) * 19349663u ^ seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return double(h & 0xffff) / 65536.0;
}

double valueNoise(double x, double y, quint32 seed)
{
    const int i = int(std::floor(x)), j = int(std::floor(y));
    const double fx = x - i, fy = y - j;
    const double a = lattice(i, j, seed), b = lattice(i + 1, j, seed);
    const double c = lattice(i, j + 1, seed), d = lattice(i + 1, j + 1, seed);
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

QRgb textured(double x, double y, quint32 seed)
{
    const double v = 0.6 * valueNoise(x, y, seed) + 0.4 * valueNoise(3.1 * x, 3.1 * y, seed + 1);
    const int level = int(40 + 180 * v);
    return qRgb(level, int(level * (0.5 + 0.5 * valueNoise(x * 0.3, y * 0.3, seed + 2))), 255 - level);
}

QImage texture(int w, int h, quint32 seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, textured(x / 4.0, y / 4.0, seed));
    return img;
}

// A pinhole view of a textured wall at depth 10 with a disc at depth 4 and a square at
// depth 6 in front of it, from an eye at (eyeX, 0); the picture is moved down by rowShift
// pixels (a camera pair that is not level).
QImage renderScene(int w, int h, double eyeX, double rowShift)
{
    constexpr double f = 400; // focal length in pixels
    struct Plane {
        double z;
        quint32 seed;
        bool (*inside)(double, double);
    };
    static const Plane planes[] = {
        {4.0, 31, [](double x, double y) { return (x + 0.6) * (x + 0.6) + (y - 0.3) * (y - 0.3) < 0.5 * 0.5; }},
        {6.0, 47, [](double x, double y) { return std::abs(x - 1.1) < 0.55 && std::abs(y + 0.5) < 0.55; }},
        {10.0, 5, [](double, double) { return true; }},
    };
    QImage img(w, h, QImage::Format_RGB32);
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            const double u = px - w / 2.0, v = py - rowShift - h / 2.0;
            for (const Plane& p : planes) {
                const double x = u * p.z / f + eyeX, y = v * p.z / f;
                if (p.inside(x, y)) {
                    img.setPixel(px, py, textured(x * 12, y * 12, p.seed));
                    break;
                }
            }
        }
    return img;
}

} // namespace

class tst_CliOffset : public QObject {
    Q_OBJECT
private slots:
    void shiftedCopy_data();
    void shiftedCopy();
    void stereoScene_data();
    void stereoScene();
    void refused_data();
    void refused();
};

void tst_CliOffset::shiftedCopy_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    const QSize small(320, 240), large(2400, 1600);
    QTest::newRow("none") << small << 0 << 0;
    QTest::newRow("small right and down") << small << 7 << 3;
    QTest::newRow("left and down") << small << -12 << 5;
    QTest::newRow("a tenth of the width") << small << 32 << -24;
    QTest::newRow("a tenth of the width leftwards") << small << -32 << 0;
    QTest::newRow("vertical only") << small << 0 << -17;
    // Larger than the working size: found on the reduced pictures, finished at full size.
    QTest::newRow("large, a tenth of the width") << large << 240 << -37;
    QTest::newRow("large, odd shift") << large << -101 << 61;
    QTest::newRow("large, one pixel") << large << 1 << -1;
    // Strips whose reduced version would keep a single row or column.
    QTest::newRow("very wide strip") << QSize(16000, 20) << 25 << 2;
    QTest::newRow("very tall strip") << QSize(20, 16000) << -3 << 40;
}

void tst_CliOffset::shiftedCopy()
{
    QFETCH(QSize, size);
    QFETCH(int, dx);
    QFETCH(int, dy);
    // Both eyes are windows of one larger texture, so the copy brings in new content at its
    // edges as a moved camera does: left(x + dx, y + dy) = right(x, y).
    const int margin = 300;
    const QImage canvas = texture(size.width() + 2 * margin, size.height() + 2 * margin, 3);
    const QImage right = canvas.copy(margin, margin, size.width(), size.height());
    const QImage left = canvas.copy(margin - dx, margin - dy, size.width(), size.height());
    const OffsetEstimate e = estimateOffset(Picture(right), Picture(left));
    QVERIFY2(e.ok(), qPrintable(e.reason));
    QCOMPARE(QString("%1,%2").arg(e.dx).arg(e.dy), QString("%1,%2").arg(dx).arg(dy));
}

void tst_CliOffset::stereoScene_data()
{
    QTest::addColumn<double>("rowShift");
    QTest::newRow("level cameras") << 0.0;
    QTest::newRow("left camera 4 rows low") << 4.0;
    QTest::newRow("left camera 2.5 rows high") << -2.5;
}

void tst_CliOffset::stereoScene()
{
    QFETCH(double, rowShift);
    // Eyes 0.3 apart: the wall at depth 10 has a disparity of 400 x 0.3 / 10 = 12 pixels,
    // the disc 30 and the square 20.
    const QImage right = renderScene(480, 360, 0.15, 0);
    const QImage left = renderScene(480, 360, -0.15, rowShift);
    const OffsetEstimate e = estimateOffset(Picture(right), Picture(left));
    QVERIFY2(e.ok(), qPrintable(e.reason));
    QVERIFY2(std::abs(e.dy - rowShift) <= 1.0, qPrintable(QString("dy %1 for a true %2").arg(e.dy).arg(rowShift)));
    // The horizontal part is one of the scene's disparities, here the wall's, which fills
    // most of the view.
    QVERIFY2(std::abs(e.dx - 12) <= 1, qPrintable(QString("dx %1").arg(e.dx)));
}

void tst_CliOffset::refused_data()
{
    QTest::addColumn<QImage>("right");
    QTest::addColumn<QImage>("left");
    QTest::addColumn<QString>("reason");
    QTest::newRow("too small") << texture(10, 40, 1) << texture(40, 40, 1) << "too small";
    QImage black(200, 100, QImage::Format_RGB32);
    black.fill(qRgb(0, 0, 0));
    QImage grey = black;
    grey.fill(qRgb(128, 128, 128));
    QTest::newRow("one eye black") << texture(200, 100, 1) << black << "no detail in common";
    QTest::newRow("grey and black") << grey << black << "no detail in common";
    QTest::newRow("large, one eye black")
        << texture(2400, 1600, 1) << QImage(black.scaled(2400, 1600)) << "no detail in common";
}

void tst_CliOffset::refused()
{
    QFETCH(QImage, right);
    QFETCH(QImage, left);
    QFETCH(QString, reason);
    const OffsetEstimate e = estimateOffset(Picture(right), Picture(left));
    QVERIFY2(!e.ok(), qPrintable(QString("%1,%2").arg(e.dx).arg(e.dy)));
    QVERIFY2(e.reason.contains(reason), qPrintable(e.reason));
}

QTEST_GUILESS_MAIN(tst_CliOffset)
#include "tst_cli_offset.moc"
