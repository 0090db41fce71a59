// A monkey: a seeded random sequence of user events over every visible control of every
// window of the program. Each step runs from the event loop as a queued call and posts
// the next one before it acts, so a command that waits for the file chooser (a nested
// event loop) is driven on from inside that wait, as a user would go on clicking.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace duo::test {

class Monkey {
public:
    struct Result {
        std::int64_t steps = 0;
        std::int64_t slowestStepMs = 0; // of the steps that did not wait for the user
        QString slowestStep;
    };

    // main: the window whose closing would end the program; the monkey never closes it.
    Monkey(QWidget* main, std::uint32_t seed) : main_(main), rng_(seed) {}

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

private:
    void post()
    {
        QMetaObject::invokeMethod(qApp, [this] { step(); }, Qt::QueuedConnection);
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
        ++result_.steps;
        post();

        const std::int64_t nestedBefore = nestedSteps_;
        ++depth_;
        QElapsedTimer clock;
        clock.start();
        const QString what = act();
        const std::int64_t ms = clock.elapsed();
        --depth_;
        ++nestedSteps_;
        // A step during which other steps ran waited for the user; it has no bound.
        if (nestedSteps_ - 1 == nestedBefore && ms > result_.slowestStepMs) {
            result_.slowestStepMs = ms;
            result_.slowestStep = what;
        }
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    QList<QWidget*> visibleWindows() const
    {
        QList<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !w->inherits("QMenu"))
                out << w;
        return out;
    }

    QList<QWidget*> controlsOf(QWidget* window) const
    {
        QList<QWidget*> out;
        for (QWidget* c : window->findChildren<QWidget*>()) {
            if (!c->isVisibleTo(window) || c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_")))
                continue;
            out << c;
        }
        return out;
    }

    QString text()
    {
        static const char* const texts[] = {"", "0", "5", "-7", "2.5", "-2.5", "abc", " 12 ", "40000",
                                            "-40000", "99999999999999999999", "1e400", "-0", "3,4", "+8",
                                            "12abc", "\t", "-32768", "32767", "65536"};
        return QString::fromLatin1(texts[pick(int(std::size(texts)))]);
    }

    QPoint somewhere(QWidget* w) { return {pick(std::max(1, w->width())), pick(std::max(1, w->height()))}; }

    QString act()
    {
        const QList<QWidget*> windows = visibleWindows();
        if (windows.isEmpty())
            return QStringLiteral("nothing shown");
        QWidget* window = windows[pick(int(windows.size()))];
        const int kind = pick(100);

        if (kind < 6) { // a mouse move over the window with any buttons held
            static const Qt::MouseButtons masks[] = {Qt::NoButton, Qt::LeftButton, Qt::RightButton, Qt::MiddleButton,
                                                     Qt::LeftButton | Qt::RightButton,
                                                     Qt::LeftButton | Qt::RightButton | Qt::MiddleButton};
            const Qt::MouseButtons b = masks[pick(int(std::size(masks)))];
            // Also left of and above the window's picture area, and outside the window.
            const QPoint p(pick(window->width() + 200) - 100, pick(window->height() + 200) - 100);
            QMouseEvent e(QEvent::MouseMove, p, window->mapToGlobal(p), Qt::NoButton, b, Qt::NoModifier);
            QApplication::sendEvent(window, &e);
            return QStringLiteral("mouse move on %1").arg(window->objectName());
        }
        if (kind < 10) { // a key on the window
            static const Qt::Key keys[] = {Qt::Key_Escape, Qt::Key_F1, Qt::Key_Printer, Qt::Key_Return, Qt::Key_Space,
                                           Qt::Key_A, Qt::Key_5, Qt::Key_Left, Qt::Key_Tab, Qt::Key_Delete};
            QTest::keyClick(window, keys[pick(int(std::size(keys)))]);
            return QStringLiteral("key on %1").arg(window->objectName());
        }
        if (kind < 12) { // a window closed from its frame
            if (window == main_)
                return QStringLiteral("main window kept open");
            window->close();
            return QStringLiteral("closed %1").arg(window->objectName());
        }

        const QList<QWidget*> controls = controlsOf(window);
        if (controls.isEmpty())
            return QStringLiteral("no controls in %1").arg(window->objectName());
        QWidget* c = controls[pick(int(controls.size()))];
        const QString name = c->objectName();
        QPointer<QWidget> alive(c);

        if (auto* edit = qobject_cast<QLineEdit*>(c)) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            if (alive)
                QTest::keyClicks(edit, text());
            if (alive && pick(4) == 0)
                QTest::keyClick(edit, Qt::Key_Return);
            return QStringLiteral("typed into %1").arg(name);
        }
        if (auto* slider = qobject_cast<QAbstractSlider*>(c)) {
            // As a drag: pressed, moved, released.
            slider->setSliderDown(true);
            slider->setSliderPosition(slider->minimum() + pick(slider->maximum() - slider->minimum() + 1));
            if (alive)
                slider->setSliderDown(false);
            return QStringLiteral("moved %1").arg(name);
        }
        if (auto* combo = qobject_cast<QComboBox*>(c)) {
            if (combo->count() > 0)
                combo->setCurrentIndex(pick(combo->count()));
            return QStringLiteral("picked in %1").arg(name);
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
        if (pick(5) == 0)
            QTest::mouseDClick(c, Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(c, Qt::LeftButton, {}, at);
        return QStringLiteral("clicked %1").arg(name);
    }

    QWidget* main_;
    std::mt19937 rng_;
    std::int64_t remaining_ = 0;
    int depth_ = 0;
    std::int64_t nestedSteps_ = 0;
    std::function<void()> done_;
    Result result_;
};

} // namespace duo::test
