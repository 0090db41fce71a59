// SPDX-License-Identifier: GPL-3.0-or-later
// The pick rules of the chooser's file list on a bare list: each row is what a user (or the
// program) does, and the picks and confirms that it gives, in order.

#include <QItemSelectionModel>
#include <QListWidget>
#include <QTest>

#include "dialogs/chooser_picks.h"
#include "platform/ui/toolkit.h"

using namespace duo;

// Runs small scripts of user acts against a ChooserPicks on a plain list of three files.
// picks_data() holds each script as text with the signals and the current file it should lead to;
// picks() turns the text into Qt events, records picked and confirmed in the order they come, and
// compares at the end. No chooser, folder or picture is involved, so a failure here lies in the
// pick rules themselves.
class tst_ChooserPicks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void picks_data();
    void picks();
};

void tst_ChooserPicks::initTestCase()
{
    applyApplicationLook();
}

void tst_ChooserPicks::picks_data()
{
    // Acts are parted by "; " and each is a verb, then a blank and a file name or "below" where
    // the verb takes one.
    QTest::addColumn<QString>("acts"); // see picks()
    QTest::addColumn<QStringList>("gives");
    QTest::addColumn<QString>("current"); // the file current at the end, "" none
    const QStringList none;
    const QStringList pick{"picked"};
    // Mouse
    QTest::newRow("left click on a file") << "click b" << pick << "b";
    // Selecting a first gives the row something to lose: if the right button moved the current
    // file, it would end as b.
    QTest::newRow("right click on a file") << "select a; right b" << none << "a";
    QTest::newRow("middle click on a file") << "select a; middle b" << none << "a";
    QTest::newRow("left click below the files") << "select a; click below" << none << "a";
    // The first click picks and the double click confirms, without a second pick.
    QTest::newRow("double click on a file") << "double b" << QStringList{"picked", "confirmed"} << "b";
    QTest::newRow("right double click on a file") << "select a; right-double b" << none << "a";
    // The whole drag gives one pick, although b becomes current on the way to c.
    QTest::newRow("drag from one file to another") << "press a; move b; move c; release c" << pick << "c";
    // The pick comes even though the drag ends on the file where it began.
    QTest::newRow("drag away and back to the same file") << "press b; move a; move b; release b" << pick << "b";
    QTest::newRow("drag from a file to below the files") << "press a; move b; move below; release below" << pick << "b";
    // Keys
    QTest::newRow("Down moves the selection") << "select a; down" << pick << "b";
    QTest::newRow("Enter on the selected file") << "select b; enter" << QStringList{"confirmed"} << "b";
    // Enter confirms a selected file; being merely current, as b is here, is not enough.
    QTest::newRow("Enter on the focus frame alone") << "frame b; enter" << none << "b";
    QTest::newRow("Return and Enter of the keypad alike")
        << "select c; keypad-enter" << QStringList{"confirmed"} << "c";
    // The program's own changes of the current file
    QTest::newRow("the program makes a file current") << "select a; select c" << none << "c";
    // The list makes its first file current when focus arrives, which changes the current file but
    // is no pick.
    QTest::newRow("focus reaching the list") << "focus" << none << "a";
}

void tst_ChooserPicks::picks()
{
    QFETCH(QString, acts);
    QFETCH(QStringList, gives);
    QFETCH(QString, current);
    QListWidget list;
    // Tall enough that three rows leave empty space at the bottom, which the "below" acts rely on.
    list.resize(160, 200);
    list.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    auto* picks = new ChooserPicks(&list);
    QStringList given;
    // Connected before the list is shown, so a signal sent while it comes up would be recorded as
    // well.
    connect(picks, &ChooserPicks::picked, this, [&] { given << QStringLiteral("picked"); });
    connect(picks, &ChooserPicks::confirmed, this, [&] { given << QStringLiteral("confirmed"); });
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    QWidget* vp = list.viewport();
    // Collects misspelt verbs and names, so that a faulty row fails instead of quietly doing less
    // than it says.
    QStringList unknown;
    auto at = [&](const QString& name) {
        if (name == QLatin1String("below"))
            return QPoint(20, vp->height() - 4);
        const QList<QListWidgetItem*> found = list.findItems(name, Qt::MatchExactly);
        if (found.isEmpty()) {
            unknown << name;
            return QPoint();
        }
        return list.visualItemRect(found.first()).center();
    };
    // Gives null for an unknown name without noting it; "select" and "frame" then match no branch,
    // and the last else records the whole act.
    auto item = [&](const QString& name) {
        const QList<QListWidgetItem*> found = list.findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    };
    for (const QString& act : acts.split(QStringLiteral("; "))) {
        // "right-double b" splits into "right-double" and "b"; for "enter" the argument is empty.
        const QString verb = act.section(QLatin1Char(' '), 0, 0);
        const QString arg = act.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("click")) {
            QTest::mouseClick(vp, Qt::LeftButton, {}, at(arg));
        } else if (verb == QLatin1String("right")) {
            QTest::mouseClick(vp, Qt::RightButton, {}, at(arg));
        } else if (verb == QLatin1String("middle")) {
            QTest::mouseClick(vp, Qt::MiddleButton, {}, at(arg));
        } else if (verb == QLatin1String("double") || verb == QLatin1String("right-double")) {
            // As the window system delivers a double click: a click, then the double-click event.
            const Qt::MouseButton b = verb == QLatin1String("double") ? Qt::LeftButton : Qt::RightButton;
            QTest::mouseClick(vp, b, {}, at(arg));
            QTest::mouseDClick(vp, b, {}, at(arg));
        } else if (verb == QLatin1String("press")) {
            QTest::mousePress(vp, Qt::LeftButton, {}, at(arg));
        } else if (verb == QLatin1String("move")) {
            QTest::mouseMove(vp, at(arg));
        } else if (verb == QLatin1String("release")) {
            QTest::mouseRelease(vp, Qt::LeftButton, {}, at(arg));
        } else if (verb == QLatin1String("down")) {
            // Keys go to the list itself, mouse events to its viewport, as Qt delivers them for a
            // scrolling view.
            QTest::keyClick(&list, Qt::Key_Down);
        } else if (verb == QLatin1String("enter")) {
            QTest::keyClick(&list, Qt::Key_Return);
        } else if (verb == QLatin1String("keypad-enter")) {
            QTest::keyClick(&list, Qt::Key_Enter, Qt::KeypadModifier);
        } else if (verb == QLatin1String("select") && item(arg)) {
            // This also selects the item, unlike "frame" below, which moves only the current file.
            list.setCurrentItem(item(arg));
        } else if (verb == QLatin1String("frame") && item(arg)) {
            // The focus frame on the file, without a selection.
            list.setCurrentItem(item(arg), QItemSelectionModel::NoUpdate);
            list.clearSelection();
        } else if (verb == QLatin1String("focus")) {
            // Setting focus on a widget that already has it sends no event, so focus is dropped
            // first in case the list got it on being shown.
            list.clearFocus();
            list.setFocus(Qt::TabFocusReason);
        } else {
            unknown << act;
        }
    }
    // Checked first, so a misspelt act is reported by name and not as a wrong result.
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QStringLiteral(", "))));
    QCOMPARE(given, gives);
    // No current item compares as the empty string, as the table writes it.
    QCOMPARE(list.currentItem() ? list.currentItem()->text() : QString(), current);
}

QTEST_MAIN(tst_ChooserPicks)
#include "tst_chooser_picks.moc"
