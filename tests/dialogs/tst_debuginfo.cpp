// SPDX-License-Identifier: GPL-3.0-or-later
// The debug window on its own: its cells from a reading, filled when made and by
// "Recalculate Info" only, pictures as snapshots, and "OK" and the frame's close hiding it.

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "dialogs/debuginfo.h"
#include "platform/ui/pictureview.h"
#include "tests/support/imagecompare.h"

using namespace duo;

namespace {

// Tests a debug window that takes its values from a callback. A helper makes fixed sets of values,
// told apart by a generation number, and every test hands the window a lambda returning such a
// set, in some tests counting the calls. The tests then look controls up by name and compare
// texts, places, pictures and visibility. Each test builds its own window on the stack, so no
// state passes between them. A changed generation can reach the window only when its callback runs
// again.
QImage filled(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Generations 0 and 1 differ in the right path, the rate, the delay and the left width, so a
// refilled window can be told from a stale one by four cells. The other members stay the same.
DebugReading reading(int generation)
{
    DebugReading r;
    r.PRightImage = QStringLiteral("/p/right%1.bmp").arg(generation);
    r.PLeftImage = QStringLiteral("Cut from Main");
    r.PCenterImage = QStringLiteral("/p/centre.jpg");
    r.Flicker_Rate = generation == 0 ? QStringLiteral("120") : QStringLiteral("7.5");
    r.MonitorDelay = generation == 0 ? 0 : -2.25;
    r.xtexta = QStringLiteral("abc");
    r.ytexta = QStringLiteral("-4");
    // The stated size is unlike the picture's own 40 by 30, so the expected texts "400" and "300"
    // show that the cells come from the numbers and not from the picture.
    r.IMainImage = {400, 300, Picture(filled(40, 30, qRgb(10, 20, 30)))};
    r.IleftImage = {12 + generation, 9, Picture(filled(12, 9, qRgb(200, 0, 0)))};
    // An empty picture still carries a size: its cells must read "0" and "13" while the view
    // Image3 stays empty.
    r.IrightImage = {0, 13, Picture()};
    return r;
}

} // namespace

class tst_DebugInfo : public QObject {
    Q_OBJECT
private slots:
    void windowAndCells_data();
    void windowAndCells();
    void filledOnlyWhenMadeAndOnRecalculate();
    void okAndTheFrameHide_data();
    void okAndTheFrameHide();
    void typedTextsShowAsTyped_data();
    void typedTextsShowAsTyped();
};

void tst_DebugInfo::windowAndCells_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("text");
    // The geometry is relative to the control's parent, and the texts are those of generation 0,
    // so a changed value in reading() needs its row changed too.
    QTest::addColumn<QRect>("place");
    QTest::newRow("debug_1") << "debug_1"
                             << "/p/right0.bmp" << QRect(128, 8, 273, 17);
    QTest::newRow("debug_2") << "debug_2"
                             << "Cut from Main" << QRect(128, 32, 273, 17);
    QTest::newRow("debug_3") << "debug_3"
                             << "/p/centre.jpg" << QRect(128, 56, 273, 17);
    QTest::newRow("main width") << "Label6"
                                << "400" << QRect(136, 144, 41, 17);
    QTest::newRow("main height") << "Label7"
                                 << "300" << QRect(200, 144, 41, 17);
    QTest::newRow("left width") << "Label23"
                                << "12" << QRect(8, 208, 49, 17);
    QTest::newRow("left height") << "Label24"
                                 << "9" << QRect(8, 232, 49, 17);
    QTest::newRow("right width") << "Label26"
                                 << "0" << QRect(112, 208, 49, 17);
    QTest::newRow("right height") << "Label28"
                                  << "13" << QRect(112, 232, 49, 17);
    QTest::newRow("rate") << "Label12"
                          << "120" << QRect(304, 376, 49, 17);
    QTest::newRow("black delay") << "Label16"
                                 << "0" << QRect(424, 376, 57, 17);
    QTest::newRow("y offset") << "Label20"
                              << "-4" << QRect(192, 368, 41, 17);
    QTest::newRow("x offset as typed") << "Label19"
                                       << "abc" << QRect(192, 392, 41, 17);
    QTest::newRow("caption") << "Label14"
                             << "TimerMillSEC = 1000/Flicker-RATE" << QRect(328, 328, 169, 17);
    QTest::newRow("left caption") << "Label21"
                                  << "Left" << QRect(8, 184, 25, 17);
}

void tst_DebugInfo::windowAndCells()
{
    QFETCH(QString, cell);
    QFETCH(QString, text);
    QFETCH(QRect, place);
    DebugInfo d([] { return reading(0); });
    d.show();
    QCOMPARE(d.windowTitle(), QStringLiteral("Debug Information about current variables and Windows"));
    auto* l = control<QLabel>(d.controls(), qPrintable(cell));
    QCOMPARE(l->text(), text);
    QCOMPARE(l->geometry(), place);
    // Every control lies inside the window, the buttons included.
    for (QWidget* c : d.controls())
        QVERIFY2(d.rect().contains(c->geometry()), qPrintable(c->objectName()));
}

void tst_DebugInfo::filledOnlyWhenMadeAndOnRecalculate()
{
    int generation = 0;
    int reads = 0;
    // The lambda captures by reference, so a later change to generation is seen by the same
    // callback without making a new window.
    DebugInfo d([&] {
        ++reads;
        return reading(generation);
    });
    // The count is already 1 before any show: the constructor itself reads the values.
    QCOMPARE(reads, 1);
    auto* image1 = control<PictureView>(d.controls(), "Image1");
    DUO_COMPARE_IMAGES(image1->picture().image(), filled(40, 30, qRgb(10, 20, 30)));
    QVERIFY(control<PictureView>(d.controls(), "Image3")->picture().isEmpty());

    // The source changes here, but hiding and showing must not read it again, so the old path
    // stays in the cell until Command1 is clicked.
    generation = 1;
    d.hide();
    d.show();
    QCOMPARE(reads, 1);
    QCOMPARE(control<QLabel>(d.controls(), "debug_1")->text(), QStringLiteral("/p/right0.bmp"));

    QTest::mouseClick(control<QPushButton>(d.controls(), "Command1"), Qt::LeftButton);
    QCOMPARE(reads, 2);
    QCOMPARE(control<QLabel>(d.controls(), "debug_1")->text(), QStringLiteral("/p/right1.bmp"));
    QCOMPARE(control<QLabel>(d.controls(), "Label12")->text(), QStringLiteral("7.5"));
    QCOMPARE(control<QLabel>(d.controls(), "Label16")->text(), QStringLiteral("-2.25"));
    // The left width is 12 + generation, so the second reading gives 13.
    QCOMPARE(control<QLabel>(d.controls(), "Label23")->text(), QStringLiteral("13"));
}

void tst_DebugInfo::okAndTheFrameHide_data()
{
    QTest::addColumn<bool>("fromFrame");
    QTest::newRow("OK") << false;
    QTest::newRow("closed from its frame") << true;
}

void tst_DebugInfo::okAndTheFrameHide()
{
    QFETCH(bool, fromFrame);
    int reads = 0;
    DebugInfo d([&] {
        ++reads;
        return reading(0);
    });
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    if (fromFrame)
        QVERIFY(!d.close()); // the close is refused, the window hides instead
    else
        QTest::mouseClick(control<QPushButton>(d.controls(), "Closewin"), Qt::LeftButton);
    QVERIFY(!d.isVisible());
    d.show();
    // Showing the window again after either way of hiding must reuse the first reading, so the
    // count stays at 1.
    QCOMPARE(reads, 1);
    QCOMPARE(control<QLabel>(d.controls(), "debug_1")->text(), QStringLiteral("/p/right0.bmp"));
}

void tst_DebugInfo::typedTextsShowAsTyped_data()
{
    QTest::addColumn<QString>("cell");
    QTest::newRow("x offset") << "Label19";
    QTest::newRow("y offset") << "Label20";
    QTest::newRow("rate") << "Label12";
    QTest::newRow("path") << "debug_1";
}

void tst_DebugInfo::typedTextsShowAsTyped()
{
    // Text that looks like markup is shown with its angle brackets, not as bold type.
    QFETCH(QString, cell);
    const QString typed = QStringLiteral("<b>7</b>");
    DebugInfo d([&] {
        DebugReading r = reading(0);
        // One string goes into four members, so whichever cell the row names must show it.
        r.xtexta = r.ytexta = r.Flicker_Rate = r.PRightImage = typed;
        return r;
    });
    auto* l = control<QLabel>(d.controls(), qPrintable(cell));
    QCOMPARE(l->text(), typed);
    // The text comparison alone is not enough, because QLabel::text() returns the source string
    // even when it is drawn as rich text. Drawn as markup, the label would need room for a "7"
    // alone; the size hint must instead cover all eight characters.
    QVERIFY2(l->sizeHint().width() >= l->fontMetrics().horizontalAdvance(typed), qPrintable(cell));
}

// Supplies main() with an application object and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_DebugInfo)
#include "tst_debuginfo.moc"
