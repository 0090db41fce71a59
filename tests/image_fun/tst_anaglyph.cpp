// SPDX-License-Identifier: GPL-3.0-or-later
// composeAnaglyph against the literal sequence (column-scan merges through Point and PSet),
// and that it leaves the eye surfaces and pictures it reads as they were.
#include <QTest>

#include "fixtures.h"
#include "image_fun/anaglyph.h"
#include "image_fun/image_fun.h"
#include "tests/support/imagecompare.h"

using namespace duo;
using namespace duo::test;

namespace {

// The two eyes as a window holds them: the right picture's surface (the frame) and the
// channel surfaces of the right red and the left green and blue.
struct Eyes {
    PictureSurface right, left;
    PictureSurface rightRed, rightGreen, rightBlue, leftRed, leftGreen, leftBlue;
    Eyes(QSize r, QSize l)
    {
        // Seeds 1 and 2 tell the eyes apart by their blue level: near the top left corner it is 37
        // in the right picture and 74 in the left, while red and green depend on the place alone.
        right.setPicture(patterned(r.width(), r.height(), 1));
        left.setPicture(patterned(l.width(), l.height(), 2));
        (void)SplitChannels(right, rightRed, rightGreen, rightBlue);
        (void)SplitChannels(left, leftRed, leftGreen, leftBlue);
    }
};

} // namespace

class tst_Anaglyph : public QObject {
    Q_OBJECT

private slots:
    // Both hooks run around each data row, so the one-thread row cannot leave its setting to the
    // row after it.
    void init() { setOperationThreads(0); }
    void cleanup() { setOperationThreads(0); }

    void matchesTheLiteralSequence_data();
    void matchesTheLiteralSequence();
};

void tst_Anaglyph::matchesTheLiteralSequence_data()
{
    QTest::addColumn<QSize>("right");
    QTest::addColumn<QSize>("left");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<int>("threads");
    const QSize s(23, 17);
    QTest::newRow("same sizes, no offset") << s << s << 0 << 0 << 0;
    QTest::newRow("same sizes, right and down") << s << s << 5 << 3 << 0;
    QTest::newRow("same sizes, left") << s << s << -5 << 0 << 0;
    QTest::newRow("left picture larger") << s << QSize(30, 25) << 5 << 3 << 0;
    // With dx = -5 the target's column x reads left column x - 5, so the 15 left columns land on
    // columns 5 to 19 and the other columns turn black in the first merge.
    QTest::newRow("left picture smaller") << s << QSize(15, 12) << -5 << 0 << 0;
    QTest::newRow("right and up") << s << s << 4 << -2 << 0;
    // 27 exceeds the inner width of 23, so the model's first merge has 23 - 27 = -4 columns to
    // visit and draws nothing.
    QTest::newRow("offset as large as the picture") << s << s << 27 << 0 << 0;
    const QSize big(1203, 901);
    QTest::newRow("large, one thread") << big << big << 5 << 3 << 1;
    QTest::newRow("large, threads") << big << big << 5 << 3 << 0;
    QTest::newRow("large, left larger, left and up") << big << QSize(1250, 950) << -7 << -2 << 0;
}

void tst_Anaglyph::matchesTheLiteralSequence()
{
    QFETCH(QSize, right);
    QFETCH(QSize, left);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(int, threads);
    setOperationThreads(threads);
    const auto ox = static_cast<std::int16_t>(dx);
    const auto oy = static_cast<std::int16_t>(dy);

    Eyes eyes(right, left);
    const QImage rightBefore = eyes.right.raster().copy();
    const QImage greenBefore = eyes.leftGreen.raster().copy();
    PictureSurface main, scratch;
    composeAnaglyph(main, scratch, eyes.right, eyes.rightRed, eyes.leftGreen, eyes.leftBlue, ox, oy);

    // The model works on eyes of its own, so nothing composeAnaglyph does to its inputs can reach
    // the expected result.
    Eyes same(right, left);
    PictureSurface modelMain, modelScratch;
    modelMain.setPicture(same.right.Image());
    modelMerge(modelMain, &same.leftGreen, &same.leftBlue, nullptr, dx, dy);
    // The scratch takes over the green and blue merge, so the last merge, which adds the right red
    // at offset 0, has no source that is also its target.
    modelScratch.setPicture(modelMain.Image());
    (void)TrimByOffset(modelScratch, modelMain, ox, oy);
    modelMerge(modelMain, &same.rightRed, &modelScratch, nullptr, 0, 0);

    QCOMPARE(QSize(main.Width(), main.Height()), QSize(modelMain.Width(), modelMain.Height()));
    DUO_COMPARE_IMAGES(main.raster(), modelMain.raster());
    DUO_COMPARE_IMAGES(scratch.raster(), modelScratch.raster());
    // What the render reads stays as it was, shared pixels included.
    DUO_COMPARE_IMAGES(eyes.right.raster(), rightBefore);
    // The picture is checked apart from the raster: the two may share pixels, and a write through
    // either has to show.
    DUO_COMPARE_IMAGES(eyes.right.picture().image(), rightBefore);
    DUO_COMPARE_IMAGES(eyes.leftGreen.raster(), greenBefore);
}

QTEST_APPLESS_MAIN(tst_Anaglyph)
#include "tst_anaglyph.moc"
