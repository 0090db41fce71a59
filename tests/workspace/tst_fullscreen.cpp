// SPDX-License-Identifier: GPL-3.0-or-later
// "Full Screen": a snapshot of the main work surface on a borderless black window that
// fills the screen, left only by Escape, Print, F1 or a click on the picture.

#include <QPushButton>
#include <QTest>

#include "workspace/duoscope.h"
#include "workspace/fulscrn.h"
#include "tests/support/imagecompare.h"
#include "platform/ui/pictureview.h"

using namespace duo;

namespace {

// 100 x 20, pixel (x, y) = RGB(2x, y, 100): each column recognisable.
Picture columns()
{
    QImage img(100, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x)
            img.setPixel(x, y, toPixel(RGB(2 * x, y, 100)));
    return Picture(img);
}

} // namespace

class tst_FullScreen : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsASnapshotOfTheMainSurface();
    void keysThatLeave_data();
    void keysThatLeave();
    void clickOnThePictureLeavesClickBesideItDoesNot();
    void oneWindowForTheRun();

private:
    void openFullScreen();
    std::unique_ptr<duoscope> w_;
};

void tst_FullScreen::init()
{
    w_ = std::make_unique<duoscope>();
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    w_->IMainImage.setPicture(columns());
}

void tst_FullScreen::cleanup()
{
    w_.reset();
}

void tst_FullScreen::openFullScreen()
{
    QTest::mouseClick(w_->FulScr_But, Qt::LeftButton);
    QVERIFY(w_->fullScreen());
    QVERIFY(QTest::qWaitForWindowExposed(w_->fullScreen()));
}

void tst_FullScreen::showsASnapshotOfTheMainSurface()
{
    w_->IMainImage.PSet(50, 5, RGB(255, 255, 255)); // run-time drawing is part of the snapshot
    openFullScreen();
    FulSCRN* f = w_->fullScreen();
    QVERIFY(f->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(f->isFullScreen());
    QCOMPARE(f->palette().color(QPalette::Window), QColor(0, 0, 0));
    QCOMPARE(f->Image1->pos(), QPoint(-8, 0));
    QCOMPARE(f->Image1->size(), QSize(100, 20));
    DUO_COMPARE_IMAGES(f->Image1->picture().image(), w_->IMainImage.Image().image());

    // Columns 8 to 99 at the left edge of the screen, black around them.
    const QImage shot = f->grab().toImage();
    QCOMPARE(shot.pixelColor(0, 0), QColor(16, 0, 100));
    QCOMPARE(shot.pixelColor(91, 19), QColor(198, 19, 100));
    QCOMPARE(shot.pixelColor(42, 5), QColor(255, 255, 255));
    QCOMPARE(shot.pixelColor(92, 0), QColor(0, 0, 0));
    QCOMPARE(shot.pixelColor(0, 20), QColor(0, 0, 0));

    // A snapshot: later drawing on the surface does not reach the shown picture.
    w_->IMainImage.PSet(10, 10, 0);
    QCOMPARE(f->Image1->picture().pixel(10, 10), RGB(20, 10, 100));
}

void tst_FullScreen::keysThatLeave_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("leaves");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << true;
    QTest::newRow("Print") << int(Qt::Key_Printer) << true;
    QTest::newRow("F1") << int(Qt::Key_F1) << true;
    QTest::newRow("Enter") << int(Qt::Key_Return) << false;
    QTest::newRow("space") << int(Qt::Key_Space) << false;
    QTest::newRow("F2") << int(Qt::Key_F2) << false;
    QTest::newRow("Print Screen, the keyboard's Print key") << int(Qt::Key_Print) << true;
}

void tst_FullScreen::keysThatLeave()
{
    QFETCH(int, key);
    QFETCH(bool, leaves);
    openFullScreen();
    // With an explicit text, since QTest knows no character for keys such as Print.
    QTest::sendKeyEvent(QTest::Click, w_->fullScreen(), Qt::Key(key), QString(), Qt::NoModifier);
    QCOMPARE(w_->fullScreen()->isVisible(), !leaves);
}

void tst_FullScreen::clickOnThePictureLeavesClickBesideItDoesNot()
{
    openFullScreen();
    FulSCRN* f = w_->fullScreen();
    QTest::mouseClick(f->windowHandle(), Qt::LeftButton, {}, QPoint(300, 300)); // black area
    QVERIFY(f->isVisible());
    QTest::mouseClick(f->windowHandle(), Qt::LeftButton, {}, QPoint(10, 10)); // the picture
    QVERIFY(!f->isVisible());
}

void tst_FullScreen::oneWindowForTheRun()
{
    openFullScreen();
    FulSCRN* first = w_->fullScreen();
    QTest::keyClick(first, Qt::Key_Escape);
    w_->IMainImage.setPicture(Picture());
    w_->IMainImage.Cls();
    openFullScreen();
    QCOMPARE(w_->fullScreen(), first);
    // The next show replaced the picture before showing: the cleared surface now.
    QCOMPARE(first->Image1->picture().size(), QSize(100, 20));
    QCOMPARE(first->Image1->picture().pixel(50, 10), ButtonFace);
}

QTEST_MAIN(tst_FullScreen)
#include "tst_fullscreen.moc"
