// The main window's control table, its surfaces and timers, and its start-up.

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>

#include "workspace/duoscope.h"
#include "workspace/fulscrn.h"
#include "dialogs/glassespick.h"
#include "dialogs/debuginfo.h"
#include "dialogs/retrievefile.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/surfacewidget.h"
#include "platform/ui/textfit.h"
#include "platform/timer.h"
#include "platform/ui/toolkit.h"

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

duoscope* g_main = nullptr;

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

duoscope::duoscope(QWidget* parent) : QWidget(parent)
{
    g_main = this;
    buildWindow();
    connectHandlers();
    installOffsetSuggestion();
    Form_Load();
}

duoscope::~duoscope()
{
    // The faces hold references to the surfaces, which die after the widgets otherwise.
    for (SurfaceWidget* f : std::as_const(faces_))
        delete f;
    faces_.clear();
    if (g_main == this)
        g_main = nullptr;
}

duoscope* duoscope::instance()
{
    return g_main;
}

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

    bindControls(controls_,
        Bind{"MainImage1", MainImage1},
        Bind{"MainImage2", MainImage2},
        Bind{"Rightpick", Rightpick},
        Bind{"Leftpick", Leftpick},
        Bind{"Centerpick", Centerpick},
        Bind{"iRed_right", iRed_right},
        Bind{"iGreen_right", iGreen_right},
        Bind{"iBlue_right", iBlue_right},
        Bind{"iRed_left", iRed_left},
        Bind{"iGreen_left", iGreen_left},
        Bind{"iBlue_left", iBlue_left},
        Bind{"iRed_center", iRed_center},
        Bind{"iGreen_center", iGreen_center},
        Bind{"iBlue_center", iBlue_center},
        Bind{"iRedbox", iRedbox},
        Bind{"iGreenbox", iGreenbox},
        Bind{"iBluebox", iBluebox},
        Bind{"Label1", Label1},
        Bind{"Label2", Label2},
        Bind{"Label3", Label3},
        Bind{"save_but", save_but},
        Bind{"FulScr_But", FulScr_But},
        Bind{"flickerfast", flickerfast},
        Bind{"xtexta", xtexta},
        Bind{"ytexta", ytexta});
    bindControls(controls_,
        Bind{"RenImagBut", RenImagBut},
        Bind{"pickglassbut", pickglassbut},
        Bind{"tools", tools},
        Bind{"picoffset_but", picoffset_but},
        Bind{"Spectrum_side", Spectrum_side});

    // Never so small that the start picture or the left column of controls, down to
    // "Debug", is cut.
    QRect keep = MainImage1->geometry();
    for (const char* name : {"Label3", "iRed_center", "InfoDebug"})
        keep |= control<QWidget>(controls_, name)->geometry();
    setMinimumSize(keep.right() + 1, keep.bottom() + 1);

    // The main display is disabled so that mouse moves over it reach the window; the
    // empty second display is left enabled but lets them through as well.
    MainImage1->setEnabled(false);
    MainImage1->setPicture(startPicture());
    MainImage2->setAttribute(Qt::WA_TransparentForMouseEvents);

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
    Timer1->setInterval(6000);
    Timer2 = new Timer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(0);
    // Flicker steps are a few milliseconds long: a coarse timer's 5 % would show.
    Timer2->setTimerType(Qt::PreciseTimer);
    Timer3 = new Timer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(1000);
}

void duoscope::connectHandlers()
{
    onClick(Label1, [this] { Label1_Click(); });
    onClick(Label2, [this] { Label2_Click(); });
    onClick(Label3, [this] { Label3_Click(); });
    acceptPictureDrops();
    connect(save_but, &QPushButton::clicked, this, &duoscope::save_but_Click);
    connect(FulScr_But, &QPushButton::clicked, this, &duoscope::FulScr_But_Click);
    // Render, glasses picker, flicker playback, tool panel and view toggles
    connect(RenImagBut, &QPushButton::clicked, this, &duoscope::RenImagBut_Click);
    connect(pickglassbut, &QPushButton::clicked, this, &duoscope::pickglassbut_Click);
    connect(flickerfast, &QPushButton::clicked, this, &duoscope::flickerfast_Click);
    connect(Timer2, &Timer::timeout, this, &duoscope::Timer2_Timer);
    connect(tools, &QPushButton::clicked, this, &duoscope::tools_Click);
    connect(picoffset_but, &QPushButton::clicked, this, &duoscope::picoffset_but_Click);
    // clicked, not toggled: the user's click, with the value already changed.
    connect(control<QCheckBox>(controls_, "Check1"), &QCheckBox::clicked, this, &duoscope::Check1_Click);
    connect(Spectrum_side, &QPushButton::clicked, this, &duoscope::Spectrum_side_Click);
    connectToolHandlers();
}

// --- Split Main and Combine R/L, crop tool, colour spectrum, view picks, debug view ---

void duoscope::connectToolHandlers()
{
    bindControls(controls_,
        Bind{"splitimagebut", splitimagebut}, Bind{"Savetwo", Savetwo},
        Bind{"singlecrop", singlecrop}, Bind{"cropit", cropit},
        Bind{"ColSpecB", ColSpecB}, Bind{"InfoDebug", InfoDebug},
        Bind{"redpic", redpic}, Bind{"greenpic", greenpic}, Bind{"bluepic", bluepic},
        Bind{"xtextb", xtextb}, Bind{"ytextb", ytextb}, Bind{"xtextc", xtextc}, Bind{"ytextc", ytextc},
        Bind{"maxtextx", maxtextx}, Bind{"maxtexty", maxtexty},
        Bind{"Label4x", Label4x}, Bind{"Label4y", Label4y},
        Bind{"Label7", Label7}, Bind{"Label8", Label8}, Bind{"Label9", Label9},
        Bind{"Slider1", Slider1}, Bind{"Slider2", Slider2}, Bind{"Slider3", Slider3});

    connect(splitimagebut, &QPushButton::clicked, this, &duoscope::splitimagebut_Click);
    connect(Savetwo, &QPushButton::clicked, this, &duoscope::Savetwo_Click);
    connect(singlecrop, &QPushButton::clicked, this, &duoscope::singlecrop_Click);
    connect(cropit, &QPushButton::clicked, this, &duoscope::cropit_Click);
    // The window's MouseMove: moves over the disabled main display reach the window too.
    setMouseTracking(true);
    setUpCropTool();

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

    const std::pair<PictureView*, void (duoscope::*)()> picks[] = {
        {iRed_right, &duoscope::iRed_right_Click},     {iGreen_right, &duoscope::iGreen_right_Click},
        {iBlue_right, &duoscope::iBlue_right_Click},   {iRed_left, &duoscope::iRed_left_Click},
        {iGreen_left, &duoscope::iGreen_left_Click},   {iBlue_left, &duoscope::iBlue_left_Click},
        {iRed_center, &duoscope::iRed_center_Click},   {iGreen_center, &duoscope::iGreen_center_Click},
        {iBlue_center, &duoscope::iBlue_center_Click}, {iRedbox, &duoscope::iRedbox_Click},
        {iGreenbox, &duoscope::iGreenbox_Click},       {iBluebox, &duoscope::iBluebox_Click},
        {Rightpick, &duoscope::Rightpick_Click},       {Leftpick, &duoscope::Leftpick_Click},
        {Centerpick, &duoscope::Centerpick_Click}};
    for (const auto& [view, handler] : picks)
        connect(view, &PictureView::clicked, this, handler);
    // The current channel surfaces show their own image on a click, though nothing ever
    // makes them visible.
    for (const PictureSurface* s : {&Ired, &Igreen, &Iblue})
        connect(face(*s), &SurfaceWidget::clicked, this, [this, s] { showInMain(*s); });

    connect(InfoDebug, &QPushButton::clicked, this, &duoscope::InfoDebug_Click);
}

void duoscope::setShown(std::span<const char* const> names, bool visible)
{
    for (const char* name : names)
        control<QWidget>(controls_, name)->setVisible(visible);
}

void duoscope::setShown(std::initializer_list<const char*> names, bool visible)
{
    setShown(std::span<const char* const>(names.begin(), names.size()), visible);
}

// --- end of the tools block ---

void duoscope::Form_Load()
{
    MonitorDelay = 0;
    Flicker_Rate = 120.0;
    GlassTyp = Glasses::BlueRed;
    MXoffset = 0;
    MYoffset = 0;
    MCr = 0;
    MCg = 0;
    MCb = 0;
    // The window's scale is pixels: every place and size here already is.
}

SurfaceWidget* duoscope::face(const PictureSurface& surface) const
{
    return faces_.value(&surface);
}

void duoscope::UpSCR(const Picture& GIMG)
{
    MainImage1->setPicture(GIMG);
    MainImage1->Refresh();
}

void duoscope::closeEvent(QCloseEvent* e)
{
    // Closing the main window ends the program, whatever other window is still up. Each
    // secondary window goes first, and the chooser's request is cancelled, so that no
    // window stays on screen; then every event loop ends, a command's wait included.
    // QCoreApplication::quit() would ask every window to close again and give up when one
    // stays up, leaving the process running without its main window.
    e->accept();
    for (Timer* t : {Timer1, Timer2, Timer3})
        t->setEnabled(false);
    if (retrievefile::exists() && retrievefile::instance()->isVisible())
        retrievefile::instance()->close();
    for (QWidget* w : {static_cast<QWidget*>(glassespick_.get()), static_cast<QWidget*>(debuginfo_.get()),
                       static_cast<QWidget*>(fulscrn_.get())})
        if (w)
            w->hide();
    // Only a running event loop can be ended; outside one (a test closing the window) an
    // exit would make the next loop return at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

} // namespace duo
