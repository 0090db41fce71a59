// SPDX-License-Identifier: GPL-3.0-or-later
// The program as a user meets it, with the shipped sample pair: every step is a click, a
// typed text or a mouse move on the real main window and its secondary windows, and every
// result is checked against what the picture files themselves say it must be.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "tests/e2e/user_driver.h"
#include "tests/support/imagecompare.h"
#include "workspace/fulscrn.h"
#include "platform/ui/pictureview.h"

using namespace duo;
using namespace duo::test;

namespace {

// The wall's eye offset in the sample pair (see samples/README.md).
constexpr int SampleOffset = 12;

const QStringList EyeSamples = {QStringLiteral("sample_right.jpg"), QStringLiteral("sample_left.jpg")};

QImage shown(const PictureView* v)
{
    return v->picture().image();
}

} // namespace

class tst_UserRuns : public QObject {
    Q_OBJECT
private slots:
    void init() {}
    void cleanup() { s_.stop(); }

    void typicalRun_data();
    void typicalRun();
    void flicker_data();
    void flicker();
    void splitCombineFullScreen();
    void crop();
    void printedLines();

private:
    // Loads the two eye samples through "Right" and "Left".
    void loadEyes();

    SampleSession s_;
    UserDriver user_;
};

void tst_UserRuns::loadEyes()
{
    duoscope* w = s_.window();
    QVERIFY(user_.load(w, "Label1", QStringLiteral("sample_right.jpg")));
    QVERIFY(user_.load(w, "Label2", QStringLiteral("sample_left.jpg")));
    DUO_USER_OK(user_);
    QCOMPARE(w->Label1->text(), QStringLiteral("sample_right.jpg"));
    QCOMPARE(w->Label2->text(), QStringLiteral("sample_left.jpg"));
}

void tst_UserRuns::typicalRun_data()
{
    QTest::addColumn<QByteArray>("option");
    QTest::addColumn<bool>("redFromRight");
    QTest::addColumn<int>("dx");
    QTest::newRow("Blue/Red, the wall's offset") << QByteArray("Option2") << true << SampleOffset;
    QTest::newRow("Red/Blue, the wall's offset") << QByteArray("Option1") << false << SampleOffset;
    QTest::newRow("Blue/Red, no offset") << QByteArray("Option2") << true << 0;
}

// "Right", "Left", "Pick Glasses", "Offset x,y", the x offset typed, "Render", "Save BMP".
void tst_UserRuns::typicalRun()
{
    QFETCH(QByteArray, option);
    QFETCH(bool, redFromRight);
    QFETCH(int, dx);
    s_.start(EyeSamples);
    duoscope* w = s_.window();
    loadEyes();
    QVERIFY(user_.pickGlasses(w, option.constData()));
    QVERIFY(user_.typeOffset(w, dx));
    QVERIFY(user_.click(w, "RenImagBut"));
    QVERIFY(user_.save(w, QStringLiteral("anaglyph")));
    DUO_USER_OK(user_);
    QVERIFY2(s_.session.messages.isEmpty(), qPrintable(s_.session.messages.join(QLatin1Char('\n'))));

    const QImage expected = expectedAnaglyph(readPicture(s_.path(QStringLiteral("sample_right.jpg"))),
                                             readPicture(s_.path(QStringLiteral("sample_left.jpg"))), redFromRight, dx);
    QCOMPARE(expected.size(), QSize(800 - dx, 600));
    const QImage saved = readPicture(s_.path(QStringLiteral("anaglyph.bmp")));
    DUO_COMPARE_IMAGES(saved, expected);
    // What the user saw is what was saved, at its own size.
    DUO_COMPARE_IMAGES(shown(w->MainImage1), expected);
    QCOMPARE(w->MainImage1->size(), expected.size());
}

void tst_UserRuns::flicker_data()
{
    QTest::addColumn<QString>("blackFrames");
    // 10 flips a second: each eye (two steps) or each black pause (four steps) 100 ms;
    // with 5 black frames a second each eye stays up 200 ms. Long enough for the sampling
    // below to see every step on a loaded machine.
    QTest::newRow("two steps") << QStringLiteral("0");
    QTest::newRow("with black frames") << QStringLiteral("5");
}

// "Pick Glasses", "Flicker" chosen, the rate and the black frames typed, "Flicker" twice.
void tst_UserRuns::flicker()
{
    QFETCH(QString, blackFrames);
    const bool black = blackFrames != QLatin1String("0");
    s_.start(EyeSamples);
    duoscope* w = s_.window();
    loadEyes();

    QVERIFY(!w->flickerfast->isVisible());
    QVERIFY(user_.click(w, "pickglassbut"));
    QWidget* picker = w->glassesPicker();
    QVERIFY(picker);
    QVERIFY(user_.click(picker, "Option3"));
    QVERIFY(user_.type(picker, "Text1", QStringLiteral("10")));
    QVERIFY(user_.type(picker, "Text2", blackFrames));
    QVERIFY(user_.click(picker, "closeglasses"));
    DUO_USER_OK(user_);
    QVERIFY(w->flickerfast->isVisible());

    const QImage right = readPicture(s_.path(QStringLiteral("sample_right.jpg")));
    const QImage left = readPicture(s_.path(QStringLiteral("sample_left.jpg")));
    // What the main display shows, sampled far more often than it changes, repeats dropped:
    // L left, R right, B black (the display hidden over the black window), ? anything else.
    QString seen;
    QTimer sampler;
    sampler.setInterval(5);
    auto sample = [&] {
        QChar now = QLatin1Char('?');
        if (!w->MainImage1->isVisible())
            now = QLatin1Char('B');
        else if (shown(w->MainImage1) == left)
            now = QLatin1Char('L');
        else if (shown(w->MainImage1) == right)
            now = QLatin1Char('R');
        if (seen.isEmpty() || seen.back() != now)
            seen += now;
    };
    connect(&sampler, &QTimer::timeout, this, sample);
    sampler.start();
    QVERIFY(user_.click(w, "flickerfast"));
    QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 9, 10000);
    QVERIFY(user_.click(w, "flickerfast"));
    DUO_USER_OK(user_);
    sample();
    const qsizetype stopped = seen.size();
    // Five flips' time without a change proves the playback stopped.
    QTest::qWait(500);
    sampler.stop();
    QCOMPARE(seen.size(), stopped);

    // The start picture first, then the cycle from the left picture on.
    QCOMPARE(seen.front(), QLatin1Char('?'));
    const QString cycle = black ? QStringLiteral("LBRB") : QStringLiteral("LR");
    const QString played = seen.mid(1);
    QString expected;
    while (expected.size() < played.size())
        expected += cycle;
    expected.truncate(played.size());
    QCOMPARE(played, expected);
}

// The side-by-side sample loaded as centre, "Split Main", "Combine R/L", "Full Screen",
// Escape.
void tst_UserRuns::splitCombineFullScreen()
{
    s_.start({QStringLiteral("sample_pair.jps")});
    duoscope* w = s_.window();
    QVERIFY(user_.load(w, "Label3", QStringLiteral("sample_pair.jps")));
    DUO_USER_OK(user_);
    const QImage pair = readPicture(s_.path(QStringLiteral("sample_pair.jps")));
    QCOMPARE(pair.size(), QSize(1600, 600));
    DUO_COMPARE_IMAGES(shown(w->MainImage1), pair);

    QVERIFY(user_.click(w, "splitimagebut"));
    DUO_USER_OK(user_);
    // Each half is 4 columns narrower than half the picture's outer width; the left half
    // starts at column 0, the right half at the middle. A .jps holds its pair cross-eyed:
    // the left half is the right eye.
    const QImage leftHalf = pair.copy(0, 0, 798, 600);
    const QImage rightHalf = pair.copy(800, 0, 798, 600);
    DUO_COMPARE_IMAGES(shown(w->Rightpick), leftHalf);
    DUO_COMPARE_IMAGES(shown(w->Leftpick), rightHalf);
    DUO_COMPARE_IMAGES(shown(w->MainImage1), leftHalf);
    // The labels name the halves after the centre (shortened to fit their boxes).
    QVERIFY2(w->Label1->text().startsWith(QLatin1String("R_sampl")), qPrintable(w->Label1->text()));
    QVERIFY2(w->Label2->text().startsWith(QLatin1String("L_sampl")), qPrintable(w->Label2->text()));

    QVERIFY(user_.click(w, "Savetwo"));
    DUO_USER_OK(user_);
    QVERIFY2(s_.session.messages.isEmpty(), qPrintable(s_.session.messages.join(QLatin1Char('\n'))));
    // The left eye (the file's right half), the right eye beside it, one black column at
    // the right edge: the pair turned parallel.
    QImage combined(798 + 798 + 1, 600, QImage::Format_RGB32);
    combined.fill(Qt::black);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 798; ++x) {
            combined.setPixel(x, y, rightHalf.pixel(x, y));
            combined.setPixel(798 + x, y, leftHalf.pixel(x, y));
        }
    DUO_COMPARE_IMAGES(shown(w->MainImage1), combined);

    QVERIFY(user_.click(w, "FulScr_But"));
    DUO_USER_OK(user_);
    FulSCRN* full = w->fullScreen();
    QVERIFY(full);
    QVERIFY(QTest::qWaitForWindowExposed(full));
    QVERIFY(full->isFullScreen());
    PictureView* image = full->Image1;
    DUO_COMPARE_IMAGES(shown(image), combined);
    QCOMPARE(image->geometry(), QRect(QPoint(-8, 0), combined.size()));
    // Enter is no way out; Escape is.
    QTest::keyClick(full, Qt::Key_Return);
    QVERIFY(full->isVisible());
    QTest::keyClick(full, Qt::Key_Escape);
    QTRY_VERIFY(!full->isVisible());
    QVERIFY(w->isVisible());
}

// Render with the wall's offset, "Image Tools", "Left Single Crop", the first corner set by
// a move with the left button held and the second with the right, "Crop Now".
void tst_UserRuns::crop()
{
    s_.start(EyeSamples);
    duoscope* w = s_.window();
    loadEyes();
    QVERIFY(user_.typeOffset(w, SampleOffset));
    QVERIFY(user_.click(w, "RenImagBut"));
    QVERIFY(user_.click(w, "tools"));
    QVERIFY(user_.click(w, "singlecrop"));
    DUO_USER_OK(user_);

    // The pointer is over the main display, which passes its moves to the window; its
    // top-left corner is the picture's (0, 0). Each corner is where the last move with its
    // button held ended: the press and the first move lie elsewhere.
    const QPoint first(40, 30), second(343, 254);
    PictureView* main = w->MainImage1;
    QVERIFY(main->rect().contains(second));
    QTest::mousePress(main, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(main, QPoint(20, 10));
    QTest::mouseMove(main, first);
    QTest::mouseRelease(main, Qt::LeftButton, {}, first);
    QTest::mousePress(main, Qt::RightButton, {}, QPoint(400, 300));
    QTest::mouseMove(main, QPoint(380, 280));
    QTest::mouseMove(main, second);
    QTest::mouseRelease(main, Qt::RightButton, {}, second);
    auto text = [&](const char* name) { return user_.find<QLineEdit>(w, name)->text(); };
    QCOMPARE(text("xtextb"), QStringLiteral("40"));
    QCOMPARE(text("ytextb"), QStringLiteral("30"));
    QCOMPARE(text("xtextc"), QStringLiteral("343"));
    QCOMPARE(text("ytextc"), QStringLiteral("254"));
    QCOMPARE(user_.find<QLabel>(w, "Label4x")->text(), QStringLiteral("343"));

    QVERIFY(user_.click(w, "cropit"));
    DUO_USER_OK(user_);
    // A rectangle (x1, y1)-(x2, y2) is the outer size, 4 pixels more than what it shows:
    // the right eye keeps columns 40 to 339 and rows 30 to 250, the left eye the same moved
    // by the offset the render took.
    const QSize inner(second.x() - first.x() + 1 - 4, second.y() - first.y() + 1 - 4);
    const QImage right = readPicture(s_.path(QStringLiteral("sample_right.jpg"))).copy(QRect(first, inner));
    const QImage left =
        readPicture(s_.path(QStringLiteral("sample_left.jpg"))).copy(QRect(first + QPoint(SampleOffset, 0), inner));
    DUO_COMPARE_IMAGES(w->IrightImage.Image().image(), right);
    DUO_COMPARE_IMAGES(w->IleftImage.Image().image(), left);
    DUO_COMPARE_IMAGES(shown(w->Rightpick), right);
    DUO_COMPARE_IMAGES(shown(w->Leftpick), left);
    QCOMPARE(w->xtexta->text(), QStringLiteral("0"));

    // The cut eyes are the new pair: a render of them lines up with no offset.
    QVERIFY(user_.click(w, "tools"));
    QVERIFY(user_.click(w, "RenImagBut"));
    DUO_USER_OK(user_);
    DUO_COMPARE_IMAGES(shown(w->MainImage1), expectedAnaglyph(right, left, true, 0));
}

// Moves with the middle button held print a line each on the window, one below the other,
// for ever; more than fit the window. Repainting a part of the window draws there exactly
// what repainting all of it does.
void tst_UserRuns::printedLines()
{
    s_.start({});
    duoscope* w = s_.window();
    QTest::mousePress(w, Qt::MiddleButton, {}, QPoint(300, 700));
    for (int i = 0; i < 120; ++i)
        QTest::mouseMove(w, QPoint(300 + i % 7, 700 - i % 5));
    QTest::mouseRelease(w, Qt::MiddleButton, {}, QPoint(300, 700));
    QCOMPARE(w->printedLines().size(), 120);
    QCOMPARE(w->printedLines().back(), QStringLiteral("You're pressing the middle button."));

    QImage whole(w->size(), QImage::Format_RGB32);
    w->render(&whole);
    const int line = QFontMetrics(w->font()).height();
    for (const QRect band : {QRect(0, 0, w->width(), 1), QRect(0, 3 * line + line / 2, 500, line),
                             QRect(0, 20 * line - 1, w->width(), 2), QRect(0, w->height() - line, w->width(), line)}) {
        QImage part(band.size(), QImage::Format_RGB32);
        part.fill(Qt::magenta);
        w->render(&part, QPoint(), QRegion(band));
        DUO_COMPARE_IMAGES(part, whole.copy(band));
    }
    // The text shows: white between "Center" and "RGB" on the left, where no control lies.
    const QImage below = whole.copy(QRect(0, 250, 100, 50));
    bool white = false;
    for (int y = 0; y < below.height() && !white; ++y)
        for (int x = 0; x < below.width() && !white; ++x)
            white = qGray(below.pixel(x, y)) > 200;
    QVERIFY(white);
}

QTEST_MAIN(tst_UserRuns)
#include "tst_user_runs.moc"
