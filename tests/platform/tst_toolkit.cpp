// The toolkit adapter: the timer's rules, the message service, pointer codes and key
// codes, picture views, and windows built from a control table.

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "platform/ui/controls.h"
#include "tests/support/imagecompare.h"
#include "platform/ui/pictureview.h"
#include "platform/timer.h"
#include "platform/ui/toolkit.h"

using namespace duo;

namespace {

// Records the mouse presses that reach it.
class PressCounter : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;
    // In the coordinates of this widget, which lets a test see whether a press that came by way of
    // a child was translated.
    QPoint last;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        ++presses;
        last = e->position().toPoint();
    }
};

QImage stripes(int w, int h)
{
    // The middle is w / 2 rounded down: at width 159, columns 0 to 78 are red and 79 to 158 blue.
    QImage img(w, h, QImage::Format_RGB32);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            img.setPixel(x, y, x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return img;
}

} // namespace

// Most of these tests depend on a running event loop: QSignalSpy::wait, qWait and QTRY_VERIFY turn
// it while they wait. The answerer of MessageService is shared by all tests, so one that sets it
// must clear it again.
class tst_Toolkit : public QObject {
    Q_OBJECT
private slots:
    void timerWithIntervalZeroNeverTicks();
    void settingIntervalRestartsTheCount();
    void timerHandlerIsNeverReentered();
    void disabledTimerIsSilent();
    void messagesGoThroughTheService();
    void realMessageBoxIsTitledAndModal();
    void pointerCodes_data();
    void pointerCodes();
    void virtualKeys_data();
    void virtualKeys();
    void stretchingViewScalesOnceToItsBox();
    void viewWithoutStretchTakesPictureSize();
    void disabledViewPassesMouseToTheWindowBeneath();
    void controlsComeFromTheTable();
    void clickOnALabel();
};

void tst_Toolkit::timerWithIntervalZeroNeverTicks()
{
    Timer t;
    QSignalSpy ticks(&t, &Timer::timeout);
    // A plain QTimer with interval 0 fires on every pass of the event loop. Here 0 means no ticks
    // at all, while the timer still reports itself enabled.
    t.setInterval(0);
    t.setEnabled(true);
    QVERIFY(t.Enabled()); // still counts as running
    QVERIFY(!ticks.wait(150));
    // The interval is changed on a timer that is already enabled, and that alone must start the
    // ticking, without another setEnabled.
    t.setInterval(5); // and ticks as soon as it has an interval
    QVERIFY(ticks.wait(1000));
}

void tst_Toolkit::settingIntervalRestartsTheCount()
{
    Timer t;
    QSignalSpy ticks(&t, &Timer::timeout);
    t.setInterval(200);
    t.setEnabled(true);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(120);
    QCOMPARE(ticks.count(), 0);
    // The same value again, so a shortcut that ignores an unchanged interval would fail. Had the
    // old count gone on, the tick would come about 80 ms from now (200 - 120); a restarted one
    // needs the full 200.
    t.setInterval(200); // the count starts again now
    const qint64 resetAt = clock.elapsed();
    QVERIFY(ticks.wait(2000));
    // Measured from the reset, with 5 ms allowed for timer inaccuracy.
    QVERIFY2(clock.elapsed() >= resetAt + 195, qPrintable(QString::number(clock.elapsed() - resetAt)));
}

void tst_Toolkit::timerHandlerIsNeverReentered()
{
    Timer t;
    int depth = 0, deepest = 0, runs = 0;
    connect(&t, &Timer::timeout, this, [&] {
        // depth counts the handlers running at this moment and deepest keeps the highest value
        // seen. A tick delivered inside processEvents would enter this lambda again and raise it
        // to 2.
        ++depth;
        ++runs;
        deepest = std::max(deepest, depth);
        // A handler that waits while processing events, as a command waiting for the
        // file chooser does: the timer's own ticks come due meanwhile.
        QElapsedTimer c;
        c.start();
        while (c.elapsed() < 30)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        --depth;
    });
    // With 1 ms between ticks and 30 ms in the handler, many ticks fall due while it is still
    // busy.
    t.setInterval(1);
    t.setEnabled(true);
    // Three runs show that ticks held back during a handler do not stop the timer for good: it
    // goes on once the handler has returned.
    QTRY_VERIFY(runs >= 3);
    t.setEnabled(false);
    QCOMPARE(deepest, 1);
}

void tst_Toolkit::disabledTimerIsSilent()
{
    Timer t;
    QSignalSpy ticks(&t, &Timer::timeout);
    t.setInterval(10);
    // Setting an interval does not start the timer; it takes setEnabled as well.
    QVERIFY(!ticks.wait(100)); // never enabled
    t.setEnabled(true);
    QVERIFY(ticks.wait(1000));
    t.setEnabled(false);
    ticks.clear();
    QVERIFY(!ticks.wait(100));
}

void tst_Toolkit::messagesGoThroughTheService()
{
    QStringList seen;
    // With an answerer set, texts go to it instead of a message box, so show returns without
    // anyone having to click.
    MessageService::setAnswerer([&](const QString& text) { seen << text; });
    MessageService::show(nullptr, QStringLiteral("first"));
    MessageService::show(nullptr, QStringLiteral("second"));
    // Clearing the answerer brings back the real box, which realMessageBoxIsTitledAndModal needs.
    MessageService::setAnswerer({});
    QCOMPARE(seen, (QStringList{"first", "second"}));
}

void tst_Toolkit::realMessageBoxIsTitledAndModal()
{
    QString title, text;
    int buttons = -1;
    bool modal = false;
    // Has to be queued before show, which does not return while the box is open. The box runs its
    // own event loop, and that loop calls this lambda to inspect and close it.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failed check here leaves only the lambda, not the test. The values outside then keep
        // their starting contents, and the comparisons after show fail as well.
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        buttons = int(box->buttons().size());
        modal = box->isModal();
        // Pressing OK ends the box, and with it the wait inside show. The properties are read
        // before this, while the box surely exists.
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    MessageService::show(nullptr, QStringLiteral("hello"));
    QCOMPARE(title, QStringLiteral("Duoscope"));
    QCOMPARE(text, QStringLiteral("hello"));
    QCOMPARE(buttons, 1);
    QVERIFY(modal);
}

void tst_Toolkit::pointerCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("shape");
    QTest::newRow("1 arrow") << 1 << int(Qt::ArrowCursor);
    QTest::newRow("2 crosshair") << 2 << int(Qt::CrossCursor);
    QTest::newRow("11 hourglass") << 11 << int(Qt::WaitCursor);
    QTest::newRow("13 arrow with hourglass") << 13 << int(Qt::BusyCursor);
}

void tst_Toolkit::pointerCodes()
{
    QFETCH(int, code);
    QFETCH(int, shape);
    // The mapping is checked three ways: from code to shape, as applied to a widget, and read back
    // from the widget's cursor. Reading back works only while no two codes share a shape.
    QCOMPARE(int(pointerShape(Pointer(code))), shape);
    QWidget w;
    setPointer(&w, Pointer(code));
    QCOMPARE(int(w.cursor().shape()), shape);
    QCOMPARE(int(pointerCode(&w)), code);
}

void tst_Toolkit::virtualKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("code");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 27;
    // Two Qt keys with similar names: Key_Printer is the Print key with code 42, and Key_Print is
    // Print Screen with code 44.
    QTest::newRow("Print") << int(Qt::Key_Printer) << 42;
    QTest::newRow("Print Screen") << int(Qt::Key_Print) << 44;
    QTest::newRow("F1") << int(Qt::Key_F1) << 112;
    // Function keys are numbered in sequence, so F12 is 112 + 11 = 123.
    QTest::newRow("F12") << int(Qt::Key_F12) << 123;
    QTest::newRow("Enter") << int(Qt::Key_Return) << 13;
    QTest::newRow("space") << int(Qt::Key_Space) << 32;
    // Letters and digits have the code of their ASCII character, the upper-case one for letters: A
    // is 65 and 7 is 55.
    QTest::newRow("A") << int(Qt::Key_A) << 65;
    QTest::newRow("7") << int(Qt::Key_7) << 55;
}

void tst_Toolkit::virtualKeys()
{
    QFETCH(int, key);
    QFETCH(int, code);
    const QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QCOMPARE(virtualKeyCode(e), code);
}

void tst_Toolkit::stretchingViewScalesOnceToItsBox()
{
    PictureView v;
    v.resize(33, 25);
    v.setBorder(true);
    v.setStretch(true);
    const Picture big(stripes(3000, 2000));
    v.setPicture(big);
    QCOMPARE(v.size(), QSize(33, 25));       // the box does not follow the picture
    // The border takes one pixel on each side: 33 - 2 by 25 - 2.
    QCOMPARE(v.shownImage().size(), QSize(31, 23)); // inside the border
    QVERIFY(v.picture().sharesPixelsWith(big)); // the picture itself is kept unscaled
    const QImage shown = v.shownImage();
    // The colours meet near column 15 of the 31, where scaling may blend them, so the samples are
    // taken far from it, at columns 2 and 28.
    QCOMPARE(QColor(shown.pixel(2, 10)), QColor(255, 0, 0));
    QCOMPARE(QColor(shown.pixel(28, 10)), QColor(0, 0, 255));
    // Painting again uses the same scaled copy: nothing is scaled per paint.
    const qint64 before = v.shownImage().cacheKey();
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    // repaint paints at once instead of queueing the work, so a copy scaled anew during painting
    // would already show as a different cacheKey on the next line.
    v.repaint();
    QCOMPARE(v.shownImage().cacheKey(), before);
    QCOMPARE(v.grab().toImage().pixelColor(2, 10), QColor(255, 0, 0));
}

void tst_Toolkit::viewWithoutStretchTakesPictureSize()
{
    PictureView v;
    v.resize(10, 10);
    v.setPicture(Picture(stripes(159, 134)));
    // Without stretch the view grows from 10 x 10 to the size of the picture, the opposite of the
    // stretched view above.
    QCOMPARE(v.size(), QSize(159, 134));
    v.setPicture(Picture());
    QCOMPARE(v.size(), QSize(159, 134)); // no picture, no new size
}

void tst_Toolkit::disabledViewPassesMouseToTheWindowBeneath()
{
    PressCounter window;
    window.resize(300, 300);
    // The window owns the view and deletes it. Once placed, the view covers x 120 to 169 and y 100
    // to 149, so a click at (130, 110) falls on it.
    auto* v = new PictureView(&window);
    v->move(120, 100);
    v->setPicture(Picture(stripes(50, 50)));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(v, &PictureView::clicked);

    // Through the window, so that the toolkit picks the widget under the pointer.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(130, 110));
    QCOMPARE(clicks.count(), 1);   // enabled: the view takes it
    QCOMPARE(window.presses, 0);

    v->setEnabled(false);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(130, 110));
    QCOMPARE(clicks.count(), 1);   // disabled: the window beneath gets it, in its pixels
    QCOMPARE(window.presses, 1);
    // The position is the one in the window, (130, 110), not (10, 10) as seen from the view.
    QCOMPARE(window.last, QPoint(130, 110));
}

void tst_Toolkit::controlsComeFromTheTable()
{
    // The table is a compile-time constant. Its first strings are the names by which the controls
    // are found later, and inside() refers to another row by such a name.
    static constexpr ControlSpec table[] = {
        button("okButton", "OK", {10, 20, 65, 25}),
        label("hint", "Hello", {5, 60, 100, 17}).hidden().colors(RGB(255, 255, 0), RGB(0, 0, 128)).cursor(Pointer::Crosshair),
        textBox("name", "0", {5, 90, 49, 19}),
        frame("frame", "Pick", {150, 40, 100, 100}),
        optionButton("inFrame", "One", {16, 40, 81, 25}).inside("frame"),
    };
    QWidget window;
    const Controls c = buildControls(&window, table);
    auto* ok = control<QPushButton>(c, "okButton");
    QCOMPARE(ok->objectName(), QStringLiteral("okButton"));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QCOMPARE(ok->geometry(), QRect(10, 20, 65, 25));
    // The same label can be reached in two ways, by object name through the window and by key in
    // the returned map, and both must give the same widget.
    QCOMPARE(window.findChild<QLabel*>("hint"), control<QLabel>(c, "hint"));
    auto* hint = control<QLabel>(c, "hint");
    // isHidden tells whether the label itself was hidden. isVisible would prove nothing, since the
    // window is never shown and so none of its children is visible.
    QVERIFY(hint->isHidden());
    QCOMPARE(hint->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    QCOMPARE(hint->palette().color(QPalette::Window), QColor(0, 0, 128));
    QCOMPARE(pointerCode(hint), Pointer::Crosshair);
    QCOMPARE(control<QLineEdit>(c, "name")->text(), QStringLiteral("0"));
    QWidget* inFrame = c.value("inFrame");
    QCOMPARE(inFrame->parentWidget(), c.value("frame"));
    // The position counts from the frame, not from the window: with the frame at (150, 40), the
    // button stands at (166, 80) in the window.
    QCOMPARE(inFrame->geometry(), QRect(16, 40, 81, 25));
}

void tst_Toolkit::clickOnALabel()
{
    QLabel label(QStringLiteral("Right"));
    label.resize(105, 21);
    int clicks = 0;
    // QLabel has no clicked signal of its own, so onClick must work out a click from the press and
    // release, and the cases below mark its limits.
    onClick(&label, [&] { ++clicks; });
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(clicks, 1);
    QTest::mouseClick(&label, Qt::RightButton, {}, QPoint(10, 10));
    QCOMPARE(clicks, 1);
    // Pressed inside, released outside: no click.
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(10, 10));
    // x = 300 lies far beyond the 105 pixels of the label, but the release is still sent to it, so
    // the handler has to check the position itself.
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(300, 10));
    QCOMPARE(clicks, 1);
}

// Widgets need a full QApplication, unlike the picture file and surface tests.
QTEST_MAIN(tst_Toolkit)
#include "tst_toolkit.moc"
