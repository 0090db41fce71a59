// SPDX-License-Identifier: GPL-3.0-or-later
// "Render": the anaglyph of the loaded eye pictures, checked pixel by pixel against an
// anaglyph computed here straight from the picture files' pixels; the offset texts; the
// warning when no eye was loaded; the glasses types without a merge.

#include <algorithm>
#include <array>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "chooser_driver.h"
#include "workspace/duoscope.h"
#include "platform/base/glasses.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/toolkit.h"
#include "tests/support/anaglyph_model.h"
#include "tests/support/imagecompare.h"
#include "tests/support/picture_fixtures.h"

using namespace duo;
using namespace duo::test;

namespace {

// Loads small noise pictures as the eyes through the real file chooser, clicks "Render", and
// compares the surfaces and views of the main window with images computed from the same source
// pictures. The picture files are written once, while each test gets its own window session. A
// test usually calls loadPair(), then render() with two offset texts, and then checks the result,
// the kept colour channels, the messages and the mouse pointer. The last test checks memory
// instead: which pictures share their pixels rather than holding copies.
const QString NoEyesMessage = QStringLiteral(
    "You have no Right or Left image, you may want to do a split of your main if has right and left on it");

// Has to give the same pixels on each call: initTestCase() writes one result to a file, and the
// tests compare the window with another.
QImage rightPicture()
{
    return noise(20, 12, 1);
}
// "larger" is 26 by 15 and "smaller" is 14 by 9, against the right eye's 20 by 12; any other word
// gives a left eye of equal size. An eye can thus overhang the other or leave a part of it
// uncovered.
QImage leftPicture(const QString& kind)
{
    if (kind == QLatin1String("larger"))
        return noise(26, 15, 3);
    if (kind == QLatin1String("smaller"))
        return noise(14, 9, 4);
    return noise(20, 12, 2);
}
// At 10 by 6 it is smaller than each of the eyes, so a channel taken from the wrong picture
// already differs in size.
QImage centrePicture()
{
    return noise(10, 6, 5);
}

// One component of a picture kept, the others 0: the exact channel pictures.
QImage component(const QImage& src, int which)
{
    QImage out(src.size(), QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = src.pixel(x, y);
            // A pixel of (10, 20, 30) becomes (10, 0, 0), (0, 20, 0) or (0, 0, 30) for 0, 1 or 2:
            // the channel keeps its own colour and is not turned into grey.
            out.setPixel(x, y, qRgb(which == 0 ? qRed(p) : 0, which == 1 ? qGreen(p) : 0, which == 2 ? qBlue(p) : 0));
        }
    return out;
}

} // namespace

class tst_Render : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void anaglyphPixels_data();
    void anaglyphPixels();
    void laterRenderStartsFromTheEyes();
    void offsetTexts_data();
    void offsetTexts();
    void warningOnlyWithoutEitherEye_data();
    void warningOnlyWithoutEitherEye();
    void nothingLoadedRendersTheStartSurfaces();
    void typesWithoutMerge_data();
    void typesWithoutMerge();
    void offsetLargerThanThePictureStillEnds();
    void busyPointerWhileWorking();
    void renderSharesPicturesAndKeepsChannelsSmall_data();
    void renderSharesPicturesAndKeepsChannelsSmall();

private:
    void load(QLabel* label, const QString& file);
    void loadPair(const QString& leftKind);
    void render(const QString& x, const QString& y);
    void compareChannelSet(const std::array<QImage, 3>& channels);

    WorkspaceSession session_;
    // Refers to the session's pointer, not to the window it points to, so it stays right whenever
    // the session puts in another window. It must be declared after session_, which it is bound
    // to.
    std::unique_ptr<duoscope>& w_ = session_.window;
    QStringList& messages_ = session_.messages;
    QTemporaryDir dir_;
};

void tst_Render::initTestCase()
{
    QVERIFY(dir_.isValid());
    // BMP stores the pixels without loss, which the exact comparisons depend on.
    writeFile(dir_.filePath("right.bmp"), encode(rightPicture(), "bmp"));
    for (const char* kind : {"same", "larger", "smaller"})
        writeFile(dir_.filePath(QStringLiteral("left_%1.bmp").arg(QLatin1String(kind))),
                  encode(leftPicture(QLatin1String(kind)), "bmp"));
    writeFile(dir_.filePath("centre.bmp"), encode(centrePicture(), "bmp"));
    // The tests name the files without a folder, so the current directory has to be the one that
    // holds them.
    QDir::setCurrent(dir_.path());
}

void tst_Render::init()
{
    session_.start();
}

void tst_Render::cleanup()
{
    session_.stop();
}

void tst_Render::load(QLabel* label, const QString& file)
{
    // The answer is prepared before the click, because the click does not return until the chooser
    // is done.
    answerChooser({file, QString(), false});
    QTest::mouseClick(label, Qt::LeftButton);
    // The label taking on the file name shows that the load went through. On failure only this
    // helper is left, and the calling test goes on.
    QCOMPARE(label->text(), file);
}

void tst_Render::loadPair(const QString& leftKind)
{
    load(w_->Label1, QStringLiteral("right.bmp"));
    load(w_->Label2, QStringLiteral("left_%1.bmp").arg(leftKind));
}

// Types the offsets into the (hidden) offset boxes and clicks "Render".
void tst_Render::render(const QString& x, const QString& y)
{
    w_->xtexta->setText(x);
    w_->ytexta->setText(y);
    QTest::mouseClick(w_->RenImagBut, Qt::LeftButton);
}

void tst_Render::anaglyphPixels_data()
{
    QTest::addColumn<std::int16_t>("type");
    QTest::addColumn<QString>("leftKind");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    const std::pair<std::int16_t, const char*> types[] = {{Glasses::RedBlue, "Red/Blue"},
                                                          {Glasses::BlueRed, "Blue/Red"}};
    // No shift, a shift that trims on both axes, and a negative one on x alone. With two glasses
    // types and three left eyes this makes 18 rows.
    const std::pair<int, int> offsets[] = {{0, 0}, {5, 3}, {-5, 0}};
    for (const auto& [type, typeName] : types)
        for (const char* kind : {"same", "larger", "smaller"})
            for (const auto& [dx, dy] : offsets)
                QTest::addRow("%s, left %s, offset %d,%d", typeName, kind, dx, dy)
                    << type << QString::fromLatin1(kind) << dx << dy;
}

void tst_Render::anaglyphPixels()
{
    QFETCH(std::int16_t, type);
    QFETCH(QString, leftKind);
    QFETCH(int, dx);
    QFETCH(int, dy);
    w_->GlassTyp = type;
    loadPair(leftKind);
    render(QString::number(dx), QString::number(dy));

    const QImage right = rightPicture();
    const QImage left = leftPicture(leftKind);
    const QImage expected = expectedAnaglyph(right, left, type, dx, dy);
    // The texts have been read into numbers: the stored offset equals Variant(5), not the text
    // "5".
    QCOMPARE(w_->MXoffset, Variant(dx));
    QCOMPARE(w_->MYoffset, Variant(dy));
    QCOMPARE(w_->IMainImage.ScaleWidth(), expected.width());
    QCOMPARE(w_->IMainImage.ScaleHeight(), expected.height());
    // The same anaglyph must arrive in four places: the main surface, the centre surface and the
    // two views that show them.
    DUO_COMPARE_IMAGES(w_->IMainImage.Image().image(), expected);
    DUO_COMPARE_IMAGES(w_->iCenter.Image().image(), expected);
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), expected);
    DUO_COMPARE_IMAGES(w_->Centerpick->picture().image(), expected);
    QCOMPARE(w_->MainImage1->size(), expected.size());

    // The unshifted channels that went into the anaglyph, at their eye's size.
    const QImage& redEye = type == Glasses::RedBlue ? left : right;
    const QImage& otherEye = type == Glasses::RedBlue ? right : left;
    compareChannelSet({component(redEye, 0), component(otherEye, 1), component(otherEye, 2)});
    // A failed comparison inside compareChannelSet() leaves only that helper, so the test has to
    // stop itself here.
    if (QTest::currentTestFailed())
        return;
    // The eyes themselves are left alone.
    DUO_COMPARE_IMAGES(w_->IrightImage.Image().image(), right);
    DUO_COMPARE_IMAGES(w_->IleftImage.Image().image(), left);
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);
    QVERIFY(messages_.isEmpty());
}

// The first render leaves a main surface trimmed to 15 by 9. The second must match a fresh render
// of the full 20 by 12 eyes, so nothing may build on the previous result. No glasses type is set,
// and the window starts with Blue/Red.
void tst_Render::laterRenderStartsFromTheEyes()
{
    loadPair(QStringLiteral("same"));
    render(QStringLiteral("5"), QStringLiteral("3"));
    render(QStringLiteral("-5"), QStringLiteral("0"));
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(),
                       expectedAnaglyph(rightPicture(), leftPicture(QStringLiteral("same")), Glasses::BlueRed, -5, 0));
}

void tst_Render::offsetTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    // The previous offset is 7 in both directions.
    QTest::newRow("2.5 rounds to even") << "2.5" << 2;
    // Together with the 2.5 row this pins the rule: 2.5 goes down to 2 and 3.5 up to 4, which
    // neither cutting off nor rounding halves up would give.
    QTest::newRow("3.5 rounds to even") << "3.5" << 4;
    QTest::newRow("-2.5 rounds to even") << "-2.5" << -2;
    QTest::newRow("blanks around") << " 3 " << 3;
    QTest::newRow("abc keeps") << "abc" << 7;
    QTest::newRow("empty keeps") << "" << 7;
    QTest::newRow("40000 keeps, no wrap") << "40000" << 7;
    QTest::newRow("-40000 keeps, no wrap") << "-40000" << 7;
    // Halves go to the even neighbour, here 32768, which is one above the 16-bit maximum. The
    // range therefore has to be tested after rounding, not before.
    QTest::newRow("32767.5 rounds out of range, keeps") << "32767.5" << 7;
    QTest::newRow("-32768.4 is the lowest") << "-32768.4" << -32768;
}

void tst_Render::offsetTexts()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    loadPair(QStringLiteral("same"));
    // Sets the 7 that a rejected text must leave in place, and that an accepted one must replace.
    render(QStringLiteral("7"), QStringLiteral("7"));
    QCOMPARE(w_->MXoffset, Variant(7));
    render(text, text);
    QCOMPARE(w_->MXoffset, Variant(expected));
    QCOMPARE(w_->MYoffset, Variant(expected));
    // The texts stay as typed.
    QCOMPARE(w_->xtexta->text(), text);
    // Pixels are compared only for shifts that leave something of the 20 by 12 picture; at 7 and 7
    // that is 13 by 5. The -32768 row checks the stored offsets alone.
    if (expected >= -5 && expected <= 7)
        DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(),
                           expectedAnaglyph(rightPicture(), leftPicture(QStringLiteral("same")), Glasses::BlueRed,
                                            expected, expected));
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);
}

void tst_Render::warningOnlyWithoutEitherEye_data()
{
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("left");
    QTest::addColumn<bool>("warned");
    // The warning needs both labels to hold exactly their starting texts; a change of case or one
    // added blank in either counts as a loaded eye.
    QTest::newRow("both unchanged") << "Right"
                                    << "Left" << true;
    QTest::newRow("right loaded") << "r.bmp"
                                  << "Left" << false;
    QTest::newRow("left loaded") << "Right"
                                 << "l.bmp" << false;
    QTest::newRow("case counts") << "right"
                                 << "Left" << false;
    QTest::newRow("a blank counts") << "Right"
                                    << "Left " << false;
}

void tst_Render::warningOnlyWithoutEitherEye()
{
    QFETCH(QString, right);
    QFETCH(QString, left);
    QFETCH(bool, warned);
    // Only the texts are changed and no file is loaded, so the result shows that the labels
    // decide, not the pictures.
    w_->Label1->setText(right);
    w_->Label2->setText(left);
    const Picture start = w_->MainImage1->picture();
    bool startShownAtMessage = false;
    // This answerer runs while the message is up, the one moment at which the display can be
    // caught before the work begins. It has to add the text to messages_ itself, as the check
    // below reads it there.
    MessageService::setAnswerer([&](const QString& text) {
        messages_ << text;
        startShownAtMessage = w_->MainImage1->picture() == start;
    });
    QTest::mouseClick(w_->RenImagBut, Qt::LeftButton);
    QCOMPARE(messages_, warned ? QStringList{NoEyesMessage} : QStringList{});
    if (warned)
        QVERIFY2(startShownAtMessage, "the message comes before the render's work");
    // The render went on in either case.
    QVERIFY(w_->MainImage1->picture() != start);
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);
}

void tst_Render::nothingLoadedRendersTheStartSurfaces()
{
    QTest::mouseClick(w_->RenImagBut, Qt::LeftButton);
    QCOMPARE(messages_, QStringList{NoEyesMessage});
    // Even without any eye the render runs through on the start surfaces of 21 by 13, and the main
    // view takes on that size.
    QCOMPARE(w_->IMainImage.ScaleWidth(), 21);
    QCOMPARE(w_->IMainImage.ScaleHeight(), 13);
    QCOMPARE(w_->MainImage1->picture().size(), QSize(21, 13));
    QCOMPARE(w_->MainImage1->size(), QSize(21, 13));
}

void tst_Render::typesWithoutMerge_data()
{
    QTest::addColumn<std::int16_t>("type");
    QTest::addColumn<bool>("afterAnaglyph");
    QTest::newRow("Green/Grey after a centre load") << Glasses::GreenGrey << false;
    QTest::newRow("Flicker after a centre load") << Glasses::Flicker << false;
    QTest::newRow("Green/Grey after an anaglyph") << Glasses::GreenGrey << true;
    QTest::newRow("Flicker after an anaglyph") << Glasses::Flicker << true;
}

void tst_Render::typesWithoutMerge()
{
    QFETCH(std::int16_t, type);
    QFETCH(bool, afterAnaglyph);
    // The centre goes first, so its channels are the ones kept when no anaglyph is rendered before
    // the type changes.
    load(w_->Label3, QStringLiteral("centre.bmp"));
    loadPair(QStringLiteral("larger"));
    const QImage right = rightPicture();
    const QImage left = leftPicture(QStringLiteral("larger"));
    // The channels kept: the centre picture's, or those that went into the last anaglyph.
    QImage channels[] = {component(centrePicture(), 0), component(centrePicture(), 1), component(centrePicture(), 2)};
    if (afterAnaglyph) {
        render(QStringLiteral("2"), QStringLiteral("1"));
        // This first render still uses the starting type, Blue/Red, so red comes from the right
        // eye and green and blue from the left.
        channels[0] = component(right, 0);
        channels[1] = component(left, 1);
        channels[2] = component(left, 2);
    }
    w_->GlassTyp = type;
    render(QStringLiteral("5"), QStringLiteral("3"));

    QCOMPARE(w_->MXoffset, Variant(5));
    // For these types the result is the right eye, whole and unshifted at 20 by 12, although
    // offsets of 5 and 3 were read and stored. The channel set is not touched either.
    DUO_COMPARE_IMAGES(w_->IMainImage.Image().image(), right);
    DUO_COMPARE_IMAGES(w_->iCenter.Image().image(), right);
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), right);
    DUO_COMPARE_IMAGES(w_->Centerpick->picture().image(), right);
    compareChannelSet({channels[0], channels[1], channels[2]});
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);
}

// The kept channels (PC_*), the current channel set, the centre thumbnails and the colour
// boxes all hold the given red, green and blue channel pictures.
void tst_Render::compareChannelSet(const std::array<QImage, 3>& channels)
{
    // The four arrays share the order red, green, blue, so one index picks the same colour in each
    // of them and in the expected pictures.
    const PictureSurface* kept[] = {&w_->PC_Red, &w_->PC_Green, &w_->PC_Blue};
    const PictureSurface* current[] = {&w_->Ired, &w_->Igreen, &w_->Iblue};
    const PictureView* thumbs[] = {w_->iRed_center, w_->iGreen_center, w_->iBlue_center};
    const PictureView* boxes[] = {w_->iRedbox, w_->iGreenbox, w_->iBluebox};
    for (int c = 0; c < 3; ++c) {
        DUO_COMPARE_IMAGES(kept[c]->Image().image(), channels[c]);
        DUO_COMPARE_IMAGES(current[c]->Image().image(), channels[c]);
        DUO_COMPARE_IMAGES(thumbs[c]->picture().image(), channels[c]);
        DUO_COMPARE_IMAGES(boxes[c]->picture().image(), channels[c]);
    }
}

void tst_Render::offsetLargerThanThePictureStillEnds()
{
    loadPair(QStringLiteral("same"));
    // 30 is more than the picture's width of 20, so no column would be left after a trim.
    render(QStringLiteral("30"), QStringLiteral("0"));
    QCOMPARE(w_->MXoffset, Variant(30));
    // The trim refuses; the render still shows what the main surface holds and ends.
    QCOMPARE(w_->IMainImage.ScaleWidth(), rightPicture().width());
    QVERIFY(w_->MainImage1->picture() == w_->IMainImage.Image());
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);
}

void tst_Render::busyPointerWhileWorking()
{
    loadPair(QStringLiteral("same"));
    QList<Pointer> seen;
    // Notes the pointer at each change of the main surface, from inside the render, since the test
    // itself gets control back only when the work is over.
    w_->IMainImage.setChangeListener([&] { seen << pointerCode(w_.get()); });
    render(QStringLiteral("1"), QStringLiteral("1"));
    // The listener refers to the local list and the window outlives this function, so it has to be
    // taken off before the list is gone.
    w_->IMainImage.setChangeListener({});
    QVERIFY(!seen.isEmpty());
    // The last change of the main surface is its repaint at the end of the work.
    QCOMPARE(seen.last(), Pointer::ArrowHourglass);
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);
}

void tst_Render::renderSharesPicturesAndKeepsChannelsSmall_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::newRow("positive offsets: a trim") << 5 << 3;
    QTest::newRow("negative x") << -4 << 2;
    QTest::newRow("no offset") << 0 << 0;
}

void tst_Render::renderSharesPicturesAndKeepsChannelsSmall()
{
    // The eyes' channel surfaces are views of the eyes' rasters, holding no pixels of their
    // own, and every surface and view that shows a channel or the anaglyph shares its pixels
    // instead of holding a copy.
    QFETCH(int, dx);
    QFETCH(int, dy);
    loadPair(QStringLiteral("same"));
    render(QString::number(dx), QString::number(dy));
    const PictureSurface* eyes[] = {&w_->PR_Red, &w_->PR_Green, &w_->PR_Blue, &w_->PL_Red, &w_->PL_Green, &w_->PL_Blue};
    for (int i = 0; i < 6; ++i) {
        const PictureSurface* s = eyes[i];
        QVERIFY(s->channel().has_value());
        // Compares addresses, not contents: the first three surfaces must point into the right
        // eye's raster and the last three into the left's.
        QCOMPARE(s->stored().constBits(), (i < 3 ? w_->IrightImage : w_->IleftImage).stored().constBits());
    }
    // Blue/Red: red from the right eye, green and blue from the left.
    const PictureSurface* used[] = {&w_->PR_Red, &w_->PL_Green, &w_->PL_Blue};
    const PictureSurface* kept[] = {&w_->PC_Red, &w_->PC_Green, &w_->PC_Blue};
    const PictureSurface* current[] = {&w_->Ired, &w_->Igreen, &w_->Iblue};
    const PictureView* thumbs[] = {w_->iRed_center, w_->iGreen_center, w_->iBlue_center};
    const PictureView* boxes[] = {w_->iRedbox, w_->iGreenbox, w_->iBluebox};
    for (int c = 0; c < 3; ++c) {
        const Picture channel = used[c]->Image();
        QVERIFY(kept[c]->Image().sharesPixelsWith(channel));
        QVERIFY(current[c]->Image().sharesPixelsWith(channel));
        QVERIFY(thumbs[c]->picture().sharesPixelsWith(channel));
        QVERIFY(boxes[c]->picture().sharesPixelsWith(channel));
    }
    const Picture anaglyph = w_->IMainImage.Image();
    QVERIFY(w_->iCenter.Image().sharesPixelsWith(anaglyph));
    // The centre surface holds the anaglyph as its picture too. The main surface does not: there
    // Image() gives the anaglyph while picture() is what the trim left, as checked below.
    QVERIFY(w_->iCenter.picture().sharesPixelsWith(anaglyph));
    QVERIFY(w_->MainImage1->picture().sharesPixelsWith(anaglyph));
    QVERIFY(w_->Centerpick->picture().sharesPixelsWith(anaglyph));

    // The main surface's picture is still what the trim gave it: the left eye's green and
    // blue, shifted, in the anaglyph's frame (black where the left eye has no pixel); with
    // no offset there is no trim, and it is the right picture.
    const QImage left = leftPicture(QStringLiteral("same"));
    const QImage right = rightPicture();
    // Only a positive offset shortens the frame: 5 and 3 give 15 by 9, while -4 and 2 give 20 by
    // 10.
    QImage greenBlue(right.width() - std::max(dx, 0), right.height() - std::max(dy, 0), QImage::Format_RGB32);
    for (int y = 0; y < greenBlue.height(); ++y)
        for (int x = 0; x < greenBlue.width(); ++x) {
            // With a dx of -4, column 0 would read the left eye at -4 and turns black; column 4 is
            // the first to find a pixel, at 0.
            const QRgb p = hasPixel(left, x + dx, y + dy) ? left.pixel(x + dx, y + dy) : qRgb(0, 0, 0);
            greenBlue.setPixel(x, y, qRgb(0, qGreen(p), qBlue(p)));
        }
    DUO_COMPARE_IMAGES(w_->IMainImage.picture().image(), dx == 0 && dy == 0 ? right : greenBlue);
}

QTEST_MAIN(tst_Render)
#include "tst_render.moc"
