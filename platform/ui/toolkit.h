// SPDX-License-Identifier: GPL-3.0-or-later
// Toolkit services of the windows: the message box service, pointer codes, the wait that
// lets other events run, and the application-wide look.
#pragma once

#include <functional>

#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QStringList>

class QKeyEvent;
class QMouseEvent;
class QRect;
class QWidget;

namespace duo {

// The application title, on every message box.
inline constexpr const char* AppTitle = "Duoscope";

// Every message box of the program goes through here: modal, one OK button, titled with
// the application title. Tests install an answerer that sees the text instead.
class MessageService {
public:
    using Answerer = std::function<void(const QString& text)>;
    static void show(QWidget* parent, const QString& text);
    // Replaces the real box while set; an empty function brings the box back.
    static void setAnswerer(Answerer answerer);

    // A question with a button for each answer: the index of the answer given. Escape or
    // closing the box gives the last answer, which should therefore be the one that changes
    // nothing.
    static int ask(QWidget* parent, const QString& text, const QStringList& answers);
    using Chooser = std::function<int(const QString& text, const QStringList& answers)>;
    static void setChooser(Chooser chooser);
};

// The desktop's usual sign that a click was not taken: the system beep. Tests install a
// listener that counts the beeps instead.
class SystemBeep {
public:
    using Listener = std::function<void()>;
    static void sound();
    // Replaces the beep while set; an empty function brings the beep back.
    static void setListener(Listener listener);
};

// The width a message box needs so that a window manager's title bar shows its whole
// title beside the frame's icon and buttons.
[[nodiscard]] int titleBarRoom(const QString& title);

// The pointer codes of the windows, by the numbers the layouts give them.
enum class Pointer : int {
    Default = 0, // the parent's pointer
    Arrow = 1,
    Crosshair = 2,
    Hourglass = 11,
    ArrowHourglass = 13,
};
[[nodiscard]] Qt::CursorShape pointerShape(Pointer code);
void setPointer(QWidget* widget, Pointer code);
// The code of the widget's current pointer (the inverse of pointerShape).
[[nodiscard]] Pointer pointerCode(const QWidget* widget);

// Shows a busy pointer on a window while a command works, and the crosshair again when the
// command ends, however it ends.
class BusyPointer {
public:
    BusyPointer(QWidget* window, Pointer busy = Pointer::Hourglass);
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    QWidget* window_;
};

// What makes a click on a control that has no click signal of its own (a label, a picture
// view, a surface face): the left button goes down inside the control and comes up inside
// it. A release whose press was elsewhere or of another button is no click; the second
// press of a double click is a press like the first. Feed it every mouse press, double
// click and release the control receives.
class ClickRule {
public:
    // True when e, in the control's pixels, completes a click on a control covering area.
    [[nodiscard]] bool completes(const QMouseEvent& e, const QRect& area);

private:
    bool pressed_ = false;
};

// Windows virtual-key codes, as the key handlers of the layouts test them.
namespace VKey {
inline constexpr int Backspace = 8;
inline constexpr int Tab = 9;
inline constexpr int Enter = 13;
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int Left = 37;
inline constexpr int Up = 38;
inline constexpr int Right = 39;
inline constexpr int Down = 40;
inline constexpr int Print = 42;    // VK_PRINT
inline constexpr int Snapshot = 44; // VK_SNAPSHOT, the Print Screen key
inline constexpr int Delete = 46;
inline constexpr int Digit0 = 48;
inline constexpr int LetterA = 65;
inline constexpr int F1 = 112;
} // namespace VKey

// The Windows virtual-key code of a key press (see VKey; digits and letters count up from
// Digit0 and LetterA, F keys from F1); 0 for keys without one here.
[[nodiscard]] int virtualKeyCode(const QKeyEvent& e);

// Processes events, sleeping while there are none, until sender emits signal or the
// application quits. Returns at once if done() already holds.
template <typename Sender, typename Signal>
void waitForSignal(const Sender* sender, Signal signal, const std::function<bool()>& done = {})
{
    if (done && done())
        return;
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QObject::connect(sender, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
}

// Font, style and palette basics shared by the program and its window tests.
void applyApplicationLook();

} // namespace duo
