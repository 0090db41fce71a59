// SPDX-License-Identifier: GPL-3.0-or-later
// The viewers' layouts against plain models of their pixel rules, on small eyes that differ
// everywhere, of equal and of different sizes; the side-by-side placement against the main
// window's Combine R/L; the squeeze's averaging and rounding; the alignment by an offset.
#include <QTest>

#include "image_fun/layouts.h"
#include "image_fun/pair.h"
#include "tests/image_fun/fixtures.h"
#include "tests/support/imagecompare.h"
#include "tests/support/picture_fixtures.h"

using namespace duo;

namespace {

// Opaque, because pixel() gives alpha 0xff for Format_RGB32 images and the colours are compared as
// whole QRgb values.
constexpr QRgb Black = 0xff000000u;

// The pixel of img at (x, y), black outside it.
QRgb at(const QImage& img, int x, int y)
{
    return x >= 0 && y >= 0 && x < img.width() && y < img.height() ? img.pixel(x, y) : Black;
}

// The mean of each channel, with halves rounded up by the + 1: 0 and 1 give 1, 254 and 255 give
// 255.
QRgb avg(QRgb a, QRgb b)
{
    return qRgb((qRed(a) + qRed(b) + 1) / 2, (qGreen(a) + qGreen(b) + 1) / 2, (qBlue(a) + qBlue(b) + 1) / 2);
}

// The models, written from the rules as the help states them, one pixel at a time.
QImage model(const QImage& r, const QImage& l, StereoLayout layout, int dy)
{
    // The common size to which smaller eyes are padded, with black supplied by at(). Only the
    // stacked and squeezed layouts use it.
    const int W = std::max(r.width(), l.width()), H = std::max(r.height(), l.height());
    auto make = [](int w, int h, auto pixel) {
        QImage out(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out.setPixel(x, y, pixel(x, y));
        return out;
    };
    // The squeezed eye's pixel i of a padded W x H eye.
    auto squeezedX = [&](const QImage& e, int x, int y) {
        // Averages columns 2x and 2x + 1. When W is odd the last column has no partner and is
        // taken alone: with W 7, pixel 3 is column 6. A narrower eye is averaged with its black
        // padding.
        return 2 * x + 1 < W ? avg(at(e, 2 * x, y), at(e, 2 * x + 1, y)) : at(e, 2 * x, y);
    };
    auto squeezedY = [&](const QImage& e, int x, int y) {
        return 2 * y + 1 < H ? avg(at(e, x, 2 * y), at(e, x, 2 * y + 1)) : at(e, x, 2 * y);
    };
    // Halves are rounded up so that the unpaired last column or row has a place. W 7 gives 4,
    // which makes a frame of 8 columns.
    const int hw = (W + 1) / 2, hh = (H + 1) / 2;
    switch (layout) {
    case StereoLayout::SideBySide:
    case StereoLayout::Cross: {
        const QImage& a = layout == StereoLayout::SideBySide ? l : r;
        const QImage& b = layout == StereoLayout::SideBySide ? r : l;
        // The second eye starts dy rows down, and the rows above it are black because at() is
        // asked for a negative y. A left eye of 4 x 6 beside a right eye of 5 x 4 with dy 3 makes
        // 9 x 7.
        return make(a.width() + b.width(), std::max(a.height(), b.height() + dy),
                    [&](int x, int y) { return x < a.width() ? at(a, x, y) : at(b, x - a.width(), y - dy); });
    }
    case StereoLayout::OverUnder:
    case StereoLayout::UnderOver: {
        const QImage& a = layout == StereoLayout::OverUnder ? l : r;
        const QImage& b = layout == StereoLayout::OverUnder ? r : l;
        // The heights add up as they are, while the width is that of the wider eye: 7 x 6 and 4 x
        // 3 make 7 x 9, with black beside the narrower one.
        return make(W, a.height() + b.height(),
                    [&](int x, int y) { return y < a.height() ? at(a, x, y) : at(b, x, y - a.height()); });
    }
    case StereoLayout::HalfSideBySide:
        return make(2 * hw, H, [&](int x, int y) { return x < hw ? squeezedX(l, x, y) : squeezedX(r, x - hw, y); });
    case StereoLayout::HalfOverUnder:
        return make(W, 2 * hh, [&](int x, int y) { return y < hh ? squeezedY(l, x, y) : squeezedY(r, x, y - hh); });
    case StereoLayout::Rows:
        // The interleaved layouts take their frame from the right eye. A larger left eye is cut to
        // it, and a smaller one is filled up with black.
        return make(r.width(), r.height(), [&](int x, int y) { return y % 2 == 0 ? at(l, x, y) : at(r, x, y); });
    case StereoLayout::Columns:
        return make(r.width(), r.height(), [&](int x, int y) { return x % 2 == 0 ? at(l, x, y) : at(r, x, y); });
    case StereoLayout::Checkerboard:
        // The left eye has the squares with an even x + y, so (0, 0) is left and both (1, 0) and
        // (0, 1) are right.
        return make(r.width(), r.height(), [&](int x, int y) { return (x + y) % 2 == 0 ? at(l, x, y) : at(r, x, y); });
    }
    // Reached only by a value that none of the cases name, and gives a null image.
    return {};
}

} // namespace

// Most expected images come from model() above, which decides each pixel by itself with no shared
// code from the layouts under test. Side by side is also checked against combineSideBySide, and
// the squeeze against values written out by hand. The refusals expect null images.
class tst_Layouts : public QObject {
    Q_OBJECT
private slots:
    void pixelRule_data();
    void pixelRule();
    void sideBySideIsCombine_data();
    void sideBySideIsCombine();
    void squeezeAverages_data();
    void squeezeAverages();
    void alignedEyes_data();
    void alignedEyes();
    void refusals();
};

void tst_Layouts::pixelRule_data()
{
    // The layout travels as an int and is cast back in pixelRule(), so the enum needs no metatype
    // here.
    QTest::addColumn<int>("layout");
    QTest::addColumn<QSize>("rightSize");
    QTest::addColumn<QSize>("leftSize");
    QTest::addColumn<int>("dy");
    const struct {
        const char* name;
        StereoLayout layout;
    } layouts[] = {
        {"side-by-side", StereoLayout::SideBySide},
        {"cross", StereoLayout::Cross},
        {"over-under", StereoLayout::OverUnder},
        {"under-over", StereoLayout::UnderOver},
        {"half-side-by-side", StereoLayout::HalfSideBySide},
        {"half-over-under", StereoLayout::HalfOverUnder},
        {"rows", StereoLayout::Rows},
        {"columns", StereoLayout::Columns},
        {"checkerboard", StereoLayout::Checkerboard},
    };
    for (const auto& l : layouts) {
        const int layout = int(l.layout);
        QTest::addRow("%s, even sizes", l.name) << layout << QSize(6, 4) << QSize(6, 4) << 0;
        QTest::addRow("%s, odd sizes", l.name) << layout << QSize(7, 5) << QSize(7, 5) << 0;
        // Each eye is the larger one in turn, in both directions, so that padding and cropping are
        // tested on either side.
        QTest::addRow("%s, right eye larger", l.name) << layout << QSize(7, 6) << QSize(4, 3) << 0;
        QTest::addRow("%s, left eye larger", l.name) << layout << QSize(3, 2) << QSize(6, 5) << 0;
    }
    QTest::newRow("side-by-side, right half moved down")
        << int(StereoLayout::SideBySide) << QSize(5, 4) << QSize(4, 6) << 3;
    QTest::newRow("cross, left eye moved down") << int(StereoLayout::Cross) << QSize(5, 4) << QSize(4, 6) << 2;
}

void tst_Layouts::pixelRule()
{
    QFETCH(int, layout);
    QFETCH(QSize, rightSize);
    QFETCH(QSize, leftSize);
    QFETCH(int, dy);
    // Different seeds give the two eyes different patterns, so eyes that were swapped would not
    // pass.
    const QImage r = test::patterned(rightSize.width(), rightSize.height(), 1).image();
    const QImage l = test::patterned(leftSize.width(), leftSize.height(), 2).image();
    const QImage got = composeLayout(r, l, StereoLayout(layout), dy);
    QVERIFY(!got.isNull());
    DUO_COMPARE_IMAGES(got, model(r, l, StereoLayout(layout), dy));
}

void tst_Layouts::sideBySideIsCombine_data()
{
    QTest::addColumn<QSize>("rightSize");
    QTest::addColumn<QSize>("leftSize");
    QTest::addColumn<int>("dy");
    QTest::newRow("equal") << QSize(9, 6) << QSize(9, 6) << 0;
    // The moved right eye ends at row 3 + 8, below the left eye's 6, so the frame is 14 x 11. In
    // the next row the left eye decides the height, 9 against 1 + 3.
    QTest::newRow("right taller, moved down") << QSize(9, 8) << QSize(5, 6) << 3;
    QTest::newRow("left taller") << QSize(4, 3) << QSize(6, 9) << 1;
}

void tst_Layouts::sideBySideIsCombine()
{
    QFETCH(QSize, rightSize);
    QFETCH(QSize, leftSize);
    QFETCH(int, dy);
    const Picture r = Picture(test::noise(rightSize.width(), rightSize.height(), 3));
    const Picture l = Picture(test::noise(leftSize.width(), leftSize.height(), 4));
    const QImage got = composeLayout(r.image(), l.image(), StereoLayout::SideBySide, dy);
    PictureSurface main, scratch, inRight, inLeft;
    inRight.setPicture(r);
    inLeft.setPicture(l);
    // An outer height of 4 more than the layout's gives main an inner height equal to it. This has
    // to be set before the combining.
    QVERIFY(main.setHeight(got.height() + 4));
    QCOMPARE(combineSideBySide(main, scratch, inRight, inLeft, std::int16_t(dy)), Status::Done);
    const QImage window = main.picture().image();
    // The window's sequence ends with one black column of its own.
    QCOMPARE(window.width(), got.width() + 1);
    DUO_COMPARE_IMAGES(got, window.copy(0, 0, got.width(), got.height()));
}

void tst_Layouts::squeezeAverages_data()
{
    QTest::addColumn<QList<QRgb>>("row");
    QTest::addColumn<QList<QRgb>>("expected");
    // Each pair sums to an odd number: (0 + 1 + 1) / 2 is 1, (10 + 11 + 1) / 2 is 11 and (255 +
    // 254 + 1) / 2 is 255.
    QTest::newRow("halves round up") << QList<QRgb>{qRgb(0, 10, 255), qRgb(1, 11, 254)}
                                     << QList<QRgb>{qRgb(1, 11, 255)};
    // Four pixels give two. The second pair has a mean of 127.5, which becomes 128.
    QTest::newRow("exact means") << QList<QRgb>{qRgb(10, 20, 30), qRgb(30, 40, 50), qRgb(0, 0, 0), qRgb(255, 255, 255)}
                                 << QList<QRgb>{qRgb(20, 30, 40), qRgb(128, 128, 128)};
    QTest::newRow("odd width: the last pixel alone")
        << QList<QRgb>{qRgb(2, 4, 6), qRgb(4, 6, 8), qRgb(99, 7, 200)} << QList<QRgb>{qRgb(3, 5, 7), qRgb(99, 7, 200)};
    QTest::newRow("one pixel") << QList<QRgb>{qRgb(5, 6, 7)} << QList<QRgb>{qRgb(5, 6, 7)};
}

void tst_Layouts::squeezeAverages()
{
    QFETCH(QList<QRgb>, row);
    QFETCH(QList<QRgb>, expected);
    // The same values across a row and down a column.
    QImage across(int(row.size()), 1, QImage::Format_RGB32), down(1, int(row.size()), QImage::Format_RGB32);
    for (int i = 0; i < row.size(); ++i) {
        across.setPixel(i, 0, row[i]);
        down.setPixel(0, i, row[i]);
    }
    // Both directions must give the same values, so one table serves for the two functions. An odd
    // count is rounded up, three pixels giving two.
    const QImage a = halveWidth(across), d = halveHeight(down);
    QCOMPARE(a.size(), QSize(int(expected.size()), 1));
    QCOMPARE(d.size(), QSize(1, int(expected.size())));
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(a.pixel(i, 0), expected[i]);
        QCOMPARE(d.pixel(0, i), expected[i]);
    }
}

void tst_Layouts::alignedEyes_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<QSize>("leftSize");
    QTest::newRow("no offset") << 0 << 0 << QSize(8, 6);
    QTest::newRow("left read further right and down") << 3 << 2 << QSize(8, 6);
    QTest::newRow("negative offset: black where the left has none") << -2 << -1 << QSize(8, 6);
    // With dx 1 the frame is 7 x 6, but the left eye has only columns 1 to 4 to give, so the
    // frame's columns 4 to 6 are black there, as are its rows 4 and 5.
    QTest::newRow("smaller left eye") << 1 << 0 << QSize(5, 4);
}

void tst_Layouts::alignedEyes()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(QSize, leftSize);
    const QImage r = test::patterned(8, 6, 1).image();
    const QImage l = test::patterned(leftSize.width(), leftSize.height(), 2).image();
    const AlignedEyes a = eyesAtOffset(r, l, dx, dy);
    // Only a positive offset shortens the frame: (3, 2) leaves 5 x 4, while (-2, -1) keeps 8 x 6.
    const QSize frame(8 - std::max(0, dx), 6 - std::max(0, dy));
    QCOMPARE(a.right.size(), frame);
    QCOMPARE(a.left.size(), frame);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            // The right eye stays in place whatever the offset, and only the reading position in
            // the left eye moves. With dx -2 the left frame's columns 0 and 1 are black.
            QCOMPARE(a.right.pixel(x, y), at(r, x, y));
            QCOMPARE(a.left.pixel(x, y), at(l, x + dx, y + dy));
        }
    // The interleaved layouts weave exactly these frames.
    DUO_COMPARE_IMAGES(interleave(a.right, a.left, StereoLayout::Checkerboard),
                       model(a.right, a.left, StereoLayout::Checkerboard, 0));
}

void tst_Layouts::refusals()
{
    const QImage e = test::patterned(4, 4, 1).image();
    QVERIFY(composeLayout(e, QImage(), StereoLayout::SideBySide).isNull());
    QVERIFY(composeLayout(e, e, StereoLayout::OverUnder, 2).isNull()); // dy belongs to side by side
    // interleave wants eyes of one size, unlike composeLayout, which takes unequal eyes for the
    // same layouts in pixelRule(). It also refuses a layout that is not interleaved, such as
    // Cross.
    QVERIFY(interleave(e, test::patterned(4, 3, 2).image(), StereoLayout::Rows).isNull());
    QVERIFY(interleave(e, e, StereoLayout::Cross).isNull());
    QVERIFY(eyesAtOffset(e, e, 4, 0).right.isNull()); // nothing of the frame is left
    // A result above the program's raster limit (2000 x 60001 pixels here) is refused.
    QImage tall(1, 60'000, QImage::Format_RGB32), wide(2'000, 1, QImage::Format_RGB32);
    // A QImage made from a size alone has undefined contents until it is filled.
    tall.fill(Black);
    wide.fill(Black);
    QVERIFY(composeLayout(wide, tall, StereoLayout::OverUnder).isNull());
}

QTEST_GUILESS_MAIN(tst_Layouts)
#include "tst_layouts.moc"
