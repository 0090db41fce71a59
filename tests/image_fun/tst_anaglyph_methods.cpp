// SPDX-License-Identifier: GPL-3.0-or-later
// The anaglyph methods: the channel render against an independent reading of what it must
// give, and the colour methods against pixels worked out by hand.
#include <QTest>

#include "image_fun/anaglyph_methods.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/imagecompare.h"

using namespace duo;

namespace {

// The channel anaglyph read straight from its definition: the frame is the right
// picture's size cut by the positive offsets; red comes from the red lens's eye at (x, y),
// green and blue from the other eye at (x + dx, y + dy); where the red eye has no pixel the
// position is black, where the other eye has none it carries red alone.
QImage channelOracle(const QImage& right, const QImage& left, bool redFromLeft, int dx, int dy)
{
    const QImage& redEye = redFromLeft ? left : right;
    const QImage& otherEye = redFromLeft ? right : left;
    const int w = right.width() - std::max(0, dx);
    const int h = right.height() - std::max(0, dy);
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!redEye.valid(x, y)) {
                out.setPixel(x, y, qRgb(0, 0, 0));
                continue;
            }
            const int r = qRed(redEye.pixel(x, y));
            int g = 0, b = 0;
            if (otherEye.valid(x + dx, y + dy)) {
                g = qGreen(otherEye.pixel(x + dx, y + dy));
                b = qBlue(otherEye.pixel(x + dx, y + dy));
            }
            out.setPixel(x, y, qRgb(r, g, b));
        }
    return out;
}

Picture onePixel(int r, int g, int b)
{
    QImage img(1, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(r, g, b));
    return Picture(img);
}

} // namespace

class tst_AnaglyphMethods : public QObject {
    Q_OBJECT
private slots:
    void channelsAreTheDefinition_data();
    void channelsAreTheDefinition();
    void methodPixels_data();
    void methodPixels();
    void duboisKeepsGreyGrey_data();
    void duboisKeepsGreyGrey();
    void linearLightKeepsEveryLevel();
    void offsetsAsLargeAsThePictureAreRefused();
};

void tst_AnaglyphMethods::channelsAreTheDefinition_data()
{
    QTest::addColumn<QString>("glasses");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<QSize>("leftSize");
    for (const char* g : {"blue-red", "red-blue"}) {
        for (const auto& [dx, dy] : {std::pair{0, 0}, {5, 3}, {-5, 0}}) {
            QTest::addRow("%s %d,%d", g, dx, dy) << QString(g) << dx << dy << QSize(40, 30);
            // A left picture of another size: the frame stays the right one's, and where one
            // eye has no pixel the rules above apply.
            QTest::addRow("%s %d,%d left larger and lower", g, dx, dy) << QString(g) << dx << dy << QSize(47, 26);
        }
    }
    QTest::addRow("blue-red 0,-4 left smaller") << QString("blue-red") << 0 << -4 << QSize(33, 21);
}

void tst_AnaglyphMethods::channelsAreTheDefinition()
{
    QFETCH(QString, glasses);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(QSize, leftSize);
    const QImage right = test::noise(40, 30, 11);
    const QImage left = test::noise(leftSize.width(), leftSize.height(), 12);
    AnaglyphOptions o;
    o.lenses = *parseLensPair(glasses);
    o.dx = std::int16_t(dx);
    o.dy = std::int16_t(dy);
    const QImage expected = channelOracle(right, left, o.lenses.firstLensLeft, dx, dy);

    // The window's own sequence...
    DUO_COMPARE_IMAGES(
        renderChannelsAsWindow(Picture(right), Picture(left), o.lenses.firstLensLeft, o.dx, o.dy).image(), expected);
    // ...the one pass that the tool runs instead...
    DUO_COMPARE_IMAGES(renderAnaglyph(Picture(right), Picture(left), o).image(), expected);
    // ...and the projection that the colour methods share, so that their frame, trim and
    // black margins are the window's too.
    DUO_COMPARE_IMAGES(renderByProjection(Picture(right), Picture(left), o).image(), expected);
}

void tst_AnaglyphMethods::methodPixels_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("glasses");
    QTest::addColumn<bool>("gamma");
    QTest::addColumn<QRgb>("right");
    QTest::addColumn<QRgb>("left");
    QTest::addColumn<QRgb>("expected");
    auto row = [](const char* name, const char* method, const char* glasses, bool gamma, QRgb right, QRgb left,
                  QRgb expected) {
        QTest::newRow(name) << QString(method) << QString(glasses) << gamma << right << left << expected;
    };
    // Luma 0.299 R + 0.587 G + 0.114 B: (200, 100, 50) gives 124.2, (10, 20, 30) 18.15.
    row("half-colour blue-red", "half-colour", "blue-red", false, qRgb(200, 100, 50), qRgb(10, 20, 30),
        qRgb(124, 20, 30));
    row("half-colour red-blue", "half-colour", "red-blue", false, qRgb(200, 100, 50), qRgb(10, 20, 30),
        qRgb(18, 100, 50));
    row("grey blue-red", "grey", "blue-red", false, qRgb(200, 100, 50), qRgb(10, 20, 30), qRgb(124, 18, 18));
    // Amber passes red and green, so there the blue lens's eye (right) is the luminance one.
    row("half-colour amber-blue", "half-colour", "amber-blue", false, qRgb(10, 20, 30), qRgb(200, 100, 50),
        qRgb(200, 100, 18));
    row("half-colour green-magenta", "half-colour", "green-magenta", false, qRgb(10, 20, 30), qRgb(200, 100, 50),
        qRgb(10, 124, 30));
    // Channels for the other glasses: the green lens's eye (left) gives green, the magenta
    // one red and blue; the amber lens's eye red and green.
    row("channels green-magenta", "channels", "green-magenta", false, qRgb(10, 20, 30), qRgb(200, 100, 50),
        qRgb(10, 100, 30));
    row("channels amber-blue", "channels", "amber-blue", false, qRgb(10, 20, 30), qRgb(200, 100, 50),
        qRgb(200, 100, 30));
    row("channels blue-amber", "channels", "blue-amber", false, qRgb(10, 20, 30), qRgb(200, 100, 50), qRgb(10, 20, 50));
    // Dubois, red-cyan: 255 x the first column of the red eye's matrix (0.4561 -> 116.3),
    // negative parts held at 0.
    row("dubois red eye pure red", "dubois", "blue-red", false, qRgb(255, 0, 0), qRgb(0, 0, 0), qRgb(116, 0, 0));
    // The cyan eye's green column: 0.73364 x 255 = 187.08.
    row("dubois cyan eye pure green", "dubois", "blue-red", false, qRgb(0, 0, 0), qRgb(0, 255, 0), qRgb(0, 187, 0));
    // Its blue column: 1.2264 x 255 = 312.7, held at 255.
    row("dubois cyan eye pure blue", "dubois", "blue-red", false, qRgb(0, 0, 0), qRgb(0, 0, 255), qRgb(0, 0, 255));
    // Grey 100 in the red eye alone: 100 x (0.4561 + 0.500484 + 0.176381) = 113.3.
    row("dubois red eye grey", "dubois", "red-blue", false, qRgb(0, 0, 0), qRgb(100, 100, 100), qRgb(113, 0, 0));
    // Green-magenta, green lens over the left eye: 0.668 x 255 = 170.3.
    row("dubois green-magenta", "dubois", "green-magenta", false, qRgb(0, 0, 0), qRgb(0, 255, 0), qRgb(0, 170, 0));
    // Amber-blue: the blue eye's blue column, 0.911 x 255 = 232.3.
    row("dubois amber-blue", "dubois", "amber-blue", false, qRgb(0, 0, 255), qRgb(0, 0, 0), qRgb(0, 0, 232));
    // Linear light: pure red has luminance 0.2126, which is sRGB level
    // 255 x (1.055 x 0.2126^(1/2.4) - 0.055) = 127.1; the cyan eye's levels pass unchanged.
    row("half-colour linear", "half-colour", "blue-red", true, qRgb(255, 0, 0), qRgb(0, 128, 64), qRgb(127, 128, 64));
    // Pure green: luminance 0.7152, level 219.9 in linear light; luma 0.587 x 255 = 149.7
    // without.
    row("grey linear", "grey", "blue-red", true, qRgb(0, 255, 0), qRgb(0, 0, 0), qRgb(220, 0, 0));
    row("grey encoded", "grey", "blue-red", false, qRgb(0, 255, 0), qRgb(0, 0, 0), qRgb(150, 0, 0));
    // Dubois in linear light: level 128 is 0.2158 linear; 0.4561 x 0.2158 = 0.0984, level 88.
    row("dubois linear", "dubois", "blue-red", true, qRgb(128, 0, 0), qRgb(0, 0, 0), qRgb(88, 0, 0));
}

void tst_AnaglyphMethods::methodPixels()
{
    QFETCH(QString, method);
    QFETCH(QString, glasses);
    QFETCH(bool, gamma);
    QFETCH(QRgb, right);
    QFETCH(QRgb, left);
    QFETCH(QRgb, expected);
    AnaglyphOptions o;
    o.method = *parseAnaglyphMethod(method);
    o.lenses = *parseLensPair(glasses);
    o.gammaCorrect = gamma;
    const Picture out = renderAnaglyph(onePixel(qRed(right), qGreen(right), qBlue(right)),
                                       onePixel(qRed(left), qGreen(left), qBlue(left)), o);
    QCOMPARE(out.size(), QSize(1, 1));
    const QRgb got = out.image().pixel(0, 0);
    QCOMPARE(QString("(%1, %2, %3)").arg(qRed(got)).arg(qGreen(got)).arg(qBlue(got)),
             QString("(%1, %2, %3)").arg(qRed(expected)).arg(qGreen(expected)).arg(qBlue(expected)));
}

void tst_AnaglyphMethods::duboisKeepsGreyGrey_data()
{
    QTest::addColumn<QString>("glasses");
    QTest::addColumn<bool>("gamma");
    for (const char* g : {"blue-red", "red-blue", "green-magenta", "amber-blue"})
        for (bool gamma : {false, true})
            QTest::addRow("%s%s", g, gamma ? " linear" : "") << QString(g) << gamma;
}

void tst_AnaglyphMethods::duboisKeepsGreyGrey()
{
    QFETCH(QString, glasses);
    QFETCH(bool, gamma);
    AnaglyphOptions o;
    o.method = AnaglyphMethod::Dubois;
    o.lenses = *parseLensPair(glasses);
    o.gammaCorrect = gamma;
    for (int level : {0, 1, 37, 128, 200, 254, 255}) {
        const Picture grey = onePixel(level, level, level);
        const QRgb p = renderAnaglyph(grey, grey, o).image().pixel(0, 0);
        const int r = qRed(p), g = qGreen(p), b = qBlue(p);
        if (std::abs(r - level) > 1 || std::abs(g - level) > 1 || std::abs(b - level) > 1)
            QFAIL(qPrintable(QString("grey %1 became (%2, %3, %4)").arg(level).arg(r).arg(g).arg(b)));
    }
}

void tst_AnaglyphMethods::linearLightKeepsEveryLevel()
{
    // Channels through linear light and back: every level must come out as it went in.
    QImage ramp(256, 1, QImage::Format_RGB32);
    QImage other(256, 1, QImage::Format_RGB32);
    for (int i = 0; i < 256; ++i) {
        ramp.setPixel(i, 0, qRgb(i, 255 - i, i / 2));
        other.setPixel(i, 0, qRgb(255 - i, i, 255 - i / 2));
    }
    AnaglyphOptions o;
    o.method = AnaglyphMethod::Channels;
    o.lenses = *parseLensPair("green-magenta"); // green from the left, red and blue from the right
    o.gammaCorrect = true;
    QImage expected(256, 1, QImage::Format_RGB32);
    for (int i = 0; i < 256; ++i)
        expected.setPixel(i, 0, qRgb(qRed(ramp.pixel(i, 0)), qGreen(other.pixel(i, 0)), qBlue(ramp.pixel(i, 0))));
    DUO_COMPARE_IMAGES(renderByProjection(Picture(ramp), Picture(other), o).image(), expected);
}

void tst_AnaglyphMethods::offsetsAsLargeAsThePictureAreRefused()
{
    const Picture right(test::noise(20, 10, 1));
    QVERIFY(offsetProblem(right, 19, 9).isEmpty());
    QVERIFY(offsetProblem(right, -19, -9).isEmpty());
    QVERIFY(!offsetProblem(right, 20, 0).isEmpty());
    QVERIFY(!offsetProblem(right, 0, -10).isEmpty());
}

QTEST_GUILESS_MAIN(tst_AnaglyphMethods)
#include "tst_anaglyph_methods.moc"
