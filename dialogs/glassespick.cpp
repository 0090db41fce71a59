// SPDX-License-Identifier: GPL-3.0-or-later

#include "dialogs/glassespick.h"

#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/base/glasses.h"
#include "platform/ui/textfit.h"
#include "platform/ui/toolkit.h"

namespace duo {

namespace {

constexpr ColorValue Black = RGB(0, 0, 0);
constexpr ColorValue White = RGB(255, 255, 255);

constexpr ControlSpec checkShape(const Glasses::CheckShape& s)
{
    const Place p{s.left, s.top, s.width, s.height};
    return s.circle ? circle(s.name, p, s.fill) : roundRect(s.name, p, s.fill);
}

// clang-format off
constexpr ControlSpec PickerTable[] = {
    checkShape(Glasses::CheckPattern[0]),
    checkShape(Glasses::CheckPattern[1]),
    checkShape(Glasses::CheckPattern[2]),
    checkShape(Glasses::CheckPattern[3]),
    checkShape(Glasses::CheckPattern[4]),
    checkShape(Glasses::CheckPattern[5]),
    checkShape(Glasses::CheckPattern[6]),
    checkShape(Glasses::CheckPattern[7]),
    label("Label1", "Pick the Type of Glasses you have for this machine.", {32, 8, 441, 33}).colors(White, Black).font(13.5),
    label("Label2", "Right is your RIGHT.", {376, 40, 105, 17}).colors(White, Black),
    label("Label3", "Right Eye", {40, 48, 49, 17}).colors(White, Black),
    label("Label4", "Flips Per SEC", {384, 184, 65, 17}).colors(White, Black),
    label("Label5", "Black Frame Between Frames", {384, 208, 89, 33}).colors(White, Black),
    frame("Frame1", "Pick", {144, 40, 217, 201}).colors(RGB(64, 64, 64), Black),
    optionButton("Option1", "Red/Blue", {16, 40, 81, 25}).inside("Frame1").colors(White, Black),
    optionButton("Option2", "Blue/Red", {16, 80, 73, 25}).inside("Frame1").colors(White, Black),
    optionButton("Option3", "Flicker", {128, 96, 81, 33}).inside("Frame1").colors(White, Black),
    optionButton("Option4", "Green/Grey", {16, 112, 89, 33}).inside("Frame1").colors(White, Black),
    textBox("Text1", "", {344, 184, 33, 19}),
    textBox("Text2", "", {344, 216, 33, 19}),
    button("closeglasses", "Close", {384, 256, 97, 25}),
};
// clang-format on

// The caption's font comes from the older desktop this layout was drawn for; where it is
// missing, a sans-serif of the same size stands in.
const QStringList CaptionFamilies = {QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                                     QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")};

} // namespace

glassespick::glassespick(GlassesSettings settings, QWidget* parent)
    // A dialog, so that the window manager takes it as the transient of its owner and
    // keeps it above that; it stays a window of its own, not modal.
    : QWidget(parent, Qt::Dialog), settings_(std::move(settings))
{
    setObjectName(QStringLiteral("glassespick"));
    setWindowTitle(QStringLiteral("Pick Your Type of Glasses"));
    setColors(this, White, Black);
    // The layout's outer size is 492 x 289; the client area is as large as its controls
    // need ("Close" ends at 481, 281), the desktop adds its frame.
    setFixedSize(484, 285);

    controls_ = buildControls(this, PickerTable);
    bindControls(controls_, Bind{"Text1", Text1}, Bind{"Text2", Text2}, Bind{"Option1", Option1},
                 Bind{"Option2", Option2}, Bind{"Option3", Option3}, Bind{"Option4", Option4});

    auto* caption = control<QLabel>(controls_, "Label1");
    QFont f = caption->font();
    f.setFamilies(CaptionFamilies);
    caption->setFont(f);
    fitCaptions(controls_);
    // The options are one group: all in the size that the tightest box needed.
    QFont optionFont = Option1->font();
    for (const QRadioButton* o : {Option2, Option3, Option4})
        if (QFontInfo(o->font()).pixelSize() < QFontInfo(optionFont).pixelSize())
            optionFont = o->font();
    for (QRadioButton* o : {Option1, Option2, Option3, Option4})
        o->setFont(optionFont);

    Option2->setChecked(true);

    connect(Text1, &QLineEdit::textChanged, this, &glassespick::Text1_Change);
    connect(Text2, &QLineEdit::textChanged, this, &glassespick::Text2_Change);
    connect(Option1, &QRadioButton::clicked, this, [this] { colourOption_Click(Option1, Glasses::RedBlue); });
    connect(Option2, &QRadioButton::clicked, this, [this] { colourOption_Click(Option2, Glasses::BlueRed); });
    connect(Option4, &QRadioButton::clicked, this, [this] { colourOption_Click(Option4, Glasses::GreenGrey); });
    connect(Option3, &QRadioButton::clicked, this, &glassespick::Option3_Click);
    connect(control<QPushButton>(controls_, "closeglasses"), &QPushButton::clicked, this,
            &glassespick::closeglasses_Click);

    Form_Load();
}

void glassespick::Form_Load()
{
    // Each assignment raises the box's change handler: afterwards Flicker_Rate holds the text.
    Text1->setText(settings_.Flicker_Rate.toText());
    Text2->setText(formatNumber(settings_.MonitorDelay));
}

void glassespick::takeRate(const QString& text)
{
    const std::optional<double> v = numericValue(text);
    if (!v)
        return;
    settings_.Flicker_Rate = text;
    // A rate of 0 would divide by zero in the playback.
    if (*v == 0)
        settings_.Flicker_Rate = 1;
}

void glassespick::Text1_Change()
{
    takeRate(Text1->text());
}

void glassespick::Text2_Change()
{
    if (const std::optional<double> v = numericValue(Text2->text()))
        settings_.MonitorDelay = *v;
}

void glassespick::colourOption_Click(QRadioButton* option, std::int16_t type)
{
    if (option->isChecked())
        settings_.GlassTyp = type;
}

void glassespick::Option3_Click()
{
    settings_.GlassTyp = Glasses::Flicker;
    if (settings_.showFlickerButton)
        settings_.showFlickerButton();
    if (isNumeric(Text1->text())) {
        takeRate(Text1->text());
    } else {
        Text1->setText(QStringLiteral("60"));
        settings_.Flicker_Rate = 60;
    }
}

void glassespick::keyPressEvent(QKeyEvent* e)
{
    // Escape does what "Close" does, as it closes a dialog.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        closeglasses_Click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void glassespick::closeglasses_Click()
{
    hide();
}

} // namespace duo
