// SPDX-License-Identifier: GPL-3.0-or-later
// Colour spectrum mode: three sliders shift the red, green and blue levels of the main
// picture, re-applied by Timer1 when a slider has moved.

#include <tuple>
#include <utility>

#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "workspace/duoscope.h"
#include "image_fun/image_fun.h"
#include "platform/base/timer.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/toolkit.h"

namespace duo {

namespace {

// Timer1's intervals: the first re-apply of a run waits Timer1LayoutMs (the layout's),
// a re-apply in progress holds the next tick off, and later ones come every AfterApplyMs,
// counted from the end of the last re-apply.
constexpr int WhileApplyingMs = 60000;
constexpr int AfterApplyMs = 4000;

// A slider whose position waits for the next tick has its value label in white and
// slanted; an applied level shows in the label's own colour.
constexpr ColorValue PendingText = RGB(255, 255, 255);

void showPending(QLabel* label, bool pending)
{
    label->setForegroundRole(pending ? QPalette::BrightText : QPalette::WindowText);
    QFont f = label->font();
    f.setItalic(pending);
    label->setFont(f);
}

} // namespace

void duoscope::wireSpectrum()
{
    bindControls(controls_, Bind{"ColSpecB", ColSpecB}, Bind{"redpic", redpic}, Bind{"greenpic", greenpic},
                 Bind{"bluepic", bluepic}, Bind{"Label7", Label7}, Bind{"Label8", Label8}, Bind{"Label9", Label9},
                 Bind{"Slider1", Slider1}, Bind{"Slider2", Slider2}, Bind{"Slider3", Slider3});
    connect(ColSpecB, &QPushButton::clicked, this, &duoscope::ColSpecB_Click);
    connect(Timer1, &Timer::timeout, this, &duoscope::Timer1_Timer);
    setUpLevelLabels();
    // A slider's Click is a finished move by the user (a drag let go, a click on the
    // groove, a key or the wheel); a position set by the program raises none.
    const std::pair<QSlider*, void (duoscope::*)()> sliders[] = {
        {Slider1, &duoscope::Slider1_Click}, {Slider2, &duoscope::Slider2_Click}, {Slider3, &duoscope::Slider3_Click}};
    for (const auto& [slider, handler] : sliders) {
        connect(slider, &QSlider::sliderReleased, this, handler);
        connect(slider, &QSlider::actionTriggered, this, [this, slider, handler](int action) {
            // A drag moves the thumb with the slider down and ends in sliderReleased; the
            // wheel moves it with the slider up.
            if (action != QAbstractSlider::SliderNoAction && !slider->isSliderDown())
                (this->*handler)();
        });
    }
    connect(redpic, &QPushButton::clicked, this, &duoscope::redpic_Click);
    connect(greenpic, &QPushButton::clicked, this, &duoscope::greenpic_Click);
    connect(bluepic, &QPushButton::clicked, this, &duoscope::bluepic_Click);
}

void duoscope::setUpLevelLabels()
{
    for (QLabel* label : {Label7, Label8, Label9}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::BrightText, toQColor(PendingText));
        label->setPalette(pal);
    }
    for (QSlider* slider : {Slider1, Slider2, Slider3})
        connect(slider, &QSlider::valueChanged, this, &duoscope::showPendingLevels);
}

void duoscope::showPendingLevels()
{
    const std::tuple<const Variant*, QSlider*, QLabel*> levels[] = {
        {&MCr, Slider1, Label7}, {&MCg, Slider2, Label8}, {&MCb, Slider3, Label9}};
    for (const auto& [applied, slider, label] : levels)
        showPending(label, applied->toNumber() != std::optional<double>(slider->value()));
}

void duoscope::ColSpecB_Click()
{
    (void)runWithMemory(QStringLiteral("show the colour spectrum"), [&] {
        if (Slider1->isHidden()) {
            setShown({"cropit", "singlecrop"}, false);
            Timer2->setEnabled(false);
            Timer3->setEnabled(false);
            setShown({"HScroll2", "HScroll1", "Check1", "FulScr_But", "save_but"}, false);
            setShown({"Ren_But_Color", "Label7", "Label8", "Label9"}, true);
            setShown({"picoffset_but"}, false);
            Timer1->setEnabled(true);
            setShown({"pickglassbut"}, false);
            setShown({"Shape3", "Shape4", "Shape5"}, true);
            setShown({"splitimagebut"}, false);
            setShown(
                {"iBluebox", "iGreenbox", "iRedbox", "redpic", "bluepic", "greenpic", "Slider1", "Slider2", "Slider3"},
                true);
            setShown({"Label5", "Label6", "xtexta", "ytexta", "xtextb", "ytextb", "xtextc", "ytextc", "xlabel",
                      "ylabel", "maxtexty", "maxtextx", "maxlabel"},
                     false);
            iRedbox->setPicture(Ired.Image());
            iGreenbox->setPicture(Igreen.Image());
            iBluebox->setPicture(Iblue.Image());
            iRedbox->Refresh();
            iGreenbox->Refresh();
            iBluebox->Refresh();
            showPendingLevels();
        } else {
            setShown({"singlecrop"}, true);
            setShown({"Ren_But_Color", "Label7", "Label8", "Label9", "Shape3", "Shape4", "Shape5", "Slider1", "Slider2",
                      "Slider3", "redpic", "bluepic", "greenpic", "iBluebox", "iGreenbox", "iRedbox"},
                     false);
            Timer1->setEnabled(false);
        }
    });
}

void duoscope::Timer1_Timer()
{
    bool changed = false;
    for (auto [applied, slider] : {std::pair{&MCr, Slider1}, std::pair{&MCg, Slider2}, std::pair{&MCb, Slider3}}) {
        if (applied->toNumber() != std::optional<double>(slider->value())) {
            *applied = slider->value();
            changed = true;
        }
    }
    if (!changed)
        return;
    showPendingLevels();
    (void)runWithMemory(QStringLiteral("shift the colours"), [&] {
        MainImage1->setPicture(IMainImage.picture());
        Timer1->setInterval(WhileApplyingMs);
        (void)ShiftColors(IMainImage, Ired, Igreen, Iblue, static_cast<std::int16_t>(Slider1->value()),
                          static_cast<std::int16_t>(Slider2->value()), static_cast<std::int16_t>(Slider3->value()));
        MainImage1->setPicture(IMainImage.Image());
        Timer1->setInterval(AfterApplyMs);
        setPointer(this, Pointer::Crosshair);
    });
}

void duoscope::Slider1_Click()
{
    Label7->setText(formatNumber(Slider1->sliderPosition()));
}

void duoscope::Slider2_Click()
{
    Label8->setText(formatNumber(Slider2->sliderPosition()));
}

void duoscope::Slider3_Click()
{
    Label9->setText(formatNumber(Slider3->sliderPosition()));
}

void duoscope::redpic_Click()
{
    MainImage1->setPicture(Picture());
    showInMain(Ired);
}

void duoscope::greenpic_Click()
{
    MainImage1->setPicture(Picture());
    showInMain(Igreen);
}

void duoscope::bluepic_Click()
{
    MainImage1->setPicture(Picture());
    showInMain(Iblue);
}

} // namespace duo
