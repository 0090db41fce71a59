// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a user sees it on a desktop: the outer size it is restored to, the
// smallest size it can be made, the flat colours of its graphical buttons, and a keyboard
// focus that shows on the black window.

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "workspace/duoscope.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/toolkit.h"

using namespace duo;

namespace {

// The pixels of an image whose colour differs from the same pixel of another by at least
// 48 in one channel.
int clearlyChanged(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int changed = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            if (std::max({qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q))}) >= 48)
                ++changed;
        }
    return changed;
}

} // namespace

class tst_WindowLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void restoredToTheOuterSizeOfTheLayout_data();
    void restoredToTheOuterSizeOfTheLayout();
    void smallestSizeKeepsTheStartPictureAndTheLeftColumn();
    void graphicalButtonsAreFlat_data();
    void graphicalButtonsAreFlat();
    void captionsReadOnTheirButtons_data();
    void captionsReadOnTheirButtons();
    void keyboardFocusShows();

private:
    std::unique_ptr<duoscope> w_;
};

void tst_WindowLook::initTestCase()
{
    applyApplicationLook();
}

void tst_WindowLook::init()
{
    w_ = std::make_unique<duoscope>();
}

void tst_WindowLook::cleanup()
{
    w_.reset();
}

void tst_WindowLook::restoredToTheOuterSizeOfTheLayout_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::newRow("from maximised") << false;
    QTest::newRow("from full screen") << true;
}

void tst_WindowLook::restoredToTheOuterSizeOfTheLayout()
{
    QFETCH(bool, fullScreen);
    if (fullScreen)
        w_->showFullScreen();
    else
        w_->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    QTRY_VERIFY(w_->width() > 526);
    w_->showNormal();
    // The offscreen platform draws a frame of its own, so the client is smaller than 526 x 412.
    QTRY_COMPARE(w_->frameGeometry().size(), QSize(526, 412));
    const QMargins frame = w_->windowHandle()->frameMargins();
    QVERIFY(!frame.isNull());
    QCOMPARE(w_->size(), QSize(526, 412).shrunkBy(frame));
    // Once the restore has settled, a size the user gives it stays.
    QTRY_VERIFY((w_->resize(600, 450), QCoreApplication::processEvents(), w_->size() == QSize(600, 450)));
}

void tst_WindowLook::smallestSizeKeepsTheStartPictureAndTheLeftColumn()
{
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    w_->resize(50, 50);
    QCOMPARE(w_->size(), w_->minimumSize());
    const QRect seen = w_->rect();
    QStringList cut;
    for (const char* name : {"MainImage1", "Label1", "Label2", "Label3", "Rightpick", "Leftpick", "Centerpick",
                             "iRed_right", "iBlue_left", "iRed_center", "Spectrum_side", "FulScr_But", "InfoDebug"})
        if (!seen.contains(w_->controls().value(QString::fromLatin1(name))->geometry()))
            cut << QString::fromLatin1(name);
    QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("cut at the smallest size: ") + cut.join(", ")));
    // The restored size must hold it, under a frame such as openbox draws (1, 1, 20, 5).
    QVERIFY(QRect(QPoint(), QSize(526, 412).shrunkBy({1, 20, 1, 5})).contains(seen));
}

void tst_WindowLook::graphicalButtonsAreFlat_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QColor>("face");
    QTest::newRow("Debug: light grey") << "InfoDebug" << QColor(192, 192, 192);
    QTest::newRow("Red") << "redpic" << QColor(255, 0, 0);
    QTest::newRow("Green") << "greenpic" << QColor(0, 192, 0);
    QTest::newRow("Blue") << "bluepic" << QColor(0, 0, 255);
}

void tst_WindowLook::graphicalButtonsAreFlat()
{
    QFETCH(QString, button);
    QFETCH(QColor, face);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    QWidget* b = w_->controls().value(button);
    b->show();
    const QImage shot = b->grab().toImage();
    // Inside the 2-pixel edges: the face colour in every row of the two side strips and in
    // every column of the strips below the top edge and above the bottom edge.
    QStringList wrong;
    auto check = [&](int x, int y) {
        if (QColor(shot.pixel(x, y)) != face && wrong.size() < 4)
            wrong << QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(QColor(shot.pixel(x, y)).name());
    };
    for (int y = 2; y < shot.height() - 2; ++y)
        for (int x : {2, 3, shot.width() - 4, shot.width() - 3})
            check(x, y);
    for (int x = 2; x < shot.width() - 2; ++x)
        for (int y : {2, shot.height() - 3})
            check(x, y);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
}

void tst_WindowLook::captionsReadOnTheirButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QColor>("caption");
    QTest::newRow("Debug: black on light grey") << "InfoDebug" << QColor(0, 0, 0);
    QTest::newRow("Red: black on red") << "redpic" << QColor(0, 0, 0);
    QTest::newRow("Green: black on green") << "greenpic" << QColor(0, 0, 0);
    QTest::newRow("Blue: white on pure blue") << "bluepic" << QColor(255, 255, 255);
}

void tst_WindowLook::captionsReadOnTheirButtons()
{
    QFETCH(QString, button);
    QFETCH(QColor, caption);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    QWidget* b = w_->controls().value(button);
    b->show();
    // Inside the edges, the caption's strokes are the only pixels not of the face: their
    // cores have about the caption's colour (the edges are blended into the face).
    const QImage shot = b->grab().toImage().copy(b->rect().adjusted(4, 4, -4, -4));
    int strokes = 0;
    constexpr int Near = 64;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor p(shot.pixel(x, y));
            strokes += std::abs(p.red() - caption.red()) < Near && std::abs(p.green() - caption.green()) < Near
                && std::abs(p.blue() - caption.blue()) < Near;
        }
    QVERIFY2(strokes >= 8, qPrintable(QStringLiteral("%1 pixels of %2").arg(strokes).arg(caption.name())));
}

void tst_WindowLook::keyboardFocusShows()
{
    w_->show();
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    QSet<QWidget*> candidates;
    for (QWidget* c : std::as_const(w_->controls()))
        if (c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus))
            candidates.insert(c);
    QVERIFY(candidates.size() >= 8);

    // Tab through the window as a user does; each control is seen with the focus and
    // again once the focus has moved on.
    // The part of a control inside the window, with a margin for a focus ring drawn around it.
    auto seen = [this](QWidget* c) { return c->geometry().adjusted(-2, -2, 2, 2) & w_->rect(); };
    auto shot = [&](QWidget* c) { return w_->grab(seen(c)).toImage(); };
    QHash<QWidget*, QImage> focused;
    QSet<QWidget*> compared;
    QStringList unseen;
    QWidget* previous = nullptr;
    for (qsizetype step = 0; step < 2 * candidates.size() + 2 && compared.size() < candidates.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w_.get(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (previous && previous != now && focused.contains(previous) && !compared.contains(previous)) {
            compared.insert(previous);
            // Clearly: at least half the control's outline changes colour strongly.
            const QRect part = seen(previous);
            if (clearlyChanged(focused.value(previous), shot(previous)) < part.width() + part.height() - 8)
                unseen << previous->objectName();
        }
        if (now && candidates.contains(now))
            focused.insert(now, shot(now));
        previous = now;
    }
    QCOMPARE(compared.size(), candidates.size());
    QVERIFY2(unseen.isEmpty(), qPrintable(QStringLiteral("focus hard to see on: ") + unseen.join(", ")));
}

QTEST_MAIN(tst_WindowLook)
#include "tst_window_look.moc"
