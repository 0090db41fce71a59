// SPDX-License-Identifier: GPL-3.0-or-later
// The memory behind large rasters: the resize for an overwrite, the reuse of released
// rasters, and the pooled allocation that decoders use too.
#include <thread>

#include <QColorSpace>
#include <QTest>

#include "platform/picture/raster_alloc.h"
#include "platform/picture/surface.h"
#include "tests/image_fun/fixtures.h"
#include "tests/support/imagecompare.h"

using namespace duo;
using namespace duo::test;

namespace {

// The smallest inner size whose raster is a large one (2 MB).
constexpr int LargeW = 1024;
constexpr int LargeH = 512;
// Ties the two constants to the pool's own threshold: 1024 x 512 pixels of 4 bytes are 2,097,152.
// Should the threshold move, the build stops here instead of the cases running on rasters of the
// wrong class.
static_assert(std::size_t{LargeW} * LargeH * 4 == LargeRasterBytes);

} // namespace

// The cases judge the pool from outside, by pixel addresses and by the counters of
// spareRasterStats(). Both are shared by the whole process, so a case must not inherit blocks that
// an earlier one let go.
class tst_RasterReuse : public QObject {
    Q_OBJECT

private slots:
    // Runs before each case and each data row, which lets the cases compare keptBlocks with plain
    // numbers such as 0, 1 and 2.
    void init() { releaseSpareRasters(); }
    void cleanup() { releaseSpareRasters(); }

    void setSizeForOverwrite_data();
    void setSizeForOverwrite();
    void takeSpareRaster_data();
    void takeSpareRaster();
    void reusedRasterCarriesNoOldMetadata();
    void blockReturnsWhenTheLastSharerGoes();
    void shrinkKeepsMetadata();
    void reuseNeverTakesSharedPixels();
    void releaseFreesTheKeptBlocks();
};

void tst_RasterReuse::setSizeForOverwrite_data()
{
    QTest::addColumn<QSize>("start");
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QSize>("outer");
    QTest::newRow("grows") << QSize(20, 10) << QSize(40, 30) << true << QSize(40, 30);
    QTest::newRow("shrinks") << QSize(40, 30) << QSize(20, 10) << true << QSize(20, 10);
    QTest::newRow("same size") << QSize(20, 10) << QSize(20, 10) << true << QSize(20, 10);
    // Widths 3 and 2 both leave no inner width, so there is no raster before or after; the outer
    // size still differs, and that alone must be reported as a change.
    QTest::newRow("new outer, same inner 0") << QSize(3, 10) << QSize(2, 10) << true << QSize(2, 10);
    QTest::newRow("negative counts as 0") << QSize(20, 10) << QSize(-5, 10) << true << QSize(0, 10);
    // The inner size would be 20000 x 5001, or 100,020,000 pixels. A refusal must leave the old
    // outer size in place.
    QTest::newRow("too large is refused") << QSize(20, 10) << QSize(20004, 5005) << false << QSize(20, 10);
    QTest::newRow("large grows") << QSize(20, 10) << QSize(LargeW + 4, LargeH + 4) << true
                                 << QSize(LargeW + 4, LargeH + 4);
}

void tst_RasterReuse::setSizeForOverwrite()
{
    QFETCH(QSize, start);
    QFETCH(QSize, asked);
    QFETCH(bool, accepted);
    QFETCH(QSize, outer);
    PictureSurface s(start.width(), start.height());
    int changes = 0;
    // Set after construction, so that only the resize under test is counted.
    s.setChangeListener([&] { ++changes; });
    QCOMPARE(s.setSizeForOverwrite(asked.width(), asked.height()), accepted);
    QCOMPARE(QSize(s.Width(), s.Height()), outer);
    QCOMPARE(s.raster().isNull(), s.ScaleWidth() == 0 || s.ScaleHeight() == 0);
    if (!s.raster().isNull())
        QCOMPARE(s.raster().size(), QSize(s.ScaleWidth(), s.ScaleHeight()));
    // One call reports at most one change. The refused row and the same-size row both end at the
    // start size and expect none.
    QCOMPARE(changes, outer == start ? 0 : 1);
}

void tst_RasterReuse::takeSpareRaster_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<bool>("made");
    QTest::newRow("small") << 3 << 2 << true;
    // 1023 x 512 x 4 is 2,095,104 bytes, 2048 short of a large raster.
    QTest::newRow("just below large") << LargeW - 1 << LargeH << true;
    QTest::newRow("large") << LargeW << LargeH << true;
    QTest::newRow("odd large") << 1999 << 1001 << true;
    QTest::newRow("zero width") << 0 << 5 << false;
    QTest::newRow("negative height") << 5 << -1 << false;
    QTest::newRow("beyond the pixel limit") << 10001 << 10000 << false;
}

void tst_RasterReuse::takeSpareRaster()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(bool, made);
    // The qualifier is needed: inside the class the plain name finds the test slot, not the
    // function under test.
    QImage img = duo::takeSpareRaster(w, h);
    QCOMPARE(!img.isNull(), made);
    if (!made)
        return;
    QCOMPARE(img.size(), QSize(w, h));
    QCOMPARE(img.format(), QImage::Format_RGB32);
    // Rows are packed with no padding, also at odd widths: 1999 pixels make 7996 bytes.
    QCOMPARE(img.bytesPerLine(), qsizetype(w) * 4);
    // Writable in place: filling it makes no copy.
    const uchar* before = img.constBits();
    img.fill(toPixel(RGB(1, 2, 3)));
    QCOMPARE(img.constBits(), before);
    // The last pixel shows that the memory reaches to the end of the raster.
    QCOMPARE(readPixel(img, w - 1, h - 1), RGB(1, 2, 3));
}

void tst_RasterReuse::reusedRasterCarriesNoOldMetadata()
{
    // A large raster with metadata of its own, released by one surface and taken by another.
    QImage img = patterned(LargeW, LargeH).image();
    img.setDotsPerMeterX(1234);
    img.setDotsPerMeterY(2345);
    img.setColorSpace(QColorSpace::SRgb);
    img.setText("Comment", "old");
    PictureSurface first = surfaceWith(Picture(img));
    first.PSet(0, 0, RGB(9, 9, 9)); // its own copy, metadata included
    const uchar* released = first.raster().constBits();
    // img still holds the picture's pixels, so a different address proves that the surface draws
    // in a block of its own.
    QVERIFY(released != img.constBits());
    QCOMPARE(first.raster().dotsPerMeterX(), 1234);
    first.Cls(); // the rebuilt image is the picture again: the copy is let go

    // Read after the release and before the next take, so the differences below belong to the
    // second surface alone.
    const auto before = spareRasterStats();
    PictureSurface second(LargeW + 4, LargeH + 4);
    QCOMPARE(second.raster().constBits(), released); // the very block, reused
    QCOMPARE(spareRasterStats().reused, before.reused + 1);
    QCOMPARE(spareRasterStats().allocated, before.allocated);
    second.setBackColor(RGB(1, 2, 3));

    // A new image supplies Qt's default resolution, so no number for it is assumed here.
    const QImage fresh(1, 1, QImage::Format_RGB32);
    QCOMPARE(second.raster().dotsPerMeterX(), fresh.dotsPerMeterX());
    QCOMPARE(second.raster().dotsPerMeterY(), fresh.dotsPerMeterY());
    QVERIFY(!second.raster().colorSpace().isValid());
    QVERIFY(second.raster().textKeys().isEmpty());
    DUO_COMPARE_IMAGES(second.raster(), filled(LargeW, LargeH, RGB(1, 2, 3)).image());
}

void tst_RasterReuse::blockReturnsWhenTheLastSharerGoes()
{
    QImage raster = duo::takeSpareRaster(LargeW, LargeH);
    QVERIFY(!raster.isNull());
    const uchar* bits = raster.constBits();
    Picture shared(raster);
    raster = QImage();
    QCOMPARE(spareRasterStats().keptBlocks, std::size_t{0}); // the picture still has it
    // The join comes before the counter is read, so the release is complete by then. It also shows
    // that a block may come back from a thread other than the one that took it.
    std::thread([&shared] { shared = Picture(); }).join();   // the last sharer goes elsewhere
    QCOMPARE(spareRasterStats().keptBlocks, std::size_t{1});
    QCOMPARE(duo::takeSpareRaster(LargeW, LargeH).constBits(), bits);
}

void tst_RasterReuse::shrinkKeepsMetadata()
{
    QImage img = patterned(16, 12).image();
    img.setDotsPerMeterX(1234);
    img.setText("Comment", "kept");
    PictureSurface s = surfaceWith(Picture(img));
    // The border takes 4 pixels each way, so an outer 14 x 10 leaves the 10 x 6 corner compared
    // below.
    QVERIFY(s.setSize(14, 10));
    QCOMPARE(s.raster().dotsPerMeterX(), 1234);
    QCOMPARE(s.raster().text("Comment"), QString("kept"));
    DUO_COMPARE_IMAGES(s.raster(), img.copy(0, 0, 10, 6));
}

void tst_RasterReuse::reuseNeverTakesSharedPixels()
{
    // A picture handed out keeps its pixels when the surface it came from moves on.
    PictureSurface s(LargeW + 4, LargeH + 4);
    s.PSet(2, 2, RGB(9, 9, 9));
    const Picture handedOut = s.Image();
    // A deep copy: an image that shared the pixels would change along with them and hide a wrong
    // reuse.
    const QImage expected = handedOut.image().copy();
    s.Cls();
    // The same size as the first surface, so this would be given the first one's block if Cls()
    // had wrongly returned it to the pool.
    PictureSurface other(LargeW + 4, LargeH + 4);
    other.setBackColor(RGB(200, 0, 0));
    QVERIFY(!handedOut.sharesPixelsWith(other.Image()));
    DUO_COMPARE_IMAGES(handedOut.image(), expected);
}

void tst_RasterReuse::releaseFreesTheKeptBlocks()
{
    {
        const QImage a = duo::takeSpareRaster(LargeW, LargeH);
        // Taken while the first is still held, so it needs a second block. Together they are 2 MB
        // and 4 MB, the three large rasters' worth checked below; both go back at the closing
        // brace.
        const QImage b = duo::takeSpareRaster(LargeW, 2 * LargeH);
        QVERIFY(!a.isNull() && !b.isNull());
    }
    QCOMPARE(spareRasterStats().keptBlocks, std::size_t{2});
    // A lower bound only, as a block may be larger than the raster in it.
    QVERIFY(spareRasterStats().keptBytes >= 3 * LargeRasterBytes);
    releaseSpareRasters();
    QCOMPARE(spareRasterStats().keptBlocks, std::size_t{0});
    QCOMPARE(spareRasterStats().keptBytes, std::size_t{0});
}

QTEST_APPLESS_MAIN(tst_RasterReuse)
#include "tst_raster_reuse.moc"
