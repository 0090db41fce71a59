// The main window as it opens: caption and colours, settings after its load, the place and
// visibility of its controls, the sixteen work surfaces, the timers and the start picture.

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
#include "platform/timer.h"
#include "platform/ui/toolkit.h"

using namespace duo;

class tst_WorkspaceStart : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowProperties();
    void settingsAfterLoad();
    void controlPlaces_data();
    void controlPlaces();
    void textsAtStart();
    void workSurfacesAtStart();
    void timersAreOff();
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

void tst_WorkspaceStart::settingsAfterLoad()
{
    QVERIFY(w_->Flicker_Rate.isNumber());
    QCOMPARE(w_->Flicker_Rate.toNumber(), std::optional<double>(120));
    QCOMPARE(w_->MonitorDelay, 0.0);
    QCOMPARE(int(w_->GlassTyp), 2);
    QCOMPARE(w_->MXoffset, Variant(0));
    QCOMPARE(w_->MYoffset, Variant(0));
    for (const Variant* v : {&w_->MCr, &w_->MCg, &w_->MCb})
        QCOMPARE(*v, Variant(0));
    for (const Variant* v : {&w_->PRightImage, &w_->PLeftImage, &w_->RightImage, &w_->LeftImage, &w_->Mouse_x,
                             &w_->Mouse_y, &w_->Mouse_b1, &w_->Mouse_b2})
        QVERIFY(v->isEmpty());
    QVERIFY(w_->PCenterImage.isEmpty());
    QVERIFY(w_->CenterImage.isEmpty());
    QCOMPARE(int(w_->Use_Mouse), 0);
    QCOMPARE(int(w_->Mouse_b3), 0);
}

void tst_WorkspaceStart::controlPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("caption");
    auto row = [](const char* name, QRect place, bool visible, const char* caption = "") {
        QTest::newRow(name) << QString::fromLatin1(name) << place << visible << QString::fromUtf8(caption);
    };
    row("tools", {104, 0, 105, 25}, true, "Image Tools");
    row("splitimagebut", {208, 0, 97, 25}, true, "Split Main");
    row("pickglassbut", {304, 0, 105, 25}, true, "Pick Glasses");
    row("picoffset_but", {408, 0, 89, 25}, true, "Offset x,y");
    row("save_but", {496, 0, 89, 25}, true, "Save BMP");
    row("Savetwo", {584, 0, 105, 25}, true, "Combine R/L");
    row("RenImagBut", {128, 40, 65, 25}, true, "Render");
    row("Label1", {8, 8, 105, 21}, true, "Right");
    row("Label3", {8, 224, 111, 21}, true, "Center");
    row("Spectrum_side", {0, 312, 33, 25}, true, "RGB");
    row("FulScr_But", {0, 336, 81, 25}, true, "Full Screen");
    row("InfoDebug", {0, 360, 49, 25}, true, "Debug");
    row("Label4y", {8, 464, 41, 17}, true, "0");
    row("Rightpick", {0, 32, 73, 65}, true);
    row("iBlue_center", {72, 240, 33, 25}, true);
    row("Shape2", {8, 40, 57, 49}, true);
    row("Label5", {648, 24, 81, 17}, false, "Offset X - Pixels");
    row("Check1", {232, 32, 73, 17}, false, "On the Fly");
    row("HScroll2", {320, 56, 65, 17}, false);
    row("singlecrop", {304, 0, 89, 25}, false, "Left Single Crop");
    row("cropit", {232, 56, 73, 25}, false, "Crop Now");
    row("maxlabel", {592, 0, 57, 17}, false, "Image Size");
    row("ColSpecB", {208, 0, 97, 25}, false, "Color Spectrum");
    row("Ren_But_Color", {120, 64, 81, 25}, false, "Render RGB");
    row("Slider3", {240, 64, 321, 25}, false);
    row("Label9", {216, 80, 25, 17}, false, "0");
    row("greenpic", {656, 16, 65, 25}, false, "Green");
    row("iBluebox", {720, 40, 65, 49}, false);
    row("flickerfast", {32, 312, 49, 25}, false, "Flicker");
    row("MainImage2", {376, 120, 249, 233}, true);
}

void tst_WorkspaceStart::controlPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(bool, visible);
    QFETCH(QString, caption);
    auto* c = w_->findChild<QWidget*>(name);
    QVERIFY2(c, qPrintable(name));
    QCOMPARE(c->parentWidget(), static_cast<QWidget*>(w_.get()));
    QCOMPARE(c->geometry(), place);
    QCOMPARE(c->isVisible(), visible);
    if (auto* b = qobject_cast<QAbstractButton*>(c))
        QCOMPARE(b->text(), caption);
    else if (auto* l = qobject_cast<QLabel*>(c))
        QCOMPARE(l->text(), caption);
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
        {&w_->Iblue, {336, 536}},      {&w_->PR_Red, {80, 488}},    {&w_->PR_Green, {80, 512}},
        {&w_->PR_Blue, {80, 536}},     {&w_->PL_Red, {48, 488}},    {&w_->PL_Green, {48, 512}},
        {&w_->PL_Blue, {48, 536}},     {&w_->PC_Red, {112, 488}},   {&w_->PC_Green, {112, 512}},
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

void tst_WorkspaceStart::timersAreOff()
{
    QCOMPARE(w_->Timer1->Interval(), 6000);
    QCOMPARE(w_->Timer2->Interval(), 0);
    QCOMPARE(w_->Timer3->Interval(), 1000);
    QVERIFY(!w_->Timer1->Enabled());
    QVERIFY(!w_->Timer2->Enabled());
    QVERIFY(!w_->Timer3->Enabled());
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
