// SPDX-License-Identifier: GPL-3.0-or-later
// Flicker playback for shutter glasses: left and right in turn in the main display, with
// or without a black pause after each.

#include <cmath>

#include <QPushButton>

#include "workspace/duoscope.h"
#include "platform/base/timer.h"
#include "platform/ui/pictureview.h"

namespace duo {

namespace {

// 1000 / per_second as a timer interval, rounded half to even. Empty when the quotient is
// negative or does not fit 16 bits (a negative rate, or one below about 0.0305): the
// timer's interval is then left as it was.
std::optional<int> intervalFor(std::optional<double> perSecond)
{
    if (!perSecond)
        return std::nullopt;
    const std::optional<std::int16_t> ms = CInt(1000.0 / *perSecond);
    if (!ms || *ms < 0)
        return std::nullopt;
    return *ms;
}

void setIntervalIfValid(Timer* timer, std::optional<int> ms)
{
    if (ms)
        timer->setInterval(*ms);
}

} // namespace

void duoscope::wireFlicker()
{
    bindControls(controls_, Bind{"flickerfast", flickerfast});
    connect(flickerfast, &QPushButton::clicked, this, &duoscope::flickerfast_Click);
    connect(Timer2, &Timer::timeout, this, &duoscope::Timer2_Timer);
}

void duoscope::showFlickerPicture(const PictureSurface& eye)
{
    // The view shows the eye surface's pixels as they are: no scaling, no copy.
    MainImage1->setPicture(eye.Image());
    MainImage1->Refresh();
}

void duoscope::flickerfast_Click()
{
    const std::optional<int> rate = intervalFor(Flicker_Rate.toNumber());
    setIntervalIfValid(Timer2, rate);
    if (MonitorDelay > 0) {
        // The first tick of a four-step playback comes after a pause and a picture time.
        const std::optional<int> delay = intervalFor(MonitorDelay);
        if (rate && delay && *rate + *delay <= INT16_MAX)
            Timer2->setInterval(*rate + *delay);
    }
    Timer2->setEnabled(!Timer2->Enabled());
}

void duoscope::Timer2_Timer()
{
    if (!runWithMemory(QStringLiteral("show the next flicker picture"), [&] {
            if (MonitorDelay > 0) {
                // Steps 0 and 2 show the left and the right picture for D ms; steps 1 and 3 hide the
                // display for R ms, so that the window's black shows.
                if (flickStep == 0 || flickStep == 2) {
                    MainImage1->show();
                    showFlickerPicture(flickStep == 0 ? IleftImage : IrightImage);
                    setIntervalIfValid(Timer2, intervalFor(MonitorDelay));
                } else {
                    MainImage1->hide();
                    setIntervalIfValid(Timer2, intervalFor(Flicker_Rate.toNumber()));
                }
                flickStep = static_cast<std::int16_t>((flickStep + 1) % 4);
                return;
            }

            // Two-step playback. The black-frame setting may have been turned off in the middle of
            // a four-step playback: the steps 2 and 3 do not exist here, and a pause may have left
            // the display hidden. Take over from step 0 with the display shown, so that the
            // playback never stalls on a black window.
            if (flickStep != 0 && flickStep != 1)
                flickStep = 0;
            if (MainImage1->isHidden())
                MainImage1->show();
            if (flickStep == 0) {
                showFlickerPicture(IleftImage);
                flickStep = 1;
            } else {
                showFlickerPicture(IrightImage);
                flickStep = 0;
            }
        }))
        Timer2->setEnabled(false);
}

} // namespace duo
