// Toolkit services of the windows: the message box service, pointer codes, the wait that
// lets other events run, and the application-wide look.
#pragma once

#include <functional>

#include <QEventLoop>
#include <QObject>
#include <QString>

class QKeyEvent;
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
};

// Pointer codes of the windows: 0 default, 1 arrow, 2 crosshair, 11 hourglass,
// 13 arrow with hourglass.
[[nodiscard]] Qt::CursorShape pointerShape(int code);
void setPointer(QWidget* widget, int code);
// The code of the widget's current pointer (the inverse of pointerShape).
[[nodiscard]] int pointerCode(const QWidget* widget);

// The Windows virtual-key code of a key press (27 Escape, 42 Print, 112 F1, 13 Enter,
// 32 space, 65.. letters, 48.. digits, 112.. F keys); 0 for keys without one here.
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
