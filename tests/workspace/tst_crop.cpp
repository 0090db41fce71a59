// SPDX-License-Identifier: GPL-3.0-or-later
// The crop tool: crop mode in and out, the window's mouse moves with each button mask, the
// printed lines, and "Crop Now" on a real pair with an eye offset, with its refusals.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "tools_fixture.h"
#include "tests/support/imagecompare.h"
#include "platform/base/glasses.h"

using namespace duo;
using namespace duo::test;

namespace {

// These widgets appear on entering crop mode and go away together on leaving it. The button
// singlecrop is left out on purpose, because it switches the mode both ways and has to stay
// visible.
const char* const CropPanel[] = {"cropit", "maxlabel", "maxtexty", "maxtextx", "ylabel",
                                 "xlabel", "xtextb",   "xtextc",   "ytextb",   "ytextc"};

// A place over the main display where nothing but the window takes the mouse.
const QPoint OverMain(141, 121);

} // namespace

// Each test drives a real window: singlecrop switches crop mode, the corners come from typing or
// from mouse moves, and cropit makes the cut. Three coordinate systems meet here. Window positions
// are picture positions plus (120, 100), the corner boxes hold picture positions, and the
// rectangle they span includes a frame that takes 4 off the width and the height of the cut. The
// results are read from the eye surfaces, the text boxes, the recorded messages and grabs of the
// window.
class tst_Crop : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around every test function and every data row, so corners,
    // offsets and messages from one row cannot reach the next.
    void init();
    void cleanup();
    void cropModeInAndOut();
    void mouseMoves_data();
    void mouseMoves();
    void movesKeepWritingHiddenCornersWhileUseMouseStays();
    void cropNowCutsBothEyes_data();
    void cropNowCutsBothEyes();
    void cropNowRefuses_data();
    void cropNowRefuses();
    void cropModeOutlinesTheRectangle();
    void outlineOnlyOverAPictureTheCornersFit_data();
    void outlineOnlyOverAPictureTheCornersFit();
    void cropNowUsesUpTheRectangleAndTheOffset();

private:
    // Outline pixels along the top edge of the rectangle (x1, y)-(x2, y) in picture pixels.
    int outlinedAlong(int y, int x1, int x2);
    // Expects the upper left corner first and then the lower right one. The values are strings so
    // that tests can also type text that is not a number, or nothing.
    void typeCorners(const QString& x1, const QString& y1, const QString& x2, const QString& y2);
    ToolsSession session_;
    // Refers to the session's pointer itself and not to the window, so it follows when the session
    // puts another window there. It must be declared after session_, which has to exist when the
    // reference is bound.
    std::unique_ptr<duoscope>& w_ = session_.window;
};

void tst_Crop::init()
{
    session_.start();
    session_.openToolsRow();
}

void tst_Crop::cleanup()
{
    session_.stop();
}

void tst_Crop::typeCorners(const QString& x1, const QString& y1, const QString& x2, const QString& y2)
{
    // The boxes ending in b hold the first corner and those ending in c the second.
    const std::pair<QLineEdit*, QString> boxes[] = {
        {w_->xtextb, x1}, {w_->ytextb, y1}, {w_->xtextc, x2}, {w_->ytextc, y2}};
    for (const auto& [box, text] : boxes) {
        // Selecting everything and pressing Delete empties the box before typing. With an empty
        // text no key follows, so the box stays empty, which the "empty corner" row needs.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
}

// One button toggles the mode, so the test clicks singlecrop three times: in, out and in again
// with another picture.
void tst_Crop::cropModeInAndOut()
{
    session_.loadCenter(pattern(400, 300, 1), QStringLiteral("c.bmp"));
    QTest::mouseClick(w_->singlecrop, Qt::LeftButton);
    QCOMPARE(w_->Use_Mouse, std::int16_t{1});
    for (const char* name : CropPanel)
        QVERIFY2(shown(*w_, name), name);
    // Outer size: the inner 400 x 300 plus the frame.
    QCOMPARE(w_->maxtextx->text(), QStringLiteral("404"));
    QCOMPARE(w_->maxtexty->text(), QStringLiteral("304"));

    // The corners get values other than 0 first; otherwise the zeros expected after leaving would
    // prove nothing.
    typeCorners("1", "2", "3", "4");
    QTest::mouseClick(w_->singlecrop, Qt::LeftButton);
    QCOMPARE(w_->Use_Mouse, std::int16_t{0});
    for (const char* name : CropPanel)
        QVERIFY2(!shown(*w_, name), name);
    for (QLineEdit* box : {w_->xtextb, w_->ytextb, w_->xtextc, w_->ytextc})
        QCOMPARE(box->text(), QStringLiteral("0"));
    QVERIFY(shown(*w_, "singlecrop"));

    // The size labels are filled on entering only.
    w_->IMainImage.setPicture(Picture(pattern(10, 10, 2)));
    QTest::mouseClick(w_->singlecrop, Qt::LeftButton);
    // The 10 x 10 picture plus 4 for the frame, taken from IMainImage at the moment of entering.
    QCOMPARE(w_->maxtextx->text(), QStringLiteral("14"));
    QTest::mouseClick(w_->cropit, Qt::LeftButton);
    QCOMPARE(w_->maxtextx->text(), QStringLiteral("14"));
}

void tst_Crop::mouseMoves_data()
{
    QTest::addColumn<bool>("cropMode");
    QTest::addColumn<QList<int>>("buttons"); // pressed in this order, at OverMain
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QStringList>("corners"); // xtextb, ytextb, xtextc, ytextc afterwards
    QTest::addColumn<QStringList>("labels");  // Label4x, Label4y
    QTest::addColumn<QStringList>("printed");
    QTest::addColumn<int>("b1");
    QTest::addColumn<int>("b2");

    // The corner texts of a row in which no corner may be written.
    const QStringList zero{"0", "0", "0", "0"};
    const int L = Qt::LeftButton, R = Qt::RightButton, M = Qt::MiddleButton;
    // A corner is the pointer position minus (120, 100): (150, 130) gives 30, 30. The left button
    // writes the first corner and the right button the second, while the labels show the position
    // for any button.
    QTest::newRow("left in crop mode") << true << QList<int>{L} << QPoint(150, 130) << QStringList{"30", "30", "0", "0"}
                                       << QStringList{"30", "30"} << QStringList{} << 1 << 0;
    // The labels and the button flag still follow the mouse here; only the corners depend on crop
    // mode.
    QTest::newRow("left outside crop mode")
        << false << QList<int>{L} << QPoint(150, 130) << zero << QStringList{"30", "30"} << QStringList{} << 1 << 0;
    QTest::newRow("right in crop mode") << true << QList<int>{R} << QPoint(230, 190)
                                        << QStringList{"0", "0", "110", "90"} << QStringList{"110", "90"}
                                        << QStringList{} << 0 << 1;
    // Outside the display the two outputs differ: the corner takes the true value, 115 - 120 = -5,
    // while both labels fall to 0, even though only x is out of range.
    QTest::newRow("left of the display") << true << QList<int>{L} << QPoint(115, 130)
                                         << QStringList{"-5", "30", "0", "0"} << QStringList{"0", "0"} << QStringList{}
                                         << 1 << 0;
    QTest::newRow("above and left of the display")
        << true << QList<int>{L} << QPoint(110, 90) << QStringList{"-10", "-10", "0", "0"} << QStringList{"0", "0"}
        << QStringList{} << 1 << 0;
    QTest::newRow("above the display") << true << QList<int>{R} << QPoint(200, 95) << QStringList{"0", "0", "80", "-5"}
                                       << QStringList{"0", "0"} << QStringList{} << 0 << 1;
    // The middle button prints a line and writes no corner, even in crop mode.
    QTest::newRow("middle") << true << QList<int>{M} << QPoint(160, 140) << zero << QStringList{"40", "40"}
                            << QStringList{"You're pressing the middle button."} << 0 << 0;
    QTest::newRow("all three") << true << QList<int>{L, R, M} << QPoint(160, 140) << zero << QStringList{"40", "40"}
                               << QStringList{"You're pressing all three buttons."} << 0 << 0;
    // The button mask is the sum of left 1, right 2 and middle 4. A sum of 3 matches neither a
    // single button nor all three, so no corner is written and nothing is printed.
    QTest::newRow("left and right together (mask 3)")
        << true << QList<int>{L, R} << QPoint(160, 140) << zero << QStringList{"40", "40"} << QStringList{} << 0 << 0;
    QTest::newRow("no button") << true << QList<int>{} << QPoint(170, 150) << zero << QStringList{"50", "50"}
                               << QStringList{} << 0 << 0;
}

void tst_Crop::mouseMoves()
{
    QFETCH(bool, cropMode);
    QFETCH(QList<int>, buttons);
    QFETCH(QPoint, to);
    QFETCH(QStringList, corners);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, printed);
    QFETCH(int, b1);
    QFETCH(int, b2);
    if (cropMode)
        QTest::mouseClick(w_->singlecrop, Qt::LeftButton);

    // Real events through the window system: the press lands on the window (the main
    // display lets it through) and the moves follow the held buttons.
    QWindow* win = w_->windowHandle();
    // The pointer is put on OverMain before any press, so every row starts its drag from the same
    // place.
    QTest::mouseMove(win, OverMain);
    for (int b : buttons)
        QTest::mousePress(win, Qt::MouseButton(b), {}, OverMain);
    QTest::mouseMove(win, to);
    // The texts are read while the buttons are still held, so nothing that a release sets off can
    // change what is compared.
    const QStringList seen{w_->xtextb->text(), w_->ytextb->text(), w_->xtextc->text(), w_->ytextc->text()};
    const QStringList seenLabels{w_->Label4x->text(), w_->Label4y->text()};
    // Every pressed button is released again, last one first. Qt Test remembers held buttons, and
    // one left down would leak into later events.
    for (auto it = buttons.crbegin(); it != buttons.crend(); ++it)
        QTest::mouseRelease(win, Qt::MouseButton(*it), {}, to);

    QCOMPARE(seen, corners);
    QCOMPARE(seenLabels, labels);
    QCOMPARE(w_->printedLines(), printed);
    // Mouse_x and Mouse_y keep window coordinates, without the (120, 100) taken off: 150 where the
    // corner box says 30.
    QCOMPARE(w_->Mouse_x, Variant(to.x()));
    QCOMPARE(w_->Mouse_y, Variant(to.y()));
    // A row with 0 for both flags leaves them unchecked; it does not claim that they are 0.
    if (b1 || b2) {
        QCOMPARE(w_->Mouse_b1, Variant(b1));
        QCOMPARE(w_->Mouse_b2, Variant(b2));
        QCOMPARE(w_->Mouse_b3, std::int16_t{0});
    }
}

void tst_Crop::movesKeepWritingHiddenCornersWhileUseMouseStays()
{
    QTest::mouseClick(w_->singlecrop, Qt::LeftButton);
    // Colour spectrum mode hides the crop panel but leaves Use_Mouse at 1.
    QTest::mouseClick(w_->ColSpecB, Qt::LeftButton);
    QVERIFY(!shown(*w_, "xtextb"));
    // The handler is called directly, which allows any mask, including bits that no real button
    // here would set. The position (170, 125) gives the corner 50, 25.
    w_->MouseMove(1, 0, 170, 125);
    QCOMPARE(w_->xtextb->text(), QStringLiteral("50"));
    QCOMPARE(w_->ytextb->text(), QStringLiteral("25"));
    // Printed lines stack up one below the other and stay.
    w_->MouseMove(4, 0, 170, 125);
    w_->MouseMove(7, 0, 170, 125);
    w_->MouseMove(4 | 8, 0, 170, 125); // bits above the three buttons are ignored
    QCOMPARE(w_->printedLines(),
             (QStringList{"You're pressing the middle button.", "You're pressing all three buttons.",
                          "You're pressing the middle button."}));
}

void tst_Crop::cropNowCutsBothEyes_data()
{
    QTest::addColumn<int>("glasses");
    QTest::newRow("Blue/Red") << int(Glasses::BlueRed);
    // Same cut, but the steps that follow it are left out for this type, as the early return in
    // the test shows.
    QTest::newRow("Flicker skips the re-split") << int(Glasses::Flicker);
}

void tst_Crop::cropNowCutsBothEyes()
{
    QFETCH(int, glasses);
    const QImage right = pattern(200, 160, 1);
    const QImage left = pattern(200, 160, 2);
    session_.loadEye(true, right, QStringLiteral("r.bmp"));
    session_.loadEye(false, left, QStringLiteral("l.bmp"));
    w_->GlassTyp = static_cast<std::int16_t>(glasses);
    // Both the variables and the boxes are set because no Render runs here to carry the box values
    // over. The cut takes its shift from the variables, and the boxes are there to show whether
    // they get reset.
    w_->MXoffset = 12;
    w_->MYoffset = -5;
    w_->xtexta->setText(QStringLiteral("12"));
    w_->ytexta->setText(QStringLiteral("-5"));
    // Copies from before the cut, for the parts that it must leave alone.
    const Picture shownBefore = w_->MainImage1->picture();
    const Picture rightpickBefore = w_->Rightpick->picture();
    const Picture thumbBefore = w_->iRed_right->picture();
    const Picture iredBefore = w_->Ired.Image();

    QTest::mouseClick(w_->singlecrop, Qt::LeftButton);
    typeCorners("10", "20", "110", "120");
    QTest::mouseClick(w_->cropit, Qt::LeftButton);

    QVERIFY(session_.messages.isEmpty());
    // Outer size 101 x 101: inner 97 x 97 from (10, 20), and from (22, 15) for the left eye.
    const QImage rightCut = right.copy(10, 20, 97, 97);
    // The width is 110 - 10 + 1 = 101, less 4 for the frame, so 97. The left eye starts at 10 + 12
    // = 22 and 20 - 5 = 15. Both eyes must get the same size, or they would no longer form a pair.
    const QImage leftCut = left.copy(22, 15, 97, 97);
    DUO_COMPARE_IMAGES(w_->IrightImage.Image().image(), rightCut);
    DUO_COMPARE_IMAGES(w_->IleftImage.Image().image(), leftCut);
    DUO_COMPARE_IMAGES(w_->IMainImage.Image().image(), leftCut);
    // Only the surface IMainImage receives the left cut. The picture on the display stays the same
    // until something else sets it.
    QVERIFY(w_->MainImage1->picture() == shownBefore);
    QVERIFY(w_->iRed_right->picture() == thumbBefore);
    DUO_COMPARE_IMAGES(w_->Ired.Image().image(), iredBefore.image());
    QCOMPARE(w_->xtextb->text(), QStringLiteral("10")); // corners and crop mode stay
    QVERIFY(shown(*w_, "cropit"));
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);

    // For Flicker the channel surfaces still hold the whole right eye from loading, and the offset
    // boxes and the thumbnail keep their old content. The eye surfaces were cut all the same, as
    // checked above.
    if (glasses == Glasses::Flicker) {
        QVERIFY(w_->Rightpick->picture() == rightpickBefore);
        QCOMPARE(w_->xtexta->text(), QStringLiteral("12"));
        QCOMPARE(w_->ytexta->text(), QStringLiteral("-5"));
        DUO_COMPARE_IMAGES(w_->PR_Red.Image().image(), channelOf(right, RedPart));
        return;
    }
    // For other types the colour channels are split again from the cut eyes, so they match the new
    // size.
    DUO_COMPARE_IMAGES(w_->PR_Red.Image().image(), channelOf(rightCut, RedPart));
    DUO_COMPARE_IMAGES(w_->PR_Green.Image().image(), channelOf(rightCut, GreenPart));
    DUO_COMPARE_IMAGES(w_->PR_Blue.Image().image(), channelOf(rightCut, BluePart));
    DUO_COMPARE_IMAGES(w_->PL_Red.Image().image(), channelOf(leftCut, RedPart));
    DUO_COMPARE_IMAGES(w_->PL_Green.Image().image(), channelOf(leftCut, GreenPart));
    DUO_COMPARE_IMAGES(w_->PL_Blue.Image().image(), channelOf(leftCut, BluePart));
    QCOMPARE(w_->xtexta->text(), QStringLiteral("0"));
    QCOMPARE(w_->ytexta->text(), QStringLiteral("0"));
    QCOMPARE(w_->MXoffset, Variant(12)); // until the next Render reads the boxes
    // The thumbnails and the centre picture follow the cut too, the centre one with the left eye.
    DUO_COMPARE_IMAGES(w_->Rightpick->picture().image(), rightCut);
    DUO_COMPARE_IMAGES(w_->Leftpick->picture().image(), leftCut);
    DUO_COMPARE_IMAGES(w_->iCenter.picture().image(), leftCut);
}

void tst_Crop::cropNowRefuses_data()
{
    QTest::addColumn<QStringList>("corners");
    QTest::addColumn<int>("offsetX");
    QTest::addColumn<QString>("fix"); // what the message must point to

    // The order check also refuses equal corners: the first must be strictly left of and above the
    // second.
    QTest::newRow("all corners 0, as on entering") << QStringList{"0", "0", "0", "0"} << 0 << "left of and above";
    QTest::newRow("reversed in both directions") << QStringList{"50", "60", "10", "20"} << 0 << "left of and above";
    QTest::newRow("reversed in x only") << QStringList{"50", "20", "10", "120"} << 0 << "left of and above";
    QTest::newRow("reversed in y only") << QStringList{"10", "120", "110", "20"} << 0 << "left of and above";
    QTest::newRow("one column wide") << QStringList{"10", "20", "10", "120"} << 0 << "left of and above";
    // Columns 10 to 13 make 4, and the frame uses up all of them, so the width is 0.
    QTest::newRow("too small to keep a pixel") << QStringList{"10", "20", "13", "120"} << 0 << "too small";
    // 0.5 and 4.4 round to 0 and 4, but 1.5 and 5.4 to 2 and 5: one column too few.
    QTest::newRow("too small for the left eye after rounding")
        << QStringList{"0.5", "10", "4.4", "120"} << 1 << "too small";
    // This message is chosen when a corner cannot be read as a number; an empty box counts as
    // such.
    QTest::newRow("not a number") << QStringList{"10", "20", "abc", "120"} << 0 << "not one";
    QTest::newRow("empty corner") << QStringList{"10", "", "110", "120"} << 0 << "not one";
    QTest::newRow("beyond 16 bits") << QStringList{"10", "20", "40000", "120"} << 0 << "outside -32768 to 32767";
    // The corner 30000 fits by itself, but 30000 + 3000 = 33000 for the left eye does not, so the
    // limit applies after the shift.
    QTest::newRow("beyond 16 bits with the eye offset")
        << QStringList{"10", "20", "30000", "120"} << 3000 << "outside -32768 to 32767";
    // Every corner fits 16 bits here, so only the size can stop it: 32000 + 32000 + 1 - 4 = 63997
    // pixels each way.
    QTest::newRow("too large a picture") << QStringList{"-32000", "-32000", "32000", "32000"} << 0 << "megapixels";
}

void tst_Crop::cropNowRefuses()
{
    QFETCH(QStringList, corners);
    QFETCH(int, offsetX);
    QFETCH(QString, fix);
    const QImage right = pattern(60, 50, 1);
    const QImage left = pattern(60, 50, 2);
    session_.loadEye(true, right, QStringLiteral("r.bmp"));
    session_.loadEye(false, left, QStringLiteral("l.bmp"));
    w_->MXoffset = offsetX;
    // A successful cut would set this box to 0, so a 7 that survives shows that the refusal came
    // before any change.
    w_->xtexta->setText(QStringLiteral("7"));
    const QImage main = w_->IMainImage.Image().image();
    QTest::mouseClick(w_->singlecrop, Qt::LeftButton);
    typeCorners(corners[0], corners[1], corners[2], corners[3]);

    QTest::mouseClick(w_->cropit, Qt::LeftButton);

    // Exactly one message for each refusal, and its text must name the reason that the row
    // expects.
    QCOMPARE(session_.messages.size(), 1);
    QVERIFY2(session_.messages.first().contains(fix), qPrintable(session_.messages.first()));
    DUO_COMPARE_IMAGES(w_->IrightImage.Image().image(), right);
    DUO_COMPARE_IMAGES(w_->IleftImage.Image().image(), left);
    DUO_COMPARE_IMAGES(w_->IMainImage.Image().image(), main);
    // The channels still match the uncut eye, so no split ran either.
    DUO_COMPARE_IMAGES(w_->PR_Red.Image().image(), channelOf(right, RedPart));
    QCOMPARE(w_->xtexta->text(), QStringLiteral("7"));
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);
}

void tst_Crop::cropModeOutlinesTheRectangle()
{
    // On a black picture no pixel of the picture can pass for the outline colour.
    session_.loadCenter(solid(200, 150, qRgb(0, 0, 0)), QStringLiteral("black.bmp"));
    // Pixels of the outline's top edge in the window, for corners (20, 30)-(90, 80).
    auto outlined = [this] {
        // The grab is read with window coordinates, so this holds when one window unit is one
        // pixel of the grab.
        const QImage shot = w_->grab().toImage();
        int yellow = 0;
        for (int x = 120 + 20; x <= 120 + 90; ++x)
            yellow += shot.pixelColor(x, 100 + 30) == QColor(255, 255, 128);
        return yellow;
    };
    w_->xtextb->setText("20");
    w_->ytextb->setText("30");
    w_->xtextc->setText("90");
    w_->ytextc->setText("80");
    // The corners already form a valid rectangle, so the missing outline can only come from the
    // mode being off.
    QCOMPARE(outlined(), 0); // crop mode off
    QTest::mouseClick(w_->singlecrop, Qt::LeftButton);
    typeCorners("20", "30", "90", "80");
    // A lower bound is enough: the row spans 71 columns, and not every one has to carry the
    // outline colour.
    QVERIFY(outlined() > 20);
    typeCorners("90", "30", "20", "80"); // reversed: no rectangle
    QCOMPARE(outlined(), 0);
    typeCorners("20", "30", "90", "80");
    // The rectangle is valid again before the panel is hidden; otherwise the reversed corners
    // could explain the missing outline.
    QTest::mouseClick(w_->ColSpecB, Qt::LeftButton); // hides the crop panel
    QCOMPARE(outlined(), 0);
}

int tst_Crop::outlinedAlong(int y, int x1, int x2)
{
    const QImage shot = w_->grab().toImage();
    int yellow = 0;
    // The range is clipped to the grab, since reading a pixel outside an image gives no valid
    // colour. Corners left of the picture are allowed: x1 = -5 starts at column 115.
    for (int x = std::max(0, 120 + x1); x <= std::min(shot.width() - 1, 120 + x2); ++x)
        yellow += shot.pixelColor(x, 100 + y) == QColor(255, 255, 128);
    return yellow;
}

void tst_Crop::outlineOnlyOverAPictureTheCornersFit_data()
{
    QTest::addColumn<QStringList>("corners");
    QTest::addColumn<bool>("drawn");
    // The main display shows a 200 x 150 picture.
    QTest::newRow("inside") << QStringList{"20", "30", "90", "80"} << true;
    // The limit is the width itself and not the last column: 200 fits a picture 200 wide, and 201
    // in the next row does not.
    QTest::newRow("to the picture's edges") << QStringList{"0", "0", "200", "150"} << true;
    QTest::newRow("past the right edge") << QStringList{"20", "30", "201", "80"} << false;
    QTest::newRow("past the bottom edge") << QStringList{"20", "30", "90", "151"} << false;
    QTest::newRow("left of the picture") << QStringList{"-5", "30", "90", "80"} << false;
    QTest::newRow("above the picture") << QStringList{"20", "-1", "90", "80"} << false;
}

void tst_Crop::outlineOnlyOverAPictureTheCornersFit()
{
    QFETCH(QStringList, corners);
    QFETCH(bool, drawn);
    session_.loadCenter(blackImage(200, 150), QStringLiteral("black.bmp"));
    QTest::mouseClick(w_->singlecrop, Qt::LeftButton);
    typeCorners(corners[0], corners[1], corners[2], corners[3]);
    // For a corner above the picture the search moves to its first row, where an outline clipped
    // to the picture would show up.
    const int y = std::max(0, corners[1].toInt());
    const int outline = outlinedAlong(y, corners[0].toInt(), corners[2].toInt());
    QVERIFY2(drawn ? outline > 20 : outline == 0, qPrintable(QString::number(outline)));
    if (!drawn)
        return;
    // A smaller picture in the main display (a Render of a cut pair) no longer holds the
    // rectangle: it goes, and comes back with a picture that holds it.
    w_->MainImage1->setPicture(Picture(blackImage(60, 40)));
    // Only the display's picture changed, not the corners, so the outline must be judged afresh
    // against the picture that is shown.
    QCOMPARE(outlinedAlong(y, corners[0].toInt(), corners[2].toInt()), 0);
    w_->MainImage1->setPicture(Picture(blackImage(200, 150)));
    QVERIFY(outlinedAlong(y, corners[0].toInt(), corners[2].toInt()) > 20);
}

void tst_Crop::cropNowUsesUpTheRectangleAndTheOffset()
{
    const QImage right = pattern(200, 160, 1);
    const QImage left = pattern(200, 160, 2);
    session_.loadEye(true, right, QStringLiteral("r.bmp"));
    session_.loadEye(false, left, QStringLiteral("l.bmp"));
    // The display gets a 200 x 160 picture because the outline is drawn only when the rectangle
    // fits what is shown.
    w_->MainImage1->setPicture(Picture(right));
    w_->MXoffset = 12;
    w_->MYoffset = -5;
    w_->xtexta->setText(QStringLiteral("12"));
    w_->ytexta->setText(QStringLiteral("-5"));
    QTest::mouseClick(w_->singlecrop, Qt::LeftButton);
    typeCorners("10", "20", "110", "120");
    QVERIFY(outlinedAlong(20, 10, 110) > 20);

    QTest::mouseClick(w_->cropit, Qt::LeftButton);
    QVERIFY(session_.messages.isEmpty());
    const QImage rightCut = right.copy(10, 20, 97, 97);
    const QImage leftCut = left.copy(22, 15, 97, 97);
    DUO_COMPARE_IMAGES(w_->IleftImage.Image().image(), leftCut);
    // The rectangle is used: gone from the display, while the corner boxes keep their texts.
    QCOMPARE(outlinedAlong(20, 10, 110), 0);
    const QStringList corners{w_->xtextb->text(), w_->ytextb->text(), w_->xtextc->text(), w_->ytextc->text()};
    // The texts alone therefore do not tell whether a rectangle is still to be cut; that is kept
    // apart from the boxes.
    QCOMPARE(corners, (QStringList{"10", "20", "110", "120"}));

    // A second Crop Now with the same rectangle cuts nothing and says why.
    QTest::mouseClick(w_->cropit, Qt::LeftButton);
    // The first message since the start of the test. The count stays at 1 to the end, which shows
    // that all later cuts go through.
    QCOMPARE(session_.messages.size(), 1);
    QVERIFY2(session_.messages.first().contains("already"), qPrintable(session_.messages.first()));
    DUO_COMPARE_IMAGES(w_->IrightImage.Image().image(), rightCut);
    DUO_COMPARE_IMAGES(w_->IleftImage.Image().image(), leftCut);
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);

    // A corner set again with the mouse makes a new rectangle, drawn and cut; the eyes are
    // lined up already, so the left one is cut at the same place as the right one, whatever
    // MXoffset still holds until the next Render.
    QWindow* win = w_->windowHandle();
    // Press and move are both needed, since a corner is written by a move with the button held.
    // The end point (130, 110) gives the corner 10, 10.
    QTest::mouseMove(win, QPoint(125, 105));
    QTest::mousePress(win, Qt::LeftButton, {}, QPoint(125, 105));
    QTest::mouseMove(win, QPoint(130, 110));
    QTest::mouseRelease(win, Qt::LeftButton, {}, QPoint(130, 110));
    QCOMPARE(w_->xtextb->text(), QStringLiteral("10"));
    QCOMPARE(w_->ytextb->text(), QStringLiteral("10"));
    QTest::mouseMove(win, QPoint(175, 145));
    QTest::mousePress(win, Qt::RightButton, {}, QPoint(175, 145));
    // Ends at the picture position (60, 50), the second corner.
    QTest::mouseMove(win, QPoint(180, 150));
    QTest::mouseRelease(win, Qt::RightButton, {}, QPoint(180, 150));
    QCOMPARE(w_->xtextc->text(), QStringLiteral("60"));
    QCOMPARE(w_->MXoffset, Variant(12));
    QVERIFY(outlinedAlong(10, 10, 60) > 20);
    QTest::mouseClick(w_->cropit, Qt::LeftButton);
    QCOMPARE(session_.messages.size(), 1);
    // Columns 10 to 60 make 51, less 4 is 47; rows 10 to 50 make 41, less 4 is 37. The copies are
    // taken from the first cuts, since cuts build on each other.
    const QImage rightTwice = rightCut.copy(10, 10, 47, 37);
    const QImage leftTwice = leftCut.copy(10, 10, 47, 37);
    DUO_COMPARE_IMAGES(w_->IrightImage.Image().image(), rightTwice);
    DUO_COMPARE_IMAGES(w_->IleftImage.Image().image(), leftTwice);

    // A Render reads the offset boxes again: the offset typed there moves the next cut.
    w_->xtexta->setText(QStringLiteral("3"));
    QTest::mouseClick(w_->RenImagBut, Qt::LeftButton);
    // Puts back a picture large enough for the next rectangle, whatever the Render left on the
    // display.
    w_->MainImage1->setPicture(Picture(right));
    typeCorners("0", "0", "20", "20");
    QTest::mouseClick(w_->cropit, Qt::LeftButton);
    QCOMPARE(session_.messages.size(), 1);
    DUO_COMPARE_IMAGES(w_->IrightImage.Image().image(), rightTwice.copy(0, 0, 17, 17));
    // 20 - 0 + 1 - 4 = 17 each way. The left eye starts at 0 + 3, so the new offset counts once
    // more.
    DUO_COMPARE_IMAGES(w_->IleftImage.Image().image(), leftTwice.copy(3, 0, 17, 17));
    QCOMPARE(session_.messages.size(), 1);

    // New eye pictures have not been cut: the same rectangle cuts them.
    const QImage newRight = pattern(40, 30, 7);
    const QImage newLeft = pattern(40, 30, 8);
    session_.loadEye(true, newRight, QStringLiteral("r2.bmp"));
    session_.loadEye(false, newLeft, QStringLiteral("l2.bmp"));
    // The lower bound is smaller than before because the row spans only 21 columns.
    QVERIFY(outlinedAlong(0, 0, 20) > 10);
    QTest::mouseClick(w_->cropit, Qt::LeftButton);
    QCOMPARE(session_.messages.size(), 1);
    DUO_COMPARE_IMAGES(w_->IrightImage.Image().image(), newRight.copy(0, 0, 17, 17));
    // The left eye is cut at 0 and not at 3: the previous cut used up that offset, and loading new
    // eyes does not bring it back.
    DUO_COMPARE_IMAGES(w_->IleftImage.Image().image(), newLeft.copy(0, 0, 17, 17));
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because a class with Q_OBJECT defined in a .cpp file needs its generated code in the same unit.
QTEST_MAIN(tst_Crop)
#include "tst_crop.moc"
