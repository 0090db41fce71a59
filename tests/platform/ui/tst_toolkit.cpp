// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit adapter: the timer's rules, the message service, pointer codes and key
// codes, the click rule, picture views, and windows built from a control table.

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

#include "platform/picture/surface.h"
#include "platform/base/timer.h"
#include "platform/ui/controls.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/surfacewidget.h"
#include "platform/ui/toolkit.h"
#include "tests/support/imagecompare.h"
#include "tests/support/layoutcheck.h"

using namespace duo;

namespace {

// Records the mouse presses that reach it.
class PressCounter : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;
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
    QImage img(w, h, QImage::Format_RGB32);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            img.setPixel(x, y, x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return img;
}

} // namespace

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
    void clickRule_data();
    void clickRule();
    void everyClickableControlKeepsTheClickRule_data();
    void everyClickableControlKeepsTheClickRule();
    void stretchingViewScalesOnceToItsBox();
    void viewWithoutStretchTakesPictureSize_data();
    void viewWithoutStretchTakesPictureSize();
    void channelPictureShowsAsItsWholePicture_data();
    void channelPictureShowsAsItsWholePicture();
    void disabledViewPassesMouseToTheWindowBeneath();
    void controlsComeFromTheTable();
    void captionsTakeTheTextTheirBackNeeds_data();
    void captionsTakeTheTextTheirBackNeeds();
    void inputControlsLieAboveDrawnOnes();
};

void tst_Toolkit::timerWithIntervalZeroNeverTicks()
{
    Timer t;
    QSignalSpy ticks(&t, &Timer::timeout);
    t.setInterval(0);
    t.setEnabled(true);
    QVERIFY(t.Enabled()); // still counts as running
    QVERIFY(!ticks.wait(150));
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
    t.setInterval(200); // the count starts again now
    const qint64 resetAt = clock.elapsed();
    QVERIFY(ticks.wait(2000));
    // Without the restart the tick would come 80 ms after the reset; a coarse timer may come
    // up to 5 % early, so the bound sits well between the two.
    QVERIFY2(clock.elapsed() >= resetAt + 150, qPrintable(QString::number(clock.elapsed() - resetAt)));
}

void tst_Toolkit::timerHandlerIsNeverReentered()
{
    Timer t;
    int depth = 0, deepest = 0, runs = 0;
    connect(&t, &Timer::timeout, this, [&] {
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
    t.setInterval(1);
    t.setEnabled(true);
    QTRY_VERIFY(runs >= 3);
    t.setEnabled(false);
    QCOMPARE(deepest, 1);
}

void tst_Toolkit::disabledTimerIsSilent()
{
    Timer t;
    QSignalSpy ticks(&t, &Timer::timeout);
    t.setInterval(10);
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
    MessageService::setAnswerer([&](const QString& text) { seen << text; });
    MessageService::show(nullptr, QStringLiteral("first"));
    MessageService::show(nullptr, QStringLiteral("second"));
    MessageService::setAnswerer({});
    QCOMPARE(seen, (QStringList{"first", "second"}));
}

void tst_Toolkit::realMessageBoxIsTitledAndModal()
{
    // Recorded while the box is up, checked once it is closed: a check that failed in
    // there would leave the box open and the test waiting.
    QString title, text;
    int buttons = -1, width = -1;
    bool modal = false, active = false;
    QTimer closer;
    closer.setInterval(5);
    connect(&closer, &QTimer::timeout, this, [&] {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                box = b;
        if (!box)
            return;
        closer.stop();
        active = QApplication::activeModalWidget() == box;
        title = box->windowTitle();
        text = box->text();
        buttons = int(box->buttons().size());
        modal = box->isModal();
        width = box->width();
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            box->reject();
    });
    closer.start();
    MessageService::show(nullptr, QStringLiteral("hello"));
    QVERIFY(!closer.isActive()); // a box was up
    QVERIFY(active);
    QCOMPARE(title, QStringLiteral("Duoscope"));
    QCOMPARE(text, QStringLiteral("hello"));
    QCOMPARE(buttons, 1);
    QVERIFY(modal);
    // A short message must not narrow the box below what a title bar needs for the whole
    // title: a bold title font larger than the text, beside the frame's icon and buttons.
    QVERIFY2(width >= titleBarRoom(title), qPrintable(QStringLiteral("%1 < %2").arg(width).arg(titleBarRoom(title))));
    QFont bold = QApplication::font();
    bold.setBold(true);
    bold.setPixelSize(14);
    QVERIFY(titleBarRoom(title) >= QFontMetrics(bold).horizontalAdvance(title) + 4 * 24);
    QVERIFY(titleBarRoom(title + title) > titleBarRoom(title));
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
    QTest::newRow("Print") << int(Qt::Key_Printer) << 42;
    QTest::newRow("Print Screen") << int(Qt::Key_Print) << 44;
    QTest::newRow("F1") << int(Qt::Key_F1) << 112;
    QTest::newRow("F12") << int(Qt::Key_F12) << 123;
    QTest::newRow("Enter") << int(Qt::Key_Return) << 13;
    QTest::newRow("space") << int(Qt::Key_Space) << 32;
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

// Steps of the mouse on a control: "press", "double" (the second press of a double click),
// "release", each with "-out" for outside the control, "right-" for the right button.
QMouseEvent mouseStep(const QString& step, const QRect& area)
{
    const bool right = step.startsWith(QLatin1String("right-"));
    const QString what = right ? step.mid(6) : step;
    const bool outside = what.endsWith(QLatin1String("-out"));
    const QString kind = outside ? what.chopped(4) : what;
    QEvent::Type type = QEvent::MouseButtonRelease;
    if (kind == QLatin1String("press"))
        type = QEvent::MouseButtonPress;
    else if (kind == QLatin1String("double"))
        type = QEvent::MouseButtonDblClick;
    const Qt::MouseButton button = right ? Qt::RightButton : Qt::LeftButton;
    const QPointF at = outside ? QPointF(area.right() + 5, area.center().y()) : QPointF(area.center());
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    return QMouseEvent(type, at, at, button, held, Qt::NoModifier);
}

void addClickRows()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("clicks");
    auto row = [](const char* name, const char* steps, int clicks) {
        QTest::newRow(name) << QString::fromLatin1(steps).split(QLatin1Char(' ')) << clicks;
    };
    row("press and release inside", "press release", 1);
    row("released outside", "press release-out", 0);
    row("release with no press", "release", 0);
    row("pressed outside, released inside", "press-out release", 0);
    row("right button", "right-press right-release", 0);
    row("right release ends no left press", "press right-release", 0);
    row("left press, right release, left release", "press right-release release", 1);
    row("second release after a click", "press release release", 1);
    row("double click is two clicks", "press release double release", 2);
    row("two clicks", "press release press release", 2);
}

void tst_Toolkit::clickRule_data()
{
    addClickRows();
}

void tst_Toolkit::clickRule()
{
    QFETCH(QStringList, steps);
    QFETCH(int, clicks);
    const QRect area(0, 0, 40, 20);
    ClickRule rule;
    int made = 0;
    for (const QString& step : steps) {
        const QMouseEvent e = mouseStep(step, area);
        if (rule.completes(e, area)) {
            ++made;
            QVERIFY2(e.type() == QEvent::MouseButtonRelease, qPrintable(step)); // only a release ends a click
        }
    }
    QCOMPARE(made, clicks);
}

void tst_Toolkit::everyClickableControlKeepsTheClickRule_data()
{
    addClickRows();
}

void tst_Toolkit::everyClickableControlKeepsTheClickRule()
{
    QFETCH(QStringList, steps);
    QFETCH(int, clicks);
    // The three controls that make clicks of their own, each sent the events as the
    // toolkit delivers them.
    QWidget window;
    window.resize(300, 100);
    auto* label = new QLabel(QStringLiteral("Right"), &window);
    label->setGeometry(0, 0, 90, 21);
    int labelClicks = 0;
    onClick(label, [&] { ++labelClicks; });
    auto* view = new PictureView(&window);
    view->setGeometry(100, 0, 90, 40);
    QSignalSpy viewClicks(view, &PictureView::clicked);
    PictureSurface surface(60, 30);
    auto* face = new SurfaceWidget(surface, &window);
    face->move(200, 0);
    QSignalSpy faceClicks(face, &SurfaceWidget::clicked);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(view), static_cast<QWidget*>(face)}) {
        for (const QString& step : steps) {
            QMouseEvent e = mouseStep(step, w->rect());
            QApplication::sendEvent(w, &e);
        }
    }
    QCOMPARE(labelClicks, clicks);
    QCOMPARE(int(viewClicks.count()), clicks);
    QCOMPARE(int(faceClicks.count()), clicks);
}

void tst_Toolkit::stretchingViewScalesOnceToItsBox()
{
    PictureView v;
    v.resize(33, 25);
    v.setBorder(true);
    v.setStretch(true);
    const Picture big(stripes(3000, 2000));
    v.setPicture(big);
    QCOMPARE(v.size(), QSize(33, 25));              // the box does not follow the picture
    QCOMPARE(v.shownImage().size(), QSize(31, 23)); // inside the border
    QVERIFY(v.picture().sharesPixelsWith(big));     // the picture itself is kept unscaled
    const QImage shown = v.shownImage();
    QCOMPARE(QColor(shown.pixel(2, 10)), QColor(255, 0, 0));
    QCOMPARE(QColor(shown.pixel(28, 10)), QColor(0, 0, 255));
    // Painting again uses the same scaled copy: nothing is scaled per paint.
    const qint64 before = v.shownImage().cacheKey();
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    v.repaint();
    QCOMPARE(v.shownImage().cacheKey(), before);
    QCOMPARE(v.grab().toImage().pixelColor(2, 10), QColor(255, 0, 0));
}

void tst_Toolkit::channelPictureShowsAsItsWholePicture_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("stretch");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("view");
    for (int c = 0; c < 3; ++c) {
        for (const bool view : {false, true}) {
            const QByteArray name = QByteArray("channel ") + QByteArray::number(c) + (view ? " view" : " plane");
            QTest::newRow(name + ", stretched far") << c << true << QSize(3001, 1999) << view;
            QTest::newRow(name + ", stretched near") << c << true << QSize(70, 50) << view;
            QTest::newRow(name + ", own size") << c << false << QSize(97, 61) << view;
        }
    }
}

void tst_Toolkit::channelPictureShowsAsItsWholePicture()
{
    // A view shows a channel picture (one byte a pixel) exactly as the whole picture of the
    // same colour numbers: its scaled copy and what it paints.
    QFETCH(int, channel);
    QFETCH(bool, stretch);
    QFETCH(QSize, size);
    QFETCH(bool, view);
    const auto c = static_cast<Channel>(channel);
    QImage plane = makeChannelPlane(size.width(), size.height(), c);
    QImage whole(size, QImage::Format_RGB32);
    // A view's raster: the channel's levels, and other colours in the other channels.
    QImage viewed(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const auto v = static_cast<std::uint8_t>((x * 7 + y * 13 + x * y) & 0xff);
            plane.scanLine(y)[x] = v;
            whole.setPixel(x, y, channelPixel(c, v));
            viewed.setPixel(x, y, (qRgb(x * 3, y * 5, x + y) & ~channelMask(c)) | channelPixel(c, v));
        }
    PictureView a, b;
    for (PictureView* v : {&a, &b}) {
        v->resize(41, 29);
        v->setStretch(stretch);
    }
    a.setPicture(Picture::ofChannel(view ? viewed : plane, c));
    b.setPicture(Picture(whole));
    QCOMPARE(a.size(), b.size());
    DUO_COMPARE_IMAGES(expandedRaster(a.shownImage(), a.shownChannel()), b.shownImage());
    DUO_COMPARE_IMAGES(a.grab().toImage(), b.grab().toImage());
}

void tst_Toolkit::viewWithoutStretchTakesPictureSize_data()
{
    QTest::addColumn<bool>("border");
    QTest::addColumn<bool>("stretchedFirst"); // Stretch on when the picture comes, then off
    QTest::addColumn<QSize>("size");
    QTest::newRow("no border") << false << false << QSize(159, 134);
    QTest::newRow("border") << true << false << QSize(161, 136);
    QTest::newRow("no border, stretch turned off") << false << true << QSize(159, 134);
    QTest::newRow("stretch turned off keeps the border") << true << true << QSize(161, 136);
}

void tst_Toolkit::viewWithoutStretchTakesPictureSize()
{
    QFETCH(bool, border);
    QFETCH(bool, stretchedFirst);
    QFETCH(QSize, size);
    PictureView v;
    v.resize(10, 10);
    v.setBorder(border);
    v.setStretch(stretchedFirst);
    v.setPicture(Picture(stripes(159, 134)));
    QCOMPARE(v.size(), stretchedFirst ? QSize(10, 10) : size);
    v.setStretch(false);
    QCOMPARE(v.size(), size);
    // The picture at its own size, just inside the border.
    const QImage shot = v.grab().toImage();
    const int in = border ? 1 : 0;
    QCOMPARE(shot.pixelColor(in, in), QColor(255, 0, 0));
    QCOMPARE(shot.pixelColor(in + 158, in + 133), QColor(0, 0, 255));
    v.setPicture(Picture());
    QCOMPARE(v.size(), size); // no picture, no new size
}

void tst_Toolkit::disabledViewPassesMouseToTheWindowBeneath()
{
    PressCounter window;
    window.resize(300, 300);
    auto* v = new PictureView(&window);
    v->move(120, 100);
    v->setPicture(Picture(stripes(50, 50)));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(v, &PictureView::clicked);

    // Through the window, so that the toolkit picks the widget under the pointer.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(130, 110));
    QCOMPARE(clicks.count(), 1); // enabled: the view takes it
    QCOMPARE(window.presses, 0);

    v->setEnabled(false);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(130, 110));
    QCOMPARE(clicks.count(), 1); // disabled: the window beneath gets it, in its pixels
    QCOMPARE(window.presses, 1);
    QCOMPARE(window.last, QPoint(130, 110));
}

void tst_Toolkit::controlsComeFromTheTable()
{
    static constexpr ControlSpec table[] = {
        button("okButton", "OK", {10, 20, 65, 25}),
        label("hint", "Hello", {5, 60, 100, 17})
            .hidden()
            .colors(RGB(255, 255, 0), RGB(0, 0, 128))
            .cursor(Pointer::Crosshair),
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
    QCOMPARE(window.findChild<QLabel*>("hint"), control<QLabel>(c, "hint"));
    auto* hint = control<QLabel>(c, "hint");
    QVERIFY(hint->isHidden());
    QCOMPARE(hint->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    QCOMPARE(hint->palette().color(QPalette::Window), QColor(0, 0, 128));
    QCOMPARE(pointerCode(hint), Pointer::Crosshair);
    QCOMPARE(control<QLineEdit>(c, "name")->text(), QStringLiteral("0"));
    QWidget* inFrame = c.value("inFrame");
    QCOMPARE(inFrame->parentWidget(), c.value("frame"));
    QCOMPARE(inFrame->geometry(), QRect(16, 40, 81, 25));
}

void tst_Toolkit::captionsTakeTheTextTheirBackNeeds_data()
{
    QTest::addColumn<int>("back"); // a colour number
    QTest::addColumn<QColor>("text");
    const QColor white(255, 255, 255), black(0, 0, 0);
    QTest::newRow("pure blue") << int(RGB(0, 0, 255)) << white;
    QTest::newRow("dark blue") << int(RGB(0, 0, 128)) << white;
    QTest::newRow("black") << int(RGB(0, 0, 0)) << white;
    QTest::newRow("dark grey") << int(RGB(64, 64, 64)) << white;
    QTest::newRow("dark red") << int(RGB(128, 0, 0)) << white;
    QTest::newRow("purple") << int(RGB(128, 0, 128)) << white;
    QTest::newRow("mid grey") << int(RGB(128, 128, 128)) << black;
    QTest::newRow("pure red") << int(RGB(255, 0, 0)) << black;
    QTest::newRow("green") << int(RGB(0, 192, 0)) << black;
    QTest::newRow("yellow") << int(RGB(255, 255, 0)) << black;
    QTest::newRow("light grey") << int(RGB(192, 192, 192)) << black;
    QTest::newRow("button face") << int(ButtonFace) << black;
    QTest::newRow("white") << int(RGB(255, 255, 255)) << black;
}

void tst_Toolkit::captionsTakeTheTextTheirBackNeeds()
{
    QFETCH(int, back);
    QFETCH(QColor, text);
    QCOMPARE(toQColor(readableTextOn(back)), text);
    // A row that gives a back colour alone gets the text colour with it, on every kind
    // that has a caption; a row that gives both keeps its own.
    const ControlSpec table[] = {
        graphicButton("graphic", "Blue", {0, 0, 65, 25}).backColor(back),
        button("plain", "Plain", {0, 30, 65, 25}).backColor(back),
        label("caption", "Caption", {0, 60, 65, 17}).backColor(back),
        checkBox("check", "Check", {0, 80, 65, 17}).backColor(back),
        label("given", "Given", {0, 100, 65, 17}).colors(RGB(255, 128, 0), back),
    };
    QWidget window;
    const Controls c = buildControls(&window, table);
    QCOMPARE(c.value("graphic")->palette().color(QPalette::ButtonText), text);
    QCOMPARE(c.value("plain")->palette().color(QPalette::ButtonText), text);
    QCOMPARE(c.value("caption")->palette().color(QPalette::WindowText), text);
    QCOMPARE(c.value("check")->palette().color(QPalette::WindowText), text);
    QCOMPARE(c.value("given")->palette().color(QPalette::WindowText), QColor(255, 128, 0));
}

void tst_Toolkit::inputControlsLieAboveDrawnOnes()
{
    // Each drawn control comes after a button, box or bar it overlaps; in each layer the
    // later row still lies above the earlier one.
    static constexpr ControlSpec table[] = {
        button("first", "First", {0, 0, 60, 25}),
        button("second", "Second", {50, 0, 60, 25}),
        textBox("box", "0", {0, 40, 60, 19}),
        hScrollBar("bar", {0, 70, 60, 17}),
        view("lowView", {40, 30, 60, 60}),
        view("highView", {70, 30, 60, 60}),
        label("caption", "Over", {20, 10, 100, 40}).colors(RGB(255, 255, 255), RGB(0, 0, 0)),
        circle("dot", {10, 60, 30, 30}, RGB(255, 0, 0)),
        frame("group", "Pick", {150, 0, 100, 100}),
        label("inGroupLabel", "Below", {10, 10, 80, 40}).inside("group"),
        optionButton("inGroup", "One", {10, 20, 80, 25}).inside("group"),
        label("overGroup", "Over the frame", {140, 50, 50, 20}),
    };
    QWidget window;
    window.resize(260, 110);
    const Controls c = buildControls(&window, table);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QStringList faults = test::drawnAboveInput(&window);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    QVERIFY(test::liesAbove(c.value("second"), c.value("first")));
    QVERIFY(test::liesAbove(c.value("highView"), c.value("lowView")));
    QVERIFY(test::liesAbove(c.value("caption"), c.value("lowView")));
    QVERIFY(test::liesAbove(c.value("dot"), c.value("lowView")));
    // What the user sees and where a click goes: the button, not the label over it.
    QCOMPARE(window.childAt(QPoint(30, 15)), c.value("first"));
    QVERIFY(window.grab().toImage().pixelColor(22, 21) != QColor(0, 0, 0)); // not the label's black
    QCOMPARE(window.childAt(QPoint(30, 48)), c.value("box"));
    QCOMPARE(window.childAt(QPoint(160, 60)), c.value("group"));
}

QTEST_MAIN(tst_Toolkit)
#include "tst_toolkit.moc"
