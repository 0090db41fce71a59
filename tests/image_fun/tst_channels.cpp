// SPDX-License-Identifier: GPL-3.0-or-later
// SplitChannels, MergeChannels and ShiftColors.
#include <vector>

#include <QStringList>
#include <QTest>

#include "fixtures.h"
#include "image_fun/image_fun.h"
#include "tests/support/imagecompare.h"

using namespace duo;
using namespace duo::test;

namespace {

// A channel set made by the test: surfaces of inner size 1 x 1 holding the given values,
// the way a split leaves them (the values need not be pure channels).
struct ChannelSet {
    // An outer size of 5 leaves an inner size of 1, because the frame takes 4 from each dimension.
    // So (0, 0) is the single pixel each channel has, and a read at (1, 0) falls outside.
    PictureSurface red{5, 5}, green{5, 5}, blue{5, 5};
    // The values go straight in with PSet rather than through a split, so a set can hold numbers
    // that a split would not give, such as RGB(5, 3, 0) in the green surface.
    ChannelSet(ColorValue r, ColorValue g, ColorValue b)
    {
        red.PSet(0, 0, r);
        green.PSet(0, 0, g);
        blue.PSet(0, 0, b);
    }
};

} // namespace

// Expected values come from three places: numbers worked out by hand in the data rows, the literal
// scan of modelMerge, and the same operation run on whole surfaces with equal colours. A change to
// how channels are stored must leave the three in agreement.
class tst_Channels : public QObject {
    Q_OBJECT

private slots:
    // The thread count is process-wide: every test starts from, and leaves, the default.
    void init() { setOperationThreads(0); }
    // Qt Test runs this after each data row, and also when a check in the row has failed, so a row
    // that sets 1 or 4 threads can't pass its setting on to the next.
    void cleanup() { setOperationThreads(0); }

    // Qt Test pairs a slot with the one named like it plus _data and runs it once per row of that
    // table. Renaming one of a pair means renaming the other.
    void splitWorkedExamples_data();
    void splitWorkedExamples();
    void splitAssignsPicturesRedBlueGreen();
    void splitEdgeCases_data();
    void splitEdgeCases();
    void splitAliasedSurfaces();
    void splitEveryColourAndMergeBack();
    void splitThenMergeGivesSource_data();
    void splitThenMergeGivesSource();
    void splitKeepsOneBytePerPixel();
    void splitViewsAndSourceNeverWriteEachOther_data();
    void splitViewsAndSourceNeverWriteEachOther();

    void mergePartExample();
    void mergeStatus_data();
    void mergeStatus();
    void mergeAddsPerComponent_data();
    void mergeAddsPerComponent();
    void mergeMatchesColumnScan_data();
    void mergeMatchesColumnScan();
    void mergeCombinesSideBySide();
    void mergeReadsChannelSurfacesAsTheirColours_data();
    void mergeReadsChannelSurfacesAsTheirColours();

    void shiftValues_data();
    void shiftValues();
    void shiftRefusesLevels_data();
    void shiftRefusesLevels();
    void shiftEmptyTarget();
    void shiftTargetIsAChannel();
    void shiftReadsChannelSurfacesAsTheirColours();
};

namespace {

// A whole surface with the colour numbers of s (the same picture, kept four bytes a pixel).
PictureSurface wholeCopy(const PictureSurface& s)
{
    // The same outer size gives the same inner area, so offsets and edges act alike on s and on
    // its copy. raster() gives the colours at four bytes a pixel and copy() detaches them, so
    // writing either surface leaves the other as it is.
    PictureSurface w(s.Width(), s.Height());
    w.setPicture(Picture(s.raster().copy()));
    return w;
}

// A channel surface like s (a view or a plane) that keeps its levels as a plane of its own.
PictureSurface planeCopy(const PictureSurface& s)
{
    // s must be a channel surface: for a whole one the optional is empty and dereferencing it is
    // undefined behaviour.
    const Channel c = *s.channel();
    // The plane has the inner size of s, without the frame. The surface built below takes the
    // outer size, 4 more in each dimension.
    QImage plane = makeChannelPlane(s.ScaleWidth(), s.ScaleHeight(), c);
    // The levels are read row by row from stored(), which holds either a view's four-byte pixels
    // or a plane's levels; readChannelLevels is given the channel so that it can pick out the
    // right one. Each row goes to its own scanLine because QImage pads lines: 61 one-byte pixels
    // take 64 bytes.
    for (int y = 0; y < plane.height(); ++y)
        readChannelLevels(s.stored(), c, 0, y, plane.width(), plane.scanLine(y));
    PictureSurface p(s.Width(), s.Height());
    // The plane is handed over together with its channel, so that a level is read as a colour of
    // that channel: level 7 in a green plane reads as RGB(0, 7, 0).
    p.setPicture(Picture::ofChannel(plane, c));
    return p;
}

} // namespace

// The last three columns are whole colour numbers, not levels. Red sits in the lowest byte, so red
// 128 is plain 128, while green 128 is 128 x 256 = 32768 and blue 128 is 128 x 65536 = 8388608.
void tst_Channels::splitWorkedExamples_data()
{
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::newRow("white") << 255 << 255 << 255 << 255 << RGB(0, 255, 0) << RGB(0, 0, 255);
    QTest::newRow("grey") << 128 << 128 << 128 << 128 << RGB(0, 128, 0) << RGB(0, 0, 128);
    // The colour number is 253 + 255 x 256 = 65533. Splitting must take it apart by bytes: 65533
    // modulo 256 is 253, and the next byte is 255.
    QTest::newRow("(253,255,0) at 65533") << 253 << 255 << 0 << 253 << RGB(0, 255, 0) << 0;
    QTest::newRow("yellow keeps red and green") << 255 << 255 << 0 << 255 << RGB(0, 255, 0) << 0;
    QTest::newRow("(254,255,0) keeps red and green") << 254 << 255 << 0 << 254 << RGB(0, 255, 0) << 0;
    QTest::newRow("pure green puts nothing in red") << 0 << 255 << 0 << 0 << RGB(0, 255, 0) << 0;
    // Colour number 256, the smallest that has green and no red: a split that rounded or carried
    // between the bytes would show here as a red level or a lost green.
    QTest::newRow("odd green 1 stays green") << 0 << 1 << 0 << 0 << RGB(0, 1, 0) << 0;
    QTest::newRow("even green 2") << 0 << 2 << 0 << 0 << RGB(0, 2, 0) << 0;
    QTest::newRow("odd green 3 stays green") << 0 << 3 << 0 << 0 << RGB(0, 3, 0) << 0;
    QTest::newRow("blue 1") << 0 << 0 << 1 << 0 << 0 << RGB(0, 0, 1);
    QTest::newRow("(249,255,1)") << 249 << 255 << 1 << 249 << RGB(0, 255, 0) << RGB(0, 0, 1);
    QTest::newRow("(250,255,1) keeps its blue level") << 250 << 255 << 1 << 250 << RGB(0, 255, 0) << RGB(0, 0, 1);
    QTest::newRow("(10,255,254) keeps red and green") << 10 << 255 << 254 << 10 << RGB(0, 255, 0) << RGB(0, 0, 254);
    QTest::newRow("pure red") << 255 << 0 << 0 << 255 << 0 << 0;
    QTest::newRow("pure blue") << 0 << 0 << 255 << 0 << 0 << RGB(0, 0, 255);
    QTest::newRow("black") << 0 << 0 << 0 << 0 << 0 << 0;
}

void tst_Channels::splitWorkedExamples()
{
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    // The colour under test goes into the last pixel of a 3 x 2 picture and the rest is RGB(1, 2,
    // 3), so a split that mixes up rows, columns or neighbours gives a wrong number at one of the
    // two positions read below.
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(toPixel(RGB(1, 2, 3)));
    img.setPixel(2, 1, toPixel(RGB(r, g, b)));
    const PictureSurface source = surfaceWith(Picture(img));
    PictureSurface pr, pg, pb;

    QCOMPARE(SplitChannels(source, pr, pg, pb), Status::Done);
    QCOMPARE(pr.Point(2, 1), red);
    QCOMPARE(pg.Point(2, 1), green);
    QCOMPARE(pb.Point(2, 1), blue);
    // The filler pixel splits into 1, 2 x 256 = 512 and 3 x 65536 = 196608.
    QCOMPARE(pr.Point(0, 0), 1);
    QCOMPARE(pg.Point(0, 0), RGB(0, 2, 0));
    QCOMPARE(pb.Point(0, 0), RGB(0, 0, 3));
}

void tst_Channels::splitAssignsPicturesRedBlueGreen()
{
    const Picture pic = patterned(6, 4);
    const PictureSurface source = surfaceWith(pic);
    PictureSurface red, green, blue;
    // Each surface reports its changes to a listener that appends its name, so the list records
    // the order in which the split touches its outputs.
    QStringList order;
    red.setChangeListener([&] { order << "red"; });
    green.setChangeListener([&] { order << "green"; });
    blue.setChangeListener([&] { order << "blue"; });

    QCOMPARE(SplitChannels(source, red, green, blue), Status::Done);
    // The order of the assignments is part of the behaviour: red, then blue, then green. Only the
    // first three notices are compared, so later ones are left open.
    QCOMPARE(order.mid(0, 3), (QStringList{"red", "blue", "green"}));
    for (const PictureSurface* s : {&red, &green, &blue}) {
        // An output's picture() is the source's whole picture although its pixels read as one
        // channel: the picture is assigned first and the channel is drawn over it. That assignment
        // also sets the outer size, 6 + 4 by 4 + 4.
        QCOMPARE(s->picture(), pic);
        QCOMPARE(s->Width(), 10);
        QCOMPARE(s->Height(), 8);
    }
}

// Sizes are outer ones. A width of 3 or a height of 4 leaves nothing inside the frame, so the scan
// has no pixel to visit, yet the split must still end as Done.
void tst_Channels::splitEdgeCases_data()
{
    QTest::addColumn<int>("sourceOuterW");
    QTest::addColumn<int>("sourceOuterH");
    QTest::addColumn<int>("outputOuter");
    QTest::addColumn<bool>("withPicture");
    // Without a picture the source's inner area holds its drawing only, and the outputs keep
    // their sizes; with a picture they take its size.
    QTest::newRow("inner width 0") << 3 << 10 << 12 << false;
    QTest::newRow("inner height 0") << 10 << 4 << 12 << false;
    // The source has 2 x 1 inner pixels and the outputs 8 x 8, so only (0, 0) and (1, 0) are
    // written and the other 62 positions must show the back colour.
    QTest::newRow("outputs larger than the source") << 6 << 5 << 12 << false;
    QTest::newRow("drawing over a picture") << 9 << 8 << 12 << true;
}

void tst_Channels::splitEdgeCases()
{
    QFETCH(int, sourceOuterW);
    QFETCH(int, sourceOuterH);
    QFETCH(int, outputOuter);
    QFETCH(bool, withPicture);
    PictureSurface source(sourceOuterW, sourceOuterH);
    // The picture is 4 smaller than the outer size in each dimension, so assigning it leaves the
    // source at the size the row names.
    if (withPicture)
        source.setPicture(filled(sourceOuterW - 4, sourceOuterH - 4, RGB(7, 8, 9)));
    source.PSet(1, 0, RGB(10, 20, 30)); // run-time drawing: the split reads it
    const ColorValue back = RGB(50, 60, 70);
    PictureSurface out[3];
    for (PictureSurface& s : out) {
        s.setSize(outputOuter, outputOuter);
        s.setBackColor(back);
        // With an outer size of 12 this is (7, 7), the last inner pixel. In the rows without a
        // picture it lies beyond what the source covers, so a mark that survived would be found
        // there instead of the back colour.
        s.PSet(outputOuter - 5, outputOuter - 5, RGB(1, 1, 1)); // drawing the split discards
    }

    // The surfaces are compared with source.Point afterwards, which works because the source is
    // none of the outputs here; splitAliasedSurfaces covers the case where it is.
    QCOMPARE(SplitChannels(source, out[0], out[1], out[2]), Status::Done);
    const ColorValue masks[3] = {0xff, 0xff00, 0xff0000};
    for (int c = 0; c < 3; ++c) {
        const PictureSurface& s = out[c];
        if (withPicture) {
            QCOMPARE(s.Width(), sourceOuterW);
            QCOMPARE(s.Height(), sourceOuterH);
        } else {
            QCOMPARE(s.Width(), outputOuter);
        }
        for (int y = 0; y < s.ScaleHeight(); ++y) {
            for (int x = 0; x < s.ScaleWidth(); ++x) {
                const ColorValue v = source.Point(x, y);
                // Where the source has a pixel, the output holds that pixel's bits for its
                // channel: RGB(10, 20, 30) at (1, 0) gives 10, 20 x 256 and 30 x 65536. In the
                // rows without a picture, positions beyond the source show the output's own back
                // colour.
                const ColorValue expected = v == NoColor ? (withPicture ? RGB(7, 8, 9) : back) : (v & masks[c]);
                if (s.Point(x, y) != expected)
                    QFAIL(qPrintable(QString("channel %1 at (%2, %3): %4, expected %5")
                                         .arg(c)
                                         .arg(x)
                                         .arg(y)
                                         .arg(s.Point(x, y))
                                         .arg(expected)));
            }
        }
    }
}

void tst_Channels::splitAliasedSurfaces()
{
    // The source given as its own red output: the assignment of its picture discards its
    // drawing before the scan reads it; then it holds its red channel.
    PictureSurface source = surfaceWith(patterned(7, 5));
    // This drawing has to vanish. If it were still there when the scan runs, green at (3, 3) would
    // be 100 and not the pattern's 3.
    source.PSet(3, 3, RGB(200, 100, 50));
    PictureSurface green, blue;
    QCOMPARE(SplitChannels(source, source, green, blue), Status::Done);
    // The pattern's green level is its row, hence 3. It also shows that the pixel was read whole
    // before its red level took its place in the same surface, which would leave green 0.
    QCOMPARE(green.Point(3, 3), RGB(0, 3, 0));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            // The reference is a fresh copy of the pattern, because the source itself now holds
            // only its red levels.
            const ColorValue v = patterned(7, 5).pixel(x, y);
            QCOMPARE(source.Point(x, y), v & 0xff);
            QCOMPARE(blue.Point(x, y), v & 0xff0000);
        }

    // One surface given as red and as blue: blue is written last at every position.
    const PictureSurface src2 = surfaceWith(patterned(4, 3, 2));
    PictureSurface both, green2;
    QCOMPARE(SplitChannels(src2, both, green2, both), Status::Done);
    // The pattern with seed 2 is RGB(2, 1, 74) at (2, 1), since 2 x 37 = 74. The shared surface
    // must end with 74 x 65536; with red written last it would hold 2.
    QCOMPARE(both.Point(2, 1), src2.Point(2, 1) & 0xff0000);
}

void tst_Channels::splitEveryColourAndMergeBack()
{
    // 4096 x 4096 pixels: each colour number exactly once.
    QImage all(4096, 4096, QImage::Format_RGB32);
    // x + 4096 * y runs from 0 to 16777215, the whole range of 24 bits. toPixel is needed because
    // a colour number has red in its lowest byte and a QRgb has blue there.
    for (int y = 0; y < 4096; ++y) {
        auto* line = reinterpret_cast<QRgb*>(all.scanLine(y));
        for (int x = 0; x < 4096; ++x)
            line[x] = toPixel(x + 4096 * y);
    }
    const PictureSurface source = surfaceWith(Picture(all));
    PictureSurface red, green, blue;
    QCOMPARE(SplitChannels(source, red, green, blue), Status::Done);

    // raster() gives 32-bit pixels even for an output kept as a channel, which is what allows the
    // rows below to be read as QRgb.
    const QImage out[3] = {red.raster(), green.raster(), blue.raster()};
    const ColorValue masks[3] = {0xff, 0xff00, 0xff0000};
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(out[c].size(), QSize(4096, 4096));
        for (int y = 0; y < 4096; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(out[c].constScanLine(y));
            for (int x = 0; x < 4096; ++x) {
                // The colour number is computed again from the position, so the expected value
                // doesn't depend on the source surface having stayed intact.
                const ColorValue v = x + 4096 * y;
                if (line[x] != toPixel(v & masks[c]))
                    QFAIL(qPrintable(QString("colour %1 gives %2 in channel %3, expected %4")
                                         .arg(v)
                                         .arg(fromPixel(line[x]))
                                         .arg(c)
                                         .arg(v & masks[c])));
            }
        }
    }

    // 4100 is 4096 plus the 4 of the frame. The target has no picture, so its size has to be right
    // beforehand: a merge doesn't resize it.
    PictureSurface merged(4100, 4100);
    QCOMPARE(MergeChannels(merged, &red, &green, &blue, 0, 0), Status::Done);
    // The three channels occupy separate bytes, so adding them cannot saturate, and the sum gives
    // back each colour number.
    DUO_COMPARE_IMAGES(merged.raster(), all);
}

// A thread count of 0 means the default. The same large size is run with one thread and with four,
// so a difference between the two is a fault in how the work is divided.
void tst_Channels::splitThenMergeGivesSource_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("threads");
    QTest::newRow("1 x 1") << 1 << 1 << 0;
    QTest::newRow("odd sizes") << 7 << 3 << 0;
    QTest::newRow("large, one thread") << 1300 << 900 << 1;
    QTest::newRow("large, threads") << 1300 << 900 << 4;
}

void tst_Channels::splitThenMergeGivesSource()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, threads);
    setOperationThreads(threads);
    const Picture pic = patterned(w, h, 5);
    PictureSurface source = surfaceWith(pic);
    // The pattern has RGB(0, 0, 185) here, so the drawn yellow differs in each component. For that
    // reason the merged result is compared with the source's raster and not with pic.
    source.PSet(0, 0, RGB(255, 255, 0)); // drawing is split too
    PictureSurface red, green, blue, target(w + 4, h + 4);
    QCOMPARE(SplitChannels(source, red, green, blue), Status::Done);
    QCOMPARE(MergeChannels(target, &red, &green, &blue, 0, 0), Status::Done);
    DUO_COMPARE_IMAGES(target.raster(), source.raster());
}

void tst_Channels::splitKeepsOneBytePerPixel()
{
    // Outputs whose inner area the split covers are channel surfaces: of a whole source,
    // views of its raster that hold no pixels of their own; of a channel source (whose
    // pixels are expanded for the split), planes of one byte a pixel. Their pictures share
    // what they keep. One larger than the source's area keeps what lies outside: it is whole.
    const PictureSurface source = surfaceWith(patterned(300, 200, 4));
    PictureSurface red, green, blue;
    QCOMPARE(SplitChannels(source, red, green, blue), Status::Done);
    PictureSurface fromChannel, g1, b1;
    // Splitting a green channel surface: its red and blue parts are black throughout and its green
    // part equals it. The split has to expand the levels first, as there are no four-byte pixels
    // to view.
    QCOMPARE(SplitChannels(green, fromChannel, g1, b1), Status::Done);
    const PictureSurface* outs[3] = {&red, &green, &blue};
    const PictureSurface* planes[3] = {&fromChannel, &g1, &b1};
    for (int c = 0; c < 3; ++c) {
        // The enumerators of Channel must number red, green and blue 0, 1 and 2, since the same
        // index picks the surface, the channel and the shift of the mask below.
        const auto channel = static_cast<Channel>(c);
        QCOMPARE(outs[c]->channel(), std::optional<Channel>(channel));
        // The same address as the source's pixels proves that the output is a view and not a copy.
        // constBits() is used because bits() would detach a shared QImage.
        QCOMPARE(outs[c]->stored().constBits(), source.stored().constBits());
        QVERIFY(outs[c]->Image().sharesPixelsWith(Picture::ofChannel(outs[c]->stored(), channel)));
        QCOMPARE(planes[c]->channel(), std::optional<Channel>(channel));
        // One byte a pixel gives about 300 bytes a line, with room for padding under the limit of
        // 600; a four-byte line would take 1200.
        QVERIFY(planes[c]->stored().bytesPerLine() < 2 * 300);
        QVERIFY(planes[c]->Image().sharesPixelsWith(Picture::ofChannel(planes[c]->stored(), channel)));
        for (const QPoint at : {QPoint(0, 0), QPoint(123, 45), QPoint(299, 199)}) {
            QCOMPARE(outs[c]->Point(at.x(), at.y()), source.Point(at.x(), at.y()) & (0xff << (8 * c)));
            // Of the three planes only the green one, index 1, has levels; the other two come from
            // components that a green surface doesn't have.
            QCOMPARE(planes[c]->Point(at.x(), at.y()), c == 1 ? green.Point(at.x(), at.y()) : 0);
        }
    }

    // The inner area is 300 x 200, while big has 316 x 216. The columns from 300 and the rows from
    // 200 are therefore not reached by the scan.
    PictureSurface drawn(304, 204);
    drawn.setBackColor(RGB(1, 2, 3));
    drawn.PSet(5, 5, RGB(10, 20, 30));
    PictureSurface big(320, 220), g2, b2;
    big.setBackColor(RGB(40, 50, 60));
    // drawn's picture is empty: big keeps its size, larger than what is scanned.
    QCOMPARE(SplitChannels(drawn, big, g2, b2), Status::Done);
    // The margin keeps the back colour RGB(40, 50, 60), which has three components and can't be
    // expressed as red levels, so big has to hold whole pixels.
    QVERIFY(!big.channel());
    QCOMPARE(big.Point(5, 5), 10);
    QCOMPARE(big.Point(310, 5), RGB(40, 50, 60));
    QCOMPARE(g2.Point(5, 5), RGB(0, 20, 0));
}

void tst_Channels::splitViewsAndSourceNeverWriteEachOther_data()
{
    // The number selects the case in the switch of the test. 0 and 1 write the source, and 2 to 4
    // write green, so the split at 2 must be kept when a row is added.
    QTest::addColumn<int>("write");
    QTest::newRow("a pixel of the source") << 0;
    QTest::newRow("the source written all over") << 1;
    QTest::newRow("a level into a channel") << 2;
    QTest::newRow("another colour into a channel") << 3;
    QTest::newRow("a merge into a channel") << 4;
}

void tst_Channels::splitViewsAndSourceNeverWriteEachOther()
{
    // The channels a split makes view the source's raster: a write to the source after the
    // split leaves them as they were, and a write to one of them leaves the source and the
    // other channels.
    QFETCH(int, write);
    PictureSurface source = surfaceWith(patterned(50, 40, 2));
    PictureSurface red, green, blue;
    QCOMPARE(SplitChannels(source, red, green, blue), Status::Done);
    // Deep copies are taken before the write, so that the reference cannot change along with the
    // shared pixels it is there to check.
    const QImage sourceBefore = source.raster().copy();
    PictureSurface* outs[3] = {&red, &green, &blue};
    QImage before[3];
    for (int c = 0; c < 3; ++c) {
        // If the outputs weren't views, nothing would be shared and the comparisons below would
        // hold without testing anything.
        QVERIFY(isChannelView(outs[c]->stored()));
        before[c] = outs[c]->raster().copy();
    }
    const int written = write < 2 ? -1 : 1; // the channel written, if any: green
    switch (write) {
    case 0: source.PSet(10, 10, RGB(1, 2, 3)); break;
    // overwriteRaster gives the raster up for writing in one go, without a PSet for each pixel;
    // the channels must have been parted from it before the fill arrives.
    case 1: source.overwriteRaster().fill(toPixel(RGB(9, 9, 9))); break;
    case 2: green.PSet(10, 10, RGB(0, 77, 0)); break;
    case 3: green.PSet(10, 10, RGB(77, 0, 0)); break;
    // Green is both target and first source, and red is added to it. The result has two
    // components, such as RGB(10, 20, 0) at (10, 20), and no longer fits a single channel.
    case 4: QCOMPARE(MergeChannels(green, &green, &red, nullptr, 0, 0), Status::Done); break;
    default: QFAIL("no such write");
    }
    if (written < 0) {
        QCOMPARE(source.Point(10, 10), write == 0 ? RGB(1, 2, 3) : RGB(9, 9, 9));
    } else
        DUO_COMPARE_IMAGES(source.raster(), sourceBefore);
    for (int c = 0; c < 3; ++c)
        if (c != written)
            DUO_COMPARE_IMAGES(outs[c]->raster(), before[c]);
    if (written >= 0) {
        // The expected picture starts from green as it was before the write and gets the same
        // change applied to plain pixels.
        QImage expected = before[1];
        if (write == 2)
            expected.setPixel(10, 10, toPixel(RGB(0, 77, 0)));
        else if (write == 3)
            expected.setPixel(10, 10, toPixel(RGB(77, 0, 0)));
        else
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x)
                    expected.setPixel(x, y, expected.pixel(x, y) | before[0].pixel(x, y));
        DUO_COMPARE_IMAGES(green.raster(), expected);
        // A level keeps the channel a channel, now a plane of its own; the others make it whole.
        QCOMPARE(green.channel().has_value(), write == 2);
        QCOMPARE(green.stored().format(), write == 2 ? QImage::Format_Indexed8 : QImage::Format_RGB32);
        // The written channel has to own its pixels now: sharing an address with the source would
        // mean the write went through to it.
        QVERIFY(green.stored().constBits() != source.stored().constBits());
        QVERIFY(!green.Image().sharesPixelsWith(red.Image()));
    }
}

void tst_Channels::mergePartExample()
{
    // Target inner 100 x 80, offset (5, -3).
    const Picture old = patterned(100, 80, 1);
    PictureSurface target = surfaceWith(old);
    const PictureSurface source = surfaceWith(patterned(100, 80, 2));
    // The scan covers 100 - 5 = 95 columns. For the rows it would be 80 + 3 = 83, of which the 80
    // that the target has can be written.
    QCOMPARE(MergeChannels(target, &source, nullptr, nullptr, 5, -3), Status::Done);

    QImage expected(100, 80, QImage::Format_RGB32);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            ColorValue c;
            // Three outcomes to keep apart: a position not visited keeps its old colour, one
            // visited without a source pixel turns black, and the rest is copied. For example (94,
            // 79) takes the source's (99, 76), while (95, 79) stays as it was.
            if (x >= 95)
                c = old.pixel(x, y); // not visited: keeps what it showed
            else if (y < 3)
                c = 0; // the source has no row above 0
            else
                c = source.Point(x + 5, y - 3);
            expected.setPixel(x, y, toPixel(c));
        }
    DUO_COMPARE_IMAGES(target.raster(), expected);
}

void tst_Channels::mergeReadsChannelSurfacesAsTheirColours_data()
{
    // Sources by letter: r, g, b the channel surfaces of one picture, R the red one of
    // another, w a whole picture; p the green one kept as a plane whatever the form. The
    // merge of channel surfaces equals the merge of whole surfaces holding the same colour
    // numbers, with the channels kept as the split keeps them (views of the pictures) or as
    // planes of their own.
    QTest::addColumn<QString>("sources");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("planes");
    // Each row is added twice, once per form, with the form in its name so that a failure tells
    // which storage was in use.
    for (const bool planes : {false, true}) {
        const QByteArray form = planes ? ", planes" : ", views";
        QTest::newRow("g b, the render's first merge" + form) << "gb" << 5 << 3 << 0 << planes;
        QTest::newRow("r w, the render's second merge" + form) << "rw" << 0 << 0 << 0 << planes;
        QTest::newRow("all three channels" + form) << "rgb" << -4 << 2 << 0 << planes;
        QTest::newRow("one channel alone" + form) << "b" << 0 << -3 << 0 << planes;
        QTest::newRow("two red channels saturate" + form) << "rR" << 2 << 2 << 0 << planes;
        QTest::newRow("a channel twice" + form) << "gg" << 0 << 0 << 0 << planes;
        QTest::newRow("whole first, then channels" + form) << "wgr" << -1 << -1 << 0 << planes;
        QTest::newRow("two channels and a whole one" + form) << "bwR" << 3 << 0 << 0 << planes;
        // With the views form this puts a plane between two views in one merge, so the sources
        // can't be assumed to share one storage form.
        QTest::newRow("a view and a plane" + form) << "rpb" << 2 << -1 << 0 << planes;
        QTest::newRow("large, one thread" + form) << "gb" << 7 << -5 << 1 << planes;
        QTest::newRow("large, threads" + form) << "rw" << 0 << 0 << 4 << planes;
        // Both sources hold red levels, so the sums do saturate at this width: at (203, 0) each
        // gives level 200, and 400 is held at 255.
        QTest::newRow("large, same channel, threads" + form) << "rR" << -3 << 1 << 4 << planes;
        QTest::newRow("large, three channels, threads" + form) << "rgb" << 1 << 2 << 4 << planes;
    }
}

void tst_Channels::mergeReadsChannelSurfacesAsTheirColours()
{
    QFETCH(QString, sources);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(int, threads);
    QFETCH(bool, planes);
    setOperationThreads(threads);
    // With threads, large enough for the stores that go around the caches.
    const bool large = threads > 0;
    // Three sizes: 61 x 37 for the default thread count, 2100 x 1300 for one thread and 3000 x
    // 2900 for four.
    const int w = threads > 1 ? 3000 : large ? 2100 : 61;
    const int h = threads > 1 ? 2900 : large ? 1300 : 37;
    const PictureSurface one = surfaceWith(patterned(w, h, 3));
    // This picture is 3 wider and 2 lower than the target, and whole below is 1 narrower and 1
    // higher, so the merges also meet positions where one source has a pixel and another has none;
    // those must turn black.
    const PictureSurface other = surfaceWith(patterned(w + 3, h - 2, 8));
    PictureSurface r, g, b, R, g2, b2;
    QCOMPARE(SplitChannels(one, r, g, b), Status::Done);
    QCOMPARE(SplitChannels(other, R, g2, b2), Status::Done);
    QVERIFY(r.channel() && R.channel());
    // The split's outputs view the pictures they were split from.
    QVERIFY(isChannelView(r.stored()) && isChannelView(R.stored()));
    // The views are replaced only after the checks above have seen them. p is made from g in
    // either form, so it is a plane in each row.
    if (planes)
        for (PictureSurface* s : {&r, &g, &b, &R})
            *s = planeCopy(*s);
    const PictureSurface p = planeCopy(g);
    QVERIFY(!isChannelView(p.stored()));
    const PictureSurface whole = surfaceWith(patterned(w - 1, h + 1, 5));
    const PictureSurface *kept[3] = {}, *asWhole[3] = {};
    std::vector<PictureSurface> copies;
    // asWhole keeps the addresses of elements of this vector. Without the reservation a push_back
    // could move the elements and leave the earlier pointers dangling. 3 is the most sources a
    // merge takes.
    copies.reserve(3);
    for (int i = 0; i < sources.size(); ++i) {
        const QChar k = sources[i];
        // Letters are matched by case: r and R are red channels of two different pictures. What
        // matches no other letter, w among them, means the whole picture.
        const PictureSurface* s = k == 'r' ? &r
            : k == 'g'                     ? &g
            : k == 'b'                     ? &b
            : k == 'R'                     ? &R
            : k == 'p'                     ? &p
                                           : &whole;
        kept[i] = s;
        copies.push_back(wholeCopy(*s));
        asWhole[i] = &copies.back();
        QCOMPARE(asWhole[i]->channel().has_value(), false);
    }
    // Both targets start from the same pattern, as a merge with a positive offset leaves its last
    // columns or rows untouched and these are compared too.
    PictureSurface fast = surfaceWith(patterned(w, h, 1));
    PictureSurface model = surfaceWith(patterned(w, h, 1));
    QCOMPARE(MergeChannels(fast, kept[0], kept[1], kept[2], std::int16_t(dx), std::int16_t(dy)), Status::Done);
    QCOMPARE(MergeChannels(model, asWhole[0], asWhole[1], asWhole[2], std::int16_t(dx), std::int16_t(dy)),
             Status::Done);
    DUO_COMPARE_IMAGES(fast.raster(), model.raster());
    // The literal scan reads and writes pixel by pixel through Point and PSet, so it is run at the
    // small size only; the large rows rely on the comparison with whole surfaces.
    if (!large) {
        PictureSurface literal = surfaceWith(patterned(w, h, 1));
        modelMerge(literal, kept[0], kept[1], kept[2], dx, dy);
        DUO_COMPARE_IMAGES(fast.raster(), literal.raster());
    }
    // The sources are only read.
    QCOMPARE(r.channel(), std::optional<Channel>(Channel::Red));
    DUO_COMPARE_IMAGES(g.raster(), wholeCopy(g).raster());

    // A channel surface merged into itself, in place and in the scan's order, as a whole
    // surface is.
    if (!large) {
        // self takes the picture of the first source and may share its pixels. When that source is
        // g, g is read in the same merge, so self has to write to pixels of its own.
        PictureSurface self, selfWhole;
        self.setPicture(kept[0]->Image());
        selfWhole.setPicture(Picture(kept[0]->raster().copy()));
        QCOMPARE(self.channel(), kept[0]->channel());
        QCOMPARE(MergeChannels(self, &self, &g, nullptr, std::int16_t(dx), std::int16_t(dy)), Status::Done);
        // With a negative dx the scan reads columns it has already written: at dx = -4, column 4
        // reads the new column 0. The model repeats that order literally, and the merge must come
        // to the same result.
        modelMerge(selfWhole, &selfWhole, &g, nullptr, dx, dy);
        DUO_COMPARE_IMAGES(self.raster(), selfWhole.raster());
    }
}

// The status column holds the number of a Status. The rows fix which condition wins when several
// apply: an outer width of 0 first, then a scan with nothing to visit, then a missing first
// source.
void tst_Channels::mergeStatus_data()
{
    QTest::addColumn<int>("outerW");
    QTest::addColumn<int>("outerH");
    QTest::addColumn<bool>("withFirst");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<int>("status");
    QTest::newRow("no first source") << 20 << 20 << false << 0 << 0 << 0;
    QTest::newRow("no first source, negative offset") << 20 << 20 << false << -3 << -2 << 0;
    // The inner width is 10 - 4 = 6, and 6 - 6 leaves no column to visit, so the missing first
    // source isn't noticed and the status is 1 rather than 0.
    QTest::newRow("no wider than dx, no first source") << 10 << 10 << false << 6 << 0 << 1;
    QTest::newRow("no higher than dy") << 10 << 10 << true << 0 << 9 << 1;
    QTest::newRow("outer width 0") << 0 << 10 << true << 0 << 0 << -1;
    QTest::newRow("outer width 0, negative dx, no first source") << 0 << 10 << false << -5 << 0 << -1;
    QTest::newRow("inner width 0 visits nothing") << 3 << 10 << false << 0 << 0 << 1;
    // 0 - (-2) = 2 columns count as visited although the target has none to draw on, so the first
    // source is asked for and its absence gives 0. With dx = 0, as in the row above, the count is
    // 0 and the status is 1.
    QTest::newRow("inner width 0 with a negative dx still needs a first source") << 3 << 10 << false << -2 << 0 << 0;
}

void tst_Channels::mergeStatus()
{
    QFETCH(int, outerW);
    QFETCH(int, outerH);
    QFETCH(bool, withFirst);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(int, status);
    PictureSurface target(outerW, outerH);
    target.setBackColor(RGB(9, 9, 9));
    // A mark in a colour unlike the back colour, so that a merge that clears or blackens the
    // target before it gives up shows in the comparison.
    target.PSet(0, 0, RGB(1, 2, 3));
    const QImage before = target.raster().copy();
    const PictureSurface source = surfaceWith(patterned(30, 30));

    QCOMPARE(MergeChannels(target, withFirst ? &source : nullptr, &source, nullptr, std::int16_t(dx), std::int16_t(dy)),
             Status(status));
    // None of these draws anything.
    DUO_COMPARE_IMAGES(target.raster(), before);
    QCOMPARE(target.Width(), outerW);
}

void tst_Channels::mergeAddsPerComponent_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("sum");
    // 200 + 100 = 300 must be held at 255. Adding the colour numbers as plain integers would
    // carry, since 300 = 256 + 44, and give RGB(44, 1, 0).
    QTest::newRow("red saturates without carrying into green") << RGB(200, 0, 0) << RGB(100, 0, 0) << RGB(255, 0, 0);
    QTest::newRow("green saturates without carrying into blue") << RGB(0, 200, 0) << RGB(0, 100, 0) << RGB(0, 255, 0);
    QTest::newRow("blue saturates") << RGB(0, 0, 255) << RGB(0, 0, 1) << RGB(0, 0, 255);
    QTest::newRow("white plus anything") << RGB(255, 255, 255) << RGB(1, 1, 1) << RGB(255, 255, 255);
    QTest::newRow("separate channels add plainly") << RGB(12, 0, 0) << RGB(0, 34, 56) << RGB(12, 34, 56);
    QTest::newRow("a picture plus black") << RGB(90, 80, 70) << 0 << RGB(90, 80, 70);
}

void tst_Channels::mergeAddsPerComponent()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, sum);
    const PictureSurface first = surfaceWith(filled(2, 2, a));
    const PictureSurface second = surfaceWith(filled(2, 2, b));
    const PictureSurface third = surfaceWith(filled(2, 2, 0));
    PictureSurface target(6, 6);
    QCOMPARE(MergeChannels(target, &first, &second, nullptr, 0, 0), Status::Done);
    QCOMPARE(target.Point(1, 1), sum);
    // The same two colours again, now as second and third sources behind a black one. Black adds
    // nothing, so the sum must be the same with three sources as with two.
    QCOMPARE(MergeChannels(target, &third, &first, &second, 0, 0), Status::Done);
    QCOMPARE(target.Point(0, 1), sum);
}

void tst_Channels::mergeMatchesColumnScan_data()
{
    // The target (inner size given) and three sources of their own sizes; "alias" names the
    // source that is the target itself. Results must equal the literal column scan.
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QSize>("s1");
    QTest::addColumn<QSize>("s2");
    QTest::addColumn<QSize>("s3");
    QTest::addColumn<int>("sources");
    QTest::addColumn<int>("alias"); // 0 none, else the source number
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    const QSize t(23, 17);
    QTest::newRow("same sizes, no offset") << t << t << t << t << 3 << 0 << 0 << 0;
    QTest::newRow("one source, positive offset") << t << t << t << t << 1 << 0 << 4 << 3;
    QTest::newRow("two sources, negative offset") << t << t << t << t << 2 << 0 << -4 << -3;
    // Column 21 and beyond are not visited (23 - 2), the first 5 rows lie above the sources and
    // turn black, and from column 9 on the second source, 11 wide, has run out.
    QTest::newRow("mixed offset, smaller sources") << t << QSize(20, 9) << QSize(11, 15) << t << 3 << 0 << 2 << -5;
    QTest::newRow("larger sources") << t << QSize(40, 30) << QSize(30, 40) << t << 2 << 0 << -1 << 6;
    // The columns read run from -30 to -8, which no source has, so the whole target must turn
    // black instead of keeping its picture.
    QTest::newRow("offset beyond every source") << t << t << t << t << 1 << 0 << -30 << 0;
    QTest::newRow("into itself at (0, 0)") << t << t << t << t << 2 << 2 << 0 << 0;
    // The scan goes column by column from the left, each from the top. Reading 3 to the right and
    // 2 down therefore meets only pixels that have not been written yet.
    QTest::newRow("into itself, offset right and down") << t << t << t << t << 2 << 1 << 3 << 2;
    QTest::newRow("into itself, offset straight down") << t << t << t << t << 2 << 1 << 0 << 2;
    // Columns 0 to 2 read outside and turn black. Column 3 then reads the new column 0, so it
    // holds just the second source's pixel. Taking the target's old pixels there would give a
    // different picture.
    QTest::newRow("into itself, offset left: reads written pixels") << t << t << t << t << 2 << 1 << -3 << 2;
    // Rows 0 and 1 turn black, row 2 reads the new row 0, and so on down the column: the target
    // ends black. Moving the rows as a block would give a shifted picture instead.
    QTest::newRow("into itself, offset up: reads written pixels") << t << t << t << t << 1 << 1 << 0 << -2;
    QTest::newRow("into itself, offset left and up") << t << QSize(9, 9) << t << t << 3 << 3 << -1 << -1;
    const QSize big(1201, 899);
    QTest::newRow("large, threads") << big << big << QSize(1100, 899) << big << 3 << 0 << 7 << -9;
    QTest::newRow("large into itself") << big << big << big << big << 2 << 2 << 0 << 0;
}

void tst_Channels::mergeMatchesColumnScan()
{
    QFETCH(QSize, target);
    QFETCH(QSize, s1);
    QFETCH(QSize, s2);
    QFETCH(QSize, s3);
    QFETCH(int, sources);
    QFETCH(int, alias);
    QFETCH(int, dx);
    QFETCH(int, dy);
    struct Setup {
        PictureSurface target, s[3];
        // These pointers can lead to the target or the sources of the same Setup, so a Setup is
        // filled in place and must not be copied or moved afterwards.
        const PictureSurface* given[3] = {};
    };
    auto makeSetup = [&](Setup& st) {
        // Halved levels so that sums rarely saturate and a wrong source shows.
        auto dim = [](const Picture& p) {
            QImage img = p.image();
            for (int y = 0; y < img.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
                // The shift drops the low bit of one component into the top bit of the next lower
                // one, and the mask removes it: green 1 with blue 0 becomes 0x80 and then 0. Two
                // halved levels reach 254 at most; three can still exceed 255.
                for (int x = 0; x < img.width(); ++x)
                    line[x] = 0xff000000u | ((line[x] >> 1) & 0x7f7f7fu);
            }
            return Picture(img);
        };
        st.target.setPicture(dim(patterned(target.width(), target.height(), 1)));
        const QSize sizes[3] = {s1, s2, s3};
        for (int i = 0; i < 3; ++i) {
            st.s[i].setPicture(dim(patterned(sizes[i].width(), sizes[i].height(), 2 + i)));
            // alias counts sources from 1, so 0 matches none of them. Sources past the row's
            // number are null, which the merge takes as absent.
            st.given[i] = i < sources ? (alias == i + 1 ? &st.target : &st.s[i]) : nullptr;
        }
    };
    // Two setups with equal contents are needed, because in the aliased rows the first merge
    // changes one of its own sources.
    Setup fast, model;
    makeSetup(fast);
    makeSetup(model);

    QCOMPARE(
        MergeChannels(fast.target, fast.given[0], fast.given[1], fast.given[2], std::int16_t(dx), std::int16_t(dy)),
        Status::Done);
    modelMerge(model.target, model.given[0], model.given[1], model.given[2], dx, dy);
    DUO_COMPARE_IMAGES(fast.target.raster(), model.target.raster());
    // The target's raster shared the pixels of its picture: writing it left the picture be.
    DUO_COMPARE_IMAGES(fast.target.picture().image(), model.target.picture().image());
}

void tst_Channels::mergeCombinesSideBySide()
{
    // "Combine R/L": right and left pictures of 40 x 30, typed y offset 3, on a target
    // widened to hold both.
    const PictureSurface right = surfaceWith(patterned(40, 30, 1));
    const PictureSurface left = surfaceWith(patterned(40, 30, 2));
    // The inner size is 80 x 33: two pictures of 40 side by side, and 30 rows plus the offset of
    // 3.
    PictureSurface main(84, 37), center;
    // Negative offsets move the picture right and down: (40, 3) reads the right picture's (0, 0).
    // The columns before 40 and the rows before 3 read outside it and turn black.
    QCOMPARE(MergeChannels(main, &right, nullptr, nullptr, -40, -3), Status::Done);
    // The shifted right picture is put aside now, because the next merge covers main with the left
    // one and blackens the rest of it.
    center.setPicture(main.Image());
    QCOMPARE(MergeChannels(main, &left, nullptr, nullptr, 0, 0), Status::Done);
    // Each picture is black where the other one lies, so the sum shows both unchanged. center can
    // be target and source at once, as at offset (0, 0) each pixel is read before it is written.
    QCOMPARE(MergeChannels(center, &main, &center, nullptr, 0, 0), Status::Done);

    QImage expected(80, 33, QImage::Format_RGB32);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 80; ++x) {
            ColorValue c = 0;
            if (x < 40 && y < 30)
                c = left.Point(x, y);
            else if (x >= 40 && y >= 3)
                c = right.Point(x - 40, y - 3);
            expected.setPixel(x, y, toPixel(c));
        }
    DUO_COMPARE_IMAGES(center.raster(), expected);
}

void tst_Channels::shiftValues_data()
{
    // Channel surfaces of inner size 1 x 1 holding r, g, b; the target is 2 x 1, so pixel 1
    // lies outside every channel surface.
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("lr");
    QTest::addColumn<int>("lg");
    QTest::addColumn<int>("lb");
    QTest::addColumn<int>("inside");
    QTest::addColumn<int>("outside");
    // 12800 is green level 50 and 13107200 is blue level 200. Inside: 100 + 20 = 120, 50 - 60 is
    // held at 0, and 200 + 80 is held at 255. Outside, the levels are added to 0, which leaves 20,
    // 0 and 80.
    QTest::newRow("worked example") << 100 << 12800 << 13107200 << 20 << -60 << 80 << RGB(120, 0, 255)
                                    << RGB(20, 0, 80);
    QTest::newRow("levels 0 give back an exact split")
        << 12 << RGB(0, 34, 0) << RGB(0, 0, 56) << 0 << 0 << 0 << RGB(12, 34, 56) << 0;
    QTest::newRow("pure green comes back") << 0 << RGB(0, 255, 0) << 0 << 0 << 0 << 0 << RGB(0, 255, 0) << 0;
    QTest::newRow("yellow comes back") << 255 << RGB(0, 255, 0) << 0 << 0 << 0 << 0 << RGB(255, 255, 0) << 0;
    // A read outside the surface yields no colour, and that marker must not enter the sum: counted
    // as -1 it would give red 9 instead of 10.
    QTest::newRow("missing pixel is 0, not -1: red") << 0 << 0 << 0 << 10 << 0 << 0 << RGB(10, 0, 0) << RGB(10, 0, 0);
    QTest::newRow("missing pixel is 0, not -1: green") << 0 << 0 << 0 << 0 << 1 << 0 << RGB(0, 1, 0) << RGB(0, 1, 0);
    QTest::newRow("missing pixel is 0, not -1: blue") << 0 << 0 << 0 << -5 << 0 << 7 << RGB(0, 0, 7) << RGB(0, 0, 7);
    QTest::newRow("limits hold under 255")
        << 255 << RGB(0, 255, 0) << RGB(0, 0, 255) << 255 << 255 << 255 << RGB(255, 255, 255) << RGB(255, 255, 255);
    QTest::newRow("-255 clears pure channels")
        << 255 << RGB(0, 255, 0) << RGB(0, 0, 255) << -255 << -255 << -255 << 0 << 0;
    // The limit applies to the number as a whole. Looking at the low byte alone, 256 would count
    // as red 0 instead of being held at 255.
    QTest::newRow("red limit is on the whole number") << 256 << 0 << 0 << 0 << 0 << 0 << RGB(255, 0, 0) << 0;
    QTest::newRow("green value may carry red") << 0 << RGB(5, 3, 0) << 0 << 0 << 0 << 0 << RGB(5, 3, 0) << 0;
    // RGB(255, 255, 255) is 16777215, above the blue limit of 255 x 65536 = 16711680, and is cut
    // to that number; the red and green parts disappear with the cut.
    QTest::newRow("blue limit is on the whole number")
        << 0 << 0 << RGB(255, 255, 255) << 0 << 0 << 0 << RGB(0, 0, 255) << 0;
    // The sum is one of numbers, not of components: 255 + (5 + 3 x 256) = 1028 = 4 + 4 x 256. A
    // merge of the same two colours would give RGB(255, 3, 0).
    QTest::newRow("whole numbers add with carries")
        << RGB(255, 0, 0) << RGB(5, 3, 0) << 0 << 0 << 0 << 0 << RGB(4, 4, 0) << 0;
}

void tst_Channels::shiftValues()
{
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    QFETCH(int, lr);
    QFETCH(int, lg);
    QFETCH(int, lb);
    QFETCH(int, inside);
    QFETCH(int, outside);
    const ChannelSet ch(r, g, b);
    // The inner size is 2 x 1: pixel 0 lies over the channel surfaces and pixel 1 beyond them.
    PictureSurface target(6, 5);
    QCOMPARE(ShiftColors(target, ch.red, ch.green, ch.blue, std::int16_t(lr), std::int16_t(lg), std::int16_t(lb)),
             Status::Done);
    QCOMPARE(target.Point(0, 0), inside);
    QCOMPARE(target.Point(1, 0), outside);
}

void tst_Channels::shiftRefusesLevels_data()
{
    QTest::addColumn<int>("lr");
    QTest::addColumn<int>("lg");
    QTest::addColumn<int>("lb");
    // Levels from -255 to 255 are accepted, as the rows of shiftValues show, so 256 and -256 are
    // the first ones outside. Each channel is tried alone, with the other two at a valid 0.
    QTest::newRow("red 256") << 256 << 0 << 0;
    QTest::newRow("green 256") << 0 << 256 << 0;
    QTest::newRow("blue 256") << 0 << 0 << 256;
    QTest::newRow("red -256") << -256 << 0 << 0;
    QTest::newRow("green -256") << 0 << -256 << 0;
    QTest::newRow("blue -256") << 0 << 0 << -256;
    QTest::newRow("largest 16-bit") << 0 << 32767 << 0;
    // The negative of -32768 doesn't fit in 16 bits, so a range check that takes the absolute
    // value in that type could let it through.
    QTest::newRow("smallest 16-bit") << 0 << 0 << -32768;
}

void tst_Channels::shiftRefusesLevels()
{
    QFETCH(int, lr);
    QFETCH(int, lg);
    QFETCH(int, lb);
    const ChannelSet ch(10, RGB(0, 20, 0), RGB(0, 0, 30));
    PictureSurface target = surfaceWith(patterned(3, 2));
    const QImage before = target.raster().copy();
    QCOMPARE(ShiftColors(target, ch.red, ch.green, ch.blue, std::int16_t(lr), std::int16_t(lg), std::int16_t(lb)),
             Status::Refused);
    // One bad level refuses the call as a whole: the two valid channels must not have been drawn
    // either.
    DUO_COMPARE_IMAGES(target.raster(), before);
}

void tst_Channels::shiftEmptyTarget()
{
    const ChannelSet ch(10, 0, 0);
    // The outer width of 3 leaves no inner width, so there is no raster to draw on; that counts as
    // Done and not as a refusal.
    PictureSurface target(3, 9);
    QCOMPARE(ShiftColors(target, ch.red, ch.green, ch.blue, 5, 5, 5), Status::Done);
    QVERIFY(target.raster().isNull());
}

void tst_Channels::shiftTargetIsAChannel()
{
    // The colour spectrum mode never does this, but a surface shifted into itself must read
    // each pixel before it is replaced.
    const PictureSurface source = surfaceWith(patterned(1000, 700, 3));
    PictureSurface red, green, blue, separate(1004, 704);
    QCOMPARE(SplitChannels(source, red, green, blue), Status::Done);
    // The reference is made first, while red still holds its levels. The call after it replaces
    // them with the shifted colours.
    QCOMPARE(ShiftColors(separate, red, green, blue, 30, -40, 50), Status::Done);
    // red starts as a channel surface viewing the source and receives pixels with three
    // components, so it also has to become whole while it is being read.
    QCOMPARE(ShiftColors(red, red, green, blue, 30, -40, 50), Status::Done);
    DUO_COMPARE_IMAGES(red.raster(), separate.raster());
}

void tst_Channels::shiftReadsChannelSurfacesAsTheirColours()
{
    // The data is the same for both thread counts, and the channels are split anew in each round.
    // cleanup puts the default count back afterwards.
    for (const int threads : {1, 4}) {
        setOperationThreads(threads);
        const PictureSurface source = surfaceWith(patterned(1500, 800, 6));
        PictureSurface red, green, blue;
        QCOMPARE(SplitChannels(source, red, green, blue), Status::Done);
        const PictureSurface wr = wholeCopy(red), wg = wholeCopy(green), wb = wholeCopy(blue);
        PictureSurface fast(1504, 804), model(1504, 804);
        // The levels reach both limits: red 230 + 40 is held at 255, green 60 - 70 at 0, and with
        // a level of 255 each blue comes out at 255.
        QCOMPARE(ShiftColors(fast, red, green, blue, 40, -70, 255), Status::Done);
        QCOMPARE(ShiftColors(model, wr, wg, wb, 40, -70, 255), Status::Done);
        DUO_COMPARE_IMAGES(fast.raster(), model.raster());
    }
}

// No application object is created, so the tests here can use QImage but nothing that needs a
// running Qt application, such as widgets or QPixmap.
QTEST_APPLESS_MAIN(tst_Channels)
#include "tst_channels.moc"
