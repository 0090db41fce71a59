// Windows built from data: one table of controls per window (name, kind, caption, place,
// start visibility, colours, pointer), read by one function that makes the widgets.
#pragma once

#include <functional>
#include <span>

#include <QHash>
#include <QString>
#include <QWidget>

#include "colors.h"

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

// Colours are colour numbers; NoColor leaves the widget's default.
struct ControlSpec {
    const char* name;
    ControlKind kind;
    const char* caption;
    int x, y, w, h;
    bool visible = true;
    ColorValue fore = NoColor;
    ColorValue back = NoColor;
    int pointer = 0;           // pointer code, 0 = the window's
    double fontPoints = 0;     // 0 = the application font
    const char* parent = "";   // a Frame of the same table, or "" for the window
    bool border = false;       // views: single line border
    bool stretch = false;      // views
};

using Controls = QHash<QString, QWidget*>;

// Makes every control of the table as a child of window (or of its frame), with its
// objectName set to its name. Places are in the parent's pixels.
Controls buildControls(QWidget* window, std::span<const ControlSpec> table);

// Looks a control up by name and kind; aborts on a name the table lacks (a programming error).
template <typename T>
T* control(const Controls& controls, const char* name)
{
    auto* w = qobject_cast<T*>(controls.value(QString::fromLatin1(name)));
    Q_ASSERT_X(w, "control", name);
    return w;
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

// Sets a widget's text and back colours through its palette.
void setColors(QWidget* w, ColorValue fore, ColorValue back);
[[nodiscard]] QColor toQColor(ColorValue c);

} // namespace duo
