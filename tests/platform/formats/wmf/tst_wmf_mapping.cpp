// SPDX-License-Identifier: GPL-3.0-or-later
// The metafile player's mapping from logical coordinates to device pixels, on its own:
// window and viewport, the map modes, the frame's units per inch and raster size, and
// the rules the mapping records keep. No painting, no application object.

#include <QTest>

#include "platform/formats/wmf/mapping.h"

using namespace duo::wmf;

namespace {

// Raster size and units per inch are given apart from the rectangle, so a row must keep them in
// step: 1440 x 720 units at 1440 units per inch are 1 x 0.5 inch, which at 96 pixels per inch is
// 96 x 48.
Frame frameOf(const QRectF& rect, QSize raster, double unitsPerInch)
{
    Frame f;
    f.rect = rect;
    f.width = raster.width();
    f.height = raster.height();
    f.unitsPerInch = unitsPerInch;
    return f;
}

// Window and viewport as (origin x, origin y, extent x, extent y); a null one leaves the
// starting mapping's.
void place(Mapping& m, const QRectF& window, const QRectF& viewport)
{
    // QRectF::isNull looks at width and height alone, so an origin with a 0 x 0 size is skipped as
    // well. A row that wants to move just the origin must still give an extent.
    if (!window.isNull()) {
        m.windowOrg = window.topLeft();
        // A negative width or height reaches setExtent with its sign, and topLeft still returns
        // the x and y as written. QRectF(0, 30, 40, -30) therefore means origin (0, 30) and extent
        // (40, -30).
        Mapping::setExtent(m.windowExt, int(window.width()), int(window.height()));
    }
    if (!viewport.isNull()) {
        m.viewportOrg = viewport.topLeft();
        Mapping::setExtent(m.viewportExt, int(viewport.width()), int(viewport.height()));
    }
}

} // namespace

// devicePoint takes the whole path: a frame, the mapping that starts from it, the mode, window and
// viewport, then the transform applied to one point. The other tests call the mapping's setters
// directly and look at the stored values, so a failure there points at a rule and not at the
// arithmetic of the transform.
class tst_WmfMapping : public QObject {
    Q_OBJECT
private slots:
    void devicePoint_data();
    void devicePoint();
    void extentRules_data();
    void extentRules();
    void originsStayIn32Bits();
    void unknownModeIsIgnored();
};

void tst_WmfMapping::devicePoint_data()
{
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<QSize>("raster");
    QTest::addColumn<double>("unitsPerInch");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QRectF>("window");
    QTest::addColumn<QRectF>("viewport");
    QTest::addColumn<QPointF>("logical");
    QTest::addColumn<QPointF>("device");

    const QRectF box(0, 0, 40, 30);
    const QSize px(40, 30);
    const QRectF start;
    QTest::newRow("at the start a frame unit is a pixel")
        << box << px << 96.0 << MM_TEXT << start << start << QPointF(10, 5) << QPointF(10, 5);
    QTest::newRow("frame off the origin: its corner is pixel 0")
        << QRectF(-50, -20, 100, 40) << QSize(100, 40) << 96.0 << MM_TEXT << start << start << QPointF(-50, -20)
        << QPointF(0, 0);
    // 1440 units over 96 pixels are 15 units each, so 720 / 15 = 48 and 360 / 15 = 24.
    QTest::newRow("1440 units per inch: 15 units a pixel")
        << QRectF(0, 0, 1440, 720) << QSize(96, 48) << 1440.0 << MM_TEXT << start << start << QPointF(720, 360)
        << QPointF(48, 24);
    // The viewport stays at the frame's 40 x 30, so each axis scales by 40 / 20 = 30 / 15 = 2.
    QTest::newRow("window half the frame doubles")
        << box << px << 96.0 << MM_TEXT << QRectF(0, 0, 20, 15) << start << QPointF(5, 2) << QPointF(10, 4);
    // Two steps: 50 of 100 window units are 720 of the frame's 1440 units, and at 15 units a pixel
    // that is pixel 48.
    QTest::newRow("window of 100 x 50 on a 1440-unit frame")
        << QRectF(0, 0, 1440, 720) << QSize(96, 48) << 1440.0 << MM_TEXT << QRectF(0, 0, 100, 50) << start
        << QPointF(50, 25) << QPointF(48, 24);
    // The negative extent turns the axis: (25 - 30) x 30 / -30 = 5.
    QTest::newRow("window flipped upside down")
        << box << px << 96.0 << MM_TEXT << QRectF(0, 30, 40, -30) << start << QPointF(10, 25) << QPointF(10, 5);
    QTest::newRow("viewport origin moves the picture")
        << box << px << 96.0 << MM_TEXT << start << QRectF(10, 5, 40, 30) << QPointF(0, 0) << QPointF(10, 5);
    QTest::newRow("window origin moves it back")
        << box << px << 96.0 << MM_TEXT << QRectF(-10, -5, 40, 30) << start << QPointF(0, 0) << QPointF(10, 5);
    // The viewport is half the window on both axes: 20 x 20 / 40 = 10 and 10 x 15 / 30 = 5.
    QTest::newRow("anisotropic: each axis its own scale") << box << px << 96.0 << MM_ANISOTROPIC << QRectF(0, 0, 40, 30)
                                                          << QRectF(0, 0, 20, 15) << QPointF(20, 10) << QPointF(10, 5);
    // The axes alone would scale by 40 / 100 = 0.4 and 20 / 100 = 0.2. The smaller, 0.2, serves
    // both, so 100 gives 20 on x too and not 40.
    QTest::newRow("isotropic: the smaller scale on both axes")
        << box << px << 96.0 << MM_ISOTROPIC << QRectF(0, 0, 100, 100) << QRectF(0, 0, 40, 20) << QPointF(100, 100)
        << QPointF(20, 20);
    // Only the size of the scale is shared. The y scale keeps its minus sign, so -100 x -0.2 = 20.
    QTest::newRow("isotropic keeps each axis's direction")
        << box << px << 96.0 << MM_ISOTROPIC << QRectF(0, 0, 100, -100) << QRectF(0, 0, 40, 20) << QPointF(100, -100)
        << QPointF(20, 20);
    // One inch right and half an inch down, at 96 pixels per inch; y grows upwards.
    QTest::newRow("twips on a 1440-unit frame") << QRectF(0, 0, 1440, 1080) << QSize(96, 72) << 1440.0 << MM_TWIPS
                                                << start << start << QPointF(1440, -720) << QPointF(96, 48);
    // 254 tenths of a millimetre are 25.4 mm, one inch, hence 96 pixels. The three rows after this
    // one name the same point in their own units.
    QTest::newRow("tenths of a millimetre") << QRectF(0, 0, 200, 100) << QSize(200, 100) << 96.0 << MM_LOMETRIC << start
                                            << start << QPointF(254, -127) << QPointF(96, 48);
    QTest::newRow("hundredths of a millimetre") << QRectF(0, 0, 200, 100) << QSize(200, 100) << 96.0 << MM_HIMETRIC
                                                << start << start << QPointF(2540, -1270) << QPointF(96, 48);
    QTest::newRow("hundredths of an inch") << QRectF(0, 0, 200, 100) << QSize(200, 100) << 96.0 << MM_LOENGLISH << start
                                           << start << QPointF(100, -50) << QPointF(96, 48);
    QTest::newRow("thousandths of an inch") << QRectF(0, 0, 200, 100) << QSize(200, 100) << 96.0 << MM_HIENGLISH
                                            << start << start << QPointF(1000, -500) << QPointF(96, 48);
    // If the extents counted, they would multiply x by 7 and y by 3.
    QTest::newRow("fixed scales ignore the extents")
        << QRectF(0, 0, 1440, 1080) << QSize(96, 72) << 1440.0 << MM_TWIPS << QRectF(0, 0, 1, 1) << QRectF(0, 0, 7, 3)
        << QPointF(1440, -720) << QPointF(96, 48);
    // The window origin lies 720 twips above logical 0, so 0 lands half an inch down, at pixel 48.
    // The 1 x 1 extents are there only so that place does not skip the rectangles.
    QTest::newRow("fixed scales keep the origins")
        << QRectF(0, 0, 1440, 1080) << QSize(96, 72) << 1440.0 << MM_TWIPS << QRectF(0, 720, 1, 1) << QRectF(0, 0, 1, 1)
        << QPointF(0, 0) << QPointF(0, 48);
}

void tst_WmfMapping::devicePoint()
{
    QFETCH(QRectF, frame);
    QFETCH(QSize, raster);
    QFETCH(double, unitsPerInch);
    QFETCH(int, mode);
    QFETCH(QRectF, window);
    QFETCH(QRectF, viewport);
    QFETCH(QPointF, logical);
    QFETCH(QPointF, device);

    const Frame f = frameOf(frame, raster, unitsPerInch);
    Mapping m = Mapping::startingAt(f.rect);
    m.setMode(mode);
    place(m, window, viewport);
    const QPointF got = deviceTransform(m, f).map(logical.x(), logical.y());
    // Scales such as 96 / 254 have no exact binary value, so a small absolute tolerance is
    // allowed. Being absolute, it also works where the expected coordinate is 0.
    QVERIFY2(std::abs(got.x() - device.x()) < 1e-9 && std::abs(got.y() - device.y()) < 1e-9,
             qPrintable(QStringLiteral("(%1, %2) maps to (%3, %4), not (%5, %6)")
                            .arg(logical.x())
                            .arg(logical.y())
                            .arg(got.x())
                            .arg(got.y())
                            .arg(device.x())
                            .arg(device.y())));
}

// A refused call must leave both sides alone, even if just one of them is wrong. Setting (0, 30)
// on (1000, 600) gives (1000, 600), not (1000, 30).
void tst_WmfMapping::extentRules_data()
{
    QTest::addColumn<QPointF>("before");
    QTest::addColumn<QList<int>>("scale"); // xNum, xDen, yNum, yDen; empty: set to "set"
    QTest::addColumn<QPoint>("set");
    QTest::addColumn<QPointF>("after");

    const QPointF ext(1000, 600);
    QTest::newRow("set") << ext << QList<int>{} << QPoint(40, -30) << QPointF(40, -30);
    QTest::newRow("set: a side of 0 is refused") << ext << QList<int>{} << QPoint(0, 30) << ext;
    QTest::newRow("set: the other side of 0 too") << ext << QList<int>{} << QPoint(40, 0) << ext;
    // 1000 x 2 / 1 = 2000 and 600 x 1 / 3 = 200.
    QTest::newRow("scale") << ext << QList<int>{2, 1, 1, 3} << QPoint() << QPointF(2000, 200);
    // 1000 / 3 is 333.33; rounding down instead of towards zero would turn the negative side into
    // -334.
    QTest::newRow("scale truncates towards zero")
        << QPointF(1000, -1000) << QList<int>{1, 3, 1, 3} << QPoint() << QPointF(333, -333);
    QTest::newRow("scale: a zero denominator is refused") << ext << QList<int>{2, 0, 1, 1} << QPoint() << ext;
    QTest::newRow("scale: a zero numerator is refused") << ext << QList<int>{1, 1, 0, 1} << QPoint() << ext;
    // 1 x 1 / 2 truncates to 0, and a side of 0 is refused here just as it is when set.
    QTest::newRow("scale: a side truncated to 0 is refused")
        << QPointF(1, 600) << QList<int>{1, 2, 1, 1} << QPoint() << QPointF(1, 600);
    // 7 x 306783378 = 2147483646, one below the largest 32-bit extent; 7 x 306783379 is above it.
    QTest::newRow("scale: just inside 32 bits")
        << QPointF(306783378, 600) << QList<int>{7, 1, 1, 1} << QPoint() << QPointF(2147483646, 600);
    QTest::newRow("scale: beyond 32 bits is refused")
        << QPointF(306783379, 600) << QList<int>{7, 1, 1, 1} << QPoint() << QPointF(306783379, 600);
    // 7 x -306783379 = -2147483653, below the smallest 32-bit value, -2147483648.
    QTest::newRow("scale: beyond 32 bits downwards too")
        << QPointF(600, -306783379) << QList<int>{1, 1, 7, 1} << QPoint() << QPointF(600, -306783379);
}

void tst_WmfMapping::extentRules()
{
    QFETCH(QPointF, before);
    QFETCH(QList<int>, scale);
    QFETCH(QPoint, set);
    QFETCH(QPointF, after);
    QPointF extent = before;
    // Both functions change the extent in place, so a refusal shows as the value from before. A
    // row with a scale list ignores its "set" column.
    if (scale.isEmpty())
        Mapping::setExtent(extent, set.x(), set.y());
    else
        Mapping::scaleExtent(extent, scale[0], scale[1], scale[2], scale[3]);
    QCOMPARE(extent, after);
}

void tst_WmfMapping::originsStayIn32Bits()
{
    QPointF origin(2147483000.0, -2147483000.0);
    // Both sums leave the 32-bit range (2147483000 + 32767 = 2147515767), so each side stops at
    // its limit and does not wrap round.
    Mapping::offset(origin, 32767, -32768);
    QCOMPARE(origin, QPointF(2147483647.0, -2147483648.0));
    // The next offset starts from the limit itself: 2147483647 - 7 = 2147483640. The part cut off
    // before is not remembered.
    Mapping::offset(origin, -7, 8);
    QCOMPARE(origin, QPointF(2147483640.0, -2147483640.0));
}

void tst_WmfMapping::unknownModeIsIgnored()
{
    Mapping m;
    m.setMode(MM_TWIPS);
    // 0 and MM_ANISOTROPIC + 1 are the nearest values outside the valid modes. Starting from
    // MM_TWIPS also shows that a bad mode does not fall back to MM_TEXT.
    for (int mode : {0, MM_ANISOTROPIC + 1, -1, 1000}) {
        m.setMode(mode);
        QCOMPARE(m.mode, MM_TWIPS);
    }
}

QTEST_GUILESS_MAIN(tst_WmfMapping)
#include "tst_wmf_mapping.moc"
