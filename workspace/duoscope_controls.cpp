// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's control table, its surfaces and timers, and the building of them.
// The features bind and connect the controls they use (wire... in their own files).

#include <string_view>

#include <QElapsedTimer>
#include <QWindowStateChangeEvent>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QWindow>

#include "platform/base/timer.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/surfacewidget.h"
#include "platform/ui/textfit.h"
#include "platform/ui/toolkit.h"
#include "workspace/duoscope.h"

namespace duo {

namespace {

constexpr ColorValue Black = RGB(0, 0, 0);
constexpr ColorValue White = RGB(255, 255, 255);
constexpr ColorValue LightYellow = RGB(255, 255, 128);
constexpr ColorValue LightGrey = RGB(192, 192, 192);
constexpr ColorValue FocusAmber = RGB(255, 200, 0);

// Creation order is stacking order: the decoration circles lie under the source displays,
// which paint nothing until they hold a picture.
// clang-format off
constexpr ControlSpec MainTable[] = {
    circle("Shape2", {8, 40, 57, 49}, RGB(0, 0, 64)),
    circle("Shape1", {8, 152, 57, 49}, RGB(128, 0, 0)),
    view("MainImage2", {376, 120, 249, 233}),
    view("Rightpick", {0, 32, 73, 65}).cursor(Pointer::Crosshair).bordered().stretched(),
    view("Leftpick", {0, 144, 73, 65}).cursor(Pointer::Crosshair).bordered().stretched(),
    view("Centerpick", {0, 248, 73, 65}).cursor(Pointer::Crosshair).bordered().stretched(),
    view("iBlue_right", {72, 24, 33, 25}).cursor(Pointer::Crosshair).bordered().stretched(),
    view("iGreen_right", {72, 48, 33, 25}).cursor(Pointer::Crosshair).bordered().stretched(),
    view("iRed_right", {72, 72, 33, 25}).cursor(Pointer::Crosshair).bordered().stretched(),
    view("iBlue_left", {72, 136, 33, 25}).cursor(Pointer::Crosshair).bordered().stretched(),
    view("iGreen_left", {72, 160, 33, 25}).cursor(Pointer::Crosshair).bordered().stretched(),
    view("iRed_left", {72, 184, 33, 25}).cursor(Pointer::Crosshair).bordered().stretched(),
    view("iBlue_center", {72, 240, 33, 25}).cursor(Pointer::Crosshair).bordered().stretched(),
    view("iGreen_center", {72, 264, 33, 25}).cursor(Pointer::Crosshair).bordered().stretched(),
    view("iRed_center", {72, 288, 33, 25}).cursor(Pointer::Crosshair).bordered().stretched(),
    // Visible at start
    graphicButton("tools", "Image Tools", {104, 0, 105, 25}).cursor(Pointer::Arrow),
    button("splitimagebut", "Split Main", {208, 0, 97, 25}),
    button("pickglassbut", "Pick Glasses", {304, 0, 105, 25}),
    button("picoffset_but", "Offset x,y", {408, 0, 89, 25}),
    button("save_but", "Save BMP", {496, 0, 89, 25}),
    button("Savetwo", "Combine R/L", {584, 0, 105, 25}),
    button("RenImagBut", "Render", {128, 40, 65, 25}),
    label("Label1", "Right", {8, 8, 105, 21}).colors(White, Black).cursor(Pointer::Crosshair),
    label("Label2", "Left", {8, 112, 105, 21}).colors(White, Black).cursor(Pointer::Crosshair),
    label("Label3", "Center", {8, 224, 111, 21}).colors(White, Black).cursor(Pointer::Crosshair),
    button("Spectrum_side", "RGB", {0, 312, 33, 25}),
    button("FulScr_But", "Full Screen", {0, 336, 81, 25}),
    graphicButton("InfoDebug", "Debug", {0, 360, 49, 25}).backColor(LightGrey),
    label("Label4x", "0", {8, 440, 33, 17}).colors(White, Black),
    label("Label4y", "0", {8, 464, 41, 17}).colors(White, Black),
    // Offset panel
    label("Label5", "Offset X - Pixels", {648, 24, 81, 17}).hidden().colors(LightYellow, Black).cursor(Pointer::Crosshair),
    label("Label6", "Offset Y - Pixels", {648, 56, 81, 17}).hidden().colors(LightYellow, Black).cursor(Pointer::Crosshair),
    textBox("xtexta", "0", {736, 24, 49, 19}).hidden(),
    textBox("ytexta", "0", {736, 56, 49, 19}).hidden(),
    checkBox("Check1", "On the Fly", {232, 32, 73, 17}).hidden().colors(LightYellow, Black),
    hScrollBar("HScroll1", {320, 24, 65, 17}).hidden().cursor(Pointer::Crosshair),
    hScrollBar("HScroll2", {320, 56, 65, 17}).hidden().cursor(Pointer::Crosshair),
    // Crop panel
    button("singlecrop", "Left Single Crop", {304, 0, 89, 25}).hidden(),
    button("cropit", "Crop Now", {232, 56, 73, 25}).hidden(),
    label("xlabel", "X cord", {448, 24, 33, 17}).hidden().colors(LightYellow, Black),
    label("ylabel", "Y cord", {448, 56, 41, 17}).hidden().colors(LightYellow, Black),
    textBox("xtextb", "0", {488, 24, 41, 19}).hidden().cursor(Pointer::Crosshair),
    textBox("ytextb", "0", {488, 56, 41, 19}).hidden().cursor(Pointer::Crosshair),
    textBox("xtextc", "0", {536, 24, 41, 19}).hidden(),
    textBox("ytextc", "0", {536, 56, 41, 19}).hidden(),
    label("maxlabel", "Image Size", {592, 0, 57, 17}).hidden().colors(RGB(255, 0, 255), Black),
    label("maxtextx", "0", {592, 24, 45, 17}).hidden().colors(RGB(255, 128, 0), Black),
    label("maxtexty", "0", {592, 56, 45, 17}).hidden().colors(RGB(255, 128, 0), Black),
    // Colour spectrum panel
    graphicButton("ColSpecB", "Color Spectrum", {208, 0, 97, 25}).hidden().cursor(Pointer::Crosshair),
    button("Ren_But_Color", "Render RGB", {120, 64, 81, 25}).hidden(),
    slider("Slider1", {240, 16, 321, 25}).hidden(),
    slider("Slider2", {240, 40, 321, 25}).hidden(),
    slider("Slider3", {240, 64, 321, 25}).hidden(),
    label("Label7", "0", {216, 32, 25, 17}).hidden().foreColor(RGB(255, 128, 128)),
    label("Label8", "0", {216, 56, 25, 17}).hidden().foreColor(RGB(128, 255, 128)),
    label("Label9", "0", {216, 80, 25, 17}).hidden().foreColor(RGB(128, 128, 255)),
    circle("Shape3", {560, 16, 25, 25}, RGB(255, 0, 0)).hidden(),
    circle("Shape4", {560, 40, 25, 25}, RGB(0, 255, 0)).hidden(),
    circle("Shape5", {560, 64, 25, 25}, RGB(0, 0, 255)).hidden(),
    graphicButton("redpic", "Red", {592, 16, 65, 25}).hidden().backColor(RGB(255, 0, 0)).font(9.75),
    graphicButton("greenpic", "Green", {656, 16, 65, 25}).hidden().backColor(RGB(0, 192, 0)).font(9.75),
    graphicButton("bluepic", "Blue", {720, 16, 65, 25}).hidden().backColor(RGB(0, 0, 255)).font(9.75),
    view("iRedbox", {592, 40, 65, 49}).hidden().cursor(Pointer::Crosshair).bordered().stretched(),
    view("iGreenbox", {656, 40, 65, 49}).hidden().cursor(Pointer::Crosshair).bordered().stretched(),
    view("iBluebox", {720, 40, 65, 49}).hidden().cursor(Pointer::Crosshair).bordered().stretched(),
    // Flicker button, shown by the glasses picker
    button("flickerfast", "Flicker", {32, 312, 49, 25}).hidden(),
    // The main display last, so that a large picture lies over its neighbours.
    view("MainImage1", {120, 100, 159, 134}).cursor(Pointer::Crosshair),
};
// clang-format on

// The place a row of the table gives a control; a name the table lacks does not compile.
constexpr Place placeInTable(std::string_view name)
{
    for (const ControlSpec& c : MainTable)
        if (name == c.name)
            return c.place;
    throw "no such control in the table";
}

struct SurfacePlace {
    PictureSurface duoscope::*surface;
    const char* name;
    int x, y;
    const char* toolTip;
};

constexpr SurfacePlace SurfaceTable[] = {
    {&duoscope::IMainImage, "IMainImage", 144, 512, "Imainimage picturebox"},
    {&duoscope::iCenter, "iCenter", 440, 480, "Icenter picturebox"},
    {&duoscope::IrightImage, "IrightImage", 480, 112, "Irightimage Picturebox"},
    {&duoscope::IleftImage, "IleftImage", 480, 304, "Ileftimage Picturebox"},
    {&duoscope::Ired, "Ired", 232, 536, "Ired picturebox"},
    {&duoscope::Igreen, "Igreen", 288, 536, "igreen picturebox"},
    {&duoscope::Iblue, "Iblue", 336, 536, "iblue picturebox"},
    {&duoscope::PR_Red, "PR_Red", 80, 488, ""},
    {&duoscope::PR_Green, "PR_Green", 80, 512, ""},
    {&duoscope::PR_Blue, "PR_Blue", 80, 536, ""},
    {&duoscope::PL_Red, "PL_Red", 48, 488, ""},
    {&duoscope::PL_Green, "PL_Green", 48, 512, ""},
    {&duoscope::PL_Blue, "PL_Blue", 48, 536, ""},
    {&duoscope::PC_Red, "PC_Red", 112, 488, ""},
    {&duoscope::PC_Green, "PC_Green", 112, 512, ""},
    {&duoscope::PC_Blue, "PC_Blue", 112, 536, ""},
};

// Gives a window restored from maximised or full screen the outer size the layout sets.
// The client size is that less the frame the window manager reports; the frame is
// reported for sure only once the restore is done (openbox, for one, still reports the
// maximised frame when the state changes), so the size is set again on the moves and
// resizes of a short settling time after the restore, and once more at its end.
class RestoredOuterSize : public QObject {
public:
    RestoredOuterSize(QSize outer, QWidget* window) : QObject(window), outer_(outer) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* w = static_cast<QWidget*>(o);
        if (e->type() == QEvent::WindowStateChange) {
            const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(e)->oldState();
            settling_.invalidate();
            if ((before & Large) && restored(w)) {
                settling_.start();
                fit(w);
                QTimer::singleShot(SettleMs, this, [this, w] {
                    fit(w);
                    settling_.invalidate();
                });
            }
        } else if ((e->type() == QEvent::Resize || e->type() == QEvent::Move) && settling_.isValid()
                   && !settling_.hasExpired(SettleMs)) {
            fit(w);
        }
        return false;
    }

private:
    static constexpr Qt::WindowStates Large = Qt::WindowMaximized | Qt::WindowFullScreen;
    // Long enough for the window manager's answer to the restore, short enough that no
    // user has begun to resize the window by hand.
    static constexpr int SettleMs = 400;

    static bool restored(const QWidget* w) { return !(w->windowState() & (Large | Qt::WindowMinimized)); }

    void fit(QWidget* w)
    {
        if (!restored(w) || !w->windowHandle())
            return;
        const QSize client = outer_.shrunkBy(w->windowHandle()->frameMargins()).expandedTo(w->minimumSize());
        if (w->size() != client)
            w->resize(client);
    }

    QSize outer_;
    QElapsedTimer settling_;
};

} // namespace

void duoscope::buildWindow()
{
    setObjectName(QStringLiteral("duoscope"));
    setWindowTitle(QStringLiteral("Veltrane's 3D graphics program Red/Blue Glasses "));
    setColors(this, RGB(255, 255, 255), RGB(0, 0, 0));
    // The style draws the keyboard focus (and a selection) in the highlight colour; its
    // usual dark blue is all but lost on the black window, amber stands out on black and
    // on the light buttons alike.
    QPalette focus = palette();
    focus.setColor(QPalette::Highlight, toQColor(FocusAmber));
    focus.setColor(QPalette::HighlightedText, toQColor(Black));
    setPalette(focus);
    setPointer(this, Pointer::Crosshair);
    // Restored size 526 x 412 outside, whatever frame the window manager draws.
    resize(518, 381);
    installEventFilter(new RestoredOuterSize(QSize(526, 412), this));

    controls_ = buildControls(this, MainTable);
    // The layout's boxes were drawn for a narrower font than the installed sans-serif.
    fitCaptions(controls_);

    for (const SurfacePlace& s : SurfaceTable) {
        PictureSurface& surface = this->*(s.surface);
        auto* f = new SurfaceWidget(surface, this);
        f->setObjectName(QString::fromLatin1(s.name));
        f->move(s.x, s.y);
        if (*s.toolTip)
            f->setToolTip(QString::fromLatin1(s.toolTip));
        f->hide();
        faces_.insert(&surface, f);
    }

    // Never so small that the start picture or the left column of controls, down to
    // "Debug", is cut.
    auto* main = control<PictureView>(controls_, "MainImage1");
    QRect keep = main->geometry();
    for (const char* name : {"Label3", "iRed_center", "InfoDebug"})
        keep |= control<QWidget>(controls_, name)->geometry();
    setMinimumSize(keep.right() + 1, keep.bottom() + 1);

    // The main display is disabled so that mouse moves over it reach the window; the
    // empty second display is left enabled but lets them through as well.
    main->setEnabled(false);
    main->setPicture(startPicture());
    control<PictureView>(controls_, "MainImage2")->setAttribute(Qt::WA_TransparentForMouseEvents);

    for (const char* name : {"HScroll1", "HScroll2"}) {
        auto* s = control<QScrollBar>(controls_, name);
        s->setRange(-5000, 5000);
    }
    for (const char* name : {"Slider1", "Slider2", "Slider3"}) {
        auto* s = control<QSlider>(controls_, name);
        s->setRange(-255, 255);
        s->setValue(0);
    }

    Timer1 = new Timer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(Timer1LayoutMs);
    Timer2 = new Timer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(0);
    // Flicker steps are a few milliseconds long: a coarse timer's 5 % would show.
    Timer2->setTimerType(Qt::PreciseTimer);
    Timer3 = new Timer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(Timer3LayoutMs);
}

QPoint duoscope::mainDisplayPlace()
{
    constexpr Place main = placeInTable("MainImage1");
    return {main.x, main.y};
}

} // namespace duo
