// SPDX-License-Identifier: GPL-3.0-or-later
// TrimByOffset, SplitHalves and CropCopy.
#include <QTest>

#include "fixtures.h"
#include "image_fun/image_fun.h"
#include "tests/support/imagecompare.h"

using namespace duo;
using namespace duo::test;

// Each test pairs with a _data function whose rows QtTest feeds through QFETCH, calling init() and
// cleanup() around each row. Results are checked against a plain copy of the expected pixels,
// against the same cut of a whole-colour surface, or against modelCrop. Sizes come in two kinds
// throughout: the outer size of a surface, and the inner size of its picture and raster, which is
// 4 less in each direction.
class tst_Cuts : public QObject {
    Q_OBJECT

private slots:
    // The thread count is process-wide: every test starts from, and leaves, the default.
    void init() { setOperationThreads(0); }
    void cleanup() { setOperationThreads(0); }

    void trim_data();
    void trim();

    void splitHalves_data();
    void splitHalves();
    void splitHalvesIntoItsSource();
    void cutsOfChannelSurfaces_data();
    void cutsOfChannelSurfaces();

    void cropPartExample();
    void cropSizesAndStatus_data();
    void cropSizesAndStatus();
    void cropMatchesColumnScan_data();
    void cropMatchesColumnScan();
};

void tst_Cuts::trim_data()
{
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    // The expected Status as a number, cast back in trim(). It is 0 where dx or dy reaches the
    // outer size, and 1 otherwise, even when there is nothing to cut.
    QTest::addColumn<int>("status");
    QTest::addColumn<QSize>("trimmedOuter");
    QTest::addColumn<QSize>("mainPicture"); // invalid: main keeps its old picture
    // dx 6 takes the outer width from 204 to 198, while the negative dy cuts no rows. Main
    // receives the inner part, 198 - 4 by 154 - 4.
    QTest::newRow("worked example") << QSize(204, 154) << 6 << -2 << 1 << QSize(198, 154) << QSize(194, 150);
    QTest::newRow("no offset changes nothing") << QSize(204, 154) << 0 << 0 << 1 << QSize(204, 154) << QSize();
    QTest::newRow("both offsets") << QSize(30, 20) << 3 << 2 << 1 << QSize(27, 18) << QSize(23, 14);
    QTest::newRow("negative dx trims only rows") << QSize(30, 20) << -4 << 3 << 1 << QSize(30, 17) << QSize(26, 13);
    // A cut equal to the size is already refused: 30 - 30 would leave no column. Neither surface
    // may change then.
    QTest::newRow("dx as large as the width") << QSize(30, 20) << 30 << 0 << 0 << QSize(30, 20) << QSize();
    QTest::newRow("dy as large as the height") << QSize(30, 20) << -1 << 20 << 0 << QSize(30, 20) << QSize();
    QTest::newRow("dy beyond the height") << QSize(30, 20) << 1 << 25 << 0 << QSize(30, 20) << QSize();
    // 30 - 27 leaves an outer width of 3, too narrow for the border of 4. The cut still goes ahead
    // and main gets an empty picture. QSize(0, 0) is valid but empty, which trim() tells apart
    // from the invalid QSize().
    QTest::newRow("no inner width left") << QSize(30, 20) << 27 << 0 << 1 << QSize(3, 20) << QSize(0, 0);
    QTest::newRow("large") << QSize(1504, 1004) << 5 << 7 << 1 << QSize(1499, 997) << QSize(1495, 993);
    QTest::newRow("cutting most of it") << QSize(30, 20) << 12 << 9 << 1 << QSize(18, 11) << QSize(14, 7);
    QTest::newRow("large, cutting half") << QSize(1504, 1004) << 750 << 0 << 1 << QSize(754, 1004) << QSize(750, 1000);
}

void tst_Cuts::trim()
{
    QFETCH(QSize, outer);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(int, status);
    QFETCH(QSize, trimmedOuter);
    QFETCH(QSize, mainPicture);
    // The picture is made 4 smaller than the wanted outer size, so 204 x 154 needs a pattern of
    // 200 x 150.
    PictureSurface trimmed = surfaceWith(patterned(outer.width() - 4, outer.height() - 4));
    trimmed.PSet(0, 0, RGB(1, 2, 3)); // drawing goes along
    // A deep copy taken before the cut, because TrimByOffset changes this surface in place and the
    // expected pixels come from its earlier state.
    const QImage before = trimmed.raster().copy();
    // A small picture with a seed of its own, so that main keeping it can be told from main being
    // given something new.
    const Picture oldMain = patterned(5, 5, 9);
    PictureSurface main = surfaceWith(oldMain);

    QCOMPARE(TrimByOffset(trimmed, main, std::int16_t(dx), std::int16_t(dy)), Status(status));
    QCOMPARE(QSize(trimmed.Width(), trimmed.Height()), trimmedOuter);
    // Three outcomes: an invalid size means both surfaces are as before, an empty one that main's
    // picture was emptied, and any other that both show the kept part.
    if (!mainPicture.isValid()) {
        QCOMPARE(main.picture(), oldMain);
        DUO_COMPARE_IMAGES(trimmed.raster(), before);
    } else if (mainPicture.isEmpty()) {
        QVERIFY(main.picture().isEmpty());
    } else {
        // The cut takes columns from the right and rows from the bottom, so what is kept starts at
        // (0, 0). With offsets 3 and 2, a 26 x 16 raster keeps its first 23 columns and 14 rows.
        const QImage kept = before.copy(0, 0, mainPicture.width(), mainPicture.height());
        DUO_COMPARE_IMAGES(trimmed.raster(), kept);
        DUO_COMPARE_IMAGES(main.picture().image(), kept);
        QCOMPARE(QSize(main.Width(), main.Height()), mainPicture + QSize(4, 4));
    }
}

void tst_Cuts::splitHalves_data()
{
    QTest::addColumn<QSize>("inner");
    QTest::addColumn<bool>("withPicture");
    // The outer width is half the inner width, rounded down, plus 2, and the height stays as it
    // was: 200 gives 102, 7 gives 5. An output thus shows 98 columns of a source 200 wide.
    QTest::addColumn<QSize>("outputOuter");
    QTest::addColumn<int>("rightFrom"); // the first source column the right output shows
    QTest::newRow("worked example") << QSize(200, 100) << true << QSize(102, 104) << 100;
    // 201 / 2 is 100, as for 200, so both rows expect the same output size and the same first
    // column. The right output shows columns 100 to 197.
    QTest::newRow("odd width reads at the floor") << QSize(201, 100) << true << QSize(102, 104) << 100;
    QTest::newRow("small odd width") << QSize(7, 3) << true << QSize(5, 7) << 3;
    // The outer width is 0 + 2, less than the border of 4, so the outputs have a size but no
    // pixels to show.
    QTest::newRow("inner width 1 copies nothing") << QSize(1, 10) << true << QSize(2, 14) << 0;
    QTest::newRow("empty background picture") << QSize(20, 10) << false << QSize(12, 14) << 10;
    QTest::newRow("large") << QSize(2400, 1000) << true << QSize(1202, 1004) << 1200;
}

void tst_Cuts::splitHalves()
{
    QFETCH(QSize, inner);
    QFETCH(bool, withPicture);
    QFETCH(QSize, outputOuter);
    QFETCH(int, rightFrom);
    PictureSurface source(inner.width() + 4, inner.height() + 4);
    // Source, right and left each get a different back colour, so a pixel filled from the wrong
    // surface shows up in the comparison.
    source.setBackColor(RGB(11, 22, 33));
    if (withPicture)
        source.setPicture(patterned(inner.width(), inner.height()));
    // Drawing over the picture: only the right output takes it.
    for (int x = 0; x < inner.width(); x += 3)
        source.PSet(x, x % inner.height(), RGB(250, 0, 250));
    // Taken after the dots are drawn, because the right output is compared with the raster
    // including them, while the left one is compared with the picture alone.
    const QImage sourceImage = source.raster().copy();
    PictureSurface right, left;
    right.setBackColor(RGB(1, 1, 1));
    left.setBackColor(RGB(2, 2, 2));
    left.setSize(300, 300); // a picture-less source leaves the left output its own size first

    QCOMPARE(SplitHalves(source, right, left), Status::Done);
    for (const PictureSurface* out : {&right, &left})
        QCOMPARE(QSize(out->Width(), out->Height()), outputOuter);
    // Not positive for the source of inner width 1. The right output then has a null raster, which
    // is checked apart below.
    const int w = right.ScaleWidth();
    const int h = right.ScaleHeight();
    if (withPicture)
        DUO_COMPARE_IMAGES(left.raster(), source.picture().image().copy(0, 0, w, h));
    else
        DUO_COMPARE_IMAGES(left.raster(), filled(w, h, RGB(2, 2, 2)).image());
    if (w > 0)
        DUO_COMPARE_IMAGES(right.raster(), sourceImage.copy(rightFrom, 0, w, h));
    else
        QVERIFY(right.raster().isNull());
}

void tst_Cuts::splitHalvesIntoItsSource()
{
    // Cleared and halved before the scan, the source has no pixel left at the columns read:
    // it ends up showing the left part of its own picture.
    const Picture pic = patterned(200, 100);
    PictureSurface source = surfaceWith(pic);
    // A dot that must not survive: both results are compared with pic itself, so drawing left over
    // from before the clearing would fail the test.
    source.PSet(5, 5, RGB(0, 0, 0));
    PictureSurface left;
    QCOMPARE(SplitHalves(source, source, left), Status::Done);
    // 200 / 2 + 2 is 102, and less the border that leaves the 98 columns compared below.
    QCOMPARE(QSize(source.Width(), source.Height()), QSize(102, 104));
    DUO_COMPARE_IMAGES(source.raster(), pic.image().copy(0, 0, 98, 100));
    DUO_COMPARE_IMAGES(left.raster(), pic.image().copy(0, 0, 98, 100));
}

void tst_Cuts::cutsOfChannelSurfaces_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    // False cuts the split's own channel view; true first rewrites its levels into a one-byte
    // plane, so both ways of storing a channel take the same checks.
    QTest::addColumn<bool>("planes");
    QTest::newRow("odd width, views") << 301 << 40 << false;
    QTest::newRow("large, views") << 1601 << 1200 << false;
    QTest::newRow("odd width, planes") << 301 << 40 << true;
    QTest::newRow("large, planes") << 1601 << 1200 << true;
}

void tst_Cuts::cutsOfChannelSurfaces()
{
    // The halves and the trim of a channel surface (one byte a pixel) whose picture is a
    // channel picture, as Split Main makes them, are channel surfaces with the colours that
    // the same cuts of a whole surface give.
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(bool, planes);
    const PictureSurface source = surfaceWith(patterned(w, h, 2));
    PictureSurface red, green, blue;
    QCOMPARE(SplitChannels(source, red, green, blue), Status::Done);
    for (PictureSurface* split : {&red, &green, &blue}) {
        // The split's channels view the source; as planes, the same levels in bytes of their own.
        QVERIFY(isChannelView(split->stored()));
        Picture picture = split->Image();
        if (planes) {
            // Dereferencing needs a surface that has a channel, as the three outputs of
            // SplitChannels do here.
            const Channel c = *split->channel();
            // The plane is filled row by row: readChannelLevels writes the levels of row y, from
            // column 0 on, straight into the plane's scan line.
            QImage plane = makeChannelPlane(split->ScaleWidth(), split->ScaleHeight(), c);
            for (int y = 0; y < plane.height(); ++y)
                readChannelLevels(split->stored(), c, 0, y, plane.width(), plane.scanLine(y));
            picture = Picture::ofChannel(plane, c);
        }
        PictureSurface own;
        own.setPicture(picture);
        PictureSurface* channel = &own;
        QVERIFY(channel->channel().has_value());
        // The reference: a surface of the same outer size whose picture is a deep copy of the
        // colours the channel surface shows. Each cut is made on both and the results compared.
        PictureSurface whole(channel->Width(), channel->Height());
        whole.setPicture(Picture(channel->raster().copy()));
        // All four outputs start at 9 x 9, which is the size of no result here, so each must be
        // resized by the split. A source of 301 x 40 gives halves of 152 x 44.
        PictureSurface right(9, 9), left(9, 9), wholeRight(9, 9), wholeLeft(9, 9);
        QCOMPARE(SplitHalves(*channel, right, left), Status::Done);
        QCOMPARE(SplitHalves(whole, wholeRight, wholeLeft), Status::Done);
        QCOMPARE(right.channel(), channel->channel());
        QCOMPARE(left.channel(), channel->channel());
        // The halves of a view are views of the same picture; a plane's are planes.
        QCOMPARE(isChannelView(right.stored()), !planes);
        QCOMPARE(isChannelView(left.stored()), !planes);
        // The raster comparison covers the inner area only, so the outer sizes are compared
        // separately.
        QCOMPARE(QSize(right.Width(), right.Height()), QSize(wholeRight.Width(), wholeRight.Height()));
        QCOMPARE(QSize(left.Width(), left.Height()), QSize(wholeLeft.Width(), wholeLeft.Height()));
        DUO_COMPARE_IMAGES(right.raster(), wholeRight.raster());
        DUO_COMPARE_IMAGES(left.raster(), wholeLeft.raster());

        PictureSurface main, wholeMain;
        // The trim works on the right half in place, so it has to follow the comparison of the
        // halves. For the source of 301 x 40 it takes 152 x 44 to 149 x 42 and gives main 145 x 38
        // pixels.
        QCOMPARE(TrimByOffset(right, main, 3, 2), Status::Done);
        QCOMPARE(TrimByOffset(wholeRight, wholeMain, 3, 2), Status::Done);
        QCOMPARE(right.channel(), channel->channel());
        DUO_COMPARE_IMAGES(right.raster(), wholeRight.raster());
        DUO_COMPARE_IMAGES(main.raster(), wholeMain.raster());
        // Main began as a fresh surface, so it can have the channel only from the picture that the
        // trim handed it.
        QCOMPARE(main.channel(), channel->channel());
    }
}

void tst_Cuts::cropPartExample()
{
    const PictureSurface source = surfaceWith(patterned(200, 100));
    PictureSurface dest;
    // Both corners belong to the crop: 10 to 109 is 100 columns and 20 to 69 is 50 rows. That is
    // the outer size, so only 96 x 46 pixels from (10, 20) are shown.
    QCOMPARE(CropCopy(source, dest, 10, 20, 109, 69), Status::Done);
    QCOMPARE(QSize(dest.Width(), dest.Height()), QSize(100, 50));
    DUO_COMPARE_IMAGES(dest.raster(), source.raster().copy(10, 20, 96, 46));
}

void tst_Cuts::cropSizesAndStatus_data()
{
    QTest::addColumn<QRect>("corners"); // (x1, y1) and (x2, y2) as left/top and right/bottom
    QTest::addColumn<int>("status");
    QTest::addColumn<QSize>("destOuter"); // invalid: dest untouched
    // The QRect merely carries four numbers. Built from two points, it gives them back unchanged
    // through left(), top(), right() and bottom(), even when they are reversed.
    auto corners = [](int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); };
    // A single point, and corners reversed in both directions, count as success but leave dest
    // alone. One column or a reversal in one direction still resizes it.
    QTest::newRow("single point") << corners(5, 5, 5, 5) << 1 << QSize();
    QTest::newRow("reversed both ways") << corners(9, 9, 3, 3) << 1 << QSize();
    QTest::newRow("one column") << corners(5, 2, 5, 20) << 1 << QSize(1, 19);
    QTest::newRow("reversed in x by one") << corners(5, 2, 4, 20) << 1 << QSize(0, 19);
    // 3 - 10 + 1 is -6, and the width is held at 0 instead. The 19 rows from 2 to 20 remain.
    QTest::newRow("reversed in x by more: width 0") << corners(10, 2, 3, 20) << 1 << QSize(0, 19);
    QTest::newRow("reversed in y by more: height 0") << corners(1, 30, 12, 2) << 1 << QSize(12, 0);
    // The extremes of a 16-bit coordinate make 65536 columns and rows. The next row is 32768 x
    // 4001, about 131 million pixels, and is refused as well.
    QTest::newRow("too large both ways") << corners(-32768, -32768, 32767, 32767) << 0 << QSize();
    QTest::newRow("too large, one way") << corners(0, 0, 32767, 4000) << 0 << QSize();
}

void tst_Cuts::cropSizesAndStatus()
{
    QFETCH(QRect, corners);
    QFETCH(int, status);
    QFETCH(QSize, destOuter);
    const PictureSurface source = surfaceWith(patterned(40, 30));
    PictureSurface dest(20, 20);
    // The dot and the copy after it let an untouched dest be told from one that was cleared but
    // kept its size.
    dest.PSet(3, 3, RGB(1, 2, 3));
    const QImage before = dest.raster().copy();

    QCOMPARE(CropCopy(source, dest, std::int16_t(corners.left()), std::int16_t(corners.top()),
                      std::int16_t(corners.right()), std::int16_t(corners.bottom())),
             Status(status));
    if (!destOuter.isValid()) {
        QCOMPARE(QSize(dest.Width(), dest.Height()), QSize(20, 20));
        DUO_COMPARE_IMAGES(dest.raster(), before);
    } else {
        QCOMPARE(QSize(dest.Width(), dest.Height()), destOuter);
        // Each valid size in the table has a side below the border of 4, so dest is resized but
        // has no inner raster.
        QVERIFY(dest.raster().isNull());
    }
}

void tst_Cuts::cropMatchesColumnScan_data()
{
    QTest::addColumn<QSize>("source"); // inner size
    QTest::addColumn<QRect>("corners");
    QTest::addColumn<bool>("destPicture");
    QTest::addColumn<bool>("intoItself");
    auto corners = [](int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); };
    const QSize s(30, 20);
    QTest::newRow("inside") << s << corners(3, 2, 20, 15) << false << false;
    // The crop is 41 x 36 outside and 37 x 32 inside, but from (10, 5) the source has only 20
    // columns and 15 rows left.
    QTest::newRow("beyond right and bottom") << s << corners(10, 5, 50, 40) << false << false;
    QTest::newRow("beyond, over a destination picture") << s << corners(10, 5, 50, 40) << true << false;
    // -5 to 10 is 16 columns, of which 12 are shown; the first 5 lie left of the source, and the
    // first 3 rows above it.
    QTest::newRow("negative corner") << s << corners(-5, -3, 10, 8) << true << false;
    // The source is 34 x 24 outside and 30 x 20 inside, so only columns 28 and 29 and rows 18 and
    // 19 hold picture pixels.
    QTest::newRow("within the outer size, beyond the inner") << s << corners(28, 18, 40, 30) << false << false;
    QTest::newRow("reversed in y") << s << corners(3, 10, 20, 9) << false << false;
    QTest::newRow("into itself") << s << corners(3, 2, 20, 15) << false << true;
    QTest::newRow("into itself at the origin") << s << corners(0, 0, 15, 10) << false << true;
    QTest::newRow("into itself, left of the origin") << s << corners(-3, 2, 20, 15) << false << true;
    QTest::newRow("into itself, above the origin") << s << corners(0, -2, 15, 10) << false << true;
    // The crop asks for 59 x 50 from a surface of 34 x 24, so the surface being read also has to
    // grow.
    QTest::newRow("into itself, growing") << s << corners(2, 1, 60, 50) << false << true;
    QTest::newRow("large") << QSize(1500, 1000) << corners(100, 50, 1400, 950) << false << false;
    QTest::newRow("large, beyond") << QSize(1500, 1000) << corners(-60, 40, 1600, 1020) << true << false;
}

void tst_Cuts::cropMatchesColumnScan()
{
    QFETCH(QSize, source);
    QFETCH(QRect, corners);
    QFETCH(bool, destPicture);
    QFETCH(bool, intoItself);
    // One source and one destination. CropCopy and the model each get a pair of their own, since a
    // crop changes its destination, and its source too when they are the same surface.
    struct Setup {
        PictureSurface source, dest;
    };
    auto makeSetup = [&](Setup& st) {
        st.source.setBackColor(RGB(5, 6, 7));
        st.source.setPicture(patterned(source.width(), source.height(), 1));
        // A dot in the last inner column, (29, 4) in the small source. Among the small crops, only
        // the growing one reaches it.
        st.source.PSet(source.width() - 1, 4, RGB(255, 0, 0));
        st.dest.setBackColor(RGB(80, 90, 100));
        if (destPicture)
            st.dest.setPicture(patterned(25, 16, 2));
        st.dest.PSet(0, 0, RGB(0, 0, 255)); // drawing that the clearing removes
    };
    Setup fast, model;
    makeSetup(fast);
    makeSetup(model);
    // For a crop into itself the source serves as destination too, on both sides alike, and
    // st.dest goes unused.
    PictureSurface& fastDest = intoItself ? fast.source : fast.dest;
    PictureSurface& modelDest = intoItself ? model.source : model.dest;
    const int x1 = corners.left(), y1 = corners.top(), x2 = corners.right(), y2 = corners.bottom();

    QCOMPARE(CropCopy(fast.source, fastDest, std::int16_t(x1), std::int16_t(y1), std::int16_t(x2), std::int16_t(y2)),
             Status::Done);
    modelCrop(model.source, modelDest, x1, y1, x2, y2);
    // Sizes go first, since two results without an inner area would not differ in their pixels, as
    // with the row reversed in y.
    QCOMPARE(QSize(fastDest.Width(), fastDest.Height()), QSize(modelDest.Width(), modelDest.Height()));
    DUO_COMPARE_IMAGES(fastDest.raster(), modelDest.raster());
}

// Runs the tests without creating an application object, so nothing here may depend on one. The
// moc file is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(tst_Cuts)
#include "tst_cuts.moc"
