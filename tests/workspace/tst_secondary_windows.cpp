// SPDX-License-Identifier: GPL-3.0-or-later
// The glasses picker, the debug window and the full-screen viewer with the main window:
// they are its transients, come up clear of what opens and uses them, close on Escape, and
// closing the main window closes them all and ends the program, whichever are open.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "chooser_driver.h"
#include "workspace/duoscope.h"
#include "workspace/fulscrn.h"
#include "dialogs/debuginfo.h"
#include "dialogs/glassespick.h"
#include "dialogs/retrievefile.h"
#include "platform/ui/surfacewidget.h"

using namespace duo;
using namespace duo::test;

namespace {

// Each value is its own bit, so one int can name a single window or a set of them: 5 is the picker
// plus the full-screen viewer. The tests that take one window cast the int back with Open(); the
// closing test runs through the sets 0 to 15 and uses 16, outside this enum, as an extra flag.
enum Open : int { Picker = 1, Debug = 2, FullScreen = 4, Chooser = 8 };

// Null is a normal answer: the chooser is fetched only when exists() says there is one, and the
// closing test skips whatever comes back null.
QWidget* secondary(duoscope& w, Open which)
{
    switch (which) {
    case Picker: return w.glassesPicker();
    case Debug: return w.debugInfo();
    case FullScreen: return w.fullScreen();
    case Chooser: return retrievefile::exists() ? retrievefile::instance() : nullptr;
    }
    return nullptr;
}

// The rectangle of a control of the main window on the screen.
QRect onScreen(const QWidget* control)
{
    // Global coordinates make controls with different parents comparable with each other and with
    // a window's frameGeometry().
    return QRect(control->mapToGlobal(QPoint()), control->size());
}

} // namespace

class tst_SecondaryWindows : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init() and cleanup() around each data row, so no row inherits windows left open
    // by the one before.
    void init() { s_.start(); }
    void cleanup() { s_.stop(); }
    void transientForTheMainWindow_data();
    void transientForTheMainWindow();
    void closingTheMainWindowEndsTheProgram_data();
    void closingTheMainWindowEndsTheProgram();
    void escapeCloses_data();
    void escapeCloses();
    void placedClearOfWhatOpensAndUsesThem_data();
    void placedClearOfWhatOpensAndUsesThem();

private:
    WorkspaceSession s_;
};

void tst_SecondaryWindows::transientForTheMainWindow_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("the glasses picker") << int(Picker);
    QTest::newRow("the debug window") << int(Debug);
    QTest::newRow("the full-screen viewer") << int(FullScreen);
}

void tst_SecondaryWindows::transientForTheMainWindow()
{
    QFETCH(int, which);
    duoscope& w = *s_.window;
    // Whatever is neither Picker nor Debug falls through to the full-screen button, so a row for
    // another window needs its own branch here.
    QPushButton* opener = which == Picker ? w.pickglassbut : which == Debug ? w.InfoDebug : w.FulScr_But;
    QTest::mouseClick(opener, Qt::LeftButton);
    QWidget* win = secondary(w, Open(which));
    QVERIFY(win);
    QTRY_VERIFY(win->isVisible());
    QVERIFY(win->isWindow());
    // A widget has no window handle until its native window exists, so this guards the dereference
    // below.
    QVERIFY(win->windowHandle());
    QCOMPARE(win->windowHandle()->transientParent(), w.windowHandle());
}

void tst_SecondaryWindows::closingTheMainWindowEndsTheProgram_data()
{
    QTest::addColumn<int>("open");
    // Every combination of the four bits gets a row: 0 is named "none", and 11 (1 + 2 + 8) becomes
    // "picker+debug window+chooser waiting".
    for (int set = 0; set < 16; ++set) {
        QStringList names;
        if (set & Picker)
            names << QStringLiteral("picker");
        if (set & Debug)
            names << QStringLiteral("debug window");
        if (set & FullScreen)
            names << QStringLiteral("full screen");
        if (set & Chooser)
            names << QStringLiteral("chooser waiting");
        QTest::newRow(names.isEmpty() ? "none" : qPrintable(names.join(u'+'))) << set;
    }
    // After the picker's "Close" the program must still end with the main window.
    QTest::newRow("picker closed by its Close button") << (int(Picker) | 16);
}

void tst_SecondaryWindows::closingTheMainWindowEndsTheProgram()
{
    QFETCH(int, open);
    duoscope& w = *s_.window;
    if (open & Picker)
        QTest::mouseClick(w.pickglassbut, Qt::LeftButton);
    // This needs the picker opened just above, which is why its row sets 17, bit 16 together with
    // Picker.
    if (open & 16)
        QTest::mouseClick(control<QPushButton>(w.glassesPicker()->controls(), "closeglasses"), Qt::LeftButton);
    if (open & Debug)
        QTest::mouseClick(w.InfoDebug, Qt::LeftButton);
    if (open & FullScreen)
        QTest::mouseClick(w.FulScr_But, Qt::LeftButton);

    // A guard only: a program that does not end fails here instead of hanging the test.
    QTimer guard;
    // A timeout leaves the loop with 99, which the comparison of rc with 0 then reports.
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(30000);
    bool chooserWasUp = false;
    // Queued so that it runs inside exec(): a quit asked for before the event loop starts is lost,
    // and the program would then run on until the guard. The captured locals stay alive because
    // exec() returns within this function.
    QTimer::singleShot(0, &w, [&] {
        if (open & Chooser) {
            // Closed while "Right" waits for the chooser, from inside that wait.
            QTimer::singleShot(0, &w, [&] {
                chooserWasUp = retrievefile::instance()->isVisible();
                w.close();
            });
            // The inner timer has to be queued before this call, which does not return while the
            // chooser is waited for; the wait's own event handling fires it.
            w.Label1_Click();
        } else {
            w.close();
        }
    });
    const int rc = QCoreApplication::exec();
    guard.stop();
    QCOMPARE(rc, 0);
    QVERIFY(!w.isVisible());
    // Without this check the row could pass although the chooser never came up before the close.
    if (open & Chooser)
        QVERIFY(chooserWasUp);
    for (Open which : {Picker, Debug, FullScreen, Chooser}) {
        if (QWidget* win = secondary(w, which))
            QVERIFY2(!win->isVisible(), qPrintable(win->objectName()));
    }
    // Catches any other top-level window too, including ones that secondary() does not know.
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY2(!top->isVisible(), qPrintable(top->objectName()));
}

void tst_SecondaryWindows::escapeCloses_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("focus"); // the control the key goes to; empty: the window
    QTest::newRow("the glasses picker") << int(Picker) << QString();
    QTest::newRow("the glasses picker, typing the rate") << int(Picker) << QStringLiteral("Text1");
    QTest::newRow("the debug window") << int(Debug) << QString();
    QTest::newRow("the debug window, on Recalculate Info") << int(Debug) << QStringLiteral("Command1");
}

void tst_SecondaryWindows::escapeCloses()
{
    QFETCH(int, which);
    QFETCH(QString, focus);
    duoscope& w = *s_.window;
    QTest::mouseClick(which == Picker ? w.pickglassbut : w.InfoDebug, Qt::LeftButton);
    QWidget* win = secondary(w, Open(which));
    QTRY_VERIFY(win->isVisible());
    // The casts rely on the rows holding only Picker and Debug; any other value would be cast to
    // DebugInfo.
    const Controls& controls =
        which == Picker ? static_cast<glassespick*>(win)->controls() : static_cast<DebugInfo*>(win)->controls();
    QWidget* target = focus.isEmpty() ? win : control<QWidget>(controls, qPrintable(focus));
    // An ordinary key goes first and must leave the window open, so that the close that follows is
    // due to Escape and not to just any key press.
    QTest::keyClick(target, Qt::Key_A);
    QVERIFY(win->isVisible());
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(!win->isVisible());
    // Shown again by its button, as after its close button.
    QTest::mouseClick(which == Picker ? w.pickglassbut : w.InfoDebug, Qt::LeftButton);
    QTRY_VERIFY(win->isVisible());
}

void tst_SecondaryWindows::placedClearOfWhatOpensAndUsesThem_data()
{
    QTest::addColumn<QSize>("owner");
    QTest::newRow("the main window as large as the screen") << QSize(1270, 990);
    QTest::newRow("the main window at its restored size") << QSize(522, 385);
}

void tst_SecondaryWindows::placedClearOfWhatOpensAndUsesThem()
{
    QFETCH(QSize, owner);
    duoscope& w = *s_.window;
    w.setGeometry(QRect(QPoint(4, 24), owner));
    // The window system may apply the new geometry late, so the size is awaited before any control
    // is measured.
    QTRY_COMPARE(w.size(), owner);
    QRect column;
    // The union is one bounding rectangle, so the gaps between these controls must stay uncovered
    // as well.
    for (const char* name : {"Label1", "Label3", "Centerpick", "iRed_center", "InfoDebug", "FulScr_But"})
        column |= onScreen(control<QWidget>(w.controls(), name));

    QTest::mouseClick(w.InfoDebug, Qt::LeftButton);
    DebugInfo* debug = w.debugInfo();
    QTRY_VERIFY(debug->isVisible());
    // The frame is used rather than the client area, so that a title bar or border lying over a
    // control counts too.
    const QRect d = debug->frameGeometry();
    QVERIFY2(!d.intersects(onScreen(w.InfoDebug)), "over Debug");
    QVERIFY2(!d.intersects(column), "over the left column");
    for (const PictureSurface* surface : {&w.IMainImage, &w.iCenter, &w.IrightImage, &w.IleftImage}) {
        QVERIFY(w.face(*surface)->isVisible());
        // Only the part inside the main window shows.
        const QRect shown = onScreen(w.face(*surface)).intersected(onScreen(&w));
        QVERIFY2(!d.intersects(shown), qPrintable(w.face(*surface)->objectName()));
    }
    // The available area leaves out panels and docks, so the window may not come up beneath them.
    QVERIFY(debug->screen()->availableGeometry().contains(d));

    QTest::mouseClick(w.pickglassbut, Qt::LeftButton);
    glassespick* picker = w.glassesPicker();
    QTRY_VERIFY(picker->isVisible());
    const QRect p = picker->frameGeometry();
    QVERIFY2(!p.intersects(onScreen(w.pickglassbut)), "over Pick Glasses");
    QVERIFY2(!p.intersects(onScreen(w.flickerfast)), "over Flicker");
    QVERIFY2(!p.intersects(column), "over the left column");
    QVERIFY(picker->screen()->availableGeometry().contains(p));
    // Only the row 1270 wide gets here; the one 522 wide has just the checks above.
    if (owner.width() > 1000) {
        // Room enough: the picker comes up centred over the main window.
        QVERIFY2((p.center() - w.frameGeometry().center()).manhattanLength() <= 4,
                 qPrintable(QStringLiteral("%1,%2").arg(p.center().x()).arg(p.center().y())));
    }
}

int main(int argc, char** argv)
{
    // Created before any widget and, being declared first, destroyed after the test object and the
    // session it holds.
    QApplication app(argc, argv);
    applyApplicationLook();
    tst_SecondaryWindows test;
    // The result is the number of failed tests, so the process exits with 0 only when all pass.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_secondary_windows.moc"
