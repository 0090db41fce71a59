// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ui/controls.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>

#include "platform/ui/pictureview.h"
#include "platform/ui/toolkit.h"

namespace duo {

QColor toQColor(ColorValue c)
{
    return QColor::fromRgb(toPixel(c));
}

ColorValue readableTextOn(ColorValue back)
{
    // Contrast as the web's accessibility guidelines reckon it, from the relative
    // luminance of the sRGB colour: (L1 + 0.05) / (L2 + 0.05). White wins below a
    // luminance of about 0.18, where (1.05) / (L + 0.05) exceeds (L + 0.05) / 0.05.
    const QRgb p = toPixel(back);
    auto linear = [](int c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double l = 0.2126 * linear(qRed(p)) + 0.7152 * linear(qGreen(p)) + 0.0722 * linear(qBlue(p));
    const double withWhite = 1.05 / (l + 0.05);
    const double withBlack = (l + 0.05) / 0.05;
    return withWhite > withBlack ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

void setColors(QWidget* w, ColorValue fore, ColorValue back)
{
    if (fore == NoColor && back != NoColor)
        fore = readableTextOn(back);
    // Only the roles the widget draws with: a window's colours must not leak into the
    // buttons and text boxes it contains.
    const bool pushButton = qobject_cast<QPushButton*>(w) != nullptr;
    QPalette pal = w->palette();
    if (fore != NoColor) {
        const QColor f = toQColor(fore);
        pal.setColor(pushButton ? QPalette::ButtonText : QPalette::WindowText, f);
    }
    if (back != NoColor) {
        const QColor b = toQColor(back);
        pal.setColor(pushButton ? QPalette::Button : QPalette::Window, b);
        w->setAutoFillBackground(!pushButton);
    }
    w->setPalette(pal);
}

ShapeWidget::ShapeWidget(Form form, ColorValue fill, QWidget* parent) : QWidget(parent), form_(form), fill_(fill)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(toQColor(fill_));
    const int d = std::min(width(), height());
    const QRectF box((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    if (form_ == Form::Circle)
        p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    else
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), d / 6.0, d / 6.0);
}

namespace {

class ClickFilter : public QObject {
public:
    ClickFilter(QWidget* w, std::function<void()> handler) : QObject(w), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        const QEvent::Type t = e->type();
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick || t == QEvent::MouseButtonRelease) {
            if (rule_.completes(*static_cast<QMouseEvent*>(e), static_cast<QWidget*>(o)->rect()))
                handler_();
        }
        return false;
    }

private:
    std::function<void()> handler_;
    ClickRule rule_;
};

// A graphical-style button: flat in its back colour (the style's gradient would change
// the colour the layout gives it), with raised edges that sink while it is pressed, and,
// with the keyboard focus, an outer edge in the highlight colour and a dotted frame.
class GraphicButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor face = palette().color(QPalette::Button);
        const QColor text = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
        const QRect r = rect();
        p.fillRect(r, face);
        const bool down = isDown() || isChecked();
        const QColor outerLight = down ? Qt::black : face.lighter(150);
        const QColor outerDark = down ? face.lighter(150) : Qt::black;
        const QColor innerDark = face.darker(150);
        auto edges = [&p](QRect box, const QColor& topLeft, const QColor& bottomRight) {
            p.setPen(topLeft);
            p.drawLine(box.topLeft(), box.topRight());
            p.drawLine(box.topLeft(), box.bottomLeft());
            p.setPen(bottomRight);
            p.drawLine(box.bottomLeft(), box.bottomRight());
            p.drawLine(box.topRight(), box.bottomRight());
        };
        edges(r, outerLight, outerDark);
        if (down)
            edges(r.adjusted(1, 1, -1, -1), innerDark, face);
        else
            edges(r.adjusted(1, 1, -1, -1), face, innerDark);
        const QRect label = r.translated(down ? 1 : 0, down ? 1 : 0);
        p.setPen(text);
        p.drawText(label, Qt::AlignCenter | Qt::TextShowMnemonic, this->text());
        if (hasFocus()) {
            // The outer edge in the highlight colour, as the style marks its own buttons,
            // and the dotted frame inside.
            p.setPen(palette().color(QPalette::Highlight));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(QPen(text, 1, Qt::DotLine));
            p.drawRect(r.adjusted(3, 3, -4, -4));
        }
    }
};

QWidget* make(const ControlSpec& s, QWidget* parent)
{
    const QString caption = QString::fromUtf8(s.caption);
    switch (s.kind) {
    case ControlKind::Button:
    case ControlKind::GraphicButton: {
        auto* b = s.kind == ControlKind::GraphicButton ? new GraphicButton(caption, parent)
                                                       : new QPushButton(caption, parent);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    }
    case ControlKind::Label: {
        auto* l = new QLabel(caption, parent);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setWordWrap(true);
        return l;
    }
    case ControlKind::TextBox: {
        auto* t = new QLineEdit(caption, parent);
        t->setTextMargins(1, 0, 1, 0);
        return t;
    }
    // Check boxes and option buttons fill their background in their row's back colour, as
    // labels do, not in the button colour, which would hide light text on a dark window.
    case ControlKind::CheckBox: {
        auto* c = new QCheckBox(caption, parent);
        c->setBackgroundRole(QPalette::Window);
        return c;
    }
    case ControlKind::OptionButton: {
        auto* o = new QRadioButton(caption, parent);
        o->setBackgroundRole(QPalette::Window);
        return o;
    }
    case ControlKind::Frame: {
        auto* g = new QGroupBox(caption, parent);
        g->setFlat(true);
        g->setStyleSheet(QStringLiteral("QGroupBox { border: none; margin-top: 0; padding-top: 0; }"
                                        "QGroupBox::title { subcontrol-origin: margin; left: 0; top: 0; }"));
        return g;
    }
    case ControlKind::Circle: return new ShapeWidget(ShapeWidget::Form::Circle, s.back, parent);
    case ControlKind::RoundRect: return new ShapeWidget(ShapeWidget::Form::RoundRect, s.back, parent);
    case ControlKind::HScrollBar: return new QScrollBar(Qt::Horizontal, parent);
    case ControlKind::Slider: return new QSlider(Qt::Horizontal, parent);
    case ControlKind::View: {
        auto* v = new PictureView(parent);
        v->setBorder(s.border);
        v->setStretch(s.stretch);
        return v;
    }
    case ControlKind::ComboBox: {
        auto* c = new QComboBox(parent);
        c->setEditable(true);
        c->setEditText(caption);
        return c;
    }
    case ControlKind::ListBox: return new QListWidget(parent);
    }
    return nullptr;
}

} // namespace

void onClick(QWidget* widget, std::function<void()> handler)
{
    widget->installEventFilter(new ClickFilter(widget, std::move(handler)));
}

namespace {

// Labels, picture views and shapes are drawn on their parent; every other control is a
// window of its own and lies above them, as the form the layouts come from stacks them.
bool drawnOnParent(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Label:
    case ControlKind::View:
    case ControlKind::Circle:
    case ControlKind::RoundRect: return true;
    default: return false;
    }
}

} // namespace

Controls buildControls(QWidget* window, std::span<const ControlSpec> table)
{
    Controls made;
    QList<QWidget*> upper;
    for (const ControlSpec& s : table) {
        QWidget* parent = window;
        if (s.parent && *s.parent)
            parent = made.value(QString::fromLatin1(s.parent), window);
        QWidget* w = make(s, parent);
        w->setObjectName(QString::fromLatin1(s.name));
        w->setGeometry(s.place.x, s.place.y, s.place.w, s.place.h);
        const bool shape = s.kind == ControlKind::Circle || s.kind == ControlKind::RoundRect;
        if (!shape) {
            const bool transparentLabel = s.kind == ControlKind::Label && s.back == NoColor;
            setColors(w, s.fore, transparentLabel ? NoColor : s.back);
        }
        if (s.pointer != Pointer::Default)
            setPointer(w, s.pointer);
        if (s.fontPoints > 0) {
            QFont f = w->font();
            f.setPointSizeF(s.fontPoints);
            w->setFont(f);
        }
        w->setVisible(s.visible);
        made.insert(w->objectName(), w);
        if (!drawnOnParent(s.kind))
            upper << w;
    }
    // Raised in table order, the input controls keep their order among themselves and lie
    // above every drawn control; the drawn ones keep their table order beneath.
    for (QWidget* w : std::as_const(upper))
        w->raise();
    return made;
}

} // namespace duo
