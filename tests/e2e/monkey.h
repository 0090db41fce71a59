// SPDX-License-Identifier: GPL-3.0-or-later
// A monkey: a seeded random sequence of user events over every visible control of every
// window of the program. Each step runs from the event loop as a queued call and posts
// the next one before it acts, so a command that waits for the file chooser (a nested
// event loop) is driven on from inside that wait, as a user would go on clicking.
//
// Every event is a real one: mouse presses, moves and releases, double clicks and keys
// delivered to the widget under the pointer or to the focused control. Nothing is set
// through a widget's API. The monkey never leaves the chooser's start folder: it does not
// touch the drive and folder lists (nor send them moves), and what it types contains no
// path separator and is never "." or "..", so a typed save name stays in that folder.
//
// A seed gives one sequence of events; what they meet can still differ between runs where
// the program's timers (flicker playback, colour re-apply) tick at other moments.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QWidget>

namespace duo::test {

// Ends the process with a message naming the step that hangs, when no step has ended for
// limitSeconds. A step that waits for the user counts as ended whenever one of the steps
// it lets run ends, so only a step that stops the event loop trips it.
class HangWatch {
public:
    explicit HangWatch(int limitSeconds) : limit_(limitSeconds), thread_([this] { watch(); }) {}
    ~HangWatch()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void started(const std::string& what, std::int64_t step)
    {
        std::lock_guard lock(mutex_);
        what_ = what;
        step_ = step;
        last_ = Clock::now();
    }
    void ended()
    {
        std::lock_guard lock(mutex_);
        last_ = Clock::now();
    }

private:
    using Clock = std::chrono::steady_clock;
    void watch()
    {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; })) {
            if (Clock::now() - last_ > std::chrono::seconds(limit_)) {
                std::fprintf(stderr, "HANG: step %lld of the run with %s has not returned within %d s\n",
                             static_cast<long long>(step_), what_.c_str(), limit_);
                std::fflush(stderr);
                std::abort();
            }
        }
    }
    const int limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::string what_ = "start";
    std::int64_t step_ = 0;
    Clock::time_point last_ = Clock::now();
    std::thread thread_;
};

class Monkey {
public:
    struct Result {
        std::int64_t steps = 0;
        std::int64_t slowestStepMs = 0; // of the steps that did not wait for the user
        QString slowestStep;
        std::int64_t waits = 0; // steps during which other steps ran
        QSet<QString> windows;  // the windows that received events
        QSet<QString> controls; // "window/control" of every control acted on
        QSet<QString> shown;    // "window/control" of every control seen visible
    };

    // main: the window whose closing would end the program; the monkey never closes it.
    Monkey(QWidget* main, std::uint32_t seed, int hangSeconds = 60)
        : main_(main), rng_(seed), seedText_("seed " + std::to_string(seed)), watch_(hangSeconds)
    {
    }

    // Runs steps events and returns when they are done and every wait they opened has
    // been answered.
    Result run(std::int64_t steps)
    {
        remaining_ = steps;
        QEventLoop loop;
        done_ = [&loop] { loop.quit(); };
        post();
        loop.exec();
        return result_;
    }

    // Called once the steps are used up, from inside the innermost wait: whatever closes
    // that wait (the chooser's "Cancel"). Without it the run ends once the waits return.
    std::function<void()> unwind;

    // Controls the monkey leaves alone, with everything inside them.
    QStringList forbidden;

private:
    void post()
    {
        QMetaObject::invokeMethod(
            qApp, [this] { step(); }, Qt::QueuedConnection);
    }

    void step()
    {
        if (remaining_ <= 0) {
            // Every outer step still on the stack is a command waiting for an answer.
            if (depth_ > 0 && unwind) {
                unwind();
                post();
            } else if (depth_ == 0) {
                done_();
            }
            return;
        }
        --remaining_;
        const std::int64_t index = result_.steps++;
        post();

        const std::int64_t endedBefore = endedSteps_;
        ++depth_;
        QElapsedTimer clock;
        clock.start();
        watch_.started(seedText_, index);
        const QString what = act();
        const std::int64_t ms = clock.elapsed();
        --depth_;
        ++endedSteps_;
        watch_.ended();
        // A step during which other steps ran waited for the user; it has no bound.
        if (endedSteps_ - 1 != endedBefore) {
            ++result_.waits;
        } else if (ms > result_.slowestStepMs) {
            result_.slowestStepMs = ms;
            result_.slowestStep = what;
        }
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, std::max(1, n) - 1)(rng_); }
    template <typename T, std::size_t N>
    const T& oneOf(const T (&items)[N])
    {
        return items[pick(int(N))];
    }

    bool isForbidden(const QWidget* w) const
    {
        for (; w; w = w->parentWidget())
            if (forbidden.contains(w->objectName()))
                return true;
        return false;
    }

    QList<QWidget*> visibleWindows() const
    {
        QList<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !w->inherits("QMenu") && !w->inherits("QTipLabel"))
                out << w;
        // The application keeps its windows in a hash: sorted, a seed gives one sequence.
        std::sort(out.begin(), out.end(), [](const QWidget* a, const QWidget* b) {
            return std::pair(a->objectName(), QString::fromLatin1(a->metaObject()->className()))
                < std::pair(b->objectName(), QString::fromLatin1(b->metaObject()->className()));
        });
        return out;
    }

    QList<QWidget*> controlsOf(QWidget* window)
    {
        QList<QWidget*> out;
        for (QWidget* c : window->findChildren<QWidget*>()) {
            if (!c->isVisibleTo(window) || c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_"))
                || isForbidden(c))
                continue;
            out << c;
            result_.shown.insert(window->objectName() + QLatin1Char('/') + c->objectName());
        }
        return out;
    }

    QString text()
    {
        static const char* const texts[] = {
            "",      "0",  "5",   "-7", "2.5",   "-2.5", "abc",    " 12 ",  "40000", "-40000", "99999999999999999999",
            "1e400", "-0", "3,4", "+8", "12abc", "\t",   "-32768", "32767", "65536", "1",      "30",
            "120"};
        return QString::fromLatin1(oneOf(texts));
    }

    // The deepest widget at a window point, or the window itself; never a forbidden one.
    QWidget* under(QWidget* window, QPoint p) const
    {
        QWidget* w = window->childAt(p);
        return w && !isForbidden(w) ? w : window;
    }

    // A move with exactly the given buttons held, as the window system delivers it when
    // the buttons went down elsewhere (outside the window, or before it came up).
    static void sendMove(QWidget* window, QWidget* target, QPoint windowPos, Qt::MouseButtons held)
    {
        const QPoint local = target->mapFrom(window, windowPos);
        QMouseEvent e(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }

    QString moveMouse(QWidget* window)
    {
        // Every mask of the three buttons, as the window's move handler reads them.
        Qt::MouseButtons held;
        held.setFlag(Qt::LeftButton, pick(2));
        held.setFlag(Qt::RightButton, pick(2));
        held.setFlag(Qt::MiddleButton, pick(2));
        // Also left of and above the window's picture area, and outside the window.
        const int moves = 1 + pick(4);
        QPointer<QWidget> alive(window);
        for (int i = 0; i < moves && alive; ++i) {
            const QPoint p(pick(window->width() + 200) - 100, pick(window->height() + 200) - 100);
            sendMove(window, under(window, p), p, held);
        }
        return QStringLiteral("mouse moves with buttons %1 on %2").arg(held.toInt()).arg(window->objectName());
    }

    // A press, a drag and a release with one button, on the window's widget under the point.
    QString drag(QWidget* window)
    {
        static const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
        const Qt::MouseButton b = oneOf(buttons);
        const QPoint from(pick(window->width()), pick(window->height()));
        QPointer<QWidget> target = under(window, from);
        const QPoint start = target->mapFrom(window, from);
        QTest::mousePress(target, b, {}, start);
        const QPoint to = start + QPoint(pick(81) - 40, pick(81) - 40);
        if (target)
            QTest::mouseMove(target, (start + to) / 2);
        if (target)
            QTest::mouseMove(target, to);
        if (target)
            QTest::mouseRelease(target, b, {}, to);
        return QStringLiteral("drag with button %1 on %2").arg(int(b)).arg(window->objectName());
    }

    QString key(QWidget* target, const QString& where)
    {
        static const Qt::Key keys[] = {Qt::Key_Escape, Qt::Key_F1,     Qt::Key_Print, Qt::Key_Return, Qt::Key_Space,
                                       Qt::Key_A,      Qt::Key_5,      Qt::Key_Left,  Qt::Key_Right,  Qt::Key_Up,
                                       Qt::Key_Down,   Qt::Key_Home,   Qt::Key_End,   Qt::Key_PageUp, Qt::Key_PageDown,
                                       Qt::Key_Tab,    Qt::Key_Delete, Qt::Key_Enter};
        static const Qt::KeyboardModifiers modifiers[] = {Qt::NoModifier,    Qt::NoModifier,      Qt::NoModifier,
                                                          Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier};
        const Qt::Key k = oneOf(keys);
        QTest::keyClick(target, k, oneOf(modifiers));
        return QStringLiteral("key %1 on %2").arg(int(k)).arg(where);
    }

    QString act()
    {
        const QList<QWidget*> windows = visibleWindows();
        if (windows.isEmpty())
            return QStringLiteral("nothing shown");
        QWidget* window = windows[pick(int(windows.size()))];
        result_.windows.insert(window->objectName());
        const int kind = pick(100);

        if (kind < 8)
            return moveMouse(window);
        if (kind < 12)
            return drag(window);
        if (kind < 16)
            return key(window, window->objectName());
        if (kind < 18) { // a window closed from its frame
            if (window == main_)
                return QStringLiteral("main window kept open");
            const QString name = window->objectName();
            window->close();
            return QStringLiteral("closed %1").arg(name);
        }

        const QList<QWidget*> controls = controlsOf(window);
        if (controls.isEmpty())
            return QStringLiteral("no controls in %1").arg(window->objectName());
        QWidget* c = controls[pick(int(controls.size()))];
        const QString name = c->objectName();
        result_.controls.insert(window->objectName() + QLatin1Char('/') + name);
        QPointer<QWidget> alive(c);

        if (auto* edit = qobject_cast<QLineEdit*>(c)) {
            QTest::mouseClick(edit, Qt::LeftButton, {}, somewhere(edit));
            if (alive && pick(3) != 0) {
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                if (alive)
                    QTest::keyClick(edit, Qt::Key_Delete);
            }
            if (alive)
                QTest::keyClicks(edit, text());
            if (alive && pick(4) == 0)
                QTest::keyClick(edit, Qt::Key_Return);
            return QStringLiteral("typed into %1").arg(name);
        }
        if (qobject_cast<QAbstractSlider*>(c) || qobject_cast<QComboBox*>(c)
            || (qobject_cast<QListWidget*>(c) && pick(3) == 0)) {
            if (pick(2) == 0) {
                QTest::mouseClick(c, Qt::LeftButton, {}, somewhere(c));
                if (alive)
                    key(c, name);
                return QStringLiteral("clicked and keyed %1").arg(name);
            }
            // A drag along it: over a slider's handle this moves it, elsewhere it pages.
            const QPoint from = somewhere(c), to = somewhere(c);
            QTest::mousePress(c, Qt::LeftButton, {}, from);
            if (alive)
                QTest::mouseMove(c, (from + to) / 2);
            if (alive)
                QTest::mouseMove(c, to);
            if (alive)
                QTest::mouseRelease(c, Qt::LeftButton, {}, to);
            return QStringLiteral("dragged on %1").arg(name);
        }
        if (auto* list = qobject_cast<QListWidget*>(c)) {
            if (list->count() == 0)
                return QStringLiteral("empty %1").arg(name);
            QListWidgetItem* item = list->item(pick(list->count()));
            list->scrollToItem(item);
            const QPoint at = list->visualItemRect(item).center();
            if (pick(3) == 0)
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            else
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            return QStringLiteral("clicked an item of %1").arg(name);
        }
        const QPoint at = qobject_cast<QAbstractButton*>(c) ? c->rect().center() : somewhere(c);
        static const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::LeftButton, Qt::LeftButton, Qt::RightButton,
                                                  Qt::MiddleButton};
        const Qt::MouseButton b = oneOf(buttons);
        if (pick(6) == 0)
            QTest::mouseDClick(c, b, {}, at);
        else
            QTest::mouseClick(c, b, {}, at);
        return QStringLiteral("clicked %1 with button %2").arg(name).arg(int(b));
    }

    QPoint somewhere(QWidget* w) { return {pick(w->width()), pick(w->height())}; }

    QWidget* main_;
    std::mt19937 rng_;
    const std::string seedText_;
    HangWatch watch_;
    std::int64_t remaining_ = 0;
    int depth_ = 0;
    std::int64_t endedSteps_ = 0;
    std::function<void()> done_;
    Result result_;
};

} // namespace duo::test
