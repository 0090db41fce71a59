// SPDX-License-Identifier: GPL-3.0-or-later
// Windows built from data: one table of controls per window (name, kind, caption, place,
// start visibility, colours, pointer), read by one function that makes the widgets.
#pragma once

#include <functional>
#include <span>

#include <QHash>
#include <QString>
#include <QWidget>

#include "platform/picture/colors.h"
#include "platform/ui/toolkit.h"

namespace duo {

enum class ControlKind {
    Button,        // QPushButton
    GraphicButton, // QPushButton drawn in its back colour
    Label,         // QLabel; back colour NoColor means transparent
    TextBox,       // QLineEdit
    CheckBox,      // QCheckBox
    OptionButton,  // QRadioButton (grouped by their parent)
    Frame,         // QGroupBox without a border: its caption and its children
    Circle,        // ShapeWidget, a filled circle centred in its box
    RoundRect,     // ShapeWidget, a filled rounded square centred in its box
    HScrollBar,    // QScrollBar, horizontal
    Slider,        // QSlider, horizontal
    View,          // PictureView
    ComboBox,      // QComboBox, editable
    ListBox,       // QListWidget
};

// A control's place in its parent, in pixels.
struct Place {
    int x, y, w, h;
};

// One row of a window's control table. Rows are written with the makers below and the
// modifiers, so that a row reads without counting fields:
//   label("Label5", "Offset X - Pixels", {648, 24, 81, 17}).hidden().colors(LightYellow, Black)
// Colours are colour numbers; NoColor leaves the widget's default.
// The fields, modifiers and makers below read as tables, one line each.
// clang-format off
struct ControlSpec {
    const char* name;
    ControlKind kind;
    const char* caption;
    Place place;
    bool visible = true;
    ColorValue fore = NoColor;
    ColorValue back = NoColor;              // labels: NoColor means transparent; shapes: the fill
    Pointer pointer = Pointer::Default;     // Default: the window's pointer
    double fontPoints = 0;                  // 0: the application font
    const char* parent = "";                // a Frame of the same table, or "" for the window
    bool border = false;                    // views: single line border
    bool stretch = false;                   // views: scale the picture to the box

    constexpr ControlSpec hidden() const { ControlSpec c = *this; c.visible = false; return c; }
    constexpr ControlSpec colors(ColorValue f, ColorValue b) const { ControlSpec c = *this; c.fore = f; c.back = b; return c; }
    constexpr ControlSpec foreColor(ColorValue f) const { ControlSpec c = *this; c.fore = f; return c; }
    constexpr ControlSpec backColor(ColorValue b) const { ControlSpec c = *this; c.back = b; return c; }
    constexpr ControlSpec cursor(Pointer p) const { ControlSpec c = *this; c.pointer = p; return c; }
    constexpr ControlSpec font(double points) const { ControlSpec c = *this; c.fontPoints = points; return c; }
    constexpr ControlSpec inside(const char* frame) const { ControlSpec c = *this; c.parent = frame; return c; }
    constexpr ControlSpec bordered() const { ControlSpec c = *this; c.border = true; return c; }
    constexpr ControlSpec stretched() const { ControlSpec c = *this; c.stretch = true; return c; }
};

constexpr ControlSpec button(const char* name, const char* caption, Place p) { return {name, ControlKind::Button, caption, p}; }
constexpr ControlSpec graphicButton(const char* name, const char* caption, Place p) { return {name, ControlKind::GraphicButton, caption, p}; }
constexpr ControlSpec label(const char* name, const char* caption, Place p) { return {name, ControlKind::Label, caption, p}; }
constexpr ControlSpec textBox(const char* name, const char* text, Place p) { return {name, ControlKind::TextBox, text, p}; }
constexpr ControlSpec checkBox(const char* name, const char* caption, Place p) { return {name, ControlKind::CheckBox, caption, p}; }
constexpr ControlSpec optionButton(const char* name, const char* caption, Place p) { return {name, ControlKind::OptionButton, caption, p}; }
constexpr ControlSpec frame(const char* name, const char* caption, Place p) { return {name, ControlKind::Frame, caption, p}; }
constexpr ControlSpec circle(const char* name, Place p, ColorValue fill) { return ControlSpec{name, ControlKind::Circle, "", p}.backColor(fill); }
constexpr ControlSpec roundRect(const char* name, Place p, ColorValue fill) { return ControlSpec{name, ControlKind::RoundRect, "", p}.backColor(fill); }
constexpr ControlSpec hScrollBar(const char* name, Place p) { return {name, ControlKind::HScrollBar, "", p}; }
constexpr ControlSpec slider(const char* name, Place p) { return {name, ControlKind::Slider, "", p}; }
constexpr ControlSpec view(const char* name, Place p) { return {name, ControlKind::View, "", p}; }
constexpr ControlSpec comboBox(const char* name, const char* text, Place p) { return {name, ControlKind::ComboBox, text, p}; }
constexpr ControlSpec listBox(const char* name, Place p) { return {name, ControlKind::ListBox, "", p}; }
// clang-format on

using Controls = QHash<QString, QWidget*>;

// Makes every control of the table as a child of window (or of its frame), with its
// objectName set to its name. Places are in the parent's pixels. Where controls overlap,
// labels, views and shapes lie beneath all other kinds; within each of the two layers a
// later row lies above an earlier one.
Controls buildControls(QWidget* window, std::span<const ControlSpec> table);

// Looks a control up by name and kind; stops the program, in every build type, on a name
// the table lacks or a control of another kind (a programming error, not a user's).
template <typename T>
T* control(const Controls& controls, const char* name)
{
    auto* w = qobject_cast<T*>(controls.value(QString::fromLatin1(name)));
    if (!w)
        qFatal("control: no control \"%s\" of the kind asked for", name);
    return w;
}

// Binds a window's members to the controls of its table, one {name, member} row each, the
// member's type naming the widget class:
//   bindControls(controls_, Bind{"Label1", Label1}, Bind{"xtexta", xtexta});
template <typename T>
struct Bind {
    const char* name;
    T*& member;
};
template <typename... T>
void bindControls(const Controls& controls, Bind<T>... rows)
{
    ((rows.member = control<T>(controls, rows.name)), ...);
}

// Calls handler on a click (left press and release inside) of a widget that has no click
// signal of its own, such as a label. The handler lives as long as the widget.
void onClick(QWidget* widget, std::function<void()> handler);

// A filled decoration shape.
class ShapeWidget : public QWidget {
    Q_OBJECT
public:
    enum class Form { Circle, RoundRect };
    ShapeWidget(Form form, ColorValue fill, QWidget* parent = nullptr);
    [[nodiscard]] ColorValue fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Form form_;
    ColorValue fill_;
};

// Sets a widget's text and back colours through its palette. A back colour without a text
// colour (fore NoColor) takes the text colour readableTextOn(back).
void setColors(QWidget* w, ColorValue fore, ColorValue back);
// White or black, whichever contrasts more with back: white on pure blue or dark grey,
// black on red, green, yellow or light grey.
[[nodiscard]] ColorValue readableTextOn(ColorValue back);
[[nodiscard]] QColor toQColor(ColorValue c);

} // namespace duo
