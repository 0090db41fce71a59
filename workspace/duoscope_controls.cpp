// The main window's control table, its surfaces and timers, and its start-up.

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>

#include "duoscope.h"
#include "fulscrn.h"
#include "pictureview.h"
#include "surfacewidget.h"
#include "timer.h"
#include "toolkit.h"

namespace duo {

namespace {

using K = ControlKind;

constexpr ColorValue Black = RGB(0, 0, 0);
constexpr ColorValue White = RGB(255, 255, 255);
constexpr ColorValue LightYellow = RGB(255, 255, 128);
constexpr ColorValue LightGrey = RGB(192, 192, 192);

// Creation order is stacking order: the decoration circles lie under the source displays,
// which paint nothing until they hold a picture.
// clang-format off
constexpr ControlSpec MainTable[] = {
    // name            kind             caption               x    y    w    h  visible fore         back       ptr font
    {"Shape2",         K::Circle,       "",                    8,  40,  57,  49, true, NoColor,     RGB(0, 0, 64)},
    {"Shape1",         K::Circle,       "",                    8, 152,  57,  49, true, NoColor,     RGB(128, 0, 0)},
    {"MainImage2",     K::View,         "",                  376, 120, 249, 233, true},
    {"Rightpick",      K::View,         "",                    0,  32,  73,  65, true, NoColor, NoColor, 2, 0, "", true, true},
    {"Leftpick",       K::View,         "",                    0, 144,  73,  65, true, NoColor, NoColor, 2, 0, "", true, true},
    {"Centerpick",     K::View,         "",                    0, 248,  73,  65, true, NoColor, NoColor, 2, 0, "", true, true},
    {"iBlue_right",    K::View,         "",                   72,  24,  33,  25, true, NoColor, NoColor, 2, 0, "", true, true},
    {"iGreen_right",   K::View,         "",                   72,  48,  33,  25, true, NoColor, NoColor, 2, 0, "", true, true},
    {"iRed_right",     K::View,         "",                   72,  72,  33,  25, true, NoColor, NoColor, 2, 0, "", true, true},
    {"iBlue_left",     K::View,         "",                   72, 136,  33,  25, true, NoColor, NoColor, 2, 0, "", true, true},
    {"iGreen_left",    K::View,         "",                   72, 160,  33,  25, true, NoColor, NoColor, 2, 0, "", true, true},
    {"iRed_left",      K::View,         "",                   72, 184,  33,  25, true, NoColor, NoColor, 2, 0, "", true, true},
    {"iBlue_center",   K::View,         "",                   72, 240,  33,  25, true, NoColor, NoColor, 2, 0, "", true, true},
    {"iGreen_center",  K::View,         "",                   72, 264,  33,  25, true, NoColor, NoColor, 2, 0, "", true, true},
    {"iRed_center",    K::View,         "",                   72, 288,  33,  25, true, NoColor, NoColor, 2, 0, "", true, true},

    // Visible at start
    {"tools",          K::GraphicButton,"Image Tools",       104,   0, 105,  25, true, NoColor, NoColor, 1},
    {"splitimagebut",  K::Button,       "Split Main",        208,   0,  97,  25, true},
    {"pickglassbut",   K::Button,       "Pick Glasses",      304,   0, 105,  25, true},
    {"picoffset_but",  K::Button,       "Offset x,y",        408,   0,  89,  25, true},
    {"save_but",       K::Button,       "Save BMP",          496,   0,  89,  25, true},
    {"Savetwo",        K::Button,       "Combine R/L",       584,   0, 105,  25, true},
    {"RenImagBut",     K::Button,       "Render",            128,  40,  65,  25, true},
    {"Label1",         K::Label,        "Right",               8,   8, 105,  21, true, White, Black, 2},
    {"Label2",         K::Label,        "Left",                8, 112, 105,  21, true, White, Black, 2},
    {"Label3",         K::Label,        "Center",              8, 224, 111,  21, true, White, Black, 2},
    {"Spectrum_side",  K::Button,       "RGB",                 0, 312,  33,  25, true},
    {"FulScr_But",     K::Button,       "Full Screen",         0, 336,  81,  25, true},
    {"InfoDebug",      K::GraphicButton,"Debug",               0, 360,  49,  25, true, NoColor, LightGrey},
    {"Label4x",        K::Label,        "0",                   8, 440,  33,  17, true, White, Black},
    {"Label4y",        K::Label,        "0",                   8, 464,  41,  17, true, White, Black},

    // Offset panel
    {"Label5",         K::Label,        "Offset X - Pixels", 648,  24,  81,  17, false, LightYellow, Black, 2},
    {"Label6",         K::Label,        "Offset Y - Pixels", 648,  56,  81,  17, false, LightYellow, Black, 2},
    {"xtexta",         K::TextBox,      "0",                 736,  24,  49,  19, false},
    {"ytexta",         K::TextBox,      "0",                 736,  56,  49,  19, false},
    {"Check1",         K::CheckBox,     "On the Fly",        232,  32,  73,  17, false, LightYellow, Black},
    {"HScroll1",       K::HScrollBar,   "",                  320,  24,  65,  17, false, NoColor, NoColor, 2},
    {"HScroll2",       K::HScrollBar,   "",                  320,  56,  65,  17, false, NoColor, NoColor, 2},

    // Crop panel
    {"singlecrop",     K::Button,       "Left Single Crop",  304,   0,  89,  25, false},
    {"cropit",         K::Button,       "Crop Now",          232,  56,  73,  25, false},
    {"xlabel",         K::Label,        "X cord",            448,  24,  33,  17, false, LightYellow, Black},
    {"ylabel",         K::Label,        "Y cord",            448,  56,  41,  17, false, LightYellow, Black},
    {"xtextb",         K::TextBox,      "0",                 488,  24,  41,  19, false, NoColor, NoColor, 2},
    {"ytextb",         K::TextBox,      "0",                 488,  56,  41,  19, false, NoColor, NoColor, 2},
    {"xtextc",         K::TextBox,      "0",                 536,  24,  41,  19, false},
    {"ytextc",         K::TextBox,      "0",                 536,  56,  41,  19, false},
    {"maxlabel",       K::Label,        "Image Size",        592,   0,  57,  17, false, RGB(255, 0, 255), Black},
    {"maxtextx",       K::Label,        "0",                 592,  24,  45,  17, false, RGB(255, 128, 0), Black},
    {"maxtexty",       K::Label,        "0",                 592,  56,  45,  17, false, RGB(255, 128, 0), Black},

    // Colour spectrum panel
    {"ColSpecB",       K::GraphicButton,"Color Spectrum",    208,   0,  97,  25, false, NoColor, NoColor, 2},
    {"Ren_But_Color",  K::Button,       "Render RGB",        120,  64,  81,  25, false},
    {"Slider1",        K::Slider,       "",                  240,  16, 321,  25, false},
    {"Slider2",        K::Slider,       "",                  240,  40, 321,  25, false},
    {"Slider3",        K::Slider,       "",                  240,  64, 321,  25, false},
    {"Label7",         K::Label,        "0",                 216,  32,  25,  17, false, RGB(255, 128, 128)},
    {"Label8",         K::Label,        "0",                 216,  56,  25,  17, false, RGB(128, 255, 128)},
    {"Label9",         K::Label,        "0",                 216,  80,  25,  17, false, RGB(128, 128, 255)},
    {"Shape3",         K::Circle,       "",                  560,  16,  25,  25, false, NoColor, RGB(255, 0, 0)},
    {"Shape4",         K::Circle,       "",                  560,  40,  25,  25, false, NoColor, RGB(0, 255, 0)},
    {"Shape5",         K::Circle,       "",                  560,  64,  25,  25, false, NoColor, RGB(0, 0, 255)},
    {"redpic",         K::GraphicButton,"Red",               592,  16,  65,  25, false, NoColor, RGB(255, 0, 0), 0, 9.75},
    {"greenpic",       K::GraphicButton,"Green",             656,  16,  65,  25, false, NoColor, RGB(0, 192, 0), 0, 9.75},
    {"bluepic",        K::GraphicButton,"Blue",              720,  16,  65,  25, false, NoColor, RGB(0, 0, 255), 0, 9.75},
    {"iRedbox",        K::View,         "",                  592,  40,  65,  49, false, NoColor, NoColor, 2, 0, "", true, true},
    {"iGreenbox",      K::View,         "",                  656,  40,  65,  49, false, NoColor, NoColor, 2, 0, "", true, true},
    {"iBluebox",       K::View,         "",                  720,  40,  65,  49, false, NoColor, NoColor, 2, 0, "", true, true},

    // Flicker button, shown by the glasses picker
    {"flickerfast",    K::Button,       "Flicker",            32, 312,  49,  25, false},

    // The main display last, so that a large picture lies over its neighbours.
    {"MainImage1",     K::View,         "",                  120, 100, 159, 134, true, NoColor, NoColor, 2},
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

} // namespace

duoscope::duoscope(QWidget* parent) : QWidget(parent)
{
    g_main = this;
    buildWindow();
    connectHandlers();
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
    setPointer(this, 2);
    // Restored size 526 x 412 outside; the frame is the desktop's.
    resize(518, 381);

    controls_ = buildControls(this, MainTable);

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

    auto view = [this](const char* name) { return control<PictureView>(controls_, name); };
    MainImage1 = view("MainImage1");
    MainImage2 = view("MainImage2");
    Rightpick = view("Rightpick");
    Leftpick = view("Leftpick");
    Centerpick = view("Centerpick");
    iRed_right = view("iRed_right");
    iGreen_right = view("iGreen_right");
    iBlue_right = view("iBlue_right");
    iRed_left = view("iRed_left");
    iGreen_left = view("iGreen_left");
    iBlue_left = view("iBlue_left");
    iRed_center = view("iRed_center");
    iGreen_center = view("iGreen_center");
    iBlue_center = view("iBlue_center");
    iRedbox = view("iRedbox");
    iGreenbox = view("iGreenbox");
    iBluebox = view("iBluebox");
    Label1 = control<QLabel>(controls_, "Label1");
    Label2 = control<QLabel>(controls_, "Label2");
    Label3 = control<QLabel>(controls_, "Label3");
    save_but = control<QPushButton>(controls_, "save_but");
    FulScr_But = control<QPushButton>(controls_, "FulScr_But");
    flickerfast = control<QPushButton>(controls_, "flickerfast");
    xtexta = control<QLineEdit>(controls_, "xtexta");
    ytexta = control<QLineEdit>(controls_, "ytexta");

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
    Timer3 = new Timer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(1000);
}

void duoscope::connectHandlers()
{
    onClick(Label1, [this] { Label1_Click(); });
    onClick(Label2, [this] { Label2_Click(); });
    onClick(Label3, [this] { Label3_Click(); });
    connect(save_but, &QPushButton::clicked, this, &duoscope::save_but_Click);
    connect(FulScr_But, &QPushButton::clicked, this, &duoscope::FulScr_But_Click);
}

void duoscope::Form_Load()
{
    MonitorDelay = 0;
    Flicker_Rate = 120.0;
    GlassTyp = 2;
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
    // Closing the main window ends the program, whatever other window is still up.
    e->accept();
    QCoreApplication::quit();
}

} // namespace duo
