// SPDX-License-Identifier: GPL-3.0-or-later
// Matching the left eye's colours to the right's over the part of the scene both see: a
// pair whose left eye was darkened or tinted comes back to the right eye's levels, the
// part only one eye sees neither biases the match nor escapes it.
#include <array>
#include <cmath>

#include <QTest>

#include "image_fun/colour_match.h"

using namespace duo;

namespace {

// A per-channel change of levels, as a second camera's exposure and white balance give:
// out = offset + gain * 255 * (in / 255)^gamma.
struct Distortion {
    std::array<double, 3> gain;
    std::array<double, 3> offset;
    double gamma = 1.0;
};

} // namespace

Q_DECLARE_METATYPE(Distortion)

namespace {

int distort(int v, const Distortion& d, std::size_t c)
{
    return int(std::lround(d.offset[c] + d.gain[c] * 255.0 * std::pow(v / 255.0, d.gamma)));
}

constexpr int W = 200, H = 150;

// The scene: smooth ramps in every channel, except for two blocks of flat colour in the
// strips that only the left eye sees (x < dx or y < dy of the scene). Those blocks hold
// many pixels of few levels: a match over the whole frame would be pulled far off by them.
QImage scene(int dx, int dy)
{
    QImage s(W + dx, H + dy, QImage::Format_RGB32);
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            if (x < dx || y < dy) {
                s.setPixel(x, y, (x + y) % 2 ? qRgb(200, 60, 130) : qRgb(30, 220, 90));
                continue;
            }
            const int r = (x - dx) * 255 / (W - 1);
            const int g = (y - dy) * 255 / (H - 1);
            const int b = ((x - dx) + 2 * (y - dy)) * 255 / (W + 2 * H - 3);
            s.setPixel(x, y, qRgb(r, g, (b + r / 8) * 8 / 9));
        }
    return s;
}

QImage distorted(const QImage& in, const Distortion& d)
{
    QImage out(in.size(), QImage::Format_RGB32);
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x) {
            const QRgb p = in.pixel(x, y);
            out.setPixel(x, y, qRgb(distort(qRed(p), d, 0), distort(qGreen(p), d, 1), distort(qBlue(p), d, 2)));
        }
    return out;
}

int channel(QRgb p, int c)
{
    return c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p);
}

} // namespace

class tst_ColourMatch : public QObject {
    Q_OBJECT
private slots:
    void pairedAreasFollowTheOffset_data();
    void pairedAreasFollowTheOffset();
    void leftEyeComesBackToTheRight_data();
    void leftEyeComesBackToTheRight();
    void pairsThatDoNotOverlapStayAsTheyAre();
    void levelTablesNeverDecrease();
};

void tst_ColourMatch::pairedAreasFollowTheOffset_data()
{
    QTest::addColumn<QSize>("first");
    QTest::addColumn<QSize>("second");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QRect>("inFirst");
    QTest::newRow("no offset, same size") << QSize(10, 8) << QSize(10, 8) << QPoint(0, 0) << QRect(0, 0, 10, 8);
    QTest::newRow("second read to the right and below")
        << QSize(10, 8) << QSize(10, 8) << QPoint(3, 2) << QRect(0, 0, 7, 6);
    QTest::newRow("second read to the left and above")
        << QSize(10, 8) << QSize(10, 8) << QPoint(-3, -2) << QRect(3, 2, 7, 6);
    QTest::newRow("second smaller") << QSize(10, 8) << QSize(4, 8) << QPoint(-2, 0) << QRect(2, 0, 4, 8);
    QTest::newRow("no overlap") << QSize(10, 8) << QSize(10, 8) << QPoint(10, 0) << QRect();
}

void tst_ColourMatch::pairedAreasFollowTheOffset()
{
    QFETCH(QSize, first);
    QFETCH(QSize, second);
    QFETCH(QPoint, offset);
    QFETCH(QRect, inFirst);
    const PairedAreas a = pairedAreas(first, second, offset.x(), offset.y());
    if (inFirst.isEmpty()) {
        QVERIFY(a.isEmpty());
        QVERIFY(a.inSecond.isEmpty());
        return;
    }
    QCOMPARE(a.inFirst, inFirst);
    QCOMPARE(a.inSecond, inFirst.translated(offset));
    QVERIFY(QRect(QPoint(0, 0), second).contains(a.inSecond));
}

void tst_ColourMatch::leftEyeComesBackToTheRight_data()
{
    QTest::addColumn<Distortion>("distortion");
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("darker") << Distortion{{0.7, 0.7, 0.7}, {0, 0, 0}} << QPoint(24, 0);
    QTest::newRow("darker and tinted") << Distortion{{0.9, 0.75, 0.6}, {5, 0, 12}} << QPoint(24, 6);
    QTest::newRow("lifted blacks, warm") << Distortion{{0.85, 0.8, 0.7}, {20, 14, 6}} << QPoint(30, 3);
    QTest::newRow("other gamma, cool") << Distortion{{0.75, 0.85, 0.95}, {0, 4, 10}, 0.8} << QPoint(16, 10);
}

void tst_ColourMatch::leftEyeComesBackToTheRight()
{
    QFETCH(Distortion, distortion);
    QFETCH(QPoint, offset);
    const int dx = offset.x(), dy = offset.y();
    const QImage s = scene(dx, dy);
    // left(x + dx, y + dy) sees what right(x, y) sees.
    const QImage trueLeft = s.copy(0, 0, W, H);
    const QImage right = s.copy(dx, dy, W, H);
    const QImage left = distorted(trueLeft, distortion);

    const QImage matched = matchColours(left, right, dx, dy);
    QCOMPARE(matched.size(), left.size());
    QCOMPARE(matched.format(), QImage::Format_RGB32);

    // The overlap: the right eye's levels within 2.
    int worst = 0;
    // Each channel's input level -> output level, as seen on the overlap.
    std::array<std::array<int, 256>, 3> seen;
    for (auto& c : seen)
        c.fill(-1);
    for (int y = dy; y < H; ++y)
        for (int x = dx; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                const int got = channel(matched.pixel(x, y), c);
                const int want = channel(right.pixel(x - dx, y - dy), c);
                worst = std::max(worst, std::abs(got - want));
                const int in = channel(left.pixel(x, y), c);
                QVERIFY2(seen[std::size_t(c)][std::size_t(in)] < 0 || seen[std::size_t(c)][std::size_t(in)] == got,
                         "one input level gave two outputs");
                seen[std::size_t(c)][std::size_t(in)] = got;
            }
    QVERIFY2(worst <= 2, qPrintable(QStringLiteral("%1 levels off on the overlap").arg(worst)));
    // The distortion was real: without the match the overlap is far off.
    QVERIFY(std::abs(qRed(left.pixel(W - 1, H - 1)) - qRed(right.pixel(W - 1 - dx, H - 1 - dy))) > 10);

    // The strips that only the left eye sees: the same mapping, so the same truth.
    int outside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (x >= dx && y >= dy)
                continue;
            for (int c = 0; c < 3; ++c) {
                const int in = channel(left.pixel(x, y), c);
                const int mapped = seen[std::size_t(c)][std::size_t(in)];
                if (mapped < 0)
                    continue;
                ++outside;
                QCOMPARE(channel(matched.pixel(x, y), c), mapped);
                QVERIFY(std::abs(mapped - channel(trueLeft.pixel(x, y), c)) <= 2);
            }
        }
    QVERIFY(outside > 0);
}

void tst_ColourMatch::pairsThatDoNotOverlapStayAsTheyAre()
{
    QImage left(20, 10, QImage::Format_RGB32);
    left.fill(qRgb(10, 20, 30));
    QImage right(20, 10, QImage::Format_RGB32);
    right.fill(qRgb(200, 100, 50));
    QCOMPARE(matchColours(left, right, 20, 0), left);
    QCOMPARE(matchColours(left, right, 0, -10), left);
    // With an overlap, flat eyes take the other's flat colour.
    const QImage m = matchColours(left, right, 5, 0);
    QCOMPARE(m.pixel(0, 0), right.pixel(0, 0));
    QCOMPARE(m.pixel(19, 9), right.pixel(0, 0));
}

void tst_ColourMatch::levelTablesNeverDecrease()
{
    const QImage s = scene(8, 4);
    const QImage right = s.copy(8, 4, W, H);
    const QImage left = distorted(s.copy(0, 0, W, H), Distortion{{0.5, 0.9, 0.6}, {40, 0, 3}, 1.4});
    const PairedAreas a = pairedAreas(right.size(), left.size(), 8, 4);
    const LevelMaps maps = matchLevels(left, a.inSecond, right, a.inFirst);
    for (const auto& m : maps.channel)
        for (std::size_t v = 1; v < 256; ++v)
            QVERIFY2(m[v] >= m[v - 1], qPrintable(QStringLiteral("level %1").arg(v)));
    // Empty areas give identity tables.
    const LevelMaps none = matchLevels(left, QRect(), right, a.inFirst);
    for (const auto& m : none.channel)
        for (std::size_t v = 0; v < 256; ++v)
            QCOMPARE(int(m[v]), int(v));
}

QTEST_GUILESS_MAIN(tst_ColourMatch)
#include "tst_colour_match.moc"
