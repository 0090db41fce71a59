// The surface additions that the image operations use to avoid fresh allocations: the
// resize for an overwrite and the reuse of released rasters.
#include <QColorSpace>
#include <QTest>

#include "fixtures.h"
#include "tests/support/imagecompare.h"
#include "platform/surface.h"

using namespace duo;
using namespace duo::test;

// Checks that resizing and raster reuse in PictureSurface stay invisible to its users: the size,
// the change notices, the metadata and the pixels must come out as with a fresh raster. The outer
// size is 4 pixels larger each way than the raster, so a 20 x 16 surface holds 16 x 12 pixels. The
// reuse tests give two surfaces the same size, so that a raster let go by the first would fit the
// second.
class TestRasterReuse : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each data row as well, so rows do not depend on what an earlier one
    // released.
    void cleanup() { PictureSurface::releaseSpareRasters(); }

    void setSizeForOverwrite_data();
    void setSizeForOverwrite();
    void reusedRasterCarriesNoOldMetadata();
    void shrinkKeepsMetadata();
    void reuseNeverTakesSharedPixels();
};

void TestRasterReuse::setSizeForOverwrite_data()
{
    QTest::addColumn<QSize>("start");
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QSize>("outer");
    QTest::newRow("grows") << QSize(20, 10) << QSize(40, 30) << true << QSize(40, 30);
    QTest::newRow("shrinks") << QSize(40, 30) << QSize(20, 10) << true << QSize(20, 10);
    QTest::newRow("same size") << QSize(20, 10) << QSize(20, 10) << true << QSize(20, 10);
    // Both widths are below the 4 pixel border, so the raster is null before and after, yet the
    // outer size differs and one change must be reported.
    QTest::newRow("new outer, same inner 0") << QSize(3, 10) << QSize(2, 10) << true << QSize(2, 10);
    QTest::newRow("negative counts as 0") << QSize(20, 10) << QSize(-5, 10) << true << QSize(0, 10);
    // Less the border this asks for 20000 x 5001, just over 100 million pixels. The refusal must
    // leave the old size in place.
    QTest::newRow("too large is refused") << QSize(20, 10) << QSize(20004, 5005) << false << QSize(20, 10);
}

void TestRasterReuse::setSizeForOverwrite()
{
    QFETCH(QSize, start);
    QFETCH(QSize, asked);
    QFETCH(bool, accepted);
    QFETCH(QSize, outer);
    PictureSurface s(start.width(), start.height());
    int changes = 0;
    s.setChangeListener([&] { ++changes; });
    QCOMPARE(s.setSizeForOverwrite(asked.width(), asked.height()), accepted);
    QCOMPARE(QSize(s.Width(), s.Height()), outer);
    QCOMPARE(s.raster().isNull(), s.ScaleWidth() == 0 || s.ScaleHeight() == 0);
    if (!s.raster().isNull())
        QCOMPARE(s.raster().size(), QSize(s.ScaleWidth(), s.ScaleHeight()));
    // The listener was set after construction, so the count covers the resize alone: one call for
    // a new size, none for the same size or a refusal.
    QCOMPARE(changes, outer == start ? 0 : 1);
}

void TestRasterReuse::reusedRasterCarriesNoOldMetadata()
{
    // A raster with metadata of its own, released by one surface and taken by another.
    QImage img = patterned(16, 12).image();
    img.setDotsPerMeterX(1234);
    img.setDotsPerMeterY(2345);
    img.setColorSpace(QColorSpace::SRgb);
    PictureSurface first = surfaceWith(Picture(img));
    (void)first.writableRaster(); // its own copy, metadata included
    first.Cls();                  // released: the rebuilt image is the picture again
    PictureSurface second(20, 16);
    second.setBackColor(RGB(1, 2, 3));

    // Qt's default resolution can depend on the platform, so it is read from a new image instead
    // of being written down.
    const QImage fresh(1, 1, QImage::Format_RGB32);
    QCOMPARE(second.raster().dotsPerMeterX(), fresh.dotsPerMeterX());
    QCOMPARE(second.raster().dotsPerMeterY(), fresh.dotsPerMeterY());
    QVERIFY(!second.raster().colorSpace().isValid());
    DUO_COMPARE_IMAGES(second.raster(), filled(16, 12, RGB(1, 2, 3)).image());
}

void TestRasterReuse::shrinkKeepsMetadata()
{
    QImage img = patterned(16, 12).image();
    img.setDotsPerMeterX(1234);
    img.setText("Comment", "kept");
    PictureSurface s = surfaceWith(Picture(img));
    QVERIFY(s.setSize(14, 10));
    QCOMPARE(s.raster().dotsPerMeterX(), 1234);
    QCOMPARE(s.raster().text("Comment"), QString("kept"));
    DUO_COMPARE_IMAGES(s.raster(), img.copy(0, 0, 10, 6));
}

void TestRasterReuse::reuseNeverTakesSharedPixels()
{
    // A picture handed out keeps its pixels when the surface it came from moves on.
    PictureSurface s(20, 16);
    s.PSet(2, 2, RGB(9, 9, 9));
    const Picture handedOut = s.Image();
    // A deep copy; a plain assignment would share the pixels and could not show that they were
    // overwritten.
    const QImage expected = handedOut.image().copy();
    s.Cls();
    PictureSurface other(20, 16);
    other.setBackColor(RGB(200, 0, 0));
    QVERIFY(!handedOut.sharesPixelsWith(other.Image()));
    DUO_COMPARE_IMAGES(handedOut.image(), expected);
}

QTEST_APPLESS_MAIN(TestRasterReuse)
#include "tst_raster_reuse.moc"
