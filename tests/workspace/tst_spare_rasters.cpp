// SPDX-License-Identifier: GPL-3.0-or-later
// The rasters a command will take are prepared while the window is idle: after a load and
// after each new offset or crop rectangle the spare pool holds what the next Render (and a
// pending Crop Now) takes, and no more; those commands then map no new memory; a Render
// clicked while the preparation runs gives the same anaglyph; closing the window stops it.
#include <chrono>
#include <memory>
#include <thread>

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "workspace/duoscope.h"
#include "platform/base/glasses.h"
#include "platform/picture/raster_alloc.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/toolkit.h"
#include "tests/support/anaglyph_model.h"
#include "tests/support/imagecompare.h"
#include "tests/support/picture_fixtures.h"

using namespace duo;
using namespace duo::test;

namespace {

// Large enough that every raster of the pair is a pooled one (about 3.4 MB).
constexpr int W = 1200;
constexpr int H = 700;

// Events run until the window has planned and its preparation is through.
bool idleUntilPrepared()
{
    for (int i = 0; i < 60000; ++i) {
        QCoreApplication::processEvents();
        if (!preparingSpareRasters())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace

class tst_SpareRasters : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void renderTakesOnlyPreparedRasters_data();
    void renderTakesOnlyPreparedRasters();
    void renderWhilePreparingIsTheSame_data();
    void renderWhilePreparingIsTheSame();
    void pendingCropIsPrepared();
    void splitOfTheCentreIsPrepared();
    void closingWhilePreparing_data();
    void closingWhilePreparing();

private:
    // A window with the pair loaded from files, as the command line loads it.
    std::unique_ptr<duoscope> loadedWindow();

    QTemporaryDir dir_;
    QImage right_, left_;
    QString rightFile_, leftFile_;
    QStringList messages_;
};

void tst_SpareRasters::initTestCase()
{
    QVERIFY(dir_.isValid());
    right_ = noise(W, H, 7);
    left_ = noise(W, H, 8);
    rightFile_ = dir_.filePath(QStringLiteral("pair_r.bmp"));
    leftFile_ = dir_.filePath(QStringLiteral("pair_l.bmp"));
    QVERIFY(right_.save(rightFile_, "BMP"));
    QVERIFY(left_.save(leftFile_, "BMP"));
    MessageService::setAnswerer([this](const QString& text) { messages_ << text; });
}

void tst_SpareRasters::init()
{
    messages_.clear();
    releaseSpareRasters();
}

void tst_SpareRasters::cleanup()
{
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(QLatin1Char('\n'))));
    releaseSpareRasters();
}

std::unique_ptr<duoscope> tst_SpareRasters::loadedWindow()
{
    auto w = std::make_unique<duoscope>();
    w->loadSourceFiles({{duoscope::Source::Right, rightFile_}, {duoscope::Source::Left, leftFile_}});
    return w;
}

void tst_SpareRasters::renderTakesOnlyPreparedRasters_data()
{
    QTest::addColumn<int>("glasses");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<int>("blocks");
    // The merge and the anaglyph take a raster each; the trimmed green-and-blue part keeps
    // the merge's pixels.
    QTest::newRow("blue/red at 0, 0") << int(Glasses::BlueRed) << "0"
                                      << "0" << 2;
    QTest::newRow("blue/red at 5, 3") << int(Glasses::BlueRed) << "5"
                                      << "3" << 2;
    QTest::newRow("blue/red at -4, -2") << int(Glasses::BlueRed) << "-4"
                                        << "-2" << 2;
    QTest::newRow("blue/red at 7, -6") << int(Glasses::BlueRed) << "7"
                                       << "-6" << 2;
    QTest::newRow("red/blue at 0, 9") << int(Glasses::RedBlue) << "0"
                                      << "9" << 2;
    // No merge: a Render makes no raster, and none is kept for it.
    QTest::newRow("green/grey") << int(Glasses::GreenGrey) << "5"
                                << "3" << 0;
}

void tst_SpareRasters::renderTakesOnlyPreparedRasters()
{
    QFETCH(int, glasses);
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(int, blocks);
    auto w = loadedWindow();
    w->GlassTyp = std::int16_t(glasses);
    w->xtexta->setText(x);
    w->ytexta->setText(y);
    // Twice: the first Render at that offset, then one more with what it gave back.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(idleUntilPrepared());
        const SpareRasterStats before = spareRasterStats();
        QVERIFY(before.planned);
        QCOMPARE(int(before.keptBlocks), blocks);
        QVERIFY(before.keptBytes <= before.plannedBytes + before.plannedBytes / 8);
        w->RenImagBut_Click();
        QCOMPARE(spareRasterStats().allocated, before.allocated);
    }
    QVERIFY(idleUntilPrepared());
    QCOMPARE(int(spareRasterStats().keptBlocks), blocks);
}

void tst_SpareRasters::renderWhilePreparingIsTheSame_data()
{
    QTest::addColumn<int>("glasses");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<bool>("idle");
    const std::pair<int, int> offsets[] = {{0, 0}, {5, 3}, {-4, 2}, {7, -6}};
    for (const int glasses : {int(Glasses::BlueRed), int(Glasses::RedBlue)})
        for (const auto& [dx, dy] : offsets)
            for (const bool idle : {false, true})
                QTest::addRow("%s at %d, %d, %s", glasses == Glasses::BlueRed ? "blue/red" : "red/blue", dx, dy,
                              idle ? "once prepared" : "while preparing")
                    << glasses << dx << dy << idle;
}

void tst_SpareRasters::renderWhilePreparingIsTheSame()
{
    QFETCH(int, glasses);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(bool, idle);
    auto w = loadedWindow();
    w->GlassTyp = std::int16_t(glasses);
    w->xtexta->setText(QString::number(dx));
    w->ytexta->setText(QString::number(dy));
    // Rasters of an earlier Render go back to the pool and are prepared over: the second
    // Render meets reused blocks.
    for (int round = 0; round < 2; ++round) {
        if (idle) {
            QVERIFY(idleUntilPrepared());
        } else {
            // Clicked while the worker goes over the plan just made.
            w->planNextRasters();
        }
        w->RenImagBut_Click();
        const QImage expected = expectedAnaglyph(right_, left_, std::int16_t(glasses), dx, dy);
        QCOMPARE(imageDifference(w->IMainImage.raster(), expected), QString());
        QCOMPARE(imageDifference(w->MainImage1->picture().image(), expected), QString());
    }
}

void tst_SpareRasters::pendingCropIsPrepared()
{
    auto w = loadedWindow();
    QVERIFY(idleUntilPrepared());
    const SpareRasterStats render = spareRasterStats();
    QCOMPARE(render.keptBlocks, std::size_t{2});
    // A rectangle typed in the corner boxes: Crop Now's two cuts join the plan, each of the
    // cut's inner size (1096 x 596, a 4 MB block); their channels are views of them.
    w->xtextb->setText(QStringLiteral("100"));
    w->ytextb->setText(QStringLiteral("50"));
    w->xtextc->setText(QStringLiteral("1199"));
    w->ytextc->setText(QStringLiteral("649"));
    QVERIFY(idleUntilPrepared());
    const SpareRasterStats crop = spareRasterStats();
    QCOMPARE(crop.keptBlocks, std::size_t{4});
    QCOMPARE(crop.plannedBytes, render.plannedBytes + 2 * (std::size_t{4} << 20));
    w->cropit_Click();
    QCOMPARE(w->IrightImage.ScaleWidth(), 1096);
    // Every block the crop made was one prepared for it, and it used every one prepared.
    QCOMPARE(spareRasterStats().allocated, crop.allocated);
    QCOMPARE(spareRasterStats().reused - crop.reused, std::uint64_t{2});
    // Cut: the rectangle is spent, and the plan is the next Render's again.
    QVERIFY(idleUntilPrepared());
    QCOMPARE(spareRasterStats().keptBlocks, std::size_t{2});
    QCOMPARE(imageDifference(w->IrightImage.raster(), right_.copy(100, 50, 1096, 596)), QString());
}

void tst_SpareRasters::splitOfTheCentreIsPrepared()
{
    // A side-by-side picture loaded as centre: Split Main's two halves of it are planned
    // (each 1198 x 700, a 4 MB block) with iCenter's cleared picture (2400 x 700, 8 MB); its
    // three channels view the picture, and their halves are views of it that take nothing.
    // Nothing for Render, whose eyes are still the small start surfaces.
    QImage pair(2 * W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < 2 * W; ++x)
            pair.setPixel(x, y, x < W ? right_.pixel(x, y) : left_.pixel(x - W, y));
    const QString file = dir_.filePath(QStringLiteral("pair.bmp"));
    QVERIFY(pair.save(file, "BMP"));
    duoscope w;
    w.loadSourceFiles({{duoscope::Source::Center, file}});
    QVERIFY(idleUntilPrepared());
    const SpareRasterStats split = spareRasterStats();
    QCOMPARE(split.keptBlocks, std::size_t{3});
    QCOMPARE(split.plannedBytes, 4 * (std::size_t{4} << 20));
    w.splitimagebut_Click();
    QCOMPARE(spareRasterStats().allocated, split.allocated);
    // The right eye from the middle column on, the left from the first (outer width 1202).
    QCOMPARE(imageDifference(w.IrightImage.raster(), pair.copy(W, 0, W - 2, H)), QString());
    QCOMPARE(imageDifference(w.IleftImage.raster(), pair.copy(0, 0, W - 2, H)), QString());
    // The channel halves read as the halves' channels.
    const PictureSurface* halves[2][3] = {{&w.PR_Red, &w.PR_Green, &w.PR_Blue}, {&w.PL_Red, &w.PL_Green, &w.PL_Blue}};
    for (int eye = 0; eye < 2; ++eye)
        for (int c = 0; c < 3; ++c) {
            QImage expected = pair.copy(eye == 0 ? W : 0, 0, W - 2, H);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W - 2; ++x)
                    expected.setPixel(x, y, 0xff000000u | (expected.pixel(x, y) & (0xffu << (16 - 8 * c))));
            QVERIFY(isChannelView(halves[eye][c]->stored()));
            QCOMPARE(imageDifference(halves[eye][c]->raster(), expected), QString());
        }
    // The main display shows the right half now: the plan is the next Render's.
    QVERIFY(idleUntilPrepared());
    QCOMPARE(spareRasterStats().keptBlocks, std::size_t{2});
}

void tst_SpareRasters::closingWhilePreparing_data()
{
    QTest::addColumn<bool>("close");
    QTest::newRow("closed") << true;
    QTest::newRow("destroyed") << false;
}

void tst_SpareRasters::closingWhilePreparing()
{
    QFETCH(bool, close);
    {
        auto w = loadedWindow();
        w->show();
        w->xtextb->setText(QStringLiteral("0"));
        w->ytextb->setText(QStringLiteral("0"));
        w->xtextc->setText(QStringLiteral("1199"));
        w->ytextc->setText(QStringLiteral("699"));
        w->planNextRasters();
        if (close) {
            w->close();
            QVERIFY(!preparingSpareRasters());
            // What was pending when it closed does not start it again.
            QCoreApplication::processEvents();
            QVERIFY(!preparingSpareRasters());
        }
    }
    QVERIFY(!preparingSpareRasters());
    QVERIFY(!spareRasterStats().planned);
    // A new window works as ever.
    auto w = loadedWindow();
    w->RenImagBut_Click();
    QCOMPARE(imageDifference(w->IMainImage.raster(), expectedAnaglyph(right_, left_, Glasses::BlueRed, 0, 0)),
             QString());
}

QTEST_MAIN(tst_SpareRasters)
#include "tst_spare_rasters.moc"
