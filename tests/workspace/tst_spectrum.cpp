// SPDX-License-Identifier: GPL-3.0-or-later
// Colour spectrum mode: its show and hide lists and timer switches, the ticks of Timer1
// (driven by calling the tick) against the applied slider positions, the slider labels and
// the single-channel buttons.

#include <QApplication>
#include <QLabel>
#include <QWheelEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "tools_fixture.h"
#include "tests/support/imagecompare.h"
#include "platform/base/timer.h"

using namespace duo;
using namespace duo::test;

namespace {

const char* const ShownOnEntering[] = {"Ren_But_Color", "Label7",   "Label8",    "Label9",  "Shape3", "Shape4",
                                       "Shape5",        "iBluebox", "iGreenbox", "iRedbox", "redpic", "bluepic",
                                       "greenpic",      "Slider1",  "Slider2",   "Slider3"};
const char* const HiddenOnEntering[] = {
    "cropit",       "singlecrop",    "HScroll2", "HScroll1", "Check1",   "FulScr_But", "save_but", "picoffset_but",
    "pickglassbut", "splitimagebut", "Label5",   "Label6",   "xtexta",   "ytexta",     "xtextb",   "ytextb",
    "xtextc",       "ytextc",        "xlabel",   "ylabel",   "maxtexty", "maxtextx",   "maxlabel"};

} // namespace

class tst_Spectrum : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { session_.stop(); }
    void enterAndLeave();
    void ticksReapplyOnlyAChange();
    void reapplyAfterALeftPick();
    void sliderClicksSetTheLabels();
    void movedLevelShowsUntilTheTickAppliesIt();
    void channelButtons_data();
    void channelButtons();

private:
    ToolsSession session_;
    std::unique_ptr<duoscope>& w_ = session_.window;
    QImage centre_ = pattern(30, 20, 6);
};

namespace {

// How a value label looks, as it paints: its text colour and slant, and whether its
// brightest pixel, the core of a stroke, has about that colour (the edges of the strokes
// are blended into the black beneath).
struct LabelLook {
    QColor text;
    bool italic = false;
    bool painted = false;
    bool operator==(const LabelLook&) const = default;
};

LabelLook lookOf(QLabel* label)
{
    LabelLook look{label->palette().color(label->foregroundRole()), label->font().italic()};
    const QImage shot = label->grab().toImage();
    QColor brightest(Qt::black);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() > brightest.red() + brightest.green() + brightest.blue())
                brightest = c;
        }
    constexpr int Near = 60;
    look.painted = std::abs(brightest.red() - look.text.red()) < Near
        && std::abs(brightest.green() - look.text.green()) < Near
        && std::abs(brightest.blue() - look.text.blue()) < Near;
    return look;
}

const LabelLook Pending{QColor(255, 255, 255), true, true};

} // namespace

void tst_Spectrum::init()
{
    session_.start();
    session_.loadCenter(centre_, QStringLiteral("c.bmp"));
    session_.openToolsRow();
}

void tst_Spectrum::enterAndLeave()
{
    // Everything the mode hides, shown first; flicker and "On the Fly" running.
    for (const char* name : HiddenOnEntering)
        control<QWidget>(w_->controls(), name)->show();
    w_->Timer2->setInterval(8);
    w_->Timer2->setEnabled(true);
    w_->Timer3->setEnabled(true);
    w_->iRedbox->setPicture(Picture());

    QTest::mouseClick(w_->ColSpecB, Qt::LeftButton);

    for (const char* name : ShownOnEntering)
        QVERIFY2(shown(*w_, name), name);
    for (const char* name : HiddenOnEntering)
        QVERIFY2(!shown(*w_, name), name);
    QVERIFY(shown(*w_, "ColSpecB"));
    QVERIFY(w_->Timer1->Enabled());
    QCOMPARE(w_->Timer1->Interval(), 6000);
    QVERIFY(!w_->Timer2->Enabled());
    QVERIFY(!w_->Timer3->Enabled());
    DUO_COMPARE_IMAGES(w_->iRedbox->picture().image(), channelOf(centre_, RedPart));
    DUO_COMPARE_IMAGES(w_->iBluebox->picture().image(), channelOf(centre_, BluePart));

    w_->Use_Mouse = 1;
    QTest::mouseClick(w_->ColSpecB, Qt::LeftButton);

    for (const char* name : ShownOnEntering)
        QVERIFY2(!shown(*w_, name), name);
    QVERIFY(!w_->Timer1->Enabled());
    // Leaving restores only "Left Single Crop".
    QVERIFY(shown(*w_, "singlecrop"));
    QVERIFY(shown(*w_, "ColSpecB"));
    for (const char* name : {"cropit", "xtextb", "Label5", "xtexta", "Check1", "HScroll1", "save_but"})
        QVERIFY2(!shown(*w_, name), name);
    QVERIFY(!w_->Timer2->Enabled());
    QVERIFY(!w_->Timer3->Enabled());
    QCOMPARE(w_->Use_Mouse, std::int16_t{1});
}

void tst_Spectrum::ticksReapplyOnlyAChange()
{
    QTest::mouseClick(w_->ColSpecB, Qt::LeftButton);
    const Picture shownBefore = w_->MainImage1->picture();

    // Sliders still at 0: a tick changes nothing.
    w_->Timer1_Timer();
    QVERIFY(w_->MainImage1->picture() == shownBefore);
    QCOMPARE(w_->Timer1->Interval(), 6000);

    // A position set otherwise than by a click reaches the picture, not the label.
    w_->Slider1->setValue(40);
    QCOMPARE(w_->Label7->text(), QStringLiteral("0"));
    w_->Timer1_Timer();
    DUO_COMPARE_IMAGES(w_->IMainImage.Image().image(), shifted(centre_, 40, 0, 0));
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), shifted(centre_, 40, 0, 0));
    QCOMPARE(w_->MCr, Variant(40));
    QCOMPARE(w_->Timer1->Interval(), 4000);
    QVERIFY(w_->Timer1->Enabled());
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);

    // Shifts start again from the channels each time: 40 -> 60 is 60, not 100.
    w_->Slider1->setValue(60);
    w_->Slider2->setValue(-60);
    w_->Slider3->setValue(255);
    w_->Timer1_Timer();
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), shifted(centre_, 60, -60, 255));
    QCOMPARE(w_->MCg, Variant(-60));
    QCOMPARE(w_->MCb, Variant(255));

    const Picture applied = w_->MainImage1->picture();
    w_->Timer1_Timer();
    QVERIFY(w_->MainImage1->picture() == applied);

    w_->Slider1->setValue(-255);
    w_->Slider2->setValue(0);
    w_->Slider3->setValue(0);
    w_->Timer1_Timer();
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), shifted(centre_, -255, 0, 0));

    // Back to 0 once more: the plain sum of the channels.
    w_->Slider1->setValue(0);
    w_->Timer1_Timer();
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), centre_);

    // Leaving keeps the shifted picture; re-entering applies only a difference.
    w_->Slider2->setValue(20);
    w_->Timer1_Timer();
    QTest::mouseClick(w_->ColSpecB, Qt::LeftButton);
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), shifted(centre_, 0, 20, 0));
    QTest::mouseClick(w_->ColSpecB, Qt::LeftButton);
    const Picture kept = w_->MainImage1->picture();
    w_->Timer1_Timer();
    QVERIFY(w_->MainImage1->picture() == kept);
}

void tst_Spectrum::reapplyAfterALeftPick()
{
    const QImage left = pattern(30, 20, 11);
    session_.loadEye(false, left, QStringLiteral("l.bmp"));
    w_->IMainImage.setPicture(Picture(centre_));
    QTest::mouseClick(w_->Leftpick, Qt::LeftButton);
    QTest::mouseClick(w_->ColSpecB, Qt::LeftButton);
    w_->Slider3->setValue(-30);
    w_->Timer1_Timer();
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), shifted(left, 0, 0, -30));
}

void tst_Spectrum::sliderClicksSetTheLabels()
{
    QTest::mouseClick(w_->ColSpecB, Qt::LeftButton);
    const Picture shownBefore = w_->MainImage1->picture();
    // A click on the groove right of the thumb: a page step.
    QTest::mouseClick(w_->Slider1, Qt::LeftButton, {}, QPoint(w_->Slider1->width() - 5, w_->Slider1->height() / 2));
    QVERIFY(w_->Slider1->value() > 0);
    QCOMPARE(w_->Label7->text(), QString::number(w_->Slider1->value()));
    // Keys on a slider with focus: one step each.
    w_->Slider2->setFocus();
    QTest::keyClick(w_->Slider2, Qt::Key_Left);
    QCOMPARE(w_->Slider2->value(), -1);
    QCOMPARE(w_->Label8->text(), QStringLiteral("-1"));
    // The wheel over a slider: a finished move too.
    {
        const QPointF at(w_->Slider2->width() / 2.0, w_->Slider2->height() / 2.0);
        QWheelEvent wheel(at, w_->Slider2->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w_->Slider2, &wheel);
    }
    QVERIFY(w_->Slider2->value() != -1);
    QCOMPARE(w_->Label8->text(), QString::number(w_->Slider2->value()));
    // Dragging the thumb: the label follows when it is let go.
    w_->Slider3->setValue(0);
    w_->Slider3->setSliderDown(true);
    w_->Slider3->setSliderPosition(-77);
    QCOMPARE(w_->Label9->text(), QStringLiteral("0"));
    w_->Slider3->setSliderDown(false);
    QCOMPARE(w_->Label9->text(), QStringLiteral("-77"));
    // However many moves, nothing is applied until the next tick, which applies once.
    QVERIFY(w_->MainImage1->picture() == shownBefore);
    DUO_COMPARE_IMAGES(w_->IMainImage.Image().image(), centre_);
    // Labels are untouched by the ticks.
    w_->Timer1_Timer();
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(),
                       shifted(centre_, w_->Slider1->value(), w_->Slider2->value(), w_->Slider3->value()));
    QCOMPARE(w_->Label9->text(), QStringLiteral("-77"));
}

void tst_Spectrum::channelButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<uint>("part");
    QTest::newRow("Red") << "redpic" << uint(RedPart);
    QTest::newRow("Green") << "greenpic" << uint(GreenPart);
    QTest::newRow("Blue") << "bluepic" << uint(BluePart);
}

void tst_Spectrum::channelButtons()
{
    QFETCH(QString, button);
    QFETCH(uint, part);
    QTest::mouseClick(w_->ColSpecB, Qt::LeftButton);
    w_->Slider1->setValue(50);
    w_->Timer1_Timer();
    QTest::mouseClick(control<QPushButton>(w_->controls(), qPrintable(button)), Qt::LeftButton);
    // The unshifted channel.
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), channelOf(centre_, part));
}

void tst_Spectrum::movedLevelShowsUntilTheTickAppliesIt()
{
    QTest::mouseClick(w_->ColSpecB, Qt::LeftButton);
    QLabel* labels[] = {w_->Label7, w_->Label8, w_->Label9};
    const LabelLook applied[] = {{QColor(255, 128, 128), false, true},
                                 {QColor(128, 255, 128), false, true},
                                 {QColor(128, 128, 255), false, true}};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(lookOf(labels[i]), applied[i]);

    // A user's move of the red slider waits for the tick, and shows that it does.
    w_->Slider1->setFocus();
    QTest::keyClick(w_->Slider1, Qt::Key_PageUp);
    QCOMPARE(w_->Slider1->value(), w_->Slider1->pageStep());
    QCOMPARE(lookOf(w_->Label7), Pending);
    QCOMPARE(lookOf(w_->Label8), applied[1]);
    // Moved away and back before the tick: nothing waits.
    w_->Slider2->setFocus();
    QTest::keyClick(w_->Slider2, Qt::Key_PageUp);
    QCOMPARE(lookOf(w_->Label8), Pending);
    QTest::keyClick(w_->Slider2, Qt::Key_PageDown);
    QCOMPARE(lookOf(w_->Label8), applied[1]);

    w_->Timer1_Timer();
    QCOMPARE(w_->MCr, Variant(w_->Slider1->pageStep()));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(lookOf(labels[i]), applied[i]);

    // A position set while the mode is off waits too, and shows when the mode comes back.
    QTest::mouseClick(w_->ColSpecB, Qt::LeftButton);
    w_->Slider3->setValue(-30);
    QTest::mouseClick(w_->ColSpecB, Qt::LeftButton);
    QCOMPARE(lookOf(w_->Label9), Pending);
    w_->Timer1_Timer();
    QCOMPARE(lookOf(w_->Label9), applied[2]);
}

QTEST_MAIN(tst_Spectrum)
#include "tst_spectrum.moc"
