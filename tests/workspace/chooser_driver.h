// SPDX-License-Identifier: GPL-3.0-or-later
// Driving the main window's commands that wait for the file chooser: answering the chooser
// as a user does (a click on a file, a folder opened, a typed name, "Open"/"Save" or
// "Cancel"), and a fresh window with a fresh chooser for each test.
//
// The answer is given from a zero-time timer while the command waits. Nothing in there
// asserts (an assertion would only leave the callback and the command would wait for
// ever): what goes wrong is recorded in answerProblems(), the chooser is closed so that the
// command ends, and the session's stop() fails the test on any recorded problem.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "workspace/duoscope.h"
#include "dialogs/retrievefile.h"
#include "platform/ui/toolkit.h"

namespace duo::test {

struct ChooserAnswer {
    QString click{};          // a file name in File1 to click first; empty: none
    QString type{};           // text for the name box; a null string leaves it alone
    bool cancel = false;      // Cancel instead of the confirm button
    QString folder{};         // an entry of Dir1 to open after the click; empty: none
    QString confirm{};        // objectName of the button that confirms; empty: OK
    bool allPictures = false; // the pattern box's "All pictures" entry picked before the click
};

// What went wrong while answering the chooser, oldest first.
inline QStringList& answerProblems()
{
    static QStringList problems;
    return problems;
}

// Clicks an item of a list widget at its centre, through the window as a user does; false
// when the list has no such item.
inline bool clickItem(QListWidget* list, const QString& text, bool twice = false)
{
    const auto items = list->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (items.isEmpty())
        return false;
    list->scrollToItem(items.first());
    const QPoint at = list->visualItemRect(items.first()).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    return true;
}

// Gives the answer once the chooser is up (after the arming command has shown it).
inline void answerChooser(const ChooserAnswer& answer)
{
    QTimer::singleShot(0, [answer] {
        auto fail = [](const QString& why) {
            answerProblems() << why;
            if (retrievefile::exists())
                retrievefile::instance()->close();
        };
        if (!retrievefile::exists() || !retrievefile::instance()->isVisible())
            return fail(QStringLiteral("the chooser is not up"));
        retrievefile* rf = retrievefile::instance();
        if (answer.allPictures) {
            auto* types = rf->findChild<QComboBox*>(QStringLiteral("filetyp"));
            if (!types || types->count() < 2)
                return fail(QStringLiteral("the pattern box has no entry for all pictures"));
            types->setCurrentIndex(1);
            emit types->activated(1);
        }
        if (!answer.click.isEmpty() && !clickItem(rf->findChild<QListWidget*>(QStringLiteral("File1")), answer.click))
            return fail(QStringLiteral("File1 does not list %1").arg(answer.click));
        if (!answer.folder.isEmpty()
            && !clickItem(rf->findChild<QListWidget*>(QStringLiteral("Dir1")), answer.folder, true))
            return fail(QStringLiteral("Dir1 does not list %1").arg(answer.folder));
        if (!answer.type.isNull()) {
            auto* box = rf->findChild<QLineEdit*>(QStringLiteral("Text1"));
            box->selectAll();
            QTest::keyClick(box, Qt::Key_Delete);
            QTest::keyClicks(box, answer.type);
        }
        const QString confirm = answer.cancel ? QStringLiteral("Cancel")
            : answer.confirm.isEmpty()        ? QStringLiteral("OK")
                                              : answer.confirm;
        auto* button = rf->findChild<QAbstractButton*>(confirm);
        if (!button)
            return fail(QStringLiteral("the chooser has no button %1").arg(confirm));
        QTest::mouseClick(button, Qt::LeftButton);
    });
}

// Discards the chooser, so that the next request starts fresh in the current folder.
inline void discardChooser()
{
    if (!retrievefile::exists())
        return;
    retrievefile* rf = retrievefile::instance();
    rf->show();
    QTest::mouseClick(rf->findChild<QPushButton*>(QStringLiteral("Cancel")), Qt::LeftButton);
    QTRY_VERIFY(!retrievefile::exists());
}

// A fresh main window with a fresh chooser, shown, with every message box answered into
// messages. start() in a test's init, stop() in its cleanup.
struct WorkspaceSession {
    std::unique_ptr<duoscope> window;
    QStringList messages;

    void start()
    {
        discardChooser();
        messages.clear();
        answerProblems().clear();
        MessageService::setAnswerer([this](const QString& text) { messages << text; });
        window = std::make_unique<duoscope>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void stop()
    {
        window.reset();
        MessageService::setAnswerer({});
        const QStringList problems = std::exchange(answerProblems(), {});
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

} // namespace duo::test
