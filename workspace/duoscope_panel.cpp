// SPDX-License-Identifier: GPL-3.0-or-later
// The two button rows ("Image Tools"), the offset panel ("Offset x,y"), its scroll bars
// ("On the Fly"), the channel thumbnails ("RGB") and "Pick Glasses".
//
// None of these switches keeps a flag: each looks at one control of its group and sets the
// whole group to the opposite. The groups overlap, so the lists below are exact and in the
// order the controls change.

#include <algorithm>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include "workspace/duoscope.h"
#include "dialogs/glassespick.h"
#include "platform/base/timer.h"
#include "platform/ui/pictureview.h"

namespace duo {

namespace {

// Opening the tools row.
constexpr const char* NormalRowAfterSavetwo[] = {"pickglassbut", "save_but", "FulScr_But", "picoffset_but",
                                                 "splitimagebut"};
constexpr const char* ToolsRow[] = {"ColSpecB", "singlecrop"};

// Closing the tools row.
constexpr const char* NormalRow[] = {"Savetwo",      "splitimagebut", "picoffset_but",
                                     "pickglassbut", "save_but",      "FulScr_But"};
constexpr const char* CropCorners[] = {"xtextb", "xtextc", "ytextb", "ytextc"};
constexpr const char* HiddenOnClose[] = {"cropit",   "xtexta",   "ytexta",    "Ren_But_Color", "Label7",
                                         "Label8",   "Label9",   "Shape3",    "Shape4",        "Shape5",
                                         "Slider1",  "Slider2",  "Slider3",   "redpic",        "bluepic",
                                         "greenpic", "iBluebox", "iGreenbox", "iRedbox"};

// The offset panel without its scroll bars.
constexpr const char* OffsetPanel[] = {"Label5", "Label6", "xtexta", "ytexta", "Check1"};

constexpr const char* Thumbnails[] = {"iRed_center", "iGreen_center", "iBlue_center", "iRed_left",  "iGreen_left",
                                      "iBlue_left",  "iRed_right",    "iGreen_right", "iBlue_right"};

// Whether the control itself is set visible, whether or not its window is shown.
bool shownFlag(const Controls& controls, const char* name)
{
    return !control<QWidget>(controls, name)->isHidden();
}

// A scroll bar bound from a picture size, held within 16 bits.
int scrollBound(int v)
{
    return std::clamp(v, -32767, 32767);
}

} // namespace

void duoscope::wirePanel()
{
    bindControls(controls_, Bind{"tools", tools}, Bind{"picoffset_but", picoffset_but},
                 Bind{"Spectrum_side", Spectrum_side}, Bind{"pickglassbut", pickglassbut}, Bind{"xtexta", xtexta},
                 Bind{"ytexta", ytexta});
    connect(pickglassbut, &QPushButton::clicked, this, &duoscope::pickglassbut_Click);
    connect(tools, &QPushButton::clicked, this, &duoscope::tools_Click);
    connect(picoffset_but, &QPushButton::clicked, this, &duoscope::picoffset_but_Click);
    // clicked, not toggled: the user's click, with the value already changed.
    connect(control<QCheckBox>(controls_, "Check1"), &QCheckBox::clicked, this, &duoscope::Check1_Click);
    connect(Spectrum_side, &QPushButton::clicked, this, &duoscope::Spectrum_side_Click);
}

void duoscope::tools_Click()
{
    if (!shownFlag(controls_, "ColSpecB")) {
        control<QWidget>(controls_, "Savetwo")->hide();
        Timer1->setEnabled(false);
        setShown(NormalRowAfterSavetwo, false);
        setShown(ToolsRow, true);
        return;
    }
    control<QWidget>(controls_, "ColSpecB")->hide();
    setShown(NormalRow, true);
    for (const char* name : CropCorners)
        control<QLineEdit>(controls_, name)->setText(QStringLiteral("0"));
    setShown(HiddenOnClose, false);
    Timer1->setEnabled(false);
    control<QWidget>(controls_, "singlecrop")->hide();
}

void duoscope::picoffset_but_Click()
{
    setShown(OffsetPanel, !shownFlag(controls_, "Label5"));
}

void duoscope::Check1_Click()
{
    auto* x = control<QScrollBar>(controls_, "HScroll1");
    auto* y = control<QScrollBar>(controls_, "HScroll2");
    if (control<QCheckBox>(controls_, "Check1")->isChecked()) {
        y->show();
        x->show();
        const int w = scrollBound(IMainImage.ScaleWidth());
        const int h = scrollBound(IMainImage.ScaleHeight());
        x->setMaximum(w);
        y->setMaximum(h);
        x->setMinimum(-w);
        y->setMinimum(-h);
        Timer3->setInterval(Timer3LayoutMs);
        Timer3->setEnabled(true);
    } else {
        Timer3->setEnabled(false);
        y->hide();
        x->hide();
    }
}

void duoscope::Spectrum_side_Click()
{
    setShown(Thumbnails, !shownFlag(controls_, "iRed_center"));
}

void duoscope::pickglassbut_Click()
{
    if (!glassespick_) {
        glassespick_ = std::make_unique<glassespick>(
            GlassesSettings{GlassTyp, Flicker_Rate, MonitorDelay, [this] { flickerfast->show(); }});
    }
    // Later shows only bring the same window up again: hidden, it comes up in front by
    // itself; already up (perhaps behind the main window), it is raised.
    if (glassespick_->isHidden()) {
        // Clear of the button that opened it and of "Flicker", which it makes appear.
        placeSecondary(glassespick_.get(), {pickglassbut->geometry(), flickerfast->geometry()});
        glassespick_->show();
        return;
    }
    glassespick_->showNormal();
    glassespick_->raise();
    glassespick_->activateWindow();
}

} // namespace duo
