// Driving the main window's commands that wait for the file chooser: answering the chooser
// as a user does (a click on a file, a typed name, "Open"/"Save" or "Cancel"), and a fresh
// window with a fresh chooser for each test.
#pragma once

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
    QString click;        // a file name in File1 to click first; empty: none
    QString type;         // text for the name box; a null string leaves it alone
    bool cancel = false;  // Cancel instead of the confirm button
};

// Clicks an item of a list widget at its centre, through the window as a user does.
inline void clickItem(QListWidget* list, const QString& text)
{
    const auto items = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(QStringLiteral("no item %1 in %2").arg(text, list->objectName())));
    list->scrollToItem(items.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.first()).center());
}

// Gives the answer once the chooser is up (after the arming command has shown it).
inline void answerChooser(const ChooserAnswer& answer)
{
    QTimer::singleShot(0, [answer] {
        QVERIFY(retrievefile::exists());
        retrievefile* rf = retrievefile::instance();
        QTRY_VERIFY(rf->isVisible());
        if (!answer.click.isEmpty())
            clickItem(rf->findChild<QListWidget*>(QStringLiteral("File1")), answer.click);
        if (!answer.type.isNull()) {
            auto* box = rf->findChild<QLineEdit*>(QStringLiteral("Text1"));
            box->selectAll();
            QTest::keyClick(box, Qt::Key_Delete);
            QTest::keyClicks(box, answer.type);
        }
        auto* button = rf->findChild<QPushButton*>(answer.cancel ? QStringLiteral("Cancel") : QStringLiteral("OK"));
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
        MessageService::setAnswerer([this](const QString& text) { messages << text; });
        window = std::make_unique<duoscope>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void stop()
    {
        window.reset();
        MessageService::setAnswerer({});
    }
};

} // namespace duo::test
