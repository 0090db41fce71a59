// SPDX-License-Identifier: GPL-3.0-or-later
// The work-surface model: sizes with the frame, picture and back colour, Cls, resizing,
// pixel reads and writes, and that pictures share pixels instead of copying them.

#include <QTest>

#include "tests/support/imagecompare.h"
#include "platform/picture/raster_alloc.h"
#include "platform/picture/surface.h"

using namespace duo;

namespace {

// A w x h picture whose pixel (x, y) is RGB(x, y, 7), so every position is recognisable.
Picture gradient(int w, int h)
{
    // RGB counts components above 255 as 255, so positions can only be told apart up to column and
    // row 255. Larger gradients, such as the 1000 x 700 one below, repeat their last
    // distinguishable colour beyond that.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, toPixel(RGB(x, y, 7)));
    return Picture(img);
}

// A w x h channel picture of channel c whose level at (x, y) is (3x + 5y) mod 256.
Picture channelPicture(int w, int h, Channel c)
{
    // The plane holds one byte per pixel, so the loop writes levels straight into its scan lines
    // with no colour conversion. The mask wraps the level: at (299, 199) the sum is 897 + 995 =
    // 1892, which leaves 100.
    QImage plane = makeChannelPlane(w, h, c);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            plane.scanLine(y)[x] = static_cast<uchar>((3 * x + 5 * y) & 0xff);
    return Picture::ofChannel(plane, c);
}

// The view of channel c of a w x h raster whose channel c holds channelPicture's levels
// and whose other channels hold other colours; raster gets the viewed raster.
Picture channelView(int w, int h, Channel c, QImage& raster)
{
    // The raster goes back through the reference so that a test can compare its address and its
    // contents later. Both matter: a view must point at these very pixels, and changing a surface
    // must leave them alone.
    raster = QImage(w, h, QImage::Format_RGB32);
    // The mask clears channel c in the filler colour before the level is put in, so the other two
    // channels hold unrelated values. If a read let them leak through, the result would differ
    // from the plane of the same levels.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            raster.setPixel(x, y,
                            (qRgb(x * 11, y * 3 + 1, 200 - x) & ~channelMask(c))
                                | channelPixel(c, static_cast<std::uint8_t>((3 * x + 5 * y) & 0xff)));
    return Picture::ofChannel(raster, c);
}

// The expected colour number for both channelPicture and channelView. It repeats their level
// formula, so the three must change together.
ColorValue levelAt(Channel c, int x, int y)
{
    return channelValue(c, static_cast<std::uint8_t>((3 * x + 5 * y) & 0xff));
}

// The colour numbers of a surface, read through Point.
QImage pointsOf(const PictureSurface& s)
{
    // Going pixel by pixel through Point gives a second reading of the surface, independent of
    // raster(). Tests compare the two to show that a channel surface and its expanded raster
    // agree. An inner size of 0 gives a null image.
    QImage img(s.ScaleWidth(), s.ScaleHeight(), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, toPixel(s.Point(x, y)));
    return img;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table first, and the
// slot of the same name without the ending then runs once per row, fetching the columns by name. A
// column's name and type must therefore match in both. The tests build their own surfaces and pass
// nothing to each other, so their order does not matter.
class tst_Surface : public QObject {
    Q_OBJECT
private slots:
    void colourNumbersMapToPixels_data();
    void colourNumbersMapToPixels();
    void startSizeAndFrame_data();
    void startSizeAndFrame();
    void pointOutsideInnerArea_data();
    void pointOutsideInnerArea();
    void pictureSetsInnerSize();
    void emptyPictureKeepsSize();
    void clsDiscardsDrawing();
    void backColorRepaints();
    void resizeKeepsTopLeftAndPaintsNewAreaAsCls_data();
    void resizeKeepsTopLeftAndPaintsNewAreaAsCls();
    void oversizedResizeIsRefused();
    void imageSharesPixelsUntilWritten();
    void overwriteAreaKeepsTheRest_data();
    void overwriteAreaKeepsTheRest();
    void psetOutsideDoesNothing();
    void changeListenerHearsChanges();

    void channelPictureReadsAsItsColours_data();
    void channelPictureReadsAsItsColours();
    void channelSurfaceKeepsOneBytePerPixel();
    void channelSurfacePSet_data();
    void channelSurfacePSet();
    void channelSurfaceResize_data();
    void channelSurfaceResize();
    void channelSurfaceRestore();
    void channelViewReadsAsItsChannel_data();
    void channelViewReadsAsItsChannel();
    void channelViewChangesAsAPlane_data();
    void channelViewChangesAsAPlane();
    void shrinkSharingCopiesNothing();
    void backColourIsPaintedOnlyWhenLookedAt_data();
    void backColourIsPaintedOnlyWhenLookedAt();
};

void tst_Surface::colourNumbersMapToPixels_data()
{
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("number");
    QTest::newRow("black") << 0 << 0 << 0 << 0;
    QTest::newRow("red") << 255 << 0 << 0 << 255;
    QTest::newRow("green level 1") << 0 << 1 << 0 << 256;
    QTest::newRow("blue") << 0 << 0 << 255 << 16711680;
    QTest::newRow("white") << 255 << 255 << 255 << 16777215;
    // Red is the lowest byte of a colour number, then green, then blue: 100 + 12800 + 13107200 =
    // 13120100.
    QTest::newRow("mixed") << 100 << 50 << 200 << 100 + 256 * 50 + 65536 * 200;
    // The clamp works on each component by itself. Without it, 300 would carry 44 into red and 1
    // into green.
    QTest::newRow("components above 255 count as 255") << 300 << 999 << 256 << 16777215;
}

void tst_Surface::colourNumbersMapToPixels()
{
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    QFETCH(int, number);
    QCOMPARE(RGB(r, g, b), number);
    // A QRgb keeps red in its high colour byte and a colour number keeps it in the low one, so the
    // components are checked one by one. A swap of red and blue would otherwise pass for greys.
    const QRgb p = toPixel(number);
    QCOMPARE(qRed(p), std::min(r, 255));
    QCOMPARE(qGreen(p), std::min(g, 255));
    QCOMPARE(qBlue(p), std::min(b, 255));
    QCOMPARE(qAlpha(p), 255);
    // Converting back drops the alpha of 255, so the number survives the round trip unchanged.
    QCOMPARE(fromPixel(p), number);
}

void tst_Surface::startSizeAndFrame_data()
{
    QTest::addColumn<int>("outerW");
    QTest::addColumn<int>("outerH");
    QTest::addColumn<int>("innerW");
    QTest::addColumn<int>("innerH");
    // The frame takes 4 off each dimension, so 25 x 17 outside leaves 21 x 13 inside.
    QTest::newRow("start surface") << 25 << 17 << 21 << 13;
    QTest::newRow("outer 4 is inner 0") << 4 << 4 << 0 << 0;
    QTest::newRow("outer 3 is inner 0, not -1") << 3 << 10 << 0 << 6;
    QTest::newRow("outer 0") << 0 << 0 << 0 << 0;
    QTest::newRow("negative counts as 0") << -5 << 9 << 0 << 5;
}

void tst_Surface::startSizeAndFrame()
{
    QFETCH(int, outerW);
    QFETCH(int, outerH);
    QFETCH(int, innerW);
    QFETCH(int, innerH);
    PictureSurface s(outerW, outerH);
    QCOMPARE(s.ScaleWidth(), innerW);
    QCOMPARE(s.ScaleHeight(), innerH);
    QCOMPARE(s.raster().width(), innerW);
    // A QImage with a zero dimension is null and reports height 0 as well. For outer 3 x 10 the
    // surface therefore still says ScaleHeight 6 while its raster has height 0. The width check
    // above needs no such case, because each row here without an inner area has inner width 0.
    QCOMPARE(s.raster().height(), innerW > 0 && innerH > 0 ? innerH : 0);
    QCOMPARE(s.BackColor(), ButtonFace);
    QVERIFY(s.picture().isEmpty());
    // With an inner extent of 0 the last pixel would be at -1, which is outside and has no colour
    // to check.
    if (innerW > 0 && innerH > 0)
        QCOMPARE(s.Point(innerW - 1, innerH - 1), ButtonFace);
}

void tst_Surface::pointOutsideInnerArea_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("expected");
    // A 10 x 8 picture on the surface: inner area 10 x 8.
    QTest::newRow("top-left") << 0 << 0 << RGB(0, 0, 7);
    // The last valid position is (width - 1, height - 1). The next two rows step one past it on
    // each axis, which catches an off-by-one in the bounds check.
    QTest::newRow("bottom-right") << 9 << 7 << RGB(9, 7, 7);
    QTest::newRow("just right") << 10 << 0 << NoColor;
    QTest::newRow("just below") << 0 << 8 << NoColor;
    QTest::newRow("left") << -1 << 3 << NoColor;
    QTest::newRow("above") << 3 << -1 << NoColor;
}

void tst_Surface::pointOutsideInnerArea()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, expected);
    PictureSurface s;
    s.setPicture(gradient(10, 8));
    QCOMPARE(s.Point(x, y), expected);
}

void tst_Surface::pictureSetsInnerSize()
{
    PictureSurface s;
    // Drawn before the picture is set, so that the check of (0, 0) below can tell a replaced
    // drawing from one carried over.
    s.PSet(0, 0, RGB(1, 2, 3));
    const Picture p = gradient(30, 20);
    s.setPicture(p);
    QCOMPARE(s.Width(), 34);
    QCOMPARE(s.Height(), 24);
    QCOMPARE(s.Point(0, 0), RGB(0, 0, 7)); // the drawing went with the old picture
    DUO_COMPARE_IMAGES(s.Image().image(), p.image());
    // Equal images alone would also pass if the pixels had been copied; this check rules that out.
    QVERIFY(s.Image().sharesPixelsWith(p));
}

void tst_Surface::emptyPictureKeepsSize()
{
    PictureSurface s(100, 80);
    s.setPicture(gradient(5, 5));
    // Setting the 5 x 5 picture shrank the surface to 9 x 9, so it has to be enlarged again before
    // the empty picture can show that it keeps the current size.
    s.setSize(100, 80);
    s.setPicture(Picture());
    QCOMPARE(s.Width(), 100);
    QCOMPARE(s.Height(), 80);
    QCOMPARE(s.Point(2, 2), ButtonFace);
    // The inner area is 96 x 76, so this is its last pixel. The point (2, 2) above lay under the
    // old picture, while this one lay beside it.
    QCOMPARE(s.Point(95, 75), ButtonFace);
}

void tst_Surface::clsDiscardsDrawing()
{
    PictureSurface s;
    s.setPicture(gradient(6, 6));
    s.PSet(2, 3, RGB(255, 0, 255));
    // Checked before Cls so that the test cannot pass merely because PSet drew nothing.
    QCOMPARE(s.Image().pixel(2, 3), RGB(255, 0, 255));
    s.Cls();
    QCOMPARE(s.Image().pixel(2, 3), RGB(2, 3, 7));
}

void tst_Surface::backColorRepaints()
{
    PictureSurface s(14, 14); // inner 10 x 10
    s.setPicture(gradient(4, 4));
    // The 4 x 4 picture made the surface 8 x 8. Enlarging it again leaves back colour visible from
    // column and row 4 on, which is where the next pixel is drawn.
    s.setSize(14, 14);
    s.PSet(8, 8, RGB(1, 1, 1));
    s.setBackColor(RGB(0, 0, 0));
    QCOMPARE(s.Point(8, 8), 0);            // drawing gone, painted in the new colour
    QCOMPARE(s.Point(3, 3), RGB(3, 3, 7)); // the picture stays on top of it
}

void tst_Surface::resizeKeepsTopLeftAndPaintsNewAreaAsCls_data()
{
    QTest::addColumn<int>("outerW");
    QTest::addColumn<int>("outerH");
    QTest::newRow("wider") << 20 << 12;
    QTest::newRow("higher") << 12 << 20;
    QTest::newRow("narrower") << 8 << 12;
    QTest::newRow("both larger") << 30 << 30;
    // With no columns left the loop over the pixels does not run, and only the sizes and the
    // NoColor check at (0, 0) remain.
    QTest::newRow("to inner 0") << 4 << 12;
}

void tst_Surface::resizeKeepsTopLeftAndPaintsNewAreaAsCls()
{
    QFETCH(int, outerW);
    QFETCH(int, outerH);
    PictureSurface s;
    s.setPicture(gradient(8, 8));    // outer 12 x 12
    s.PSet(1, 1, RGB(9, 9, 9));      // a drawn pixel that must survive in the kept part
    s.setBackColor(RGB(10, 20, 30)); // also a Cls: drawing gone
    // Drawn a second time because setBackColor has just discarded the first one. This is the pixel
    // that the loop expects to survive the resize.
    s.PSet(1, 1, RGB(9, 9, 9));
    QVERIFY(s.setSize(outerW, outerH));
    QCOMPARE(s.Width(), outerW);
    QCOMPARE(s.Height(), outerH);
    const int w = std::max(0, outerW - 4), h = std::max(0, outerH - 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // For outer 20 x 12 the inner area is 16 x 8: columns 0 to 7 show the picture and
            // columns 8 to 15 the new back colour.
            ColorValue expected = (x < 8 && y < 8) ? RGB(x, y, 7) : RGB(10, 20, 30);
            if (x == 1 && y == 1)
                expected = RGB(9, 9, 9);
            QCOMPARE(s.Point(x, y), expected);
        }
    QCOMPARE(s.Point(w, 0), NoColor);
}

void tst_Surface::oversizedResizeIsRefused()
{
    PictureSurface s;
    QVERIFY(!s.setSize(60005, 60005)); // 3.6 gigapixels
    // A refused resize returns false and leaves the surface as it was, here at its start size of
    // 25 x 17.
    QCOMPARE(s.Width(), 25);
    QCOMPARE(s.Height(), 17);
    QVERIFY(s.setSize(10004, 10004)); // exactly 100 megapixels inside
    QCOMPARE(s.ScaleWidth(), 10000);
    // Goes back to a small size, so a surface that has been very large can still be resized.
    QVERIFY(s.setSize(25, 17));
}

void tst_Surface::imageSharesPixelsUntilWritten()
{
    const Picture p = gradient(50, 40);
    PictureSurface s;
    s.setPicture(p);
    // Taken before the write, so three holders now share one block of pixels: p, the snapshot and
    // the surface.
    const Picture snapshot = s.Image();
    QVERIFY(snapshot.sharesPixelsWith(p));
    s.PSet(0, 0, RGB(255, 255, 255));
    // The write detached: neither the picture nor the earlier snapshot changed.
    QCOMPARE(p.pixel(0, 0), RGB(0, 0, 7));
    QCOMPARE(snapshot.pixel(0, 0), RGB(0, 0, 7));
    QCOMPARE(s.Image().pixel(0, 0), RGB(255, 255, 255));
    QCOMPARE(s.picture().pixel(0, 0), RGB(0, 0, 7)); // the background is not the drawing
}

void tst_Surface::overwriteAreaKeepsTheRest_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<bool>("ownsPixels");
    QTest::newRow("inside") << QRect(3, 4, 10, 5) << false;
    QTest::newRow("all but the right columns") << QRect(0, 0, 25, 20) << false;
    QTest::newRow("all but the bottom rows") << QRect(0, 0, 30, 17) << false;
    // Reaches from column -5 to 44 and from row 15 to 44. Clipped to the 30 x 20 raster, that
    // leaves rows 15 to 19 over the full width.
    QTest::newRow("partly outside") << QRect(-5, 15, 50, 30) << false;
    QTest::newRow("everything and more") << QRect(-1, -1, 40, 40) << false;
    QTest::newRow("nothing") << QRect() << false;
    QTest::newRow("outside") << QRect(100, 100, 5, 5) << false;
    // The surface already has a raster that it shares with no picture, so overwriteRaster must
    // return that same memory.
    QTest::newRow("own raster, inside") << QRect(3, 4, 10, 5) << true;
}

void tst_Surface::overwriteAreaKeepsTheRest()
{
    QFETCH(QRect, area);
    QFETCH(bool, ownsPixels);
    const Picture p = gradient(30, 20);
    // A deep copy, since a plain QImage copy would share pixels with p and change along with it if
    // the surface wrote into them by mistake.
    const QImage original = p.image().copy();
    PictureSurface s;
    s.setPicture(p);
    if (ownsPixels)
        s.PSet(29, 19, RGB(29, 19, 7)); // the same colour, on a raster of its own
    const uchar* own = s.raster().constBits();
    // The area tells the surface which pixels the caller is about to replace; those outside it
    // must keep their values. Code that uses this call has to write the whole area inside the
    // raster, as the loop below does, because the test promises nothing about what the area holds
    // before that.
    QImage& r = s.overwriteRaster(area);
    // This holds for an empty or outside area too: the returned raster is writable, so it must
    // never be the picture's own pixels.
    QVERIFY(!s.Image().sharesPixelsWith(p));
    if (ownsPixels)
        QCOMPARE(r.constBits(), own); // nothing to copy
    // setPixel needs coordinates inside the image, so the area is clipped first. An empty
    // intersection has its bottom above its top, so the loop writes nothing and contains() is
    // false throughout the check.
    const QRect written = area.intersected(r.rect());
    for (int y = written.top(); y <= written.bottom(); ++y)
        for (int x = written.left(); x <= written.right(); ++x)
            r.setPixel(x, y, toPixel(RGB(255, 0, 255)));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            QCOMPARE(s.Point(x, y), written.contains(x, y) ? RGB(255, 0, 255) : RGB(x, y, 7));
    DUO_COMPARE_IMAGES(p.image(), original);
}

void tst_Surface::psetOutsideDoesNothing()
{
    PictureSurface s;
    const QImage before = s.Image().image();
    // The start surface is 21 x 13 inside, so x = 21 and y = 13 are the first positions outside.
    // The pixel (20, 12) drawn afterwards is the last one inside.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {21, 0}, {0, 13}, {1000, 1000}})
        s.PSet(x, y, RGB(1, 2, 3));
    DUO_COMPARE_IMAGES(s.Image().image(), before);
    s.PSet(20, 12, RGB(1, 2, 3));
    QCOMPARE(s.Point(20, 12), RGB(1, 2, 3));
}

void tst_Surface::changeListenerHearsChanges()
{
    PictureSurface s;
    int heard = 0;
    s.setChangeListener([&] { ++heard; });
    s.setPicture(gradient(3, 3));
    s.Cls();
    s.setWidth(40);
    s.Refresh();
    // One notification for each of the four calls. setPicture also changes the size here, yet it
    // must still be heard only once.
    QCOMPARE(heard, 4);
    s.PSet(0, 0, 0); // single pixels do not notify; Refresh does
    QCOMPARE(heard, 4);
}

void tst_Surface::channelPictureReadsAsItsColours_data()
{
    QTest::addColumn<int>("channel");
    // The numbers are cast back to Channel in the tests. channelViewReadsAsItsChannel uses the
    // same rows.
    QTest::newRow("red") << 0;
    QTest::newRow("green") << 1;
    QTest::newRow("blue") << 2;
}

void tst_Surface::channelPictureReadsAsItsColours()
{
    QFETCH(int, channel);
    const auto c = static_cast<Channel>(channel);
    const Picture p = channelPicture(37, 23, c);
    QCOMPARE(p.channel(), std::optional<Channel>(c));
    // What is stored is the one-byte plane; only image() gives 32-bit pixels.
    QCOMPARE(p.stored().format(), QImage::Format_Indexed8);
    QImage whole(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            QCOMPARE(p.pixel(x, y), levelAt(c, x, y));
            whole.setPixel(x, y, toPixel(levelAt(c, x, y)));
        }
    QCOMPARE(p.pixel(37, 0), NoColor);
    // Its image is the whole raster of the same colour numbers, made once for its copies.
    QCOMPARE(p.image().format(), QImage::Format_RGB32);
    DUO_COMPARE_IMAGES(p.image(), whole);
    const Picture copy = p;
    // Equal addresses show that the expanded image is shared between copies and not built again
    // for each.
    QCOMPARE(copy.image().constBits(), p.image().constBits());
    // Equality goes by colour, not by storage, and has to hold with the plane on either side.
    QVERIFY(p == Picture(whole));
    QVERIFY(Picture(whole) == p);
    // The level at (5, 5) is 15 + 25 = 40, so RGB(1, 1, 1) differs from the old colour whichever
    // channel is tested.
    whole.setPixel(5, 5, toPixel(RGB(1, 1, 1)));
    QVERIFY(!(p == Picture(whole)));
    // Each level's colour: only the channel's component.
    for (int v : {0, 1, 128, 255}) {
        QCOMPARE(channelLevel(c, channelValue(c, static_cast<std::uint8_t>(v))), std::optional<std::uint8_t>(v));
        QCOMPARE(fromPixel(channelPixel(c, static_cast<std::uint8_t>(v))),
                 channelValue(c, static_cast<std::uint8_t>(v)));
    }
    // Adds level 1 of the next channel, wrapping from blue to red. For red that is 9 + 256 = 265,
    // which is no pure red level, so there is no level to return.
    QCOMPARE(channelLevel(c, channelValue(c, 9) + channelValue(static_cast<Channel>((channel + 1) % 3), 1)),
             std::nullopt);
}

void tst_Surface::channelSurfaceKeepsOneBytePerPixel()
{
    // A surface given a channel picture of its inner size keeps the plane; the pictures it
    // hands out share it, and Cls or a new back colour rebuild it as a plane again.
    const Picture p = channelPicture(300, 200, Channel::Green);
    PictureSurface s;
    s.setPicture(p);
    QCOMPARE(s.channel(), std::optional<Channel>(Channel::Green));
    // A 32-bit raster of 300 columns needs 1200 bytes per line. The bound of 600 leaves room for
    // line padding but not for whole pixels.
    QVERIFY(s.stored().bytesPerLine() < 2 * 300);
    QVERIFY(s.Image().sharesPixelsWith(p));
    QCOMPARE(s.Image().channel(), std::optional<Channel>(Channel::Green));
    QCOMPARE(s.Point(299, 199), levelAt(Channel::Green, 299, 199));
    DUO_COMPARE_IMAGES(s.raster(), p.image());
    // The picture covers the whole inner area, so no back colour shows and the surface can remain
    // a plane.
    s.setBackColor(RGB(9, 9, 9));
    QCOMPARE(s.channel(), std::optional<Channel>(Channel::Green));
    DUO_COMPARE_IMAGES(s.raster(), p.image());

    // Where the back colour shows beside the picture the surface is whole.
    PictureSurface larger(8, 8);
    larger.setBackColor(RGB(9, 8, 7));
    QVERIFY(larger.setSize(300 + 4, 200 + 4));
    larger.setPicture(Picture()); // keeps its size, all back colour
    QVERIFY(!larger.channel());
    larger.setPicture(channelPicture(300, 200, Channel::Blue));
    QCOMPARE(larger.channel(), std::optional<Channel>(Channel::Blue));
    // The inner width becomes 306. Columns 300 to 305 show RGB(9, 8, 7), which one channel cannot
    // hold, so the surface has to become whole.
    QVERIFY(larger.setWidth(larger.Width() + 6));
    QVERIFY(!larger.channel());
    QCOMPARE(larger.Point(299, 10), levelAt(Channel::Blue, 299, 10));
    QCOMPARE(larger.Point(303, 10), RGB(9, 8, 7));
}

void tst_Surface::channelSurfacePSet_data()
{
    QTest::addColumn<int>("colour");
    QTest::addColumn<bool>("staysChannel");
    QTest::newRow("a level of its channel") << RGB(0, 77, 0) << true;
    // Black is level 0 of whichever channel the surface holds, so it never forces a whole raster.
    QTest::newRow("black, level 0") << 0 << true;
    QTest::newRow("the channel's top level") << RGB(0, 255, 0) << true;
    QTest::newRow("another channel's colour") << RGB(77, 0, 0) << false;
    QTest::newRow("a whole colour") << RGB(1, 2, 3) << false;
    // Masking with 0xffffff leaves 0x00ff00, which is green level 255. The mask has to come before
    // the channel test, or the high bits would make this look like a foreign colour.
    QTest::newRow("high bits are dropped") << static_cast<int>(0x7f00ff00) << true;
}

void tst_Surface::channelSurfacePSet()
{
    QFETCH(int, colour);
    QFETCH(bool, staysChannel);
    const Picture p = channelPicture(40, 30, Channel::Green);
    PictureSurface s;
    s.setPicture(p);
    const Picture before = s.Image();
    s.PSet(11, 7, colour);
    QCOMPARE(s.Point(11, 7), colour & 0xffffff);
    QCOMPARE(s.channel().has_value(), staysChannel);
    // Every other pixel reads as before, and the pictures handed out earlier are unchanged.
    QImage expected = p.image().copy();
    expected.setPixel(11, 7, toPixel(colour & 0xffffff));
    // Read once through Point and once through raster(), because both must be right whether the
    // write kept the plane or turned the surface whole.
    DUO_COMPARE_IMAGES(pointsOf(s), expected);
    DUO_COMPARE_IMAGES(s.raster(), expected);
    DUO_COMPARE_IMAGES(before.image(), p.image());
    QCOMPARE(before.pixel(11, 7), levelAt(Channel::Green, 11, 7));
    // Its picture is still the channel picture, which Cls brings back.
    QVERIFY(s.picture().sharesPixelsWith(p));
    // The background kept its plane, so Cls makes a channel surface again even after a foreign
    // colour had turned the drawing whole.
    s.Cls();
    QCOMPARE(s.channel(), std::optional<Channel>(Channel::Green));
    DUO_COMPARE_IMAGES(s.raster(), p.image());
    s.PSet(40, 0, colour); // outside: nothing
    DUO_COMPARE_IMAGES(s.raster(), p.image());
}

void tst_Surface::channelSurfaceResize_data()
{
    QTest::addColumn<int>("outerW");
    QTest::addColumn<int>("outerH");
    QTest::addColumn<bool>("staysChannel");
    QTest::newRow("shrink both") << 30 << 20 << true;
    QTest::newRow("shrink width") << 30 << 34 << true;
    QTest::newRow("grow width") << 50 << 34 << false;
    // The inner area becomes 16 x 36. One growing side is enough to uncover back colour below row
    // 29, although the other side shrinks.
    QTest::newRow("grow height, shrink width") << 20 << 40 << false;
    QTest::newRow("to nothing") << 3 << 34 << true;
}

void tst_Surface::channelSurfaceResize()
{
    QFETCH(int, outerW);
    QFETCH(int, outerH);
    QFETCH(bool, staysChannel);
    const Picture p = channelPicture(40, 30, Channel::Red);
    PictureSurface s;
    s.setBackColor(RGB(20, 30, 40));
    s.setPicture(p);
    // A pure red level, so the surface is still a plane when it is resized. It differs from the
    // picture's level of 8 at (1, 1), so losing the drawn pixel would be noticed.
    s.PSet(1, 1, RGB(200, 0, 0));
    QVERIFY(s.setSize(outerW, outerH));
    QCOMPARE(s.ScaleWidth(), innerExtent(outerW));
    QCOMPARE(s.ScaleHeight(), innerExtent(outerH));
    // With no inner width there are no pixels whose storage matters, so the staysChannel value of
    // the last row is not checked.
    if (s.ScaleWidth() > 0)
        QCOMPARE(s.channel().has_value(), staysChannel);
    for (int y = 0; y < s.ScaleHeight(); ++y)
        for (int x = 0; x < s.ScaleWidth(); ++x) {
            const ColorValue want = x == 1 && y == 1 ? RGB(200, 0, 0)
                : x < 40 && y < 30                   ? levelAt(Channel::Red, x, y)
                                                     : RGB(20, 30, 40);
            if (s.Point(x, y) != want)
                QFAIL(qPrintable(QString("(%1, %2) reads %3, expected %4").arg(x).arg(y).arg(s.Point(x, y)).arg(want)));
        }
    DUO_COMPARE_IMAGES(s.raster(), pointsOf(s));
}

void tst_Surface::channelSurfaceRestore()
{
    const Picture p = channelPicture(40, 30, Channel::Blue);
    PictureSurface s;
    s.setPicture(p);
    // The state has to bring back storage, size and sharing together: the steps below change all
    // three before restore is called.
    const PictureSurface::State kept = s.state();
    s.PSet(3, 3, RGB(1, 2, 3)); // now whole
    QVERIFY(s.setSize(60, 60));
    QVERIFY(!s.channel());
    s.restore(kept);
    QCOMPARE(s.channel(), std::optional<Channel>(Channel::Blue));
    QCOMPARE(s.Width(), 44);
    QVERIFY(s.Image().sharesPixelsWith(p));
    DUO_COMPARE_IMAGES(s.raster(), p.image());
    // And the other way round: a whole surface's state put back over a channel surface.
    PictureSurface w;
    w.setPicture(gradient(10, 10));
    const PictureSurface::State whole = w.state();
    // Changes both the size and the kind of storage, so restoring must undo the channel as well as
    // put the old pixels back.
    w.setPicture(p);
    QVERIFY(w.channel().has_value());
    w.restore(whole);
    QVERIFY(!w.channel());
    DUO_COMPARE_IMAGES(w.raster(), gradient(10, 10).image());
}

void tst_Surface::channelViewReadsAsItsChannel_data()
{
    channelPictureReadsAsItsColours_data();
}

void tst_Surface::channelViewReadsAsItsChannel()
{
    // A view of a whole raster reads, expands, compares and hands out its channel alone,
    // sharing the raster: equal to the plane of the same levels in every way it is read.
    QFETCH(int, channel);
    const auto c = static_cast<Channel>(channel);
    QImage raster;
    const Picture v = channelView(37, 23, c, raster);
    const Picture plane = channelPicture(37, 23, c);
    QCOMPARE(v.channel(), std::optional<Channel>(c));
    // Tells a view of a 32-bit raster from a one-byte plane. Both report a channel, so channel()
    // alone cannot distinguish them.
    QVERIFY(isChannelView(v.stored()));
    QVERIFY(v.sharesPixelsWith(Picture(raster)));
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            if (v.pixel(x, y) != levelAt(c, x, y))
                QFAIL(qPrintable(QString("(%1, %2) reads %3").arg(x).arg(y).arg(v.pixel(x, y))));
    QCOMPARE(v.pixel(0, 23), NoColor);
    DUO_COMPARE_IMAGES(v.image(), plane.image());
    QVERIFY(v == plane);
    QVERIFY(plane == v);
    // Two views of one channel are equal where that channel is, whatever else their rasters hold.
    QImage other = raster.copy();
    // Flips the bits of the other two channels at one pixel. The view of channel c must not
    // notice.
    other.setPixel(4, 4, other.pixel(4, 4) ^ (0x00ffffffu & ~channelMask(c)));
    QVERIFY(Picture::ofChannel(other, c) == v);
    // Flips the bits of channel c itself. Its level at (4, 4) goes from 12 + 20 = 32 to 223, so
    // the views now differ.
    other.setPixel(4, 4, other.pixel(4, 4) ^ channelMask(c));
    QVERIFY(!(Picture::ofChannel(other, c) == v));
    QVERIFY(!(v == Picture(raster)));

    PictureSurface s;
    s.setPicture(v);
    QCOMPARE(s.channel(), std::optional<Channel>(c));
    QCOMPARE(s.stored().constBits(), raster.constBits()); // no copy
    QVERIFY(s.Image().sharesPixelsWith(v));
    QCOMPARE(s.Image().channel(), std::optional<Channel>(c));
    DUO_COMPARE_IMAGES(pointsOf(s), plane.image());
    DUO_COMPARE_IMAGES(s.raster(), plane.image());
    // Exactly one row of levels: 37 pixels from column 0 of row 22. The count passed must not
    // exceed the size of this array.
    uchar levels[37];
    readChannelLevels(s.stored(), c, 0, 22, 37, levels);
    for (int x = 0; x < 37; ++x)
        QCOMPARE(channelValue(c, levels[x]), levelAt(c, x, 22));
}

void tst_Surface::channelViewChangesAsAPlane_data()
{
    // The numbers select the cases of the switch in the test function, so a new row needs a case
    // of the same number.
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("staysView");
    QTest::newRow("PSet of a level") << 0 << false;
    QTest::newRow("PSet of another colour") << 1 << false;
    QTest::newRow("shrink") << 2 << false;
    QTest::newRow("grow") << 3 << false;
    // The view fills the inner area, so a new back colour has nothing to paint and the surface can
    // go on sharing the raster.
    QTest::newRow("new back colour") << 4 << true;
    QTest::newRow("restore after a write") << 5 << true;
    QTest::newRow("written all over") << 6 << false;
}

void tst_Surface::channelViewChangesAsAPlane()
{
    // Each change of a surface that views a raster gives what the same change gives the
    // surface holding the plane of the same levels, and the viewed raster is never written.
    QFETCH(int, step);
    QFETCH(bool, staysView);
    QImage raster;
    const Picture v = channelView(40, 30, Channel::Green, raster);
    const QImage before = raster.copy();
    PictureSurface view, plane;
    view.setPicture(v);
    plane.setPicture(channelPicture(40, 30, Channel::Green));
    const Picture handedOut = view.Image();
    // Saved before the change, in the order view, plane; step 5 picks the matching entry by
    // comparing the surface's address.
    const PictureSurface::State kept[2] = {view.state(), plane.state()};
    for (PictureSurface* s : {&view, &plane}) {
        switch (step) {
        case 0: s->PSet(11, 7, RGB(0, 77, 0)); break;
        case 1: s->PSet(11, 7, RGB(77, 0, 1)); break;
        case 2: QVERIFY(s->setSize(30, 20)); break;
        case 3: QVERIFY(s->setSize(50, 40)); break;
        case 4: s->setBackColor(RGB(1, 2, 3)); break;
        case 5:
            // The write moves the surface off the viewed raster. Restoring must return it to that
            // raster and not merely to equal pixels.
            s->PSet(3, 3, RGB(0, 9, 0));
            s->restore(kept[s == &view ? 0 : 1]);
            break;
        // Without an area the whole raster is to be overwritten, which fill does.
        case 6: s->overwriteRaster().fill(toPixel(RGB(5, 6, 7))); break;
        default: QFAIL("no such step");
        }
    }
    QCOMPARE(view.channel(), plane.channel());
    QCOMPARE(view.ScaleWidth(), plane.ScaleWidth());
    QCOMPARE(view.ScaleHeight(), plane.ScaleHeight());
    // For a level of its own channel, as in step 0, the surface still has a channel but now keeps
    // it in storage of its own, so both conditions are needed.
    QCOMPARE(view.channel().has_value() && isChannelView(view.stored()), staysView);
    if (staysView)
        QCOMPARE(view.stored().constBits(), raster.constBits());
    DUO_COMPARE_IMAGES(pointsOf(view), pointsOf(plane));
    DUO_COMPARE_IMAGES(view.raster(), plane.raster());
    QVERIFY(view.Image() == plane.Image());
    DUO_COMPARE_IMAGES(raster, before);
    DUO_COMPARE_IMAGES(handedOut.image(), channelPicture(40, 30, Channel::Green).image());
}

void tst_Surface::shrinkSharingCopiesNothing()
{
    const Picture g = gradient(50, 40);
    PictureSurface s;
    s.setPicture(g);
    QVERIFY(s.shrinkSharing(44, 34));
    QCOMPARE(s.ScaleWidth(), 40);
    QCOMPARE(s.ScaleHeight(), 30);
    // The address is that of the 50-column picture while only 40 columns count, so a line is
    // longer than the visible width. Code walking these pixels has to step by bytesPerLine and not
    // by the width.
    QCOMPARE(s.stored().constBits(), g.image().constBits()); // no copy
    DUO_COMPARE_IMAGES(s.raster(), g.image().copy(0, 0, 40, 30));
    const Picture trimmed = s.Image();
    // Written, it copies: the picture it came from and the one it gave stay as they were.
    s.PSet(0, 0, RGB(1, 2, 3));
    QCOMPARE(s.Point(0, 0), RGB(1, 2, 3));
    QCOMPARE(g.pixel(0, 0), RGB(0, 0, 7));
    QCOMPARE(trimmed.pixel(0, 0), RGB(0, 0, 7));
    DUO_COMPARE_IMAGES(trimmed.image(), g.image().copy(0, 0, 40, 30));
    // It grows on no side and never makes a channel surface's plane a view.
    QVERIFY(!s.shrinkSharing(45, 30));
    PictureSurface c;
    c.setPicture(channelPicture(20, 20, Channel::Red));
    QVERIFY(!c.shrinkSharing(10, 10));
    // The refusal left the size alone: 20 columns plus the frame of 4.
    QCOMPARE(c.Width(), 24);
}

void tst_Surface::backColourIsPaintedOnlyWhenLookedAt_data()
{
    // What happens to a large surface of back colour alone before its pixels are looked at.
    QTest::addColumn<QString>("step");
    QTest::newRow("nothing") << "";
    QTest::newRow("grown") << "grow";
    QTest::newRow("shrunk") << "shrink";
    QTest::newRow("drawn on") << "pset";
    QTest::newRow("put back from a state") << "restore";
    QTest::newRow("new back colour") << "back";
}

void tst_Surface::backColourIsPaintedOnlyWhenLookedAt()
{
    QFETCH(QString, step);
    const int w = 1000, h = 700; // above the size of rasters the allocator pools
    PictureSurface s;
    s.setBackColor(RGB(10, 20, 30));
    s.setPicture(gradient(w, h));
    const PictureSurface::State drawnState = s.state();
    // Allocated plus reused counts the rasters handed out, whether new or from the pool. It is
    // read after the gradient has been set, so only what happens from here on can raise it.
    const std::uint64_t before = spareRasterStats().allocated + spareRasterStats().reused;
    s.setPicture(Picture()); // keeps the size: all back colour
    ColorValue back = RGB(10, 20, 30);
    QSize inner(w, h);
    if (step == "grow") {
        QVERIFY(s.setSize(w + 104, h + 54));
        inner = QSize(w + 100, h + 50);
    } else if (step == "shrink") {
        QVERIFY(s.setSize(504, 304));
        inner = QSize(500, 300);
    } else if (step == "restore") {
        // Saves the blank state, goes through the drawn one and comes back. Neither saving nor
        // restoring a surface of back colour alone may paint it.
        const PictureSurface::State blank = s.state();
        s.restore(drawnState);
        s.restore(blank);
    } else if (step == "back") {
        s.setBackColor(RGB(1, 2, 3));
        back = RGB(1, 2, 3);
    }
    // Point has to answer from the back colour and the size alone, since the counter is checked
    // right after these reads.
    QCOMPARE(s.Point(0, 0), back);
    QCOMPARE(s.Point(inner.width() - 1, inner.height() - 1), back);
    QCOMPARE(s.Point(inner.width(), 0), NoColor);
    // Nothing painted so far.
    QCOMPARE(spareRasterStats().allocated + spareRasterStats().reused, before);
    QImage expected(inner, QImage::Format_RGB32);
    expected.fill(toPixel(back));
    // Drawing waits until the counter has been checked, because a single pixel of another colour
    // does need a raster. The pixels around it must then come out in the back colour.
    if (step == "pset") {
        s.PSet(3, 4, RGB(7, 7, 7));
        expected.setPixel(3, 4, toPixel(RGB(7, 7, 7)));
        QCOMPARE(s.Point(3, 4), RGB(7, 7, 7));
    }
    QCOMPARE(QSize(s.ScaleWidth(), s.ScaleHeight()), inner);
    DUO_COMPARE_IMAGES(s.raster(), expected);
    DUO_COMPARE_IMAGES(s.Image().image(), expected);
    // Painting the back colour fills the drawing only; the surface still has no picture.
    QVERIFY(s.picture().isEmpty());
}

// Runs the tests without creating an application object, so nothing here may depend on an event
// loop or on classes that need a running GUI application. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(tst_Surface)
#include "tst_surface.moc"
