// SPDX-License-Identifier: GPL-3.0-or-later

#include "dialogs/debuginfo.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "platform/base/convert.h"
#include "platform/ui/textfit.h"
#include "platform/ui/pictureview.h"

namespace duo {

namespace {

// 514 wide as the layout's 522 outside; high enough that "OK" and "X - Offset", whose
// places end at 417 and 409, are not cut off at the bottom edge.
constexpr QSize ClientSize(514, 425);

// clang-format off
constexpr ControlSpec DebugTable[] = {
    label("Label2", "Variables of Filenames", {16, 24, 97, 33}),
    label("debug_1", "", {128, 8, 273, 17}),
    label("debug_2", "", {128, 32, 273, 17}),
    label("debug_3", "", {128, 56, 273, 17}),
    label("Label10", "Main image is the One Currently being Displayed", {8, 80, 153, 33}),
    label("Label5", "Current Main Image Specifications", {24, 128, 97, 33}),
    label("Label9", "SIZE in PIXELS", {144, 120, 97, 17}),
    label("Label6", "", {136, 144, 41, 17}),
    label("Label8", "X", {184, 144, 9, 25}),
    label("Label7", "", {200, 144, 41, 17}),
    view("Image1", {256, 96, 81, 65}).bordered().stretched(),
    label("Label21", "Left", {8, 184, 25, 17}),
    label("Label23", "", {8, 208, 49, 17}),
    label("Label25", "X", {64, 208, 17, 17}),
    label("Label24", "", {8, 232, 49, 17}),
    view("Image2", {8, 256, 73, 73}).bordered().stretched(),
    label("Label22", "Right", {112, 184, 49, 17}),
    label("Label26", "", {112, 208, 49, 17}),
    label("Label27", "X", {168, 208, 9, 17}),
    label("Label28", "", {112, 232, 49, 17}),
    view("Image3", {112, 256, 73, 73}).bordered().stretched(),
    label("Label11", "Current Flicker Settings", {344, 296, 145, 17}),
    label("Label14", "TimerMillSEC = 1000/Flicker-RATE", {328, 328, 169, 17}),
    label("Label13", "Flicks Per Sec", {296, 352, 73, 17}),
    label("Label12", "", {304, 376, 49, 17}),
    label("Label15", "Black Window Delay", {400, 352, 105, 17}),
    label("Label16", "", {424, 376, 57, 17}),
    label("Label18", "Y - Offset", {128, 368, 57, 17}),
    label("Label20", "", {192, 368, 41, 17}),
    label("Label17", "X - Offset", {128, 392, 57, 17}),
    label("Label19", "", {192, 392, 41, 17}),
    button("Command1", "Recalculate Info", {8, 352, 105, 33}),
    button("Closewin", "OK", {8, 384, 105, 33}),
};
// clang-format on

constexpr const char* Framed[] = {"debug_1", "debug_2", "debug_3", "Label6",  "Label7", "Label23",
                                  "Label24", "Label26", "Label28", "Label12", "Label16"};
constexpr const char* Centred[] = {"Label2", "Label9"};

} // namespace

// A dialog, so that the window manager takes it as the transient of its owner and keeps it
// above that; it stays a window of its own, not modal.
DebugInfo::DebugInfo(Reader read, QWidget* parent) : QWidget(parent, Qt::Dialog), read_(std::move(read))
{
    setObjectName(QStringLiteral("DebugInfo"));
    setWindowTitle(QStringLiteral("Debug Information about current variables and Windows"));
    setFixedSize(ClientSize);
    controls_ = buildControls(this, DebugTable);
    bindControls(controls_, Bind{"debug_1", debug_1}, Bind{"debug_2", debug_2}, Bind{"debug_3", debug_3},
                 Bind{"Label6", Label6}, Bind{"Label7", Label7}, Bind{"Label23", Label23}, Bind{"Label24", Label24},
                 Bind{"Label26", Label26}, Bind{"Label28", Label28}, Bind{"Label12", Label12}, Bind{"Label16", Label16},
                 Bind{"Label19", Label19}, Bind{"Label20", Label20}, Bind{"Image1", Image1}, Bind{"Image2", Image2},
                 Bind{"Image3", Image3}, Bind{"Command1", Command1}, Bind{"Closewin", Closewin});
    for (const char* name : Framed) {
        auto* l = control<QLabel>(controls_, name);
        l->setFrameShape(QFrame::Box);
        l->setWordWrap(false);
    }
    for (const char* name : Centred)
        control<QLabel>(controls_, name)->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Paths and typed texts are shown as they stand, never read as markup.
    for (QLabel* typed : {debug_1, debug_2, debug_3, Label12, Label19, Label20})
        typed->setTextFormat(Qt::PlainText);
    fitCaptions(controls_);

    connect(Command1, &QPushButton::clicked, this, &DebugInfo::Command1_Click);
    connect(Closewin, &QPushButton::clicked, this, &DebugInfo::Closewin_Click);
    Form_Load();
}

DebugInfo::~DebugInfo() = default;

void DebugInfo::Form_Load()
{
    fill();
}

void DebugInfo::Command1_Click()
{
    fill();
}

void DebugInfo::Closewin_Click()
{
    hide();
}

void DebugInfo::keyPressEvent(QKeyEvent* e)
{
    // Escape does what "OK" does, as it closes a dialog.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        Closewin_Click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void DebugInfo::closeEvent(QCloseEvent* e)
{
    // Closing from the frame does what "OK" does; the window keeps its values.
    e->ignore();
    Closewin_Click();
}

void DebugInfo::fill()
{
    const DebugReading r = read_();
    debug_1->setText(r.PRightImage);
    debug_2->setText(r.PLeftImage);
    debug_3->setText(r.PCenterImage);
    // Full paths rarely fit the cell: the whole path stays readable as the tool tip.
    debug_1->setToolTip(r.PRightImage);
    debug_2->setToolTip(r.PLeftImage);
    debug_3->setToolTip(r.PCenterImage);

    Label6->setText(formatNumber(r.IMainImage.ScaleWidth));
    Label7->setText(formatNumber(r.IMainImage.ScaleHeight));
    Image1->setPicture(r.IMainImage.Image);
    Label23->setText(formatNumber(r.IleftImage.ScaleWidth));
    Label24->setText(formatNumber(r.IleftImage.ScaleHeight));
    Image2->setPicture(r.IleftImage.Image);
    Label26->setText(formatNumber(r.IrightImage.ScaleWidth));
    Label28->setText(formatNumber(r.IrightImage.ScaleHeight));
    Image3->setPicture(r.IrightImage.Image);

    Label12->setText(r.Flicker_Rate);
    Label16->setText(formatNumber(r.MonitorDelay));
    Label20->setText(r.ytexta);
    Label19->setText(r.xtexta);
}

} // namespace duo
