// SPDX-License-Identifier: GPL-3.0-or-later
// View picks: the nine thumbnails, the colour boxes (the red one shows the left eye's red
// channel), the source displays with their steps, UpSCR; and the debug view: "Debug"
// toggling four work surfaces in place and filling its window on its first show only.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tools_fixture.h"
#include "tests/support/imagecompare.h"
#include "dialogs/debuginfo.h"
#include "platform/ui/surfacewidget.h"

using namespace duo;
using namespace duo::test;

// Checks which picture lands on which surface after a click on a thumbnail, a colour box, a source
// display or the debug button. The tests tell three pieces of state apart: what MainImage1
// displays, what IMainImage holds, and the current channel set (Ired, Igreen and Iblue with the
// boxes), which a source pick replaces and the centre thumbnails read. Each test starts with all
// three sources loaded, and those that need an unloaded window restart the session themselves. The
// debug tests click InfoDebug repeatedly, because every click both toggles the surfaces and brings
// up the one DebugInfo window.
class tst_Views : public QObject {
    Q_OBJECT
private slots:
    void init();
    // Qt Test runs this after each test function and data row, failed ones included, so a test
    // that stops the session itself must start it again.
    void cleanup() { session_.stop(); }
    void thumbnailsAndBoxes_data();
    void thumbnailsAndBoxes();
    void thumbnailBeforeAnyLoad();
    void rightPick();
    void leftPickKeepsTheMainSurface();
    void centrePick();
    void upScr();
    void debugTogglesFourSurfaces();
    void debugWindowFillRules();
    void debugBringsAMinimisedWindowBack();

private:
    ToolsSession session_;
    // A reference to the session's pointer, not to the window, so it follows a stop and start
    // within a test. It must be declared after session_, which it binds to.
    std::unique_ptr<duoscope>& w_ = session_.window;
    // The three sizes differ, so a picture taken from the wrong source cannot compare equal, and a
    // width or height read in the debug window identifies its source.
    QImage right_ = pattern(16, 12, 1);
    QImage left_ = pattern(14, 10, 2);
    QImage centre_ = pattern(18, 8, 3);
};

// The centre goes first and the eye loads leave its channel set in place, which is why the green
// and blue boxes are expected to show the centre's channels.
void tst_Views::init()
{
    session_.start();
    session_.loadCenter(centre_, QStringLiteral("c.bmp"));
    session_.loadEye(true, right_, QStringLiteral("r.bmp"));
    session_.loadEye(false, left_, QStringLiteral("l.bmp"));
}

// Qt Test runs the function of the same name without the suffix once per row: nine thumbnails,
// then three boxes.
void tst_Views::thumbnailsAndBoxes_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("source"); // right, left or centre
    QTest::addColumn<uint>("part");
    QTest::newRow("iRed_right") << "iRed_right"
                                << "right" << uint(RedPart);
    QTest::newRow("iGreen_right") << "iGreen_right"
                                  << "right" << uint(GreenPart);
    QTest::newRow("iBlue_right") << "iBlue_right"
                                 << "right" << uint(BluePart);
    QTest::newRow("iRed_left") << "iRed_left"
                               << "left" << uint(RedPart);
    QTest::newRow("iGreen_left") << "iGreen_left"
                                 << "left" << uint(GreenPart);
    QTest::newRow("iBlue_left") << "iBlue_left"
                                << "left" << uint(BluePart);
    QTest::newRow("iRed_center") << "iRed_center"
                                 << "centre" << uint(RedPart);
    QTest::newRow("iGreen_center") << "iGreen_center"
                                   << "centre" << uint(GreenPart);
    QTest::newRow("iBlue_center") << "iBlue_center"
                                  << "centre" << uint(BluePart);
    // The exception among the boxes: its source is the left eye, whatever the current channel set
    // is, while the two rows below follow that set.
    QTest::newRow("iRedbox shows the left eye's red") << "iRedbox"
                                                      << "left" << uint(RedPart);
    QTest::newRow("iGreenbox") << "iGreenbox"
                               << "centre" << uint(GreenPart);
    QTest::newRow("iBluebox") << "iBluebox"
                              << "centre" << uint(BluePart);
}

void tst_Views::thumbnailsAndBoxes()
{
    QFETCH(QString, view);
    QFETCH(QString, source);
    QFETCH(uint, part);
    auto* v = control<PictureView>(w_->controls(), qPrintable(view));
    v->show(); // the colour boxes are shown in colour spectrum mode
    // Taken before the click to prove that a channel view changes the display alone and leaves the
    // main surface's contents as they were.
    const Picture mainBefore = w_->IMainImage.Image();
    QTest::mouseClick(v, Qt::LeftButton);
    // All the operands are QImage members, so the reference binds to one of them directly and no
    // copy is made.
    const QImage& src = source == "right" ? right_ : source == "left" ? left_ : centre_;
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), channelOf(src, part));
    DUO_COMPARE_IMAGES(w_->IMainImage.Image().image(), mainBefore.image());
}

void tst_Views::thumbnailBeforeAnyLoad()
{
    // init() has already loaded the pictures, so only a restart gives a window without them. The
    // click then shows a plain 21 by 13 picture in the button face colour.
    session_.stop();
    session_.start();
    QTest::mouseClick(w_->iGreen_left, Qt::LeftButton);
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), solid(21, 13, toPixel(ButtonFace)));
}

void tst_Views::rightPick()
{
    // Drawing on the eye surface shows in the main display but does not reach IMainImage.
    w_->IrightImage.PSet(0, 0, RGB(1, 2, 3));
    // QImage shares its data until written to, so setPixel below detaches this copy and right_
    // keeps the picture as loaded.
    QImage drawn = right_;
    drawn.setPixel(0, 0, qRgb(1, 2, 3));
    const Picture redThumbBefore = w_->iRed_center->picture();

    QTest::mouseClick(w_->Rightpick, Qt::LeftButton);

    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), drawn);
    DUO_COMPARE_IMAGES(w_->IMainImage.Image().image(), right_);
    DUO_COMPARE_IMAGES(w_->iRedbox->picture().image(), channelOf(right_, RedPart));
    DUO_COMPARE_IMAGES(w_->iGreenbox->picture().image(), channelOf(right_, GreenPart));
    DUO_COMPARE_IMAGES(w_->Igreen.Image().image(), channelOf(right_, GreenPart));
    DUO_COMPARE_IMAGES(w_->Iblue.Image().image(), channelOf(right_, BluePart));
    // The centre thumbnail keeps its picture but shows the current set when clicked.
    QVERIFY(w_->iRed_center->picture() == redThumbBefore);
    QTest::mouseClick(w_->iRed_center, Qt::LeftButton);
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), channelOf(right_, RedPart));
    w_->iGreenbox->show();
    QTest::mouseClick(w_->iGreenbox, Qt::LeftButton);
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), channelOf(right_, GreenPart));
    w_->iRedbox->show();
    QTest::mouseClick(w_->iRedbox, Qt::LeftButton);
    // The box itself was just seen holding the right picture's red (16 by 12), yet the click shows
    // the left eye's (14 by 10): what it displays and what it picks differ.
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), channelOf(left_, RedPart));
}

void tst_Views::leftPickKeepsTheMainSurface()
{
    // Puts a known picture other than the left one on the main surface, so that a left pick which
    // overwrote it would be noticed.
    w_->IMainImage.setPicture(Picture(centre_));
    w_->MainImage1->setVisible(false); // as a black frame of the flicker playback leaves it
    QTest::mouseClick(w_->Leftpick, Qt::LeftButton);
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), left_);
    DUO_COMPARE_IMAGES(w_->IMainImage.Image().image(), centre_);
    DUO_COMPARE_IMAGES(w_->Ired.Image().image(), channelOf(left_, RedPart));
    DUO_COMPARE_IMAGES(w_->iBluebox->picture().image(), channelOf(left_, BluePart));
    QVERIFY(w_->MainImage1->isHidden());
    QTest::mouseClick(w_->Rightpick, Qt::LeftButton);
    // Neither eye pick makes a hidden display visible again; the centre pick does, as centrePick()
    // checks.
    QVERIFY(w_->MainImage1->isHidden());
}

void tst_Views::centrePick()
{
    // Moves the main surface and the channel set to the right picture first. After init() the set
    // is already the centre's, and the checks below would pass without the centre pick doing
    // anything.
    QTest::mouseClick(w_->Rightpick, Qt::LeftButton);
    w_->MainImage1->setVisible(false);
    w_->iCenter.PSet(1, 1, RGB(9, 9, 9));
    QImage drawn = centre_;
    drawn.setPixel(1, 1, qRgb(9, 9, 9));

    QTest::mouseClick(w_->Centerpick, Qt::LeftButton);

    QVERIFY(!w_->MainImage1->isHidden());
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), drawn);
    // The drawn pixel shows in the display only; the main surface gets the picture as loaded,
    // without it.
    DUO_COMPARE_IMAGES(w_->IMainImage.Image().image(), centre_);
    DUO_COMPARE_IMAGES(w_->Ired.Image().image(), channelOf(centre_, RedPart));
    DUO_COMPARE_IMAGES(w_->iGreenbox->picture().image(), channelOf(centre_, GreenPart));
}

void tst_Views::upScr()
{
    const QImage img = pattern(5, 4, 7);
    w_->UpSCR(Picture(img));
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), img);
}

void tst_Views::debugTogglesFourSurfaces()
{
    // Paired by index with the places below, so both arrays must keep the same order.
    const PictureSurface* four[] = {&w_->IMainImage, &w_->iCenter, &w_->IrightImage, &w_->IleftImage};
    const QPoint places[] = {{144, 512}, {440, 480}, {480, 112}, {480, 304}};
    QTest::mouseClick(w_->InfoDebug, Qt::LeftButton);
    QVERIFY(w_->debugInfo());
    QVERIFY(w_->debugInfo()->isVisible());
    for (int i = 0; i < 4; ++i) {
        QVERIFY(!w_->face(*four[i])->isHidden());
        QCOMPARE(w_->face(*four[i])->pos(), places[i]);
    }
    QVERIFY(w_->face(w_->Ired)->isHidden());

    // Keyed on IMainImage: the others follow it, whatever they were.
    w_->face(w_->iCenter)->hide();
    // With the centre surface hidden and the main one visible, toggling each by its own state
    // would show the centre again. All four must end up hidden.
    QTest::mouseClick(w_->InfoDebug, Qt::LeftButton);
    for (const PictureSurface* s : four)
        QVERIFY(w_->face(*s)->isHidden());
    QVERIFY(w_->debugInfo()->isVisible());
}

void tst_Views::debugWindowFillRules()
{
    // The window's first fill has to happen with nothing loaded, so that its empty names and 21 by
    // 13 sizes can be told from the values after a load.
    session_.stop();
    session_.start();
    QTest::mouseClick(w_->InfoDebug, Qt::LeftButton);
    DebugInfo* d = w_->debugInfo();
    // Looks the label up anew on each call, so it reads the current text after every click.
    auto cell = [d](const char* name) { return control<QLabel>(d->controls(), name)->text(); };
    QCOMPARE(cell("debug_1"), QString());
    QCOMPARE(cell("debug_2"), QString());
    QCOMPARE(cell("debug_3"), QString());
    QCOMPARE(cell("Label12"), QStringLiteral("120"));
    QCOMPARE(cell("Label16"), QStringLiteral("0"));
    QCOMPARE(cell("Label19"), QStringLiteral("0"));
    QCOMPARE(cell("Label20"), QStringLiteral("0"));
    QCOMPARE(cell("Label6"), QStringLiteral("21"));
    QCOMPARE(cell("Label7"), QStringLiteral("13"));

    // Hidden with "OK", a new load, "Debug" again: the old values until "Recalculate Info".
    QTest::mouseClick(control<QPushButton>(d->controls(), "Closewin"), Qt::LeftButton);
    QVERIFY(!d->isVisible());
    session_.loadEye(true, right_, QStringLiteral("r.bmp"));
    w_->Flicker_Rate = QStringLiteral("25");
    w_->MonitorDelay = 2.5;
    w_->xtexta->setText(QStringLiteral("-3"));
    QTest::mouseClick(w_->InfoDebug, Qt::LeftButton);
    // The same object as before: "OK" only hid the window, which is why its old texts survive.
    QCOMPARE(w_->debugInfo(), d);
    QVERIFY(d->isVisible());
    QCOMPARE(cell("debug_1"), QString());
    // Still the width from the first fill, although a picture 16 wide is loaded by now.
    QCOMPARE(cell("Label26"), QStringLiteral("21"));

    QTest::mouseClick(control<QPushButton>(d->controls(), "Command1"), Qt::LeftButton);
    QCOMPARE(cell("debug_1"), QStringLiteral("/pictures/r.bmp"));
    QCOMPARE(cell("Label26"), QStringLiteral("16"));
    QCOMPARE(cell("Label28"), QStringLiteral("12"));
    QCOMPARE(cell("Label6"), QStringLiteral("16")); // the load put the right picture in IMainImage
    QCOMPARE(cell("Label12"), QStringLiteral("25"));
    QCOMPARE(cell("Label16"), QStringLiteral("2.5"));
    QCOMPARE(cell("Label19"), QStringLiteral("-3"));
    DUO_COMPARE_IMAGES(control<PictureView>(d->controls(), "Image3")->picture().image(), right_);
}

void tst_Views::debugBringsAMinimisedWindowBack()
{
    QTest::mouseClick(w_->InfoDebug, Qt::LeftButton);
    DebugInfo* d = w_->debugInfo();
    // Adds the flag to the present state, so any other state flags stay set.
    d->setWindowState(d->windowState() | Qt::WindowMinimized);
    QTest::mouseClick(w_->InfoDebug, Qt::LeftButton);
    QVERIFY(d->isVisible());
    QVERIFY(!(d->windowState() & Qt::WindowMinimized));
}

// The moc include below is needed because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_MAIN(tst_Views)
#include "tst_views.moc"
