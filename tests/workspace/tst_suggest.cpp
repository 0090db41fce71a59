// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+Shift+O in the main window: the offset boxes filled with the suggested offset of the
// loaded eyes (the nearest point at the screen), for both glasses' directions; the panel
// shown; a message instead when an eye is missing or the eyes share no detail.

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "chooser_driver.h"
#include "platform/base/glasses.h"
#include "tests/support/stereo_scene.h"
#include "workspace/duoscope.h"

using namespace duo;
using namespace duo::test;

class tst_Suggest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fillsOffsetBoxes_data();
    void fillsOffsetBoxes();
    void refusals_data();
    void refusals();

private:
    void load(QLabel* label, const QString& file);
    static void pressSuggest(duoscope* w);
    QTemporaryDir dir_;
    WorkspaceSession session_;
};

void tst_Suggest::initTestCase()
{
    QVERIFY(dir_.isValid());
    // The near box at parallax -12, the left eye 5 rows low.
    const StereoScene s = layeredScene({0, 1, 0, 5});
    QVERIFY(s.right().save(dir_.filePath("right.bmp")) && s.left().save(dir_.filePath("left.bmp")));
    QImage flat(320, 240, QImage::Format_RGB32);
    flat.fill(qRgb(100, 110, 120));
    QVERIFY(flat.save(dir_.filePath("flat.bmp")));
    QDir::setCurrent(dir_.path());
}

void tst_Suggest::init()
{
    session_.start();
}

void tst_Suggest::cleanup()
{
    session_.stop();
}

void tst_Suggest::load(QLabel* label, const QString& file)
{
    answerChooser({file, QString(), false});
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(label->text(), file);
}

// The key as a user presses it: to the active main window, once the chooser is gone.
void tst_Suggest::pressSuggest(duoscope* w)
{
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    // Through the window system, where shortcuts are matched.
    QTest::keyClick(w->windowHandle(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
}

void tst_Suggest::fillsOffsetBoxes_data()
{
    QTest::addColumn<int>("glasses");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::newRow("Blue/Red: the left picture read further on") << int(Glasses::BlueRed) << "12"
                                                                << "5";
    QTest::newRow("Red/Blue: the right picture read back") << int(Glasses::RedBlue) << "-12"
                                                           << "-5";
}

void tst_Suggest::fillsOffsetBoxes()
{
    QFETCH(int, glasses);
    QFETCH(QString, x);
    QFETCH(QString, y);
    duoscope* w = session_.window.get();
    load(w->Label1, "right.bmp");
    load(w->Label2, "left.bmp");
    w->GlassTyp = std::int16_t(glasses);
    QVERIFY(w->xtexta->isHidden());
    pressSuggest(w);
    QCOMPARE(w->xtexta->text(), x);
    QCOMPARE(w->ytexta->text(), y);
    QVERIFY(!w->xtexta->isHidden());
    QVERIFY2(session_.messages.isEmpty(), qPrintable(session_.messages.join('\n')));
    // The eyes are as they were loaded: only the boxes changed.
    QCOMPARE(w->IleftImage.picture().image(), QImage(dir_.filePath("left.bmp")).convertToFormat(QImage::Format_RGB32));
}

void tst_Suggest::refusals_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("message");
    QTest::newRow("no left picture") << QString()
                                     << "Load a Right and a Left picture first: the offset is suggested from both.";
    QTest::newRow("no detail in common")
        << "flat.bmp"
        << "Cannot suggest an offset: the pictures have too little detail in common to align.";
}

void tst_Suggest::refusals()
{
    QFETCH(QString, left);
    QFETCH(QString, message);
    duoscope* w = session_.window.get();
    load(w->Label1, "right.bmp");
    if (!left.isEmpty())
        load(w->Label2, left);
    w->xtexta->setText("3");
    pressSuggest(w);
    QCOMPARE(session_.messages, QStringList{message});
    QCOMPARE(w->xtexta->text(), QString("3"));
}

QTEST_MAIN(tst_Suggest)
#include "tst_suggest.moc"
