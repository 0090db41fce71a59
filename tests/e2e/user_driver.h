// SPDX-License-Identifier: GPL-3.0-or-later
// Driving the real main window as a user does: controls found by their names, clicked and
// typed into with real mouse and key events, the file chooser answered with clicks. Also
// the pictures a user expects, computed here straight from the picture files.
#pragma once

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "tests/e2e/anaglyph_oracle.h"
#include "tests/workspace/chooser_driver.h"
#include "workspace/duoscope.h"
#include "dialogs/glassespick.h"
#include "dialogs/retrievefile.h"

namespace duo::test {

// Control lookups and the events a user gives them. A control that is missing, hidden or
// disabled cannot be used by a user: that is recorded as a problem, and nothing is sent.
struct UserDriver {
    QStringList problems;

    template <typename W = QWidget>
    W* find(QWidget* window, const char* name)
    {
        W* w = window ? window->findChild<W*>(QString::fromLatin1(name)) : nullptr;
        if (!w)
            problems << QStringLiteral("no control %1").arg(QLatin1String(name));
        return w;
    }

    // A control a user can reach: present, shown and enabled.
    template <typename W = QWidget>
    W* usable(QWidget* window, const char* name)
    {
        W* w = find<W>(window, name);
        if (w && !(w->isVisible() && w->isEnabled())) {
            problems << QStringLiteral("%1 is %2").arg(QLatin1String(name), w->isVisible() ? "disabled" : "hidden");
            return nullptr;
        }
        return w;
    }

    bool click(QWidget* window, const char* name)
    {
        QWidget* w = usable(window, name);
        if (w)
            QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        return w;
    }

    // Clicks into a text box, selects what it holds with Ctrl+A and types over it.
    bool type(QWidget* window, const char* name, const QString& text)
    {
        auto* box = usable<QLineEdit>(window, name);
        if (!box)
            return false;
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
        return true;
    }

    // Clicks a command that waits for the chooser and answers it with a click on a file of
    // File1 (and, for a save, a typed name), then the confirm button, whose caption is
    // recorded against the one expected. Returns once the command has ended.
    bool throughChooser(QWidget* window, const char* command, const QString& file, const QString& typed,
                        const QString& confirmCaption)
    {
        QString caption;
        QTimer::singleShot(0, [&caption] {
            if (retrievefile::exists())
                caption = retrievefile::instance()->findChild<QPushButton*>(QStringLiteral("OK"))->text();
        });
        answerChooser({file, typed});
        if (!click(window, command))
            return false;
        if (caption != confirmCaption)
            problems
                << QStringLiteral("the chooser's confirm button read \"%1\", not \"%2\"").arg(caption, confirmCaption);
        return true;
    }

    bool load(duoscope* w, const char* label, const QString& file)
    {
        return throughChooser(w, label, file, QString(), QStringLiteral("Open"));
    }
    bool save(duoscope* w, const QString& name)
    {
        return throughChooser(w, "save_but", QString(), name, QStringLiteral("Save"));
    }

    // "Pick Glasses", a click on one of the picker's options, "Close".
    bool pickGlasses(duoscope* w, const char* option)
    {
        if (!click(w, "pickglassbut") || !w->glassesPicker())
            return false;
        QWidget* picker = w->glassesPicker();
        auto* choice = usable<QAbstractButton>(picker, option);
        if (!choice)
            return false;
        // An option button is chosen by a click on its caption as well as its circle.
        QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(8, choice->height() / 2));
        if (!choice->isChecked())
            problems << QStringLiteral("%1 is not chosen after a click").arg(QLatin1String(option));
        return click(picker, "closeglasses");
    }

    // Opens the offset panel when its x box is hidden and types the offsets.
    bool typeOffset(duoscope* w, int dx, int dy = 0)
    {
        // The offset labels can stay up without the boxes (closing the tools row hides
        // only the boxes): a second click then shows the whole panel.
        for (int i = 0; i < 2 && !w->xtexta->isVisible(); ++i)
            if (!click(w, "picoffset_but"))
                return false;
        return type(w, "xtexta", QString::number(dx)) && type(w, "ytexta", QString::number(dy));
    }
};

// A main window in a fresh temporary folder that holds copies of the named sample files:
// the chooser opens there, and everything saved goes there.
struct SampleSession {
    WorkspaceSession session;
    std::unique_ptr<QTemporaryDir> folder;
    QString previous;

    void start(const QStringList& samples)
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        for (const QString& s : samples)
            QVERIFY(QFile::copy(QStringLiteral(DUOSCOPE_SAMPLES "/") + s, folder->filePath(s)));
        previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder->path()));
        session.start();
    }
    void stop()
    {
        session.stop();
        QDir::setCurrent(previous);
        folder.reset();
    }
    [[nodiscard]] duoscope* window() const { return session.window.get(); }
    [[nodiscard]] QString path(const QString& name) const { return folder->filePath(name); }
};

} // namespace duo::test

// Fails the test with every problem the driver met, and forgets them.
#define DUO_USER_OK(driver)                                                                                            \
    do {                                                                                                               \
        const QStringList duoProblems_ = std::exchange((driver).problems, {});                                         \
        QVERIFY2(duoProblems_.isEmpty(), qPrintable(duoProblems_.join(QLatin1Char('\n'))));                            \
    } while (false)
