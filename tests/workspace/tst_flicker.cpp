// SPDX-License-Identifier: GPL-3.0-or-later
// Flicker playback: the "Flicker" button's intervals, and the steps of Timer2, driven by
// calling the tick (the timer's own timing is the platform timer's business).

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "workspace/duoscope.h"
#include "dialogs/glassespick.h"
#include "platform/base/timer.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/toolkit.h"
#include "tests/support/picture_fixtures.h"

using namespace duo;
using namespace duo::test;

namespace {

// What the main display shows after a tick: "L" the left picture, "R" the right one,
// "-" nothing (hidden, the black window shows), each followed by Timer2's interval.
QString shown(const duoscope& w)
{
    if (w.MainImage1->isHidden())
        return QStringLiteral("-%1").arg(w.Timer2->Interval());
    const Picture& p = w.MainImage1->picture();
    const char* which = p.sharesPixelsWith(w.IleftImage.Image()) ? "L"
        : p.sharesPixelsWith(w.IrightImage.Image())              ? "R"
                                                                 : "?";
    return QStringLiteral("%1%2").arg(QLatin1String(which)).arg(w.Timer2->Interval());
}

} // namespace

class tst_Flicker : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void timerIsPrecise();
    void playback_data();
    void playback();
    void stopAndRestartKeepTheStep();
    void blackFramesTurnedOffMidway_data();
    void blackFramesTurnedOffMidway();
    void stepsShowTheEyePixelsWithoutCopies();
    void beforeAnyLoadTheStartImagesAlternate();
    void buttonStaysAfterAnotherTypeIsChosen();

private:
    void chooseFlickerInThePicker();
    void click() { QTest::mouseClick(w_->flickerfast, Qt::LeftButton); }
    QStringList ticks(int n);

    std::unique_ptr<duoscope> w_;
};

void tst_Flicker::init()
{
    w_ = std::make_unique<duoscope>();
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    w_->IleftImage.setPicture(Picture(noise(30, 20, 1)));
    w_->IrightImage.setPicture(Picture(noise(30, 20, 2)));
    chooseFlickerInThePicker();
}

void tst_Flicker::cleanup()
{
    w_.reset();
}

// As a user does: "Pick Glasses", then "Flicker", which shows the "Flicker" button.
void tst_Flicker::chooseFlickerInThePicker()
{
    QVERIFY(w_->flickerfast->isHidden());
    QTest::mouseClick(w_->pickglassbut, Qt::LeftButton);
    QVERIFY(w_->glassesPicker());
    const Variant rate = w_->Flicker_Rate;
    QTest::mouseClick(w_->glassesPicker()->Option3, Qt::LeftButton);
    QVERIFY(!w_->flickerfast->isHidden());
    QCOMPARE(w_->GlassTyp, Glasses::Flicker);
    // The picker wrote the rate back as its text; the value is unchanged.
    QCOMPARE(w_->Flicker_Rate.toNumber(), rate.toNumber());
}

QStringList tst_Flicker::ticks(int n)
{
    QStringList seen;
    for (int i = 0; i < n; ++i) {
        w_->Timer2_Timer();
        seen << shown(*w_);
    }
    return seen;
}

void tst_Flicker::timerIsPrecise()
{
    QCOMPARE(w_->Timer2->timerType(), Qt::PreciseTimer);
}

void tst_Flicker::playback_data()
{
    QTest::addColumn<bool>("primed");  // started and stopped once at the start values: interval 8
    QTest::addColumn<QString>("rate"); // a null string keeps the start value, the number 120
    QTest::addColumn<double>("delay");
    QTest::addColumn<int>("clickInterval");
    QTest::addColumn<QStringList>("afterTicks");
    QTest::newRow("start values: two-step, 8 ms")
        << false << QString() << 0.0 << 8 << QStringList{"L8", "R8", "L8", "R8"};
    QTest::newRow("rate 60, delay 30: four-step")
        << false << "60" << 30.0 << 50 << QStringList{"L33", "-17", "R33", "-17", "L33"};
    QTest::newRow("rate 1: a second each") << false << "1" << 0.0 << 1000 << QStringList{"L1000", "R1000"};
    QTest::newRow("rate 25 as text") << false << "25" << 0.0 << 40 << QStringList{"L40", "R40"};
    QTest::newRow("rate 80: 12.5 halves to even") << false << "80" << 0.0 << 12 << QStringList{"L12", "R12"};
    QTest::newRow("negative delay is two-step") << false << "60" << -3.0 << 17 << QStringList{"L17", "R17"};
    QTest::newRow("rate 2000: interval 0") << false << "2000" << 0.0 << 0 << QStringList{"L0", "R0"};
    QTest::newRow("rate 2000 with black frames halts hidden")
        << false << "2000" << 30.0 << 33 << QStringList{"L33", "-0"};
    // Intervals that are negative or do not fit 16 bits leave the timer's interval as it was.
    QTest::newRow("negative rate") << true << "-5" << 0.0 << 8 << QStringList{"L8"};
    QTest::newRow("tiny rate") << true << "0.01" << 0.0 << 8 << QStringList{"L8"};
    QTest::newRow("tiny delay: the rate alone") << true << "120" << 0.01 << 8 << QStringList{"L8", "-8"};
    QTest::newRow("sum beyond 16 bits: the rate alone")
        << true << "0.04" << 0.05 << 25000 << QStringList{"L20000", "-25000"};
    QTest::newRow("negative rate with black frames") << true << "-5" << 30.0 << 8 << QStringList{"L33", "-33"};
}

void tst_Flicker::playback()
{
    QFETCH(bool, primed);
    QFETCH(QString, rate);
    QFETCH(double, delay);
    QFETCH(int, clickInterval);
    QFETCH(QStringList, afterTicks);
    if (primed) {
        click();
        click();
        QCOMPARE(w_->Timer2->Interval(), 8);
    }
    if (!rate.isNull())
        w_->Flicker_Rate = rate;
    w_->MonitorDelay = delay;
    click();
    QCOMPARE(w_->Timer2->Interval(), clickInterval);
    // Running also with an interval of 0, which raises no ticks: the next click stops it.
    QVERIFY(w_->Timer2->Enabled());
    QCOMPARE(ticks(afterTicks.size()), afterTicks);
    click();
    QVERIFY(!w_->Timer2->Enabled());
}

void tst_Flicker::stopAndRestartKeepTheStep()
{
    w_->Flicker_Rate = 60;
    w_->MonitorDelay = 30;
    click();
    QCOMPARE(ticks(2), (QStringList{"L33", "-17"}));
    QCOMPARE(w_->flickStep, std::int16_t(2));
    // Stopping computes the interval afresh and leaves the display as the last step did.
    click();
    QVERIFY(!w_->Timer2->Enabled());
    QCOMPARE(w_->Timer2->Interval(), 50);
    QVERIFY(w_->MainImage1->isHidden());
    QCOMPARE(w_->flickStep, std::int16_t(2));
    click();
    QVERIFY(w_->Timer2->Enabled());
    QCOMPARE(w_->Timer2->Interval(), 50);
    QCOMPARE(ticks(2), (QStringList{"R33", "-17"}));
    // Stopped after a showing step, the eye picture stays.
    w_->Timer2_Timer();
    click();
    QCOMPARE(shown(*w_), QStringLiteral("L50"));
}

void tst_Flicker::blackFramesTurnedOffMidway_data()
{
    QTest::addColumn<int>("fourStepTicks");
    QTest::addColumn<QStringList>("twoStepTicks");
    // After 2 ticks the step is 2 with the display hidden; after 3 it is 3 with the right
    // picture up; after 4 it is 0 with the display hidden.
    QTest::newRow("at step 2, hidden") << 2 << QStringList{"L17", "R17", "L17"};
    QTest::newRow("at step 3") << 3 << QStringList{"L33", "R33"};
    QTest::newRow("at step 0, hidden") << 4 << QStringList{"L17", "R17"};
}

void tst_Flicker::blackFramesTurnedOffMidway()
{
    QFETCH(int, fourStepTicks);
    QFETCH(QStringList, twoStepTicks);
    w_->Flicker_Rate = 60;
    w_->MonitorDelay = 30;
    click();
    (void)ticks(fourStepTicks);
    w_->MonitorDelay = 0;
    // The two-step playback takes over from step 0 with the display shown again; it never
    // changes the interval.
    QCOMPARE(ticks(twoStepTicks.size()), twoStepTicks);
}

void tst_Flicker::stepsShowTheEyePixelsWithoutCopies()
{
    w_->MonitorDelay = 30;
    click();
    for (int i = 0; i < 4; ++i) {
        w_->Timer2_Timer();
        if (w_->MainImage1->isHidden())
            continue;
        const PictureSurface& eye = w_->flickStep == 1 ? w_->IleftImage : w_->IrightImage;
        // The display paints straight from the eye surface's raster: nothing scaled or copied.
        QCOMPARE(w_->MainImage1->shownImage().constBits(), eye.raster().constBits());
        QCOMPARE(w_->MainImage1->size(), eye.raster().size());
    }
}

void tst_Flicker::beforeAnyLoadTheStartImagesAlternate()
{
    w_ = std::make_unique<duoscope>();
    w_->flickerfast->show();
    w_->IleftImage.PSet(0, 0, RGB(255, 0, 0));
    click();
    QCOMPARE(ticks(2), (QStringList{"L8", "R8"}));
    QCOMPARE(w_->MainImage1->picture().size(), QSize(21, 13));
}

void tst_Flicker::buttonStaysAfterAnotherTypeIsChosen()
{
    QTest::mouseClick(w_->glassesPicker()->Option1, Qt::LeftButton);
    QCOMPARE(w_->GlassTyp, Glasses::RedBlue);
    QVERIFY(!w_->flickerfast->isHidden());
    click();
    QVERIFY(w_->Timer2->Enabled());
    QCOMPARE(ticks(1), QStringList{"L8"});
}

QTEST_MAIN(tst_Flicker)
#include "tst_flicker.moc"
