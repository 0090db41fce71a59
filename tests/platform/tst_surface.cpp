// The work-surface model: sizes with the frame, picture and back colour, Cls, resizing,
// pixel reads and writes, and that pictures share pixels instead of copying them.

#include <QTest>

#include "tests/support/imagecompare.h"
#include "platform/surface.h"

using namespace duo;

namespace {

// A w x h picture whose pixel (x, y) is RGB(x, y, 7), so every position is recognisable.
Picture gradient(int w, int h)
{
    // Width and height should stay at 256 or less: RGB counts components above 255 as 255, so
    // positions further out would look alike.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, toPixel(RGB(x, y, 7)));
    return Picture(img);
}

} // namespace

// The tests pin down two layers: the background picture, and the raster on which it is laid and
// drawn over. Width and Height are outer sizes that include a frame of 4 pixels in total, while
// ScaleWidth, ScaleHeight, Point and PSet work on the inner area. Slots ending in _data supply the
// rows for the slot of the same name.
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
};

void tst_Surface::colourNumbersMapToPixels_data()
{
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("number");
    // A colour number is r + 256 * g + 65536 * b, with red in the lowest byte, whereas QRgb keeps
    // blue there. Red and blue have rows of their own because a swap of the two would not show in
    // black or white.
    QTest::newRow("black") << 0 << 0 << 0 << 0;
    QTest::newRow("red") << 255 << 0 << 0 << 255;
    QTest::newRow("green level 1") << 0 << 1 << 0 << 256;
    QTest::newRow("blue") << 0 << 0 << 255 << 16711680;
    QTest::newRow("white") << 255 << 255 << 255 << 16777215;
    // 100 + 12800 + 13107200 = 13120100; three different components reveal any wrong order.
    QTest::newRow("mixed") << 100 << 50 << 200 << 100 + 256 * 50 + 65536 * 200;
    // Each component is limited by itself before they are combined. Without that, 300 in red would
    // spill 1 into green.
    QTest::newRow("components above 255 count as 255") << 300 << 999 << 256 << 16777215;
}

void tst_Surface::colourNumbersMapToPixels()
{
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    QFETCH(int, number);
    QCOMPARE(RGB(r, g, b), number);
    const QRgb p = toPixel(number);
    QCOMPARE(qRed(p), std::min(r, 255));
    QCOMPARE(qGreen(p), std::min(g, 255));
    QCOMPARE(qBlue(p), std::min(b, 255));
    // Colour numbers carry no alpha, so the pixel must come out fully opaque.
    QCOMPARE(qAlpha(p), 255);
    // The way back gives the same number even in the row above 255, since the number was already
    // limited when it was made.
    QCOMPARE(fromPixel(p), number);
}

void tst_Surface::startSizeAndFrame_data()
{
    QTest::addColumn<int>("outerW");
    QTest::addColumn<int>("outerH");
    QTest::addColumn<int>("innerW");
    QTest::addColumn<int>("innerH");
    QTest::newRow("start surface") << 25 << 17 << 21 << 13;
    QTest::newRow("outer 4 is inner 0") << 4 << 4 << 0 << 0;
    // 3 - 4 would be -1, so the inner width stops at 0 while the height is still 10 - 4 = 6. The
    // two sides are limited separately.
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
    // An image without width has no height either. For outer 3 x 10 the surface reports
    // ScaleHeight 6 while its raster has height 0, so code must not take one for the other.
    QCOMPARE(s.raster().height(), innerW > 0 && innerH > 0 ? innerH : 0);
    QCOMPARE(s.BackColor(), ButtonFace);
    QVERIFY(s.picture().isEmpty());
    // The last inner pixel proves that the fill reaches the far corner; a surface without inner
    // pixels has nothing to read.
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
    QTest::newRow("bottom-right") << 9 << 7 << RGB(9, 7, 7);
    // Valid positions end at width - 1 and height - 1, so x = 10 and y = 8 are the first ones
    // outside and give NoColor instead of failing.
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
    // Drawn before the picture is set, so that the check of Point(0, 0) shows whether old drawing
    // leaks through.
    s.PSet(0, 0, RGB(1, 2, 3));
    const Picture p = gradient(30, 20);
    s.setPicture(p);
    // The outer size follows the picture plus the frame: 30 + 4 by 20 + 4.
    QCOMPARE(s.Width(), 34);
    QCOMPARE(s.Height(), 24);
    QCOMPARE(s.Point(0, 0), RGB(0, 0, 7)); // the drawing went with the old picture
    DUO_COMPARE_IMAGES(s.Image().image(), p.image());
    // A picture that fills the inner area is taken over without copying its pixels; equal pixels
    // alone would not prove that.
    QVERIFY(s.Image().sharesPixelsWith(p));
}

void tst_Surface::emptyPictureKeepsSize()
{
    PictureSurface s(100, 80);
    s.setPicture(gradient(5, 5));
    // Setting the 5 x 5 picture shrank the surface to 9 x 9, so the size is put back before the
    // picture is removed.
    s.setSize(100, 80);
    s.setPicture(Picture());
    QCOMPARE(s.Width(), 100);
    QCOMPARE(s.Height(), 80);
    // (2, 2) lay inside the old picture and must now show the back colour. (95, 75) is the last
    // pixel of the 96 x 76 inner area and must be painted too.
    QCOMPARE(s.Point(2, 2), ButtonFace);
    QCOMPARE(s.Point(95, 75), ButtonFace);
}

void tst_Surface::clsDiscardsDrawing()
{
    PictureSurface s;
    s.setPicture(gradient(6, 6));
    s.PSet(2, 3, RGB(255, 0, 255));
    QCOMPARE(s.Image().pixel(2, 3), RGB(255, 0, 255));
    s.Cls();
    // Cls lays the background picture down again instead of filling with the back colour, so (2,
    // 3) returns to its gradient value.
    QCOMPARE(s.Image().pixel(2, 3), RGB(2, 3, 7));
}

void tst_Surface::backColorRepaints()
{
    PictureSurface s(14, 14); // inner 10 x 10
    s.setPicture(gradient(4, 4));
    // setPicture made the outer size 8 x 8. Enlarging it again leaves the picture in columns and
    // rows 0 to 3 with bare back colour around it, where (8, 8) lies.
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
    // Outer width 4 leaves an inner width of 0, so shrinking to nothing has to succeed too.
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
    // setBackColor has just wiped the first dot, so this second one is the drawing that the resize
    // must carry over. Setting the back colour after it would leave nothing to test.
    s.PSet(1, 1, RGB(9, 9, 9));
    QVERIFY(s.setSize(outerW, outerH));
    QCOMPARE(s.Width(), outerW);
    QCOMPARE(s.Height(), outerH);
    const int w = std::max(0, outerW - 4), h = std::max(0, outerH - 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Inside the old 8 x 8 area the picture stays; beyond it the new area takes the
            // current back colour, not the default one. At outer 20 x 12 the inner area is 16 x 8,
            // so columns 8 to 15 are new.
            ColorValue expected = (x < 8 && y < 8) ? RGB(x, y, 7) : RGB(10, 20, 30);
            if (x == 1 && y == 1)
                expected = RGB(9, 9, 9);
            QCOMPARE(s.Point(x, y), expected);
        }
    // The first column past the new width. In the row with inner width 0 the loops never run, and
    // this is the one pixel check left: Point(0, 0) is NoColor.
    QCOMPARE(s.Point(w, 0), NoColor);
}

void tst_Surface::oversizedResizeIsRefused()
{
    PictureSurface s;
    // The inner area would be 60001 x 60001. A refused resize returns false and leaves the old
    // size in place, here the default 25 x 17.
    QVERIFY(!s.setSize(60005, 60005)); // 3.6 gigapixels
    QCOMPARE(s.Width(), 25);
    QCOMPARE(s.Height(), 17);
    // 10000 x 10000 inside is exactly 100,000,000 pixels and is accepted, so the limit itself is
    // still allowed.
    QVERIFY(s.setSize(10004, 10004)); // exactly 100 megapixels inside
    QCOMPARE(s.ScaleWidth(), 10000);
    QVERIFY(s.setSize(25, 17));
}

void tst_Surface::imageSharesPixelsUntilWritten()
{
    const Picture p = gradient(50, 40);
    PictureSurface s;
    s.setPicture(p);
    const Picture snapshot = s.Image();
    QVERIFY(snapshot.sharesPixelsWith(p));
    // Three holders share one block of pixels at this point: p, the snapshot and the surface.
    // Writing in place would change all of them, so the surface has to take its own copy first.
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
    // Covers x from -5 to 44 and y from 15 to 44, of which columns 0 to 29 and rows 15 to 19 lie
    // on the 30 x 20 surface.
    QTest::newRow("partly outside") << QRect(-5, 15, 50, 30) << false;
    QTest::newRow("everything and more") << QRect(-1, -1, 40, 40) << false;
    QTest::newRow("nothing") << QRect() << false;
    QTest::newRow("outside") << QRect(100, 100, 5, 5) << false;
    QTest::newRow("own raster, inside") << QRect(3, 4, 10, 5) << true;
}

void tst_Surface::overwriteAreaKeepsTheRest()
{
    QFETCH(QRect, area);
    QFETCH(bool, ownsPixels);
    const Picture p = gradient(30, 20);
    // A deep copy, because a plain copy would share pixels with p and would change along with it
    // if the surface wrote into shared memory.
    const QImage original = p.image().copy();
    PictureSurface s;
    s.setPicture(p);
    // PSet makes the surface take its own raster, and writing the colour already there leaves the
    // expected pixels as they were.
    if (ownsPixels)
        s.PSet(29, 19, RGB(29, 19, 7)); // the same colour, on a raster of its own
    const uchar* own = s.raster().constBits();
    // The caller undertakes to fill the part of area that lies on the raster, so the surface need
    // only preserve what is outside it. Code that reads old pixels inside the area through this
    // reference would rely on something not checked here.
    QImage& r = s.overwriteRaster(area);
    // Holds for the empty and the outside area as well: the returned raster is writable, so it
    // must never be the memory of the shared picture.
    QVERIFY(!s.Image().sharesPixelsWith(p));
    if (ownsPixels)
        QCOMPARE(r.constBits(), own); // nothing to copy
    // The area may reach past the raster, so the writer clips it first. An area that misses it
    // becomes an empty rectangle whose bottom is less than its top, and the loops do nothing.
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
    // The default inner area is 21 x 13, so (21, 0) and (0, 13) are the first positions past its
    // edges; (20, 12), tried below, is the last one inside.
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
    // One notice for each of the four calls. setPicture also changes the size here, from 25 x 17
    // to 7 x 7, yet must report just once.
    QCOMPARE(heard, 4);
    s.PSet(0, 0, 0); // single pixels do not notify; Refresh does
    QCOMPARE(heard, 4);
}

// Nothing here needs an event loop or a window, so the tests run without an application object.
QTEST_APPLESS_MAIN(tst_Surface)
#include "tst_surface.moc"
