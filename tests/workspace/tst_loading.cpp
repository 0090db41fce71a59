// Loading the right, left and centre pictures through the real file chooser, and what a
// load leaves in the labels, variables, displays, work surfaces and channel thumbnails.

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "chooser_driver.h"
#include "workspace/duoscope.h"
#include "tests/support/imagecompare.h"
#include "tests/support/picture_fixtures.h"
#include "platform/ui/pictureview.h"
#include "platform/timer.h"
#include "tests/support/wmfwriter.h"
#include "platform/ui/toolkit.h"

using namespace duo;
using namespace duo::test;

namespace {

// Colours whose channels an inexact split gets wrong (pure green, yellow) among others.
QImage awkwardColours()
{
    const QRgb colours[] = {qRgb(0, 255, 0), qRgb(255, 255, 0), qRgb(254, 255, 0), qRgb(0, 1, 0),
                            qRgb(250, 255, 1), qRgb(10, 255, 254), qRgb(255, 255, 255), qRgb(12, 34, 56)};
    QImage img(8, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            img.setPixel(x, y, colours[(x + y) % 8]);
    return img;
}

// The exact channel pictures of a picture: red R, green 256 G, blue 65536 B.
QImage channel(const QImage& src, QRgb mask)
{
    QImage out = src.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            row[x] = (row[x] & mask) | 0xff000000u;
    }
    return out;
}
constexpr QRgb RedMask = 0x00ff0000u, GreenMask = 0x0000ff00u, BlueMask = 0x000000ffu;

} // namespace

class tst_Loading : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rightPictureLoads();
    void leftPictureLoadsIntoItsOwnSet();
    void centrePictureFormats_data();
    void centrePictureFormats();
    void metafileCentrePictureAtItsNaturalSize();
    void flickerGlassesSkipTheSplit();
    void unreadableFileChangesNothing_data();
    void unreadableFileChangesNothing();
    void cancelLoadsNothing();
    void confirmedEmptyChoiceLoadsTheEmptyPicture();
    void timersRunWhileTheChooserWaits();
    void secondRequestWhileOneWaitsDoesNothing();

private:
    QString path(const QString& name) const { return QDir::toNativeSeparators(dir_.filePath(name)); }
    WorkspaceSession session_;
    std::unique_ptr<duoscope>& w_ = session_.window;
    QTemporaryDir dir_;
    QStringList& messages_ = session_.messages;
};

void tst_Loading::initTestCase()
{
    QVERIFY(dir_.isValid());
    writeFile(dir_.filePath("pair_r.bmp"), encode(awkwardColours(), "bmp"));
    writeFile(dir_.filePath("pair_l.bmp"), encode(noise(12, 9), "bmp"));
    writeFile(dir_.filePath("tiny.gif"), tinyGifBytes());
    QImage flat(16, 8, QImage::Format_RGB32);
    flat.fill(qRgb(200, 100, 50));
    writeFile(dir_.filePath("flat.jpg"), encode(flat, "jpeg", 95));
    writeFile(dir_.filePath("flat.jps"), encode(flat, "jpeg", 95));
    writeFile(dir_.filePath("garbage.bmp"), QByteArray("no picture in here"));
    const QByteArray jpeg = encode(noise(64, 64), "jpeg", 90);
    writeFile(dir_.filePath("cut.jpg"), jpeg.left(jpeg.size() / 2));
    // A placeable metafile of 1440 units an inch: 96 x 48 pixels, a blue box without an
    // outline in the middle.
    WmfWriter wmf = WmfWriter::placeable(0, 0, 1440, 720, 1440);
    wmf.pen(5, 0, qRgb(0, 0, 0)).brush(0, qRgb(0, 0, 255)).select(0).select(1).rectangle(240, 240, 1200, 480);
    writeFile(dir_.filePath("box.wmf"), wmf.bytes());
    QDir::setCurrent(dir_.path());
}

void tst_Loading::init()
{
    session_.start();
}

void tst_Loading::cleanup()
{
    session_.stop();
}

void tst_Loading::rightPictureLoads()
{
    const Picture start = w_->MainImage1->picture();
    answerChooser({"pair_r.bmp"});
    QTest::mouseClick(w_->Label1, Qt::LeftButton);

    const QImage src = awkwardColours();
    QCOMPARE(w_->Label1->text(), QStringLiteral("pair_r.bmp"));
    QCOMPARE(w_->RightImage, Variant(QStringLiteral("pair_r.bmp")));
    QCOMPARE(w_->PRightImage, Variant(path("pair_r.bmp")));
    QCOMPARE(w_->IrightImage.Width(), src.width() + 4);
    QCOMPARE(w_->IrightImage.Height(), src.height() + 4);
    DUO_COMPARE_IMAGES(w_->Rightpick->picture().image(), src);
    DUO_COMPARE_IMAGES(w_->IrightImage.Image().image(), src);
    // Exact channels, also for pure green and yellow.
    DUO_COMPARE_IMAGES(w_->PR_Red.Image().image(), channel(src, RedMask));
    DUO_COMPARE_IMAGES(w_->PR_Green.Image().image(), channel(src, GreenMask));
    DUO_COMPARE_IMAGES(w_->PR_Blue.Image().image(), channel(src, BlueMask));
    DUO_COMPARE_IMAGES(w_->iRed_right->picture().image(), channel(src, RedMask));
    DUO_COMPARE_IMAGES(w_->iGreen_right->picture().image(), channel(src, GreenMask));
    DUO_COMPARE_IMAGES(w_->iBlue_right->picture().image(), channel(src, BlueMask));
    DUO_COMPARE_IMAGES(w_->IMainImage.picture().image(), src);
    // The main display is not touched by an eye load.
    QVERIFY(w_->MainImage1->picture().sharesPixelsWith(start));
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);
    QVERIFY(messages_.isEmpty());
}

void tst_Loading::leftPictureLoadsIntoItsOwnSet()
{
    answerChooser({"pair_l.bmp"});
    QTest::mouseClick(w_->Label2, Qt::LeftButton);
    const QImage src = noise(12, 9);
    QCOMPARE(w_->Label2->text(), QStringLiteral("pair_l.bmp"));
    QCOMPARE(w_->LeftImage, Variant(QStringLiteral("pair_l.bmp")));
    QCOMPARE(w_->PLeftImage, Variant(path("pair_l.bmp")));
    DUO_COMPARE_IMAGES(w_->Leftpick->picture().image(), src);
    DUO_COMPARE_IMAGES(w_->PL_Green.Image().image(), channel(src, GreenMask));
    DUO_COMPARE_IMAGES(w_->iBlue_left->picture().image(), channel(src, BlueMask));
    DUO_COMPARE_IMAGES(w_->IMainImage.picture().image(), src);
    // The right set is untouched.
    QCOMPARE(w_->Label1->text(), QStringLiteral("Right"));
    QVERIFY(w_->PRightImage.isEmpty());
    QCOMPARE(w_->PR_Red.Width(), 25);
}

void tst_Loading::centrePictureFormats_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QImage>("expected");
    QTest::addColumn<bool>("exact");
    QImage flat(16, 8, QImage::Format_RGB32);
    flat.fill(qRgb(200, 100, 50));
    QTest::newRow("bmp") << "pair_r.bmp" << awkwardColours() << true;
    QTest::newRow("gif") << "tiny.gif" << tinyGifPixels() << true;
    QTest::newRow("jpeg") << "flat.jpg" << flat << false;
    QTest::newRow("jps, read as jpeg") << "flat.jps" << flat << false;
}

void tst_Loading::centrePictureFormats()
{
    QFETCH(QString, file);
    QFETCH(QImage, expected);
    QFETCH(bool, exact);
    answerChooser({file});
    QTest::mouseClick(w_->Label3, Qt::LeftButton);
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));

    QCOMPARE(w_->Label3->text(), file);
    QCOMPARE(w_->CenterImage, file);
    QCOMPARE(w_->PCenterImage, path(file));
    const QImage shown = w_->MainImage1->picture().image();
    QCOMPARE(shown.size(), expected.size());
    QCOMPARE(w_->MainImage1->size(), expected.size()); // the main display takes its size
    if (exact)
        DUO_COMPARE_IMAGES(shown, expected);
    // One picture everywhere, and its exact channels in every channel place.
    DUO_COMPARE_IMAGES(w_->Centerpick->picture().image(), shown);
    DUO_COMPARE_IMAGES(w_->IMainImage.picture().image(), shown);
    DUO_COMPARE_IMAGES(w_->iCenter.picture().image(), shown);
    const QImage red = channel(shown, RedMask), green = channel(shown, GreenMask), blue = channel(shown, BlueMask);
    DUO_COMPARE_IMAGES(w_->Ired.Image().image(), red);
    DUO_COMPARE_IMAGES(w_->Igreen.Image().image(), green);
    DUO_COMPARE_IMAGES(w_->Iblue.Image().image(), blue);
    DUO_COMPARE_IMAGES(w_->PC_Red.picture().image(), red);
    DUO_COMPARE_IMAGES(w_->PC_Blue.picture().image(), blue);
    DUO_COMPARE_IMAGES(w_->iGreen_center->picture().image(), green);
    DUO_COMPARE_IMAGES(w_->iRedbox->picture().image(), red);
    DUO_COMPARE_IMAGES(w_->iBluebox->picture().image(), blue);
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);
}

void tst_Loading::metafileCentrePictureAtItsNaturalSize()
{
    answerChooser({"box.wmf"});
    QTest::mouseClick(w_->Label3, Qt::LeftButton);
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    QCOMPARE(w_->Label3->text(), QStringLiteral("box.wmf"));
    const Picture shown = w_->MainImage1->picture();
    QCOMPARE(shown.size(), QSize(96, 48));
    QCOMPARE(w_->MainImage1->size(), QSize(96, 48));
    QCOMPARE(shown.pixel(48, 24), RGB(0, 0, 255));
    QCOMPARE(shown.pixel(2, 2), RGB(255, 255, 255));
    // From here on it is a raster like any other: split from the main surface's raster.
    QCOMPARE(w_->IMainImage.ScaleWidth(), 96);
    DUO_COMPARE_IMAGES(w_->Iblue.Image().image(), channel(shown.image(), BlueMask));
    DUO_COMPARE_IMAGES(w_->Ired.Image().image(), channel(shown.image(), RedMask));
}

void tst_Loading::flickerGlassesSkipTheSplit()
{
    answerChooser({"pair_l.bmp"});
    QTest::mouseClick(w_->Label2, Qt::LeftButton); // channels of the left picture exist
    const Picture mainBefore = w_->IMainImage.picture();
    w_->GlassTyp = 4;
    answerChooser({"pair_r.bmp"});
    QTest::mouseClick(w_->Label1, Qt::LeftButton);
    QCOMPARE(w_->Label1->text(), QStringLiteral("pair_r.bmp"));
    DUO_COMPARE_IMAGES(w_->IrightImage.Image().image(), awkwardColours());
    // No split: the main surface keeps the left picture, and the right thumbnails show the
    // right channel surfaces as they stand, the blank 21 x 13 start surfaces.
    QVERIFY(w_->IMainImage.picture().sharesPixelsWith(mainBefore));
    QCOMPARE(w_->iRed_right->picture().size(), QSize(21, 13));
    QCOMPARE(w_->iRed_right->picture().pixel(3, 3), ButtonFace);

    answerChooser({"tiny.gif"});
    QTest::mouseClick(w_->Label3, Qt::LeftButton);
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), tinyGifPixels());
    QCOMPARE(w_->PC_Red.picture().size(), QSize(21, 13));
    QCOMPARE(w_->iGreenbox->picture().size(), QSize(21, 13));
}

void tst_Loading::unreadableFileChangesNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a picture") << "garbage.bmp" << "not a picture";
    QTest::newRow("damaged jpeg") << "cut.jpg" << "damaged";
}

void tst_Loading::unreadableFileChangesNothing()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    answerChooser({"pair_r.bmp"});
    QTest::mouseClick(w_->Label1, Qt::LeftButton);
    const Picture right = w_->IrightImage.Image();
    const Picture main = w_->IMainImage.picture();

    answerChooser({file});
    QTest::mouseClick(w_->Label1, Qt::LeftButton);
    QCOMPARE(messages_.size(), 1);
    QVERIFY2(messages_[0].contains(path(file)) && messages_[0].contains(reason), qPrintable(messages_[0]));
    QCOMPARE(w_->Label1->text(), QStringLiteral("pair_r.bmp"));
    QCOMPARE(w_->PRightImage, Variant(path("pair_r.bmp")));
    QCOMPARE(w_->RightImage, Variant(QStringLiteral("pair_r.bmp")));
    DUO_COMPARE_IMAGES(w_->Rightpick->picture().image(), right.image());
    DUO_COMPARE_IMAGES(w_->IrightImage.Image().image(), right.image());
    QVERIFY(w_->IMainImage.picture().sharesPixelsWith(main));
    DUO_COMPARE_IMAGES(w_->PR_Red.Image().image(), channel(right.image(), RedMask));

    // The centre load is guarded the same way.
    answerChooser({file});
    QTest::mouseClick(w_->Label3, Qt::LeftButton);
    QCOMPARE(messages_.size(), 2);
    QCOMPARE(w_->Label3->text(), QStringLiteral("Center"));
    QVERIFY(w_->PCenterImage.isEmpty());
    QCOMPARE(w_->MainImage1->picture().size(), QSize(159, 134));
}

void tst_Loading::cancelLoadsNothing()
{
    answerChooser({"pair_r.bmp", QString(), true});
    QTest::mouseClick(w_->Label1, Qt::LeftButton);
    QVERIFY(!retrievefile::exists());
    QCOMPARE(w_->Label1->text(), QStringLiteral("Right"));
    QVERIFY(w_->PRightImage.isEmpty());
    QCOMPARE(w_->IrightImage.Width(), 25);
    QVERIFY(w_->Rightpick->picture().isEmpty());
}

void tst_Loading::confirmedEmptyChoiceLoadsTheEmptyPicture()
{
    answerChooser({"pair_r.bmp"});
    QTest::mouseClick(w_->Label1, Qt::LeftButton);
    discardChooser();
    // A fresh chooser confirmed without a click hands back empty text.
    answerChooser({});
    QTest::mouseClick(w_->Label1, Qt::LeftButton);
    QCOMPARE(w_->Label1->text(), QString());
    QCOMPARE(w_->PRightImage, Variant(QString()));
    QVERIFY(w_->Rightpick->picture().isEmpty());
    // The surface keeps its size, cleared to its back colour, and is split as it stands.
    QCOMPARE(w_->IrightImage.Width(), 12);
    QCOMPARE(w_->IrightImage.Point(2, 1), ButtonFace);
    QCOMPARE(w_->PR_Green.Image().pixel(2, 1), RGB(0, qGreen(toPixel(ButtonFace)), 0));
    QVERIFY(messages_.isEmpty());
}

void tst_Loading::timersRunWhileTheChooserWaits()
{
    int ticks = 0;
    // The load waits in the chooser; the window's timer keeps ticking meanwhile, and on its
    // third tick the user answers.
    connect(w_->Timer3, &Timer::timeout, this, [&] {
        if (++ticks == 3)
            answerChooser({"pair_r.bmp"});
    });
    // Should the ticks stop, the request is closed instead, so that the test fails below
    // rather than waiting for ever.
    QTimer::singleShot(5000, this, [&] {
        if (ticks < 3 && retrievefile::exists())
            retrievefile::instance()->close();
    });
    w_->Timer3->setInterval(5);
    w_->Timer3->setEnabled(true);
    QTest::mouseClick(w_->Label1, Qt::LeftButton);
    QVERIFY(ticks >= 3);
    QCOMPARE(w_->Label1->text(), QStringLiteral("pair_r.bmp"));
}

void tst_Loading::secondRequestWhileOneWaitsDoesNothing()
{
    bool upAtSecond = false, secondReturned = false, upAfterSecond = false;
    QString leftCaption;
    QTimer::singleShot(0, this, [&] {
        upAtSecond = retrievefile::exists() && retrievefile::instance()->isVisible();
        // "Left" while "Right" still waits: the chooser comes to the front, nothing else.
        QTest::mouseClick(w_->Label2, Qt::LeftButton);
        secondReturned = true;
        leftCaption = w_->Label2->text();
        upAfterSecond = retrievefile::exists() && retrievefile::instance()->isVisible();
        answerChooser({"pair_r.bmp"});
    });
    QTest::mouseClick(w_->Label1, Qt::LeftButton);
    QVERIFY(upAtSecond);
    QVERIFY(secondReturned);
    QCOMPARE(leftCaption, QStringLiteral("Left"));
    QVERIFY(upAfterSecond);
    QCOMPARE(w_->Label1->text(), QStringLiteral("pair_r.bmp"));
    QCOMPARE(w_->Label2->text(), QStringLiteral("Left"));
    QVERIFY(w_->PLeftImage.isEmpty());
}

QTEST_MAIN(tst_Loading)
#include "tst_loading.moc"
