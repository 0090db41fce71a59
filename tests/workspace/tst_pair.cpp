// SPDX-License-Identifier: GPL-3.0-or-later
// "Split Main" and "Combine R/L": the halves and their channels, the renamed labels, the
// pair laid side by side on black with the right picture moved down, and the refusal.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "tools_fixture.h"
#include "tests/support/imagecompare.h"
#include "platform/formats/picturefile.h"
#include "platform/ui/textfit.h"
#include "tests/support/picture_fixtures.h"

using namespace duo;
using namespace duo::test;

namespace {

// Compared as the sole entry of the session's message list, so both the wording and the fact that
// just one message appears are part of what is checked.
const QString NoPairMessage =
    QStringLiteral("You have no Right or Left image, you need those to create Dual images to save.");

// The expected pair: left at (0, 0), right at (left width, dy), black elsewhere, one black
// column at the right, height h.
QImage sideBySide(const QImage& right, const QImage& left, int dy, int h)
{
    // The loops below write columns 0 to left.width() + right.width() - 1, so the last column
    // keeps the black it starts with. Two 18-wide halves give a 37-wide pair with column 36 black.
    QImage out = blackImage(left.width() + right.width() + 1, h);
    for (int y = 0; y < h; ++y) {
        // The left picture is never moved. Its rows beyond h are cut off, and where it is shorter
        // than h the rows under it stay black.
        for (int x = 0; x < left.width(); ++x)
            if (y < left.height())
                out.setPixel(x, y, left.pixel(x, y));
        // Row y shows source row y - dy. With dy 3 and h 30, rows 0 to 2 stay black, row 3 shows
        // source row 0, and a 30-row picture loses its last three rows. Once dy reaches h nothing
        // of the right picture is drawn, which is why the very large offsets in the tables are
        // harmless here.
        for (int x = 0; x < right.width(); ++x)
            if (y - dy >= 0 && y - dy < right.height())
                out.setPixel(left.width() + x, y, right.pixel(x, y - dy));
    }
    return out;
}

} // namespace

// Drives the real window through clicks on splitimagebut and Savetwo, then compares surfaces,
// thumbnails, labels and messages with images computed here on their own. Qt Test calls init() and
// cleanup() around each test and each data row, so no row sees the pictures or labels of the one
// before. A slot ending in _data fills the table for the slot of the same name without that
// ending, and its column names must match the QFETCH names there.
class tst_Pair : public QObject {
    Q_OBJECT
private slots:
    void init() { session_.start(); }
    void cleanup() { session_.stop(); }
    void splitAndCombineRoundTrip_data();
    void splitAndCombineRoundTrip();
    void splitFollowsTheFilesLayout_data();
    void splitFollowsTheFilesLayout();
    void splitTakesTheChannelsFromTheColourBoxes();
    void splitWithoutACentrePicture();
    void splitNamesTheEyesAfterTheWholeCentreName();
    void combinePlacesThePair_data();
    void combinePlacesThePair();
    void combineRefusesAMissingEye_data();
    void combineRefusesAMissingEye();
    void combineIsNotRefusedForATallCentreCopy();

private:
    ToolsSession session_;
    // A reference to the session's own pointer, not a copy, so it follows the window that each
    // start() puts there. It is declared after session_ because members are initialised in order
    // of declaration.
    std::unique_ptr<duoscope>& w_ = session_.window;
};

void tst_Pair::splitAndCombineRoundTrip_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("ytext");
    // The shift expected on screen, already converted from ytext: rounded, limited and without its
    // sign.
    QTest::addColumn<int>("dy");
    QTest::newRow("even width, no offset") << 40 << "0" << 0;
    QTest::newRow("odd width") << 41 << "0" << 0;
    QTest::newRow("offset 3") << 40 << "3" << 3;
    QTest::newRow("offset -7 moves down too") << 40 << "-7" << 7;
    // Ties go to the even neighbour: 2.5 becomes 2, where rounding half up would give 3, and the
    // next row's 3.5 becomes 4.
    QTest::newRow("halves to even: 2.5") << 40 << "2.5" << 2;
    QTest::newRow("halves to even: -3.5") << 40 << "-3.5" << 4;
    QTest::newRow("not a number counts as 0") << 40 << "abc" << 0;
    QTest::newRow("empty counts as 0") << 40 << "" << 0;
    // With pictures 30 rows high, this offset and the next push the right half wholly out of the
    // pair, leaving black beside the left half.
    QTest::newRow("beyond 16 bits is held at 32767") << 40 << "99999" << 32767;
    QTest::newRow("-32768 is held at -32767") << 40 << "-32768" << 32767;
}

void tst_Pair::splitAndCombineRoundTrip()
{
    QFETCH(int, width);
    QFETCH(QString, ytext);
    QFETCH(int, dy);
    const int height = 30;
    const QImage src = pattern(width, height, 5);
    session_.loadCenter(src, QStringLiteral("pair.bmp"));

    QTest::mouseClick(w_->splitimagebut, Qt::LeftButton);

    // Halves: outer width (width + 4) / 2, so inner (width + 4) / 2 - 4; the right half
    // starts at column width / 2.
    const int halfInner = (width + 4) / 2 - 4;
    // For width 40, halfInner is 22 - 4 = 18: the left half is columns 0 to 17, the right half 20
    // to 37, and columns 18, 19, 38 and 39 go to neither. For width 41 the integer divisions give
    // the same 18 and 20, so one more column is dropped at the right.
    const QImage leftHalf = src.copy(0, 0, halfInner, height);
    const QImage rightHalf = src.copy(width / 2, 0, halfInner, height);
    QCOMPARE(w_->Label1->text(), QStringLiteral("R_pair.bmp"));
    QCOMPARE(w_->Label2->text(), QStringLiteral("L_pair.bmp"));
    QCOMPARE(w_->PRightImage, Variant(QStringLiteral("Cut from Main")));
    QCOMPARE(w_->PLeftImage, Variant(QStringLiteral("Cut from Main")));
    // The split marks its origin in PRightImage and PLeftImage, while RightImage stays an empty
    // Variant.
    QCOMPARE(w_->RightImage, Variant());
    DUO_COMPARE_IMAGES(w_->IrightImage.Image().image(), rightHalf);
    DUO_COMPARE_IMAGES(w_->IleftImage.Image().image(), leftHalf);
    // After a split the main display shows the right half, no longer the picture that was cut, and
    // the centre thumbnail and channel views are emptied.
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), rightHalf);
    DUO_COMPARE_IMAGES(w_->IMainImage.picture().image(), rightHalf);
    DUO_COMPARE_IMAGES(w_->Rightpick->picture().image(), rightHalf);
    DUO_COMPARE_IMAGES(w_->Leftpick->picture().image(), leftHalf);
    QVERIFY(w_->Centerpick->picture().isEmpty());
    QVERIFY(w_->iRed_center->picture().isEmpty());
    QVERIFY(w_->iBlue_center->picture().isEmpty());
    QVERIFY(w_->iCenter.picture().isEmpty());
    // Pairs each channel surface with its thumbnail, since the split has to fill both with the
    // same channel of the same half.
    const struct {
        PictureSurface* surface;
        PictureView* thumb;
        QImage half;
        QRgb part;
    } channels[] = {
        {&w_->PR_Red, w_->iRed_right, rightHalf, RedPart},       {&w_->PL_Red, w_->iRed_left, leftHalf, RedPart},
        {&w_->PR_Green, w_->iGreen_right, rightHalf, GreenPart}, {&w_->PL_Green, w_->iGreen_left, leftHalf, GreenPart},
        {&w_->PR_Blue, w_->iBlue_right, rightHalf, BluePart},    {&w_->PL_Blue, w_->iBlue_left, leftHalf, BluePart},
    };
    for (const auto& c : channels) {
        DUO_COMPARE_IMAGES(c.surface->Image().image(), channelOf(c.half, c.part));
        DUO_COMPARE_IMAGES(c.thumb->picture().image(), channelOf(c.half, c.part));
    }

    // The offset has to be in the box before the click, as the combine takes it from there.
    w_->ytexta->setText(ytext);
    QTest::mouseClick(w_->Savetwo, Qt::LeftButton);

    QVERIFY(session_.messages.isEmpty());
    // Built from the trimmed halves, so combining does not give back the source: a 40-wide picture
    // returns as 18 + 18 + 1 = 37 columns.
    const QImage expected = sideBySide(rightHalf, leftHalf, dy, height);
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), expected);
    DUO_COMPARE_IMAGES(w_->IMainImage.picture().image(), expected);
    DUO_COMPARE_IMAGES(w_->Centerpick->picture().image(), expected);
    // Image() is compared here and not picture(), because for iCenter the two differ after a
    // combine; combinePlacesThePair checks both.
    DUO_COMPARE_IMAGES(w_->iCenter.Image().image(), expected);
    QCOMPARE(w_->IMainImage.BackColor(), RGB(0, 0, 0));
    QCOMPARE(w_->Label3->text(), QStringLiteral("pair.bmp"));
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);
}

void tst_Pair::splitFollowsTheFilesLayout_data()
{
    QTest::addColumn<QString>("file");
    // The encoder is given apart from the file name, because .jps and .pns files hold ordinary
    // JPEG and PNG data and the extension alone tells the eye order.
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("crossEyed");
    QTest::newRow(".jps: the right eye on the left") << "pair.jps" << QByteArray("jpeg") << true;
    QTest::newRow(".JPS in capitals") << "PAIR.JPS" << QByteArray("jpeg") << true;
    QTest::newRow(".pns: the right eye on the left") << "pair.pns" << QByteArray("png") << true;
    QTest::newRow("a side-by-side JPEG splits as the layout has it") << "pair.jpg" << QByteArray("jpeg") << false;
    QTest::newRow("a PNG likewise") << "pair.png" << QByteArray("png") << false;
}

// Split Main on a centre picture loaded from a file: exact halves, each to the eye the
// file's kind puts there.
void tst_Pair::splitFollowsTheFilesLayout()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, format);
    QFETCH(bool, crossEyed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(file);
    writeFile(path, encode(pattern(40, 20, 3), format.constData(), 95));
    w_->loadSourceFile(duoscope::Source::Center, path);
    QVERIFY2(session_.messages.isEmpty(), qPrintable(session_.messages.join(QLatin1Char('\n'))));
    // Read back from the file instead of reusing the pattern: JPEG is lossy, so the decoded pixels
    // may differ from those encoded.
    const QImage src = LoadPicture(path).picture.image();
    QCOMPARE(src.size(), QSize(40, 20));

    QTest::mouseClick(w_->splitimagebut, Qt::LeftButton);

    // For width 40 the inner half is 44 / 2 - 4 = 18 columns, and the right half starts at column
    // 20.
    const QImage leftHalf = src.copy(0, 0, 18, 20);
    const QImage rightHalf = src.copy(20, 0, 18, 20);
    // Only the assignment of halves to eyes changes with the layout; the columns cut are the same
    // in both cases.
    const QImage& rightEye = crossEyed ? leftHalf : rightHalf;
    const QImage& leftEye = crossEyed ? rightHalf : leftHalf;
    DUO_COMPARE_IMAGES(w_->IrightImage.Image().image(), rightEye);
    DUO_COMPARE_IMAGES(w_->IleftImage.Image().image(), leftEye);
    DUO_COMPARE_IMAGES(w_->Rightpick->picture().image(), rightEye);
    DUO_COMPARE_IMAGES(w_->Leftpick->picture().image(), leftEye);
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), rightEye);
    DUO_COMPARE_IMAGES(w_->PR_Red.Image().image(), channelOf(rightEye, RedPart));
    DUO_COMPARE_IMAGES(w_->PL_Blue.Image().image(), channelOf(leftEye, BluePart));
    QCOMPARE(w_->Label1->text(), QStringLiteral("R_") + file);

    // What the split left in the main display is an eye, not the file's pair: a second
    // split cuts it as the layout has it.
    QTest::mouseClick(w_->splitimagebut, Qt::LeftButton);
    // The eye is 18 wide, so its halves are 22 / 2 - 4 = 7 columns and the right one starts at
    // column 9. Were the crossed order still in force, the right eye would come from column 0
    // instead.
    DUO_COMPARE_IMAGES(w_->IrightImage.Image().image(), rightEye.copy(9, 0, 7, 20));
}

void tst_Pair::splitTakesTheChannelsFromTheColourBoxes()
{
    const QImage src = pattern(20, 10, 1);
    // A different seed from src, so a channel worked out from the main picture could not pass for
    // one cut from the boxes.
    const QImage other = pattern(20, 10, 9);
    session_.loadCenter(src, QStringLiteral("a.bmp"));
    // As after a pick of another picture: the boxes hold that picture's channels.
    w_->iRedbox->setPicture(Picture(channelOf(other, RedPart)));
    w_->iGreenbox->setPicture(Picture(channelOf(other, GreenPart)));
    w_->iBluebox->setPicture(Picture(channelOf(other, BluePart)));

    QTest::mouseClick(w_->splitimagebut, Qt::LeftButton);

    const int halfInner = (20 + 4) / 2 - 4;
    // The full-colour eyes still come from the main picture; only the channel surfaces and
    // thumbnails below follow the boxes. Here halfInner is 8, so the right half is columns 10 to
    // 17.
    DUO_COMPARE_IMAGES(w_->IrightImage.Image().image(), src.copy(10, 0, halfInner, 10));
    DUO_COMPARE_IMAGES(w_->PR_Red.Image().image(), channelOf(other.copy(10, 0, halfInner, 10), RedPart));
    DUO_COMPARE_IMAGES(w_->PL_Green.Image().image(), channelOf(other.copy(0, 0, halfInner, 10), GreenPart));
    DUO_COMPARE_IMAGES(w_->iBlue_left->picture().image(), channelOf(other.copy(0, 0, halfInner, 10), BluePart));
}

void tst_Pair::splitWithoutACentrePicture()
{
    // The start picture of the main display is cut; the labels name "Center".
    const QImage start = w_->MainImage1->picture().image();
    QTest::mouseClick(w_->splitimagebut, Qt::LeftButton);
    QCOMPARE(w_->Label1->text(), QStringLiteral("R_Center"));
    QCOMPARE(w_->Label2->text(), QStringLiteral("L_Center"));
    const int halfInner = (start.width() + 4) / 2 - 4;
    DUO_COMPARE_IMAGES(w_->IleftImage.Image().image(), start.copy(0, 0, halfInner, start.height()));
    DUO_COMPARE_IMAGES(w_->IrightImage.Image().image(), start.copy(start.width() / 2, 0, halfInner, start.height()));
    // Empty colour boxes: the channel surfaces are cut blank, at half their start width.
    QCOMPARE(w_->PR_Red.Width(), 25 / 2);
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);
}

void tst_Pair::splitNamesTheEyesAfterTheWholeCentreName()
{
    // A name far wider than the label shows shortened there; the eyes are still named
    // after all of it, and Combine accepts them.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = QStringLiteral("a stereo picture with a name much longer than its label.bmp");
    QVERIFY(pattern(20, 10, 3).save(dir.filePath(name), "BMP"));
    w_->loadSourceFile(duoscope::Source::Center, dir.filePath(name));
    // Makes sure the name really is shortened in the label; otherwise the checks below would hold
    // even if the eyes were named after the visible text.
    QVERIFY(w_->Label3->text() != name);

    QTest::mouseClick(w_->splitimagebut, Qt::LeftButton);
    // labelCaption gives the whole name even where text() is shortened, so the full caption is
    // what gets compared.
    QCOMPARE(labelCaption(w_->Label1), QStringLiteral("R_") + name);
    QCOMPARE(labelCaption(w_->Label2), QStringLiteral("L_") + name);
    QCOMPARE(w_->Label1->toolTip(), QStringLiteral("R_") + name);
    QVERIFY(w_->Label1->text().endsWith(QStringLiteral(".bmp")));

    QTest::mouseClick(w_->Savetwo, Qt::LeftButton);
    QVERIFY(session_.messages.isEmpty());
    // Two halves of inner width (20 + 4) / 2 - 4 and the black column.
    QCOMPARE(w_->MainImage1->picture().width(), 2 * 8 + 1);
}

void tst_Pair::combinePlacesThePair_data()
{
    QTest::addColumn<QSize>("rightSize");
    QTest::addColumn<QSize>("leftSize");
    QTest::addColumn<int>("mainHeight"); // IMainImage's inner height before the command
    QTest::addColumn<QString>("ytext");
    QTest::addColumn<int>("dy");
    QTest::newRow("same sizes") << QSize(12, 9) << QSize(12, 9) << 9 << "0" << 0;
    // The left picture ends at row 6 and leaves black below it. The right one shows its rows 0 to
    // 6 on rows 2 to 8 and loses its last two.
    QTest::newRow("different sizes") << QSize(7, 9) << QSize(12, 6) << 9 << "2" << 2;
    QTest::newRow("main lower than the eyes cuts them") << QSize(10, 30) << QSize(10, 30) << 10 << "4" << 4;
    // The right picture fills rows 3 to 10 of 14, so it has black above and below; the left fills
    // rows 0 to 7.
    QTest::newRow("main higher leaves black rows") << QSize(10, 8) << QSize(10, 8) << 14 << "-3" << 3;
    QTest::newRow("offset beyond the height hides the right picture") << QSize(6, 8) << QSize(6, 8) << 8 << "8" << 8;
}

void tst_Pair::combinePlacesThePair()
{
    QFETCH(QSize, rightSize);
    QFETCH(QSize, leftSize);
    QFETCH(int, mainHeight);
    QFETCH(QString, ytext);
    QFETCH(int, dy);
    const QImage right = pattern(rightSize.width(), rightSize.height(), 3);
    const QImage left = pattern(leftSize.width(), leftSize.height(), 4);
    session_.loadEye(true, right, QStringLiteral("r.bmp"));
    session_.loadEye(false, left, QStringLiteral("l.bmp"));
    // Set after the eyes are loaded, so that the height is the one from the table whatever loading
    // did to the surface. The width of 5 has no bearing on the result, which takes its width from
    // the eyes.
    w_->IMainImage.setPicture(Picture(pattern(5, mainHeight, 8)));
    w_->ytexta->setText(ytext);

    QTest::mouseClick(w_->Savetwo, Qt::LeftButton);

    const QImage expected = sideBySide(right, left, dy, mainHeight);
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), expected);
    DUO_COMPARE_IMAGES(w_->Centerpick->picture().image(), expected);
    // iCenter keeps as its picture the right picture placed on black, as the first merge
    // left it (a click on Centerpick brings that back).
    DUO_COMPARE_IMAGES(w_->iCenter.picture().image(),
                       sideBySide(right, blackImage(left.width(), left.height()), dy, mainHeight));
    DUO_COMPARE_IMAGES(w_->iCenter.Image().image(), expected);
    // The outer width is the pair's inner width, right + left + 1, plus 4: two 12-wide eyes give
    // 25 inside and 29 outside.
    QCOMPARE(w_->IMainImage.Width(), right.width() + left.width() + 4 + 4 - 3);
    QCOMPARE(w_->IMainImage.ScaleHeight(), mainHeight);
    // The eyes themselves are untouched.
    DUO_COMPARE_IMAGES(w_->IrightImage.Image().image(), right);
    DUO_COMPARE_IMAGES(w_->IleftImage.Image().image(), left);
}

void tst_Pair::combineRefusesAMissingEye_data()
{
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("left");
    // Pictures are handed over for both eyes in every row, so it is the names "Right" and "Left"
    // that bring about the refusal, not empty surfaces.
    QTest::newRow("nothing loaded") << "Right"
                                    << "Left";
    QTest::newRow("no left picture") << "r.bmp"
                                     << "Left";
    QTest::newRow("no right picture") << "Right"
                                      << "l.bmp";
    QTest::newRow("a file named exactly Right") << "Right"
                                                << "l.bmp";
}

void tst_Pair::combineRefusesAMissingEye()
{
    QFETCH(QString, right);
    QFETCH(QString, left);
    session_.loadEye(true, pattern(8, 6, 1), right);
    session_.loadEye(false, pattern(8, 6, 2), left);
    // Everything a combine would change is recorded before the click, so the checks afterwards can
    // show that a refusal leaves the display, surface size, back colour and centre picture as they
    // were.
    const Picture shown = w_->MainImage1->picture();
    const QImage main = w_->IMainImage.Image().image();
    const QSize mainSize(w_->IMainImage.Width(), w_->IMainImage.Height());
    const ColorValue back = w_->IMainImage.BackColor();
    const QImage center = w_->iCenter.Image().image();

    QTest::mouseClick(w_->Savetwo, Qt::LeftButton);

    QCOMPARE(session_.messages, QStringList{NoPairMessage});
    QVERIFY(w_->MainImage1->picture() == shown);
    DUO_COMPARE_IMAGES(w_->IMainImage.Image().image(), main);
    QCOMPARE(QSize(w_->IMainImage.Width(), w_->IMainImage.Height()), mainSize);
    QCOMPARE(w_->IMainImage.BackColor(), back);
    DUO_COMPARE_IMAGES(w_->iCenter.Image().image(), center);
    // The pointer has to return to the crosshair on the refusal path too, not only after a
    // finished combine.
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);
}

void tst_Pair::combineIsNotRefusedForATallCentreCopy()
{
    // The pair takes IMainImage's height, whatever iCenter held before: wide eyes over a
    // low main surface are well within the size a picture may have, though the same
    // width at iCenter's old height would not be.
    const QImage right = pattern(30000, 1, 3);
    const QImage left = pattern(30000, 1, 4);
    session_.loadEye(true, right, QStringLiteral("r.bmp"));
    session_.loadEye(false, left, QStringLiteral("l.bmp"));
    w_->IMainImage.setPicture(Picture(pattern(5, 10, 8)));
    w_->iCenter.setPicture(Picture(pattern(1, 2000, 9)));
    // Guards the premise: 60001 columns at 2000 rows is about 120 million pixels, over the limit,
    // while at the main surface's 10 rows the pair needs only 600,010. If the limit were raised
    // past the first figure, the test would no longer tell the two heights apart. The product is
    // taken in 64 bits.
    QVERIFY(std::int64_t{right.width() + left.width() + 1} * w_->iCenter.ScaleHeight() > MaxPicturePixels);

    QTest::mouseClick(w_->Savetwo, Qt::LeftButton);

    // Comparing with an empty list, instead of testing isEmpty(), makes a failure print the
    // message that was shown.
    QCOMPARE(session_.messages, QStringList());
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), sideBySide(right, left, 0, 10));
}

// Creates the application object before the test object, which the widgets built in init() depend
// on. The moc file is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(tst_Pair)
#include "tst_pair.moc"
