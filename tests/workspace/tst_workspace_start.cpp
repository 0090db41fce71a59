// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as it opens: caption and colours, its controls as a user sees them (where
// they overlap, which lies on top, all inside the window), the sixteen work surfaces, the
// timers and the start picture.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include "workspace/duoscope.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/surfacewidget.h"
#include "platform/base/timer.h"
#include "platform/ui/toolkit.h"
#include "tests/support/layoutcheck.h"

using namespace duo;

class tst_WorkspaceStart : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowProperties();
    void controlsOverlapOnlyWhereTheLayoutMeansIt();
    void everyControlLiesInsideTheMaximisedWindow();
    void buttonsLieAboveLabelsAndShapes_data();
    void buttonsLieAboveLabelsAndShapes();
    void textsAtStart();
    void workSurfacesAtStart();
    void nothingRunsOnItsOwnAtStart();
    void startPictureInTheMainDisplay();
    void mouseOverTheMainDisplayReachesTheWindow();

private:
    std::unique_ptr<duoscope> w_;
};

void tst_WorkspaceStart::init()
{
    w_ = std::make_unique<duoscope>();
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
}

void tst_WorkspaceStart::cleanup()
{
    w_.reset();
}

void tst_WorkspaceStart::windowProperties()
{
    QCOMPARE(w_->windowTitle(), QStringLiteral("Veltrane's 3D graphics program Red/Blue Glasses "));
    QCOMPARE(w_->objectName(), QStringLiteral("duoscope"));
    QCOMPARE(w_->palette().color(QPalette::Window), QColor(0, 0, 0));
    QCOMPARE(w_->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);
    QCOMPARE(duoscope::instance(), w_.get());
}

void tst_WorkspaceStart::controlsOverlapOnlyWhereTheLayoutMeansIt()
{
    const QStringList faults = test::unplannedOverlaps(w_.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void tst_WorkspaceStart::everyControlLiesInsideTheMaximisedWindow()
{
    w_->showMaximized();
    QTRY_VERIFY(w_->isMaximized());
    QTRY_VERIFY(w_->width() > 518);
    const QStringList faults = test::outsideTheirParent(w_.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void tst_WorkspaceStart::buttonsLieAboveLabelsAndShapes_data()
{
    QTest::addColumn<bool>("everyPanelShown");
    QTest::newRow("at start") << false;
    QTest::newRow("every panel shown") << true;
}

void tst_WorkspaceStart::buttonsLieAboveLabelsAndShapes()
{
    QFETCH(bool, everyPanelShown);
    if (everyPanelShown) {
        // The panels overlap each other and the rows of buttons when shown together.
        for (QWidget* c : test::namedControls(w_.get()))
            if (!qobject_cast<SurfaceWidget*>(c))
                c->show();
    }
    const QStringList faults = test::drawnAboveInput(w_.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    // The label "Right" reaches under the left end of "Image Tools": a click there is the button's.
    auto* tools = w_->findChild<QPushButton*>(QStringLiteral("tools"));
    const QRect common = w_->Label1->geometry().intersected(tools->geometry());
    QVERIFY(!common.isEmpty());
    QCOMPARE(w_->childAt(common.center()), tools);
}

void tst_WorkspaceStart::textsAtStart()
{
    for (const char* box : {"xtexta", "ytexta", "xtextb", "ytextb", "xtextc", "ytextc"})
        QCOMPARE(w_->findChild<QLineEdit*>(box)->text(), QStringLiteral("0"));
    QCOMPARE(w_->Label1->text(), QStringLiteral("Right"));
    QCOMPARE(w_->Label2->text(), QStringLiteral("Left"));
    QCOMPARE(w_->Label3->text(), QStringLiteral("Center"));
    QCOMPARE(w_->findChild<QCheckBox*>("Check1")->checkState(), Qt::Unchecked);
    auto* scroll = w_->findChild<QScrollBar*>("HScroll1");
    QCOMPARE(scroll->minimum(), -5000);
    QCOMPARE(scroll->maximum(), 5000);
    auto* slider = w_->findChild<QSlider*>("Slider2");
    QCOMPARE(slider->minimum(), -255);
    QCOMPARE(slider->maximum(), 255);
    QCOMPARE(slider->value(), 0);
    QCOMPARE(pointerCode(w_->findChild<QWidget*>("tools")), Pointer::Arrow);
    QCOMPARE(pointerCode(w_->findChild<QWidget*>("Label5")), Pointer::Crosshair);
}

void tst_WorkspaceStart::workSurfacesAtStart()
{
    const std::pair<const PictureSurface*, QPoint> surfaces[] = {
        {&w_->IMainImage, {144, 512}}, {&w_->iCenter, {440, 480}}, {&w_->IrightImage, {480, 112}},
        {&w_->IleftImage, {480, 304}}, {&w_->Ired, {232, 536}},    {&w_->Igreen, {288, 536}},
        {&w_->Iblue, {336, 536}},      {&w_->PR_Red, {80, 488}},   {&w_->PR_Green, {80, 512}},
        {&w_->PR_Blue, {80, 536}},     {&w_->PL_Red, {48, 488}},   {&w_->PL_Green, {48, 512}},
        {&w_->PL_Blue, {48, 536}},     {&w_->PC_Red, {112, 488}},  {&w_->PC_Green, {112, 512}},
        {&w_->PC_Blue, {112, 536}},
    };
    for (const auto& [s, place] : surfaces) {
        QCOMPARE(s->Width(), 25);
        QCOMPARE(s->Height(), 17);
        QCOMPARE(s->ScaleWidth(), 21);
        QCOMPARE(s->ScaleHeight(), 13);
        QVERIFY(s->picture().isEmpty());
        SurfaceWidget* f = w_->face(*s);
        QVERIFY(f);
        QVERIFY(f->isHidden());
        QCOMPARE(f->geometry(), QRect(place, QSize(25, 17)));
    }
    QCOMPARE(w_->face(w_->IMainImage)->toolTip(), QStringLiteral("Imainimage picturebox"));
    QCOMPARE(w_->face(w_->IMainImage)->objectName(), QStringLiteral("IMainImage"));
}

void tst_WorkspaceStart::nothingRunsOnItsOwnAtStart()
{
    // A timer that is not enabled never ticks (the toolkit tests hold Timer to that): the
    // window changes nothing until a command starts one.
    const QList<Timer*> timers = w_->findChildren<Timer*>();
    QVERIFY(!timers.isEmpty());
    for (Timer* t : timers)
        QVERIFY2(!t->Enabled(), qPrintable(t->objectName()));
}

void tst_WorkspaceStart::startPictureInTheMainDisplay()
{
    PictureView* m = w_->MainImage1;
    QCOMPARE(m->geometry(), QRect(120, 100, 159, 134));
    QVERIFY(!m->isEnabled());
    QVERIFY(!m->stretch());
    const Picture& p = m->picture();
    QCOMPARE(p.size(), QSize(159, 134));
    // Three bands of pure red, green and blue, each with a darker square of its colour.
    QCOMPARE(p.pixel(2, 2), RGB(255, 0, 0));
    QCOMPARE(p.pixel(80, 2), RGB(0, 255, 0));
    QCOMPARE(p.pixel(156, 2), RGB(0, 0, 255));
    for (int band = 0; band < 3; ++band) {
        const ColorValue c = p.pixel(band * 53 + 26, 29);
        const QRgb px = toPixel(c);
        const int channel[] = {qRed(px), qGreen(px), qBlue(px)};
        for (int k = 0; k < 3; ++k)
            QVERIFY(k == band ? (channel[k] > 0 && channel[k] < 255) : channel[k] == 0);
    }
    // The display is what the window shows there.
    const QImage shot = w_->grab(QRect(120, 100, 159, 134)).toImage();
    QCOMPARE(QColor(shot.pixel(2, 2)), QColor(255, 0, 0));
    QCOMPARE(QColor(shot.pixel(156, 2)), QColor(0, 0, 255));
}

void tst_WorkspaceStart::mouseOverTheMainDisplayReachesTheWindow()
{
    // Nothing but the window may stand under a point of the main display.
    QCOMPARE(w_->childAt(QPoint(130, 110)), nullptr);
    QCOMPARE(w_->childAt(QPoint(400, 130)), nullptr); // over the empty second display too
}

QTEST_MAIN(tst_WorkspaceStart)
#include "tst_workspace_start.moc"
