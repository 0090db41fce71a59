// SPDX-License-Identifier: GPL-3.0-or-later
// duoscope-cli's channel anaglyph against the main window's own Render: the same two
// files, the same glasses and offset, clicked through the window, give the same picture.

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "image_fun/anaglyph_methods.h"
#include "platform/base/glasses.h"
#include "platform/formats/picturefile.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/toolkit.h"
#include "tests/support/imagecompare.h"
#include "tests/support/picture_fixtures.h"
#include "workspace/duoscope.h"

using namespace duo;
using namespace duo::test;

// Renders one stereo pair by two routes and requires the same image from both. The set-up writes
// one right picture and three left ones into a temporary folder that all rows share. Each data row
// then drives a fresh window through its fields and button, reads the same files again for a
// direct renderAnaglyph call, and compares the two results.
class tst_CliMatchesWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void channelMethodIsTheWindowsRender_data();
    void channelMethodIsTheWindowsRender();

private:
    QTemporaryDir dir_;
};

void tst_CliMatchesWindow::initTestCase()
{
    QVERIFY(dir_.isValid());
    MessageService::setAnswerer([](const QString&) {});
    // Each picture gets its own seed, so swapped eyes would change the result. The left ones match
    // the right's 40x30, exceed it at 52x37 or fall short at 31x22.
    writeFile(dir_.filePath("right.bmp"), encode(noise(40, 30, 1), "bmp"));
    writeFile(dir_.filePath("left.bmp"), encode(noise(40, 30, 2), "bmp"));
    writeFile(dir_.filePath("wide_left.bmp"), encode(noise(52, 37, 3), "bmp"));
    writeFile(dir_.filePath("small_left.bmp"), encode(noise(31, 22, 4), "bmp"));
}

void tst_CliMatchesWindow::channelMethodIsTheWindowsRender_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<bool>("redFromLeft");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    // 3 files x 2 lens orders x 3 offsets give 18 rows, such as "wide_left.bmp, Red/Blue, (5, 3)".
    for (const char* left : {"left.bmp", "wide_left.bmp", "small_left.bmp"})
        for (bool redFromLeft : {false, true})
            for (const QPoint offset : {QPoint(0, 0), QPoint(5, 3), QPoint(-5, 0)})
                QTest::addRow("%s, %s, (%d, %d)", left, redFromLeft ? "Red/Blue" : "Blue/Red", offset.x(), offset.y())
                    << QString::fromLatin1(left) << redFromLeft << offset.x() << offset.y();
}

void tst_CliMatchesWindow::channelMethodIsTheWindowsRender()
{
    QFETCH(QString, left);
    QFETCH(bool, redFromLeft);
    QFETCH(int, dx);
    QFETCH(int, dy);

    duoscope w;
    // Must agree with firstLensLeft below: true means RedBlue here and the left eye behind the
    // first lens there.
    w.GlassTyp = redFromLeft ? Glasses::RedBlue : Glasses::BlueRed;
    w.loadSourceFile(duoscope::Source::Right, dir_.filePath("right.bmp"));
    w.loadSourceFile(duoscope::Source::Left, dir_.filePath(left));
    w.xtexta->setText(QString::number(dx));
    w.ytexta->setText(QString::number(dy));
    // Glasses, files and offsets have to be set before this click, which triggers the render.
    QTest::mouseClick(w.RenImagBut, Qt::LeftButton);
    const QImage window = w.MainImage1->picture().image();

    const PictureLoad r = LoadPicture(dir_.filePath("right.bmp"));
    const PictureLoad l = LoadPicture(dir_.filePath(left));
    QVERIFY(r.ok() && l.ok());
    AnaglyphOptions options;
    options.method = AnaglyphMethod::Channels;
    options.lenses.firstLensLeft = redFromLeft;
    // The row offsets run from -5 to 5, so narrowing to 16 bits loses nothing.
    options.dx = static_cast<std::int16_t>(dx);
    options.dy = static_cast<std::int16_t>(dy);
    const Picture tool = renderAnaglyph(r.picture, l.picture, options);

    // Checked first, so a click that rendered nothing fails here and not as a picture mismatch.
    QVERIFY(!window.isNull());
    DUO_COMPARE_IMAGES(tool.image(), window);
}

// The window needs a widget application, which this macro creates before running the rows.
QTEST_MAIN(tst_CliMatchesWindow)
#include "tst_cli_matches_window.moc"
