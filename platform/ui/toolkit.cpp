// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ui/toolkit.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleFactory>
#include <QWidget>

namespace duo {

namespace {
// Gives the windows their shared services: message boxes, the beep, pointers, click detection, key
// codes and the application's look. Boxes and beep first consult a replaceable function held in a
// static; when one is set it takes the call and nothing real is shown or sounded. Pointer codes
// are translated to Qt cursor shapes and back, and BusyPointer applies them for the length of a
// scope. ClickRule carries the state of a press from one mouse event to the next.
MessageService::Answerer& answerer()
{
    static MessageService::Answerer a;
    return a;
}

// A static inside the function is built at its first use, so a listener can be set at any time
// without depending on the order in which globals are initialised.
SystemBeep::Listener& beepListener()
{
    static SystemBeep::Listener l;
    return l;
}
} // namespace

int titleBarRoom(const QString& title)
{
    // Window managers draw titles in a bold face larger than the windows' 11-pixel text,
    // between the window icon and up to four buttons. Qt sizes a box for its own title
    // font and 50 pixels beside it, which narrowed the title to "Duo...ope" under openbox.
    QFont f = QApplication::font();
    f.setBold(true);
    f.setPixelSize(14);
    constexpr int FrameButtons = 5 * 24; // the icon and four buttons
    constexpr int Padding = 32;
    // The fixed share is 120 + 32 = 152 pixels, so a title 80 pixels wide asks for 232.
    return QFontMetrics(f).horizontalAdvance(title) + FrameButtons + Padding;
}

void SystemBeep::sound()
{
    if (const auto& l = beepListener()) {
        l();
        return;
    }
    QApplication::beep();
}

void SystemBeep::setListener(Listener l)
{
    beepListener() = std::move(l);
}

void MessageService::show(QWidget* parent, const QString& text)
{
    if (const auto& a = answerer()) {
        a(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(AppTitle), text, QMessageBox::Ok, parent);
    // A box sizes itself to its layout's minimum width each time it is shown: a row as wide
    // as the title bar needs keeps a short message from narrowing the title.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(titleBarRoom(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    // Blocks until the box is closed, while other events go on being handled in its own loop.
    box.exec();
}

void MessageService::setAnswerer(Answerer a)
{
    answerer() = std::move(a);
}

namespace {
MessageService::Chooser& chooser()
{
    static MessageService::Chooser c;
    return c;
}
} // namespace

int MessageService::ask(QWidget* parent, const QString& text, const QStringList& answers)
{
    Q_ASSERT(!answers.isEmpty());
    const int last = int(answers.size()) - 1;
    // A chooser's result is forced into range: with three answers, -1 becomes 0 and 7 becomes 2.
    if (const auto& c = chooser())
        return std::clamp(c(text, answers), 0, last);
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(AppTitle), text, QMessageBox::NoButton, parent);
    // Kept in the order of answers, because the box may arrange its buttons differently by role; a
    // position in this list is the index to return.
    QList<QAbstractButton*> buttons;
    for (int i = 0; i <= last; ++i)
        buttons << box.addButton(answers[i], i == last ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    box.setEscapeButton(buttons.back());
    box.exec();
    const auto i = buttons.indexOf(box.clickedButton());
    // A clicked button that is not in the list, or none at all, counts as the last answer, the
    // same as Escape.
    return i < 0 ? last : int(i);
}

void MessageService::setChooser(Chooser c)
{
    chooser() = std::move(c);
}

Qt::CursorShape pointerShape(Pointer code)
{
    switch (code) {
    case Pointer::Crosshair: return Qt::CrossCursor;
    case Pointer::Hourglass: return Qt::WaitCursor;
    case Pointer::ArrowHourglass: return Qt::BusyCursor;
    case Pointer::Default:
    case Pointer::Arrow: break;
    }
    return Qt::ArrowCursor;
}

void setPointer(QWidget* widget, Pointer code)
{
    // Default has no shape of its own: removing the cursor lets the parent's show through, whereas
    // pointerShape would give a fixed arrow.
    if (code == Pointer::Default)
        widget->unsetCursor();
    else
        widget->setCursor(pointerShape(code));
}

Pointer pointerCode(const QWidget* widget)
{
    // A widget without its own cursor reports the inherited one, so Default is never returned: it
    // reads back as whatever the parent shows.
    switch (widget->cursor().shape()) {
    case Qt::CrossCursor: return Pointer::Crosshair;
    case Qt::WaitCursor: return Pointer::Hourglass;
    case Qt::BusyCursor: return Pointer::ArrowHourglass;
    default: return Pointer::Arrow;
    }
}

BusyPointer::BusyPointer(QWidget* window, Pointer busy) : window_(window)
{
    setPointer(window_, busy);
}

BusyPointer::~BusyPointer()
{
    // The pointer from before is not remembered; the crosshair is set whatever it was. The window
    // must still exist at this point.
    setPointer(window_, Pointer::Crosshair);
}

bool ClickRule::completes(const QMouseEvent& e, const QRect& area)
{
    // Other buttons leave pressed_ as it is, so a right click during a left press does not spoil
    // the click.
    if (e.button() != Qt::LeftButton)
        return false;
    switch (e.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: pressed_ = area.contains(e.position().toPoint()); return false;
    case QEvent::MouseButtonRelease: {
        const bool click = pressed_ && area.contains(e.position().toPoint());
        // Cleared on every left release, inside or outside, so one press can complete at most one
        // click.
        pressed_ = false;
        return click;
    }
    default: return false;
    }
}

int virtualKeyCode(const QKeyEvent& e)
{
    const int k = e.key();
    // Qt numbers the letters, digits and F keys in unbroken runs, so an offset is enough: C gives
    // 65 + 2 = 67 and F5 gives 112 + 4 = 116.
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return VKey::LetterA + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return VKey::Digit0 + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return VKey::F1 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Escape: return VKey::Escape;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VKey::Enter;
    case Qt::Key_Space: return VKey::Space;
    case Qt::Key_Tab: return VKey::Tab;
    case Qt::Key_Backspace: return VKey::Backspace;
    case Qt::Key_Printer: return VKey::Print;
    case Qt::Key_Print: return VKey::Snapshot;
    case Qt::Key_Left: return VKey::Left;
    case Qt::Key_Up: return VKey::Up;
    case Qt::Key_Right: return VKey::Right;
    case Qt::Key_Down: return VKey::Down;
    case Qt::Key_Delete: return VKey::Delete;
    default: return 0;
    }
}

void applyApplicationLook()
{
    QApplication::setApplicationName(QString::fromLatin1(AppTitle));
    // Fusion draws buttons in the colours the windows give them; native styles may not.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont f(QStringLiteral("Sans Serif"));
    // A size in pixels makes fitCaption shrink inherited fonts by whole pixels, and keeps text the
    // same size whatever the screen's resolution in dots per inch.
    f.setPixelSize(11);
    QApplication::setFont(f);
}

} // namespace duo
