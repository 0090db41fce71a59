// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the right, left and centre pictures through the real file chooser, and what a
// load leaves in the labels, variables, displays, work surfaces and channel thumbnails.

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QListWidget>
#include <QScopeGuard>
#include <QUrl>
#include <QTemporaryDir>
#include <QTest>

#include "chooser_driver.h"
#include "workspace/duoscope.h"
#include "platform/formats/picturefile.h"
#include "tests/support/imagecompare.h"
#include "tests/support/picture_fixtures.h"
#include "platform/ui/pictureview.h"
#include "platform/base/timer.h"
#include "tests/support/wmfwriter.h"
#include "platform/ui/textfit.h"
#include "tests/cli/cli_fixtures.h"
#include "tests/platform/formats/heif_fixtures.h"
#include "platform/stereo/heicwrite.h"
#include "platform/stereo/stereopair.h"
#include "platform/ui/toolkit.h"

using namespace duo;
using namespace duo::test;

namespace {

// Colours whose channels an inexact split gets wrong (pure green, yellow) among others.
// Everything a load can change that a user or another command sees: the captions and
// tool tips of the source labels, the file variables, every display and every surface.
struct Snapshot {
    // Fixed order: text and tool tip of Label1 to Label3 at 0 to 5, the eye variables at 6 to 9,
    // the centre ones at 10 and 11. A report of "text 6" therefore means PRightImage.
    QStringList texts;
    // First the picture views in the order of their control names, then the sixteen surfaces in
    // the order that snapshot() lists them.
    QList<QImage> pictures;
    // Compares member by member, and QImage compares pixels, so snapshots of two different windows
    // can be equal.
    bool operator==(const Snapshot&) const = default;
};

// Collects values rather than pointers, so a snapshot outlives its window. Tests rely on that when
// they restart the session and compare the new window with the old one.
Snapshot snapshot(duoscope& w)
{
    Snapshot s;
    for (QLabel* l : {w.Label1, w.Label2, w.Label3})
        s.texts << l->text() << l->toolTip();
    for (const Variant* v : {&w.PRightImage, &w.RightImage, &w.PLeftImage, &w.LeftImage})
        s.texts << v->toText();
    s.texts << w.PCenterImage << w.CenterImage;
    // Sorting gives each view the same index in every snapshot. Without a fixed order, pictures of
    // different controls could be compared with each other.
    QStringList names = w.controls().keys();
    names.sort();
    for (const QString& name : names)
        if (auto* v = qobject_cast<PictureView*>(w.controls().value(name)))
            s.pictures << v->picture().image();
    for (const PictureSurface* f :
         {&w.IMainImage, &w.iCenter, &w.IrightImage, &w.IleftImage, &w.Ired, &w.Igreen, &w.Iblue, &w.PR_Red,
          &w.PR_Green, &w.PR_Blue, &w.PL_Red, &w.PL_Green, &w.PL_Blue, &w.PC_Red, &w.PC_Green, &w.PC_Blue})
        s.pictures << f->Image().image();
    return s;
}

// The first difference of two snapshots, as a sentence; empty when they agree.
QString difference(const Snapshot& a, const Snapshot& b)
{
    // Compares only the common length, so neither list is read past its end. A surplus on one side
    // is caught by the last line.
    for (qsizetype i = 0; i < std::min(a.texts.size(), b.texts.size()); ++i)
        if (a.texts[i] != b.texts[i])
            return QStringLiteral("text %1: \"%2\" against \"%3\"").arg(i).arg(a.texts[i], b.texts[i]);
    for (qsizetype i = 0; i < std::min(a.pictures.size(), b.pictures.size()); ++i)
        if (a.pictures[i] != b.pictures[i])
            return QStringLiteral("picture %1 differs").arg(i);
    // Reached only when all common entries agree, so inequality here can only come from the
    // lengths.
    return a == b ? QString() : QStringLiteral("the snapshots differ in length");
}

// Any source other than Right and Left gives the centre label.
QLabel* sourceLabel(duoscope& w, duoscope::Source s)
{
    return s == duoscope::Source::Right ? w.Label1 : s == duoscope::Source::Left ? w.Label2 : w.Label3;
}

// Drags urls onto target and drops them, as a file manager does; false when the target
// refused the drag.
bool dragAndDrop(QWidget* target, const QList<QUrl>& urls, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
{
    // The events only point to this object, which ends with the function. Whatever a drop handler
    // needs after it returns must have been read from it by then.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the answer can be read from the event on the next line. The
    // drop is sent only if the target took the drag, as in a real one.
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The drop must end as a copy even when a move is offered too, because a file manager that is
    // told "move" may delete the user's file.
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

// The colours run along the diagonals: pixel (x, y) takes entry (x + y) % 8, so (7, 2) takes entry
// 1, yellow. Each row starts one entry later than the row above, so shifted or swapped rows show
// up as well.
QImage awkwardColours()
{
    const QRgb colours[] = {qRgb(0, 255, 0),   qRgb(255, 255, 0),  qRgb(254, 255, 0),   qRgb(0, 1, 0),
                            qRgb(250, 255, 1), qRgb(10, 255, 254), qRgb(255, 255, 255), qRgb(12, 34, 56)};
    QImage img(8, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            img.setPixel(x, y, colours[(x + y) % 8]);
    return img;
}

// The exact channel pictures of a picture: red R, green 256 G, blue 65536 B.
QImage channel(const QImage& src, QRgb mask)
{
    // Gives 32-bit pixels that can be read as QRgb, in an image of its own; the source stays as it
    // was.
    QImage out = src.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        // Keeps one channel and sets the alpha byte: qRgb(12, 34, 56) under GreenMask becomes
        // qRgb(0, 34, 0).
        for (int x = 0; x < out.width(); ++x)
            row[x] = (row[x] & mask) | 0xff000000u;
    }
    return out;
}
// Masks for QRgb, which holds red in the high colour byte and blue in the low one, the reverse of
// the factors named above channel().
constexpr QRgb RedMask = 0x00ff0000u, GreenMask = 0x0000ff00u, BlueMask = 0x000000ffu;

} // namespace

// Tests loading by driving a real window: a test queues an answer for the file chooser, clicks a
// source label or drops a file, then reads the window's public members. A click returns only when
// its request is over, so results can be checked straight after it, while a drop is followed by a
// wait. The fixture files are written once and shared by the tests; the window and the message
// list belong to a session that is started afresh for each data row. Labels and displays taken
// from one window are invalid after the session restarts.
class tst_Loading : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rightPictureLoads();
    void leftPictureLoadsIntoItsOwnSet();
    void centrePictureFormats_data();
    void centrePictureFormats();
    void metafileCentrePictureAtItsNaturalSize();
    void flickerGlassesSkipTheSplit();
    void unreadableFileChangesNothing_data();
    void unreadableFileChangesNothing();
    void cancelLoadsNothing();
    void confirmedEmptyChoiceChangesNothing_data();
    void confirmedEmptyChoiceChangesNothing();
    void longNamesAreShortenedInTheLabel_data();
    void longNamesAreShortenedInTheLabel();
    void droppedFileLoadsAsAPick_data();
    void droppedFileLoadsAsAPick();
    void refusedDrags_data();
    void refusedDrags();
    void droppedPhotoOfAnyFormatLoads_data();
    void droppedPhotoOfAnyFormatLoads();
    void droppedFileIsCheckedAsAPick_data();
    void droppedFileIsCheckedAsAPick();
    void droppedStereoFileLoadsBothEyes_data();
    void droppedStereoFileLoadsBothEyes();
    void stereoFileOnTheCentreIsOnePicture();
    void timersRunWhileTheChooserWaits();
    void secondRequestWhileOneWaitsDoesNothing();
    void enterLoadsOnlyASelectedFile();
    void hourglassWhileSplitting_data();
    void hourglassWhileSplitting();

private:
    // The window stores and reports full paths with native separators, while QTemporaryDir gives
    // forward slashes, so expected paths go through here.
    QString path(const QString& name) const { return QDir::toNativeSeparators(dir_.filePath(name)); }
    // Owns the window and the list of messages. It must stay declared ahead of the two references
    // that bind to its members.
    WorkspaceSession session_;
    // A reference to the session's pointer, not a copy of it, so it follows the session to the new
    // window after stop() and start().
    std::unique_ptr<duoscope>& w_ = session_.window;
    QTemporaryDir dir_;
    QStringList& messages_ = session_.messages;
};

// Writes the shared fixtures. Pairs of pictures get different noise seeds or sizes, so that a
// mix-up of eyes shows as a difference in pixels.
void tst_Loading::initTestCase()
{
    QVERIFY(dir_.isValid());
    writeFile(dir_.filePath("pair_r.bmp"), encode(awkwardColours(), "bmp"));
    writeFile(dir_.filePath("pair_l.bmp"), encode(noise(12, 9), "bmp"));
    writeFile(dir_.filePath("tiny.gif"), tinyGifBytes());
    // One flat colour for the lossy format. Its tests compare sizes and the copies inside the
    // window, not exact colours.
    QImage flat(16, 8, QImage::Format_RGB32);
    flat.fill(qRgb(200, 100, 50));
    writeFile(dir_.filePath("flat.jpg"), encode(flat, "jpeg", 95));
    writeFile(dir_.filePath("flat.jps"), encode(flat, "jpeg", 95));
    // The extension is one that the sources accept, so the file passes the check by name and fails
    // only when it is read.
    writeFile(dir_.filePath("garbage.bmp"), QByteArray("no picture in here"));
    // Photos the layout's patterns do not name.
    const QImage photo = noise(14, 10, 3);
    writeFile(dir_.filePath("photo.png"), encode(photo, "png"));
    writeFile(dir_.filePath("photo.tiff"), encode(photo, "tiff"));
    writeFile(dir_.filePath("photo.webp"), encode(photo, "webp", 100));
    writeFile(dir_.filePath("photo.jpeg"), encode(photo, "jpeg", 95));
    writeFile(dir_.filePath("PHOTO.JPG"), encode(photo, "jpeg", 95));
    writeFile(dir_.filePath("photo.heic"), makeHeif(photo));
    writeFile(dir_.filePath("notes.txt"), QByteArray("a note"));
    // Stereo files, with their eyes also as files of their own: a camera's MPO (the left
    // view first, as cameras write them), and cross-eyed pairs (the right eye on the left).
    const QByteArray rightJpeg = encode(noise(20, 12, 7), "jpeg", 90);
    const QByteArray leftJpeg = encode(noise(20, 12, 8), "jpeg", 90);
    writeFile(dir_.filePath("mpo_r.jpg"), rightJpeg);
    writeFile(dir_.filePath("mpo_l.jpg"), leftJpeg);
    MpoSpec mpo;
    mpo.jpegs = {leftJpeg, rightJpeg};
    writeFile(dir_.filePath("DSCF0042.MPO"), buildMpo(mpo));
    // The same two pictures again, this time with the little-endian form of the index.
    mpo.little = true;
    writeFile(dir_.filePath("le.mpo"), buildMpo(mpo));
    const QImage rightEye = noise(9, 7, 9), leftEye = noise(9, 7, 10);
    QImage crossed(18, 7, QImage::Format_RGB32);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            // The right eye fills columns 0 to 8 and the left eye columns 9 to 17, so pixel (0, 0)
            // of the left eye lands at (9, 0).
            crossed.setPixel(x, y, rightEye.pixel(x, y));
            crossed.setPixel(9 + x, y, leftEye.pixel(x, y));
        }
    writeFile(dir_.filePath("side_r.bmp"), encode(rightEye, "bmp"));
    writeFile(dir_.filePath("side_l.bmp"), encode(leftEye, "bmp"));
    writeFile(dir_.filePath("pair.pns"), encode(crossed, "png"));
    writeFile(dir_.filePath("pair.JPS"), encode(crossed, "png")); // a JPS by name, PNG inside
    // A stereo HEIC (its eyes grouped as a pair), with its eyes as the pair reader gives them
    // also as files of their own.
    QByteArray heicPair;
    // The encoder returns an error text, so an empty result means success. It takes the left eye
    // first, unlike the crossed picture above.
    QVERIFY(encodeStereoHeic(leftEye, rightEye, 90, heicPair).isEmpty());
    writeFile(dir_.filePath("spatial.heic"), heicPair);
    // The eyes are read back because the encoding at quality 90 need not return the exact pixels.
    // The expected files must hold what a reader gets, not what was drawn.
    const EyePair heicEyes = loadPairFile(dir_.filePath("spatial.heic"));
    QVERIFY2(heicEyes.ok(), qPrintable(heicEyes.message));
    writeFile(dir_.filePath("heic_r.bmp"), encode(heicEyes.right.image(), "bmp"));
    writeFile(dir_.filePath("heic_l.bmp"), encode(heicEyes.left.image(), "bmp"));
    const QByteArray jpeg = encode(noise(64, 64), "jpeg", 90);
    // The first half keeps the JPEG header but lacks the rest of the picture data. The file is
    // thus known as a JPEG and reported as damaged, unlike garbage.bmp.
    writeFile(dir_.filePath("cut.jpg"), jpeg.left(jpeg.size() / 2));
    // A placeable metafile of 1440 units an inch: 96 x 48 pixels, a blue box without an
    // outline in the middle.
    WmfWriter wmf = WmfWriter::placeable(0, 0, 1440, 720, 1440);
    wmf.pen(5, 0, qRgb(0, 0, 0)).brush(0, qRgb(0, 0, 255)).select(0).select(1).rectangle(240, 240, 1200, 480);
    writeFile(dir_.filePath("box.wmf"), wmf.bytes());
    // Chooser answers are bare file names and some tests expect the chooser to list these files,
    // so the process has to stand in this directory before the first window opens.
    QDir::setCurrent(dir_.path());
}

// Runs before every data row, not just every function, so no row sees what an earlier one loaded.
void tst_Loading::init()
{
    session_.start();
}

// QtTest also calls this after a failed check, so a failing row leaves no window to the next.
void tst_Loading::cleanup()
{
    session_.stop();
}

void tst_Loading::rightPictureLoads()
{
    // Holds on to the picture shown at the start. The check near the end asks for the very same
    // pixels, so even an identical repaint into a new picture would fail.
    const Picture start = w_->MainImage1->picture();
    // The answer is queued ahead of the click because the click does not return until the chooser
    // is done.
    answerChooser({"pair_r.bmp"});
    QTest::mouseClick(w_->Label1, Qt::LeftButton);

    const QImage src = awkwardColours();
    QCOMPARE(w_->Label1->text(), QStringLiteral("pair_r.bmp"));
    QCOMPARE(w_->RightImage, Variant(QStringLiteral("pair_r.bmp")));
    QCOMPARE(w_->PRightImage, Variant(path("pair_r.bmp")));
    // A surface is 4 larger than its picture in each direction: this 8 x 3 picture gives 12 x 7.
    QCOMPARE(w_->IrightImage.Width(), src.width() + 4);
    QCOMPARE(w_->IrightImage.Height(), src.height() + 4);
    DUO_COMPARE_IMAGES(w_->Rightpick->picture().image(), src);
    DUO_COMPARE_IMAGES(w_->IrightImage.Image().image(), src);
    // Exact channels, also for pure green and yellow.
    DUO_COMPARE_IMAGES(w_->PR_Red.Image().image(), channel(src, RedMask));
    DUO_COMPARE_IMAGES(w_->PR_Green.Image().image(), channel(src, GreenMask));
    DUO_COMPARE_IMAGES(w_->PR_Blue.Image().image(), channel(src, BlueMask));
    // The thumbnails hold the channel pictures at full size, pixel for pixel, so the same expected
    // images serve for both.
    DUO_COMPARE_IMAGES(w_->iRed_right->picture().image(), channel(src, RedMask));
    DUO_COMPARE_IMAGES(w_->iGreen_right->picture().image(), channel(src, GreenMask));
    DUO_COMPARE_IMAGES(w_->iBlue_right->picture().image(), channel(src, BlueMask));
    // An eye load also passes through the main work surface, from which the channels are split,
    // and leaves the picture there.
    DUO_COMPARE_IMAGES(w_->IMainImage.picture().image(), src);
    // The main display is not touched by an eye load.
    QVERIFY(w_->MainImage1->picture().sharesPixelsWith(start));
    // The crosshair is the normal pointer. Finding it here shows that the hourglass was taken down
    // again.
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);
    QVERIFY(messages_.isEmpty());
}

void tst_Loading::leftPictureLoadsIntoItsOwnSet()
{
    answerChooser({"pair_l.bmp"});
    QTest::mouseClick(w_->Label2, Qt::LeftButton);
    const QImage src = noise(12, 9);
    QCOMPARE(w_->Label2->text(), QStringLiteral("pair_l.bmp"));
    QCOMPARE(w_->LeftImage, Variant(QStringLiteral("pair_l.bmp")));
    QCOMPARE(w_->PLeftImage, Variant(path("pair_l.bmp")));
    DUO_COMPARE_IMAGES(w_->Leftpick->picture().image(), src);
    // One surface and one thumbnail, of different channels, stand for the set; the test of the
    // right eye checks all six places.
    DUO_COMPARE_IMAGES(w_->PL_Green.Image().image(), channel(src, GreenMask));
    DUO_COMPARE_IMAGES(w_->iBlue_left->picture().image(), channel(src, BlueMask));
    DUO_COMPARE_IMAGES(w_->IMainImage.picture().image(), src);
    // The right set is untouched.
    QCOMPARE(w_->Label1->text(), QStringLiteral("Right"));
    QVERIFY(w_->PRightImage.isEmpty());
    // The width of a surface that nothing was loaded into: a blank of 21 plus 4.
    QCOMPARE(w_->PR_Red.Width(), 25);
}

void tst_Loading::centrePictureFormats_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QImage>("expected");
    // False for the JPEG rows, whose colours may change slightly in the encoding; for those only
    // the size is compared with the expected image.
    QTest::addColumn<bool>("exact");
    QImage flat(16, 8, QImage::Format_RGB32);
    flat.fill(qRgb(200, 100, 50));
    QTest::newRow("bmp") << "pair_r.bmp" << awkwardColours() << true;
    QTest::newRow("gif") << "tiny.gif" << tinyGifPixels() << true;
    QTest::newRow("jpeg") << "flat.jpg" << flat << false;
    QTest::newRow("jps, read as jpeg") << "flat.jps" << flat << false;
}

void tst_Loading::centrePictureFormats()
{
    QFETCH(QString, file);
    QFETCH(QImage, expected);
    QFETCH(bool, exact);
    answerChooser({file});
    QTest::mouseClick(w_->Label3, Qt::LeftButton);
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));

    QCOMPARE(w_->Label3->text(), file);
    QCOMPARE(w_->CenterImage, file);
    QCOMPARE(w_->PCenterImage, path(file));
    // What the main display shows becomes the reference for the other places. They must agree with
    // it exactly even where the file format is lossy.
    const QImage shown = w_->MainImage1->picture().image();
    QCOMPARE(shown.size(), expected.size());
    QCOMPARE(w_->MainImage1->size(), expected.size()); // the main display takes its size
    if (exact)
        DUO_COMPARE_IMAGES(shown, expected);
    // One picture everywhere, and its exact channels in every channel place.
    DUO_COMPARE_IMAGES(w_->Centerpick->picture().image(), shown);
    DUO_COMPARE_IMAGES(w_->IMainImage.picture().image(), shown);
    DUO_COMPARE_IMAGES(w_->iCenter.picture().image(), shown);
    // Derived from the shown picture and not from the expected one, so that JPEG rounding cannot
    // fail the comparison of channels.
    const QImage red = channel(shown, RedMask), green = channel(shown, GreenMask), blue = channel(shown, BlueMask);
    DUO_COMPARE_IMAGES(w_->Ired.Image().image(), red);
    DUO_COMPARE_IMAGES(w_->Igreen.Image().image(), green);
    DUO_COMPARE_IMAGES(w_->Iblue.Image().image(), blue);
    DUO_COMPARE_IMAGES(w_->PC_Red.picture().image(), red);
    DUO_COMPARE_IMAGES(w_->PC_Blue.picture().image(), blue);
    DUO_COMPARE_IMAGES(w_->iGreen_center->picture().image(), green);
    DUO_COMPARE_IMAGES(w_->iRedbox->picture().image(), red);
    DUO_COMPARE_IMAGES(w_->iBluebox->picture().image(), blue);
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);
}

void tst_Loading::metafileCentrePictureAtItsNaturalSize()
{
    answerChooser({"box.wmf"});
    QTest::mouseClick(w_->Label3, Qt::LeftButton);
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    QCOMPARE(w_->Label3->text(), QStringLiteral("box.wmf"));
    const Picture shown = w_->MainImage1->picture();
    QCOMPARE(shown.size(), QSize(96, 48));
    QCOMPARE(w_->MainImage1->size(), QSize(96, 48));
    // The centre of the box, which spans x 16 to 80 and y 16 to 32. The next check takes a point
    // that no record paints, which must come out white.
    QCOMPARE(shown.pixel(48, 24), RGB(0, 0, 255));
    QCOMPARE(shown.pixel(2, 2), RGB(255, 255, 255));
    // From here on it is a raster like any other: split from the main surface's raster.
    QCOMPARE(w_->IMainImage.ScaleWidth(), 96);
    DUO_COMPARE_IMAGES(w_->Iblue.Image().image(), channel(shown.image(), BlueMask));
    DUO_COMPARE_IMAGES(w_->Ired.Image().image(), channel(shown.image(), RedMask));
}

void tst_Loading::flickerGlassesSkipTheSplit()
{
    // The first load runs with the starting glasses, so it does split. That puts a known picture
    // on the main surface, which the second load must then leave alone.
    answerChooser({"pair_l.bmp"});
    QTest::mouseClick(w_->Label2, Qt::LeftButton); // channels of the left picture exist
    const Picture mainBefore = w_->IMainImage.picture();
    // This value selects the case in which loads skip the split. It is set between the two loads
    // so that only the second is affected.
    w_->GlassTyp = 4;
    answerChooser({"pair_r.bmp"});
    QTest::mouseClick(w_->Label1, Qt::LeftButton);
    QCOMPARE(w_->Label1->text(), QStringLiteral("pair_r.bmp"));
    DUO_COMPARE_IMAGES(w_->IrightImage.Image().image(), awkwardColours());
    // No split: the main surface keeps the left picture, and the right thumbnails show the
    // right channel surfaces as they stand, the blank 21 x 13 start surfaces.
    QVERIFY(w_->IMainImage.picture().sharesPixelsWith(mainBefore));
    // The display did take a picture, but only the blank one: 21 x 13 in the button colour rather
    // than the 8 x 3 of the loaded file.
    QCOMPARE(w_->iRed_right->picture().size(), QSize(21, 13));
    QCOMPARE(w_->iRed_right->picture().pixel(3, 3), ButtonFace);

    answerChooser({"tiny.gif"});
    QTest::mouseClick(w_->Label3, Qt::LeftButton);
    DUO_COMPARE_IMAGES(w_->MainImage1->picture().image(), tinyGifPixels());
    // The centre load follows the same rule: the picture reaches the main display, while the
    // centre channels and their thumbnails stay blank.
    QCOMPARE(w_->PC_Red.picture().size(), QSize(21, 13));
    QCOMPARE(w_->iGreenbox->picture().size(), QSize(21, 13));
}

void tst_Loading::unreadableFileChangesNothing_data()
{
    // One file that is no picture at all and one that breaks off, because the reader reports them
    // with different reasons.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a picture") << "garbage.bmp"
                                   << "not a picture";
    QTest::newRow("damaged jpeg") << "cut.jpg"
                                  << "damaged";
}

void tst_Loading::unreadableFileChangesNothing()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    // A good picture is loaded first, so that there is something the failed load could spoil.
    answerChooser({"pair_r.bmp"});
    QTest::mouseClick(w_->Label1, Qt::LeftButton);
    const Picture right = w_->IrightImage.Image();
    const Picture main = w_->IMainImage.picture();

    answerChooser({file});
    QTest::mouseClick(w_->Label1, Qt::LeftButton);
    QCOMPARE(messages_.size(), 1);
    // The user has to learn both which file failed and why, so the message must hold the full
    // native path and the reason.
    QVERIFY2(messages_[0].contains(path(file)) && messages_[0].contains(reason), qPrintable(messages_[0]));
    QCOMPARE(w_->Label1->text(), QStringLiteral("pair_r.bmp"));
    QCOMPARE(w_->PRightImage, Variant(path("pair_r.bmp")));
    QCOMPARE(w_->RightImage, Variant(QStringLiteral("pair_r.bmp")));
    DUO_COMPARE_IMAGES(w_->Rightpick->picture().image(), right.image());
    DUO_COMPARE_IMAGES(w_->IrightImage.Image().image(), right.image());
    // Stricter than equal pixels: the surface must still hold the same picture, which shows that
    // the failed load never reached it.
    QVERIFY(w_->IMainImage.picture().sharesPixelsWith(main));
    DUO_COMPARE_IMAGES(w_->PR_Red.Image().image(), channel(right.image(), RedMask));

    // The centre load is guarded the same way.
    answerChooser({file});
    QTest::mouseClick(w_->Label3, Qt::LeftButton);
    // The list is not cleared between the two attempts, so the second failure brings it to 2.
    QCOMPARE(messages_.size(), 2);
    QCOMPARE(w_->Label3->text(), QStringLiteral("Center"));
    QVERIFY(w_->PCenterImage.isEmpty());
    // The size of the picture that the main display starts with.
    QCOMPARE(w_->MainImage1->picture().size(), QSize(159, 134));
}

void tst_Loading::cancelLoadsNothing()
{
    // The last value makes the driver press Cancel although a file is named, so the file must not
    // be loaded merely for having been picked.
    answerChooser({"pair_r.bmp", QString(), true});
    QTest::mouseClick(w_->Label1, Qt::LeftButton);
    // Cancel removes the chooser altogether. After a confirmed choice it still exists, as the next
    // test shows.
    QVERIFY(!retrievefile::exists());
    QCOMPARE(w_->Label1->text(), QStringLiteral("Right"));
    QVERIFY(w_->PRightImage.isEmpty());
    QCOMPARE(w_->IrightImage.Width(), 25);
    QVERIFY(w_->Rightpick->picture().isEmpty());
}

// One row for each source, since each has its own label, variables and surfaces that an empty
// choice could overwrite.
void tst_Loading::confirmedEmptyChoiceChangesNothing_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("file");
    QTest::newRow("right") << "Label1"
                           << "pair_r.bmp";
    QTest::newRow("left") << "Label2"
                          << "pair_l.bmp";
    QTest::newRow("centre") << "Label3"
                            << "tiny.gif";
}

void tst_Loading::confirmedEmptyChoiceChangesNothing()
{
    QFETCH(QString, label);
    QFETCH(QString, file);
    auto* source = control<QLabel>(w_->controls(), label.toLatin1().constData());
    answerChooser({file});
    QTest::mouseClick(source, Qt::LeftButton);
    // Makes sure that the first load worked; otherwise the comparison below would hold for a
    // window that never had a picture.
    QCOMPARE(source->text(), file);
    const Snapshot loaded = snapshot(*w_);

    // "Cancel", then "Open" on the fresh chooser without a click: it hands back empty
    // text, and the picture stays.
    answerChooser({QString(), QString(), true});
    QTest::mouseClick(source, Qt::LeftButton);
    QVERIFY(!retrievefile::exists());
    answerChooser({});
    QTest::mouseClick(source, Qt::LeftButton);
    // Together with the empty path below, this proves that the request ended with "Open" and no
    // file, and not with a second Cancel.
    QVERIFY(retrievefile::exists());
    QVERIFY(retrievefile::instance()->retrievefile_pathpick.isEmpty());
    const QString changed = difference(snapshot(*w_), loaded);
    QVERIFY2(changed.isEmpty(), qPrintable(changed));
    QVERIFY(messages_.isEmpty());
}

void tst_Loading::longNamesAreShortenedInTheLabel_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("file");
    QTest::newRow("right") << "Label1"
                           << "a rather long name for the right-eye picture.bmp";
    QTest::newRow("centre") << "Label3"
                            << "an even longer name for the picture in the centre.jpg";
    QTest::newRow("a short name stays whole") << "Label2"
                                              << "short.gif";
}

void tst_Loading::longNamesAreShortenedInTheLabel()
{
    QFETCH(QString, label);
    QFETCH(QString, file);
    // Copies a fixture of the matching format under the long name. QFile::copy does not overwrite,
    // so the name must be free.
    QVERIFY(QFile::copy(dir_.filePath(file.endsWith("gif")       ? "tiny.gif"
                                          : file.endsWith("jpg") ? "flat.jpg"
                                                                 : "pair_r.bmp"),
                        dir_.filePath(file)));
    auto* source = control<QLabel>(w_->controls(), label.toLatin1().constData());
    answerChooser({file});
    QTest::mouseClick(source, Qt::LeftButton);
    // Removed before the first check that could leave the function. A file left behind would make
    // a later copy fail and would also show in the chooser's list, where "an even longer name"
    // sorts ahead of the cut.jpg that the Enter test expects first.
    QFile::remove(dir_.filePath(file));
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));

    const QString shown = source->text();
    QCOMPARE(source->toolTip(), file);
    QVERIFY2(source->fontMetrics().horizontalAdvance(shown) <= source->width(), qPrintable(shown));
    // Whether a name fits depends on the font of the machine, so the test measures it and picks
    // the expected result instead of fixing it in the data.
    const bool fits = source->fontMetrics().horizontalAdvance(file) <= source->width();
    if (fits) {
        QCOMPARE(shown, file);
    } else {
        // Shortened in the middle: the start and the extension both show.
        const qsizetype cut = shown.indexOf(QChar(0x2026));
        QVERIFY2(cut > 0 && cut < shown.size() - 1, qPrintable(shown));
        // The text before the ellipsis must start the file name and the text after it must end it,
        // so nothing is altered except the part left out.
        QVERIFY2(file.startsWith(shown.left(cut)) && file.endsWith(shown.mid(cut + 1)), qPrintable(shown));
        QVERIFY(shown.endsWith(file.right(3)));
    }
    // The names kept stay whole.
    const QString kept = label == "Label1" ? w_->RightImage.toText()
        : label == "Label2"                ? w_->LeftImage.toText()
                                           : w_->CenterImage;
    QCOMPARE(kept, file);
}

// Every source is tried on its label and on its display, since both take drops.
void tst_Loading::droppedFileLoadsAsAPick_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("onto");
    QTest::addColumn<QString>("file");
    const int right = int(duoscope::Source::Right), left = int(duoscope::Source::Left),
              centre = int(duoscope::Source::Center);
    QTest::newRow("onto the label Right") << right << "Label1"
                                          << "pair_r.bmp";
    QTest::newRow("onto the right display") << right << "Rightpick"
                                            << "pair_r.bmp";
    QTest::newRow("onto the label Left") << left << "Label2"
                                         << "pair_l.bmp";
    QTest::newRow("onto the left display") << left << "Leftpick"
                                           << "tiny.gif";
    QTest::newRow("onto the label Center") << centre << "Label3"
                                           << "box.wmf";
    QTest::newRow("onto the centre display") << centre << "Centerpick"
                                             << "flat.jps";
}

void tst_Loading::droppedFileLoadsAsAPick()
{
    QFETCH(int, source);
    QFETCH(QString, onto);
    QFETCH(QString, file);
    QLabel* label = sourceLabel(*w_, duoscope::Source(source));
    // The load through the chooser serves as the model; the drop in a new window has to reproduce
    // it.
    answerChooser({file});
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(label->text(), file);
    const Snapshot picked = snapshot(*w_);

    // A new window makes sure that what is compared comes from the drop and not from the pick
    // before it.
    session_.stop();
    session_.start();
    // The old label went with its window, so the pointer is fetched again before it is used.
    label = sourceLabel(*w_, duoscope::Source(source));
    QWidget* target = w_->controls().value(onto);
    QVERIFY(target);
    QVERIFY(dragAndDrop(target, {QUrl::fromLocalFile(dir_.filePath(file))}));
    // The load may run after the drop event has been answered, so the label is polled until it
    // changes or the wait runs out.
    QTRY_COMPARE(label->text(), file);
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);
    // Compares all that a snapshot holds, so a drop that missed a single thumbnail or variable
    // would be named here.
    const QString differs = difference(snapshot(*w_), picked);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void tst_Loading::refusedDrags_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<int>("actions");
    const QUrl one = QUrl::fromLocalFile(dir_.filePath("pair_r.bmp"));
    const QUrl two = QUrl::fromLocalFile(dir_.filePath("pair_l.bmp"));
    QTest::newRow("two files") << QList<QUrl>{one, two} << int(Qt::CopyAction);
    // The address ends in a picture name, so only its not being a local file can cause the
    // refusal.
    QTest::newRow("a web address") << QList<QUrl>{QUrl("https://example.org/pair_r.bmp")} << int(Qt::CopyAction);
    QTest::newRow("only a move offered: the file would be deleted") << QList<QUrl>{one} << int(Qt::MoveAction);
    QTest::newRow("no file at all") << QList<QUrl>{} << int(Qt::CopyAction);
}

void tst_Loading::refusedDrags()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(int, actions);
    const Snapshot before = snapshot(*w_);
    // A label and a display are both tried, of different sources, because either could accept the
    // drag by itself.
    QVERIFY(!dragAndDrop(w_->Label1, urls, Qt::DropActions(actions)));
    QVERIFY(!dragAndDrop(w_->Centerpick, urls, Qt::DropActions(actions)));
    // Gives a load that was queued by mistake the chance to run, so that the comparison below
    // would notice it.
    QCoreApplication::processEvents();
    QVERIFY(difference(snapshot(*w_), before).isEmpty());
    QVERIFY(messages_.isEmpty());
}

void tst_Loading::droppedPhotoOfAnyFormatLoads_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("onto");
    // The control whose picture is checked. It is named apart from the drop target, which may be a
    // label and holds no picture.
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("file");
    const int right = int(duoscope::Source::Right), left = int(duoscope::Source::Left),
              centre = int(duoscope::Source::Center);
    QTest::newRow("PNG onto Right") << right << "Label1"
                                    << "Rightpick"
                                    << "photo.png";
    // Here the target and the checked display are the same control.
    QTest::newRow("TIFF onto Left") << left << "Leftpick"
                                    << "Leftpick"
                                    << "photo.tiff";
    QTest::newRow("WebP onto Center") << centre << "Label3"
                                      << "Centerpick"
                                      << "photo.webp";
    QTest::newRow(".jpeg onto Right") << right << "Rightpick"
                                      << "Rightpick"
                                      << "photo.jpeg";
    QTest::newRow(".JPG onto Left") << left << "Label2"
                                    << "Leftpick"
                                    << "PHOTO.JPG";
    QTest::newRow("HEIC onto Right") << right << "Label1"
                                     << "Rightpick"
                                     << "photo.heic";
}

// A dropped picture loads if a reader reads it, whatever the layout's patterns list.
void tst_Loading::droppedPhotoOfAnyFormatLoads()
{
    QFETCH(int, source);
    QFETCH(QString, onto);
    QFETCH(QString, display);
    QFETCH(QString, file);
    QLabel* label = sourceLabel(*w_, duoscope::Source(source));
    QVERIFY(dragAndDrop(w_->controls().value(onto), {QUrl::fromLocalFile(dir_.filePath(file))}));
    QTRY_COMPARE(label->text(), file);
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    auto* view = dynamic_cast<PictureView*>(w_->controls().value(display));
    // A wrong name in the data gives a null pointer, which must stop the test before the
    // comparison uses it.
    QVERIFY(view);
    // The expected pixels come from the same reader that serves the window, so lossy formats such
    // as JPEG can be compared exactly.
    const PictureLoad expected = LoadPicture(dir_.filePath(file));
    QVERIFY2(expected.ok(), qPrintable(expected.message));
    DUO_COMPARE_IMAGES(view->picture().image(), expected.picture.image());
}

void tst_Loading::droppedStereoFileLoadsBothEyes_data()
{
    QTest::addColumn<bool>("pickedInChooser"); // picked in the chooser's "All pictures" rather than dropped
    QTest::addColumn<QString>("onto");
    QTest::addColumn<QString>("file");
    // The right and left files hold each eye as a picture of its own; loading them one after the
    // other gives the expected state.
    QTest::addColumn<QString>("rightFile");
    QTest::addColumn<QString>("leftFile");
    QTest::newRow("MPO onto the label Right") << false << "Label1"
                                              << "DSCF0042.MPO"
                                              << "mpo_r.jpg"
                                              << "mpo_l.jpg";
    QTest::newRow("MPO onto the left display") << false << "Leftpick"
                                               << "DSCF0042.MPO"
                                               << "mpo_r.jpg"
                                               << "mpo_l.jpg";
    QTest::newRow("little-endian MPO onto Left") << false << "Label2"
                                                 << "le.mpo"
                                                 << "mpo_r.jpg"
                                                 << "mpo_l.jpg";
    QTest::newRow(".pns onto the right display") << false << "Rightpick"
                                                 << "pair.pns"
                                                 << "side_r.bmp"
                                                 << "side_l.bmp";
    QTest::newRow(".JPS onto Left") << false << "Label2"
                                    << "pair.JPS"
                                    << "side_r.bmp"
                                    << "side_l.bmp";
    QTest::newRow("stereo HEIC onto Right") << false << "Label1"
                                            << "spatial.heic"
                                            << "heic_r.bmp"
                                            << "heic_l.bmp";
    // A stereo file picked on an eye where the chooser lists every picture: both eyes too.
    QTest::newRow("MPO picked on Right, all pictures") << true << "Label1"
                                                       << "DSCF0042.MPO"
                                                       << "mpo_r.jpg"
                                                       << "mpo_l.jpg";
    QTest::newRow(".JPS picked on Left, all pictures") << true << "Label2"
                                                       << "pair.JPS"
                                                       << "side_r.bmp"
                                                       << "side_l.bmp";
}

// A stereo file dropped on an eye loads both eyes, as the two picked one after the other.
void tst_Loading::droppedStereoFileLoadsBothEyes()
{
    QFETCH(bool, pickedInChooser);
    QFETCH(QString, onto);
    QFETCH(QString, file);
    QFETCH(QString, rightFile);
    QFETCH(QString, leftFile);
    // The right eye goes first and the left second. The order counts because the main work surface
    // keeps the last picture loaded and is part of the snapshot, so a stereo load must end with
    // the left eye too.
    answerChooser({rightFile});
    QTest::mouseClick(w_->Label1, Qt::LeftButton);
    answerChooser({leftFile});
    QTest::mouseClick(w_->Label2, Qt::LeftButton);
    QCOMPARE(w_->Label2->text(), leftFile);
    // Only the pictures are kept: the labels and paths differ by design, as they name two files
    // here and one stereo file below.
    const QList<QImage> picked = snapshot(*w_).pictures;

    session_.stop();
    session_.start();
    if (pickedInChooser) {
        ChooserAnswer all{file};
        // Switches the chooser to its list of every picture, since names such as DSCF0042.MPO are
        // not among an eye's usual patterns.
        all.allPictures = true;
        answerChooser(all);
        QTest::mouseClick(w_->controls().value(onto), Qt::LeftButton);
        QVERIFY2(answerProblems().isEmpty(), qPrintable(answerProblems().join('\n')));
    } else {
        QVERIFY(dragAndDrop(w_->controls().value(onto), {QUrl::fromLocalFile(dir_.filePath(file))}));
    }
    // Waits for the left label because the left eye is loaded last; the right one must be in place
    // by then. The caption is read through labelCaption, as the text on show may be shortened.
    QTRY_COMPARE(labelCaption(w_->Label2), file + QStringLiteral(" (left)"));
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    QCOMPARE(labelCaption(w_->Label1), file + QStringLiteral(" (right)"));
    // For a stereo file both tool tips give the full path, whereas a single picture shows just its
    // file name there.
    QCOMPARE(w_->Label1->toolTip(), path(file));
    QCOMPARE(w_->Label2->toolTip(), path(file));
    QCOMPARE(w_->PRightImage.toText(), path(file));
    QCOMPARE(w_->PLeftImage.toText(), path(file));
    QCOMPARE(w_->Label3->text(), QStringLiteral("Center"));
    const QList<QImage> dropped = snapshot(*w_).pictures;
    // The sizes must agree before the loop uses one index for both lists.
    QCOMPARE(dropped.size(), picked.size());
    for (qsizetype i = 0; i < dropped.size(); ++i)
        QVERIFY2(dropped[i] == picked[i], qPrintable(QStringLiteral("picture %1 differs").arg(i)));
    // Checks each eye against its own file as well, so the test does not rest on the snapshots
    // alone to tell right from left.
    DUO_COMPARE_IMAGES(w_->Rightpick->picture().image(), LoadPicture(dir_.filePath(rightFile)).picture.image());
    DUO_COMPARE_IMAGES(w_->Leftpick->picture().image(), LoadPicture(dir_.filePath(leftFile)).picture.image());
}

// On "Center" a stereo file is the centre picture, as the layout has it: of an MPO its first
// picture, of a cross-eyed pair the whole.
void tst_Loading::stereoFileOnTheCentreIsOnePicture()
{
    // Taken before the drop, so the test can show that a stereo file on the centre leaves both eye
    // surfaces as they were.
    const QImage rightBefore = w_->IrightImage.Image().image();
    const QImage leftBefore = w_->IleftImage.Image().image();
    QVERIFY(dragAndDrop(w_->Label3, {QUrl::fromLocalFile(dir_.filePath("DSCF0042.MPO"))}));
    QTRY_COMPARE(w_->Label3->text(), QStringLiteral("DSCF0042.MPO"));
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    // The MPO was written with the left view first, so its first picture equals mpo_l.jpg.
    DUO_COMPARE_IMAGES(w_->Centerpick->picture().image(), LoadPicture(dir_.filePath("mpo_l.jpg")).picture.image());
    QCOMPARE(w_->Label1->text(), QStringLiteral("Right"));
    QCOMPARE(w_->Label2->text(), QStringLiteral("Left"));
    QCOMPARE(w_->IrightImage.Image().image(), rightBefore);
    QCOMPARE(w_->IleftImage.Image().image(), leftBefore);

    QVERIFY(dragAndDrop(w_->Centerpick, {QUrl::fromLocalFile(dir_.filePath("pair.pns"))}));
    QTRY_COMPARE(w_->Label3->text(), QStringLiteral("pair.pns"));
    // The whole 18 x 7 picture with both halves side by side, not one 9 x 7 eye.
    DUO_COMPARE_IMAGES(w_->Centerpick->picture().image(), LoadPicture(dir_.filePath("pair.pns")).picture.image());
    QCOMPARE(w_->Label1->text(), QStringLiteral("Right"));
}

void tst_Loading::droppedFileIsCheckedAsAPick_data()
{
    QTest::addColumn<QString>("onto");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    // The centre takes this metafile, as other tests show; the eyes do not, and the message must
    // list what they do take.
    QTest::newRow("a metafile is no eye picture") << "Label1"
                                                  << "box.wmf"
                                                  << "takes *.gif;*.bmp;*.jpg files";
    QTest::newRow("a name no pattern lists") << "Centerpick"
                                             << "notes.txt"
                                             << "takes *.wmf;";
    QTest::newRow("not a picture") << "Leftpick"
                                   << "garbage.bmp"
                                   << "not a picture";
    QTest::newRow("damaged jpeg") << "Label3"
                                  << "cut.jpg"
                                  << "damaged";
    // No fixture has this name. The reason column repeats the name, so this row does not depend on
    // how the system words the error.
    QTest::newRow("a file that has gone") << "Label2"
                                          << "gone.bmp"
                                          << "gone.bmp";
}

void tst_Loading::droppedFileIsCheckedAsAPick()
{
    QFETCH(QString, onto);
    QFETCH(QString, file);
    QFETCH(QString, reason);
    answerChooser({"pair_r.bmp"});
    QTest::mouseClick(w_->Label1, Qt::LeftButton);
    const Snapshot before = snapshot(*w_);
    // The drag itself is accepted, even for a file that cannot be loaded. The file is checked only
    // after the drop, and a failure arrives as a message.
    QVERIFY(dragAndDrop(w_->controls().value(onto), {QUrl::fromLocalFile(dir_.filePath(file))}));
    QTRY_COMPARE(messages_.size(), 1);
    QVERIFY2(messages_[0].contains(path(file)) && messages_[0].contains(reason), qPrintable(messages_[0]));
    // The earlier right picture must survive whichever source the bad file was dropped on.
    const QString changed = difference(snapshot(*w_), before);
    QVERIFY2(changed.isEmpty(), qPrintable(changed));
}

void tst_Loading::timersRunWhileTheChooserWaits()
{
    int ticks = 0;
    // The load waits in the chooser; the window's timer keeps ticking meanwhile, and on its
    // third tick the user answers.
    connect(w_->Timer3, &Timer::timeout, this, [&] {
        // Exactly on the third tick, so that one answer is given and not one more on each later
        // tick.
        if (++ticks == 3)
            answerChooser({"pair_r.bmp"});
    });
    // Should the ticks stop, the request is closed instead, so that the test fails below
    // rather than waiting for ever.
    QTimer::singleShot(5000, this, [&] {
        if (ticks < 3 && retrievefile::exists())
            retrievefile::instance()->close();
    });
    // A short interval, set before the timer is switched on, brings the third tick within a few
    // milliseconds.
    w_->Timer3->setInterval(5);
    w_->Timer3->setEnabled(true);
    // Stays inside the chooser's wait until the third tick answers it. If timers stood still
    // during that wait, no answer would come from them.
    QTest::mouseClick(w_->Label1, Qt::LeftButton);
    QVERIFY(ticks >= 3);
    QCOMPARE(w_->Label1->text(), QStringLiteral("pair_r.bmp"));
}

void tst_Loading::secondRequestWhileOneWaitsDoesNothing()
{
    // The lambda below only records what it sees, and the checks follow after the click. A failing
    // QVERIFY inside it would return from the lambda alone, skip the answer and leave the chooser
    // waiting.
    bool upAtSecond = false, secondReturned = false, upAfterSecond = false;
    bool mainActiveBefore = false, chooserActiveAfter = false;
    // Starts at -1, a value no count can have, so the test also fails if the lambda never ran.
    int beepsBefore = -1, beepsAfter = -1;
    QString leftCaption, chooserCaption;
    int beeps = 0;
    SystemBeep::setListener([&] { ++beeps; });
    // The listener counts into a local variable, so it has to be removed on every way out,
    // including a check that fails early.
    const auto noBeep = qScopeGuard([] { SystemBeep::setListener({}); });
    // Due as soon as events are handled again, which is inside the wait that the click on "Right"
    // starts.
    QTimer::singleShot(0, this, [&] {
        upAtSecond = retrievefile::exists() && retrievefile::instance()->isVisible();
        // The user clicks back into the main window, on "Left", while "Right" still waits:
        // the chooser comes to the front with a beep, nothing else.
        w_->activateWindow();
        mainActiveBefore = QTest::qWaitForWindowActive(w_.get());
        // Read just before the second click, so a beep caused by activating the window would not
        // be counted as its effect.
        beepsBefore = beeps;
        // This click must return at once. If it started a request of its own, the lines below
        // would not run until that one had ended.
        QTest::mouseClick(w_->Label2, Qt::LeftButton);
        secondReturned = true;
        beepsAfter = beeps;
        leftCaption = w_->Label2->text();
        upAfterSecond = retrievefile::exists() && retrievefile::instance()->isVisible();
        if (upAfterSecond) {
            // Asked only while the chooser is up. The second click should have made it the active
            // window again.
            chooserActiveAfter = QTest::qWaitForWindowActive(retrievefile::instance());
            chooserCaption = retrievefile::instance()->windowTitle();
        }
        // Comes last, because it ends the first request and with it the state that was recorded
        // above.
        answerChooser({"pair_r.bmp"});
    });
    QTest::mouseClick(w_->Label1, Qt::LeftButton);
    QVERIFY(upAtSecond);
    QVERIFY(secondReturned);
    QVERIFY(mainActiveBefore);
    QCOMPARE(beepsBefore, 0);
    QCOMPARE(beepsAfter, 1);
    QVERIFY(chooserActiveAfter);
    QCOMPARE(chooserCaption, QStringLiteral("File Open"));
    QCOMPARE(leftCaption, QStringLiteral("Left"));
    QVERIFY(upAfterSecond);
    QCOMPARE(w_->Label1->text(), QStringLiteral("pair_r.bmp"));
    QCOMPARE(w_->Label2->text(), QStringLiteral("Left"));
    // The answer must go to the request that was waiting, the right one, and not to the source
    // clicked later.
    QVERIFY(w_->PLeftImage.isEmpty());
    QCOMPARE(beeps, 1);
}

void tst_Loading::enterLoadsOnlyASelectedFile()
{
    // A fresh chooser lists cut.jpg, flat.jpg, ... with the focus frame on cut.jpg but
    // nothing selected: Enter there loads nothing; Down selects flat.jpg, and Enter loads it.
    bool active = false, upAfterFirstEnter = false;
    QString framed = QStringLiteral("none");
    QString captionAfterFirstEnter;
    QTimer::singleShot(0, this, [&] {
        retrievefile* rf = retrievefile::instance();
        // Waits until the chooser is the active window, since the keys below go to whichever
        // widget has the focus.
        active = QTest::qWaitFor([rf] { return QApplication::activeWindow() == rf; });
        auto* files = rf->findChild<QListWidget*>(QStringLiteral("File1"));
        // The current item carries the frame and need not be selected. The suffix makes the later
        // comparison with plain "cut.jpg" fail if it is.
        if (QListWidgetItem* current = files->currentItem())
            framed = current->text() + (current->isSelected() ? QStringLiteral(", selected") : QString());
        // Looks up the focus anew for each key, as the key before may have moved it, and falls
        // back to the chooser itself.
        auto keyAtFocus = [rf](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : rf, key);
        };
        keyAtFocus(Qt::Key_Return);
        // exists() comes first because Enter may have removed the chooser, and then rf must not be
        // used.
        upAfterFirstEnter = retrievefile::exists() && rf->isVisible();
        captionAfterFirstEnter = w_->Label1->text();
        if (!upAfterFirstEnter)
            return;
        // Moves from the framed cut.jpg to flat.jpg and selects it, which gives the second Enter
        // something to load.
        keyAtFocus(Qt::Key_Down);
        keyAtFocus(Qt::Key_Return);
        if (retrievefile::exists() && rf->isVisible()) {
            // Closing the chooser lets the click below return, so the test fails on the caption
            // and does not hang.
            answerProblems() << QStringLiteral("Enter on the selected file left the chooser up");
            rf->close();
        }
    });
    QTest::mouseClick(w_->Label1, Qt::LeftButton);
    QVERIFY(active);
    QCOMPARE(framed, QStringLiteral("cut.jpg"));
    QVERIFY(upAfterFirstEnter);
    QCOMPARE(captionAfterFirstEnter, QStringLiteral("Right"));
    QCOMPARE(w_->Label1->text(), QStringLiteral("flat.jpg"));
    QVERIFY(messages_.isEmpty());
}

void tst_Loading::hourglassWhileSplitting_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("file");
    // The two surfaces are named so that the pointer can be observed at two moments of the same
    // load: when the picture is stored and when a channel is written.
    QTest::addColumn<QString>("source");  // the surface that takes the picture, before the work
    QTest::addColumn<QString>("channel"); // a surface that the split writes
    QTest::newRow("right") << "Label1"
                           << "pair_r.bmp"
                           << "IrightImage"
                           << "PR_Red";
    QTest::newRow("left") << "Label2"
                          << "pair_l.bmp"
                          << "IleftImage"
                          << "PL_Blue";
    QTest::newRow("centre") << "Label3"
                            << "tiny.gif"
                            << "iCenter"
                            << "Igreen";
}

void tst_Loading::hourglassWhileSplitting()
{
    QFETCH(QString, label);
    QFETCH(QString, file);
    QFETCH(QString, source);
    QFETCH(QString, channel);
    // Turns a name from the data into the surface of the current window. An unknown name is an
    // error in the data and ends the program, so the lambda needs no further return.
    auto surface = [this](const QString& name) -> PictureSurface& {
        const std::pair<const char*, PictureSurface*> all[] = {
            {"IrightImage", &w_->IrightImage}, {"IleftImage", &w_->IleftImage}, {"iCenter", &w_->iCenter},
            {"PR_Red", &w_->PR_Red},           {"PL_Blue", &w_->PL_Blue},       {"Igreen", &w_->Igreen}};
        for (const auto& [n, s] : all)
            if (name == QLatin1String(n))
                return *s;
        qFatal("no surface %s", qPrintable(name));
    };
    QList<Pointer> atSource, atChannel;
    // The listener runs while the surface changes, so it notes the pointer at that moment; after
    // the click it would be the crosshair again in any case.
    surface(source).setChangeListener([&] { atSource << pointerCode(w_.get()); });
    surface(channel).setChangeListener([&] { atChannel << pointerCode(w_.get()); });
    answerChooser({file});
    QTest::mouseClick(w_->findChild<QLabel*>(label), Qt::LeftButton);
    // Both listeners write to local lists. They are removed before the first check, which could
    // leave the function while the window still lives.
    surface(source).setChangeListener({});
    surface(channel).setChangeListener({});
    // The picture is in place before the pointer changes; the split runs under the hourglass.
    QCOMPARE(atSource, QList<Pointer>{Pointer::Crosshair});
    // Needed for the next line, where an empty list would equal an expected list of size 0 and
    // prove nothing.
    QVERIFY(!atChannel.isEmpty());
    // The number of changes is left open; whatever it is, each must have happened under the
    // hourglass.
    QCOMPARE(atChannel, QList<Pointer>(atChannel.size(), Pointer::Hourglass));
    QCOMPARE(pointerCode(w_.get()), Pointer::Crosshair);
}

QTEST_MAIN(tst_Loading)
#include "tst_loading.moc"
