// SPDX-License-Identifier: GPL-3.0-or-later
// The chooser's file list clicked as a user clicks it: what a pick fills in (the results,
// the name box, the type label, the preview), and which acts pick nothing.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include "tests/dialogs/chooser_fixture.h"
#include "tests/support/imagecompare.h"
#include "dialogs/retrievefile.h"
#include "platform/formats/picturefile.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/toolkit.h"

using namespace duo;
using namespace duo::test;

// Drives the chooser with simulated mouse and key events, then compares its result fields, name
// box and preview with what the act should have picked. The folders are made once and shared by
// the tests, while a chooser lives for one test function or data row: init() enters pics_ before
// the test first calls retrievefile::instance(), and cleanup() deletes the chooser and returns to
// savedCurrent_. Expected previews are read with LoadPicture from the file that was clicked.
class tst_ChooserClicks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fileClick_data();
    void fileClick();
    void onlyTheUserPicksAFile();
    void dragPicksTheFileLeftSelected_data();
    void dragPicksTheFileLeftSelected();
    void otherButtonsPickNothing_data();
    void otherButtonsPickNothing();

private:
    QTemporaryDir tmp_;
    QString pics_; // the start folder
    QString savedCurrent_;
};

// When a check fails here, Qt Test runs none of the test functions. The current folder is noted
// before the first init() changes it; noted later it would be pics_, and cleanup() would leave the
// process inside the temporary folder.
void tst_ChooserClicks::initTestCase()
{
    applyApplicationLook();
    const QString problem = makeChooserFolders(tmp_, pics_);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    savedCurrent_ = QDir::currentPath();
}

void tst_ChooserClicks::init()
{
    // The chooser starts in the process's current folder.
    QVERIFY(QDir::setCurrent(pics_));
    // A chooser left by the row before would bring its old folder and pick along, so the row stops
    // here instead of testing stale state.
    QVERIFY(!retrievefile::exists());
}

// Qt Test calls this after a failed check too. A failed QVERIFY leaves the test function at once,
// so tidying at the end of a test would be skipped.
void tst_ChooserClicks::cleanup()
{
    endChooserTest(savedCurrent_);
}

// The last click decides the name and type, but the preview may come from an earlier one: after
// photo.JPG and then scene.jps the type is "jps" and the picture is still photo.JPG's. Types are
// expected in lower case, while names keep the file's own spelling.
void tst_ChooserClicks::fileClick_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("previewOf"); // empty: no preview
    QTest::newRow("photo.JPG: jpg, previewed") << QStringList{"photo.JPG"} << "jpg"
                                               << "photo.JPG";
    QTest::newRow("scene.jps keeps the previous preview") << QStringList{"photo.JPG", "scene.jps"} << "jps"
                                                          << "photo.JPG";
    QTest::newRow("b.GIF: gif, previewed") << QStringList{"b.GIF"} << "gif"
                                           << "b.GIF";
    QTest::newRow("unreadable bmp clears the previous preview") << QStringList{"a.bmp", "broken.bmp"} << "bmp"
                                                                << "";
    QTest::newRow("unreadable bmp on a fresh chooser: no preview") << QStringList{"broken.bmp"} << "bmp"
                                                                   << "";
    QTest::newRow("a later readable click replaces the preview") << QStringList{"photo.JPG", "a.bmp"} << "bmp"
                                                                 << "a.bmp";
}

void tst_ChooserClicks::fileClick()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, ext);
    QFETCH(QString, previewOf);
    retrievefile* w = retrievefile::instance();
    // The centre pattern is the one that lists scene.jps; with EyePattern the click on that file
    // would find no item and fail the row.
    w->SETOpenRetrieveFile(CenterPattern);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    for (const QString& name : clicks)
        QVERIFY2(clickFile(w, name), qPrintable(name));

    const QString last = clicks.last();
    // The folder result ends in a separator, so the full path is that result followed by the name,
    // as in ".../pics/" and ".../pics/a.bmp".
    QCOMPARE(w->retrievefile_pathonly, native(pics_) + QDir::separator());
    QCOMPARE(w->retrievefile_pathpick, native(pics_) + QDir::separator() + last);
    QCOMPARE(w->retrievefile_filepick, last);
    QCOMPARE(child<QLineEdit>(w, "Text1")->text(), last);
    QCOMPARE(w->retrievefile_fileext, ext);
    QCOMPARE(child<QLabel>(w, "extlabel")->text(), ext);
    // Clicking a file fills in the results but leaves this at 0. The cast gives QCOMPARE the same
    // type on both sides.
    QCOMPARE(w->retrievefile_chosen, std::int16_t(0));

    const Picture shown = child<PictureView>(w, "Image1")->picture();
    if (previewOf.isEmpty()) {
        QVERIFY(shown.isEmpty());
    } else {
        // The file is read back rather than compared with the colour painted by the fixture: JPG
        // is lossy, so the pixels of photo.JPG need not be exactly that blue.
        const PictureLoad expected = LoadPicture(QDir(pics_).filePath(previewOf));
        QVERIFY(expected.ok());
        DUO_COMPARE_IMAGES(shown.image(), expected.picture.image());
    }
}

void tst_ChooserClicks::onlyTheUserPicksAFile()
{
    retrievefile* w = retrievefile::instance();
    w->SETSaveRetrieveFile(SavePattern);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto* list = child<QListWidget>(w, "File1");
    // Focus reaching the list (the list then makes its first file current) is no click.
    list->setFocus(Qt::TabFocusReason);
    // Focus may arrive only once the window system has activated the window, so the check is
    // retried for a while.
    QTRY_VERIFY(list->hasFocus());
    // Shows that the list did make a file current by itself; otherwise the empty results checked
    // next would prove nothing.
    QVERIFY(list->currentItem());
    QVERIFY(w->retrievefile_filepick.isEmpty());
    QVERIFY(child<QLineEdit>(w, "Text1")->text().isEmpty());
    // A move of the selection by key is one.
    list->setCurrentRow(0);
    QVERIFY(w->retrievefile_filepick.isEmpty());
    // The save pattern lists a.bmp and broken.bmp, so Down from row 0 has a row to go to. It picks
    // broken.bmp, which shows that a pick does not depend on a readable picture.
    QTest::keyClick(list, Qt::Key_Down);
    QVERIFY(!w->retrievefile_filepick.isEmpty());
    QCOMPARE(w->retrievefile_filepick, list->currentItem()->text());
    QCOMPARE(child<QLineEdit>(w, "Text1")->text(), list->currentItem()->text());
}

void tst_ChooserClicks::dragPicksTheFileLeftSelected_data()
{
    QTest::addColumn<QStringList>("over"); // pressed on the first, released on the last
    QTest::addColumn<QString>("picked");
    QTest::newRow("down on a.bmp, up on photo.JPG") << QStringList{"a.bmp", "b.GIF", "photo.JPG"} << "photo.JPG";
    QTest::newRow("down and up on b.GIF, by way of a.bmp") << QStringList{"b.GIF", "a.bmp", "b.GIF"} << "b.GIF";
    // The pointer leaves the files after b.GIF, which stays current, so b.GIF is the pick although
    // the release lands on no file.
    QTest::newRow("down on a.bmp, up below the last file") << QStringList{"a.bmp", "b.GIF", ""} << "b.GIF";
}

void tst_ChooserClicks::dragPicksTheFileLeftSelected()
{
    QFETCH(QStringList, over);
    QFETCH(QString, picked);
    retrievefile* w = retrievefile::instance();
    QVERIFY(shownForOpening(w, EyePattern));
    auto* list = child<QListWidget>(w, "File1");
    // "" is below the last file.
    auto at = [&](const QString& name) {
        return name.isEmpty() ? QPoint(40, list->viewport()->height() - 4)
                              : list->visualItemRect(itemWithText(list, name)).center();
    };
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at(over.first()));
    // The last name is moved to here as well, so the release below happens where the pointer
    // already is.
    for (const QString& name : over.mid(1))
        QTest::mouseMove(list->viewport(), at(name));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at(over.last()));
    QCOMPARE(list->currentItem()->text(), picked);
    QVERIFY(list->currentItem()->isSelected());
    // The list took the button's release: a move now selects nothing more.
    QTest::mouseMove(list->viewport(), at(QStringLiteral("a.bmp")));
    QCOMPARE(list->currentItem()->text(), picked);
    QCOMPARE(w->retrievefile_filepick, picked);
    QCOMPARE(w->retrievefile_pathpick, native(pics_) + QDir::separator() + picked);
    QCOMPARE(child<QLineEdit>(w, "Text1")->text(), picked);
    // A row has to end on a readable picture; one that ended on broken.bmp would stop at
    // expected.ok().
    const PictureLoad expected = LoadPicture(QDir(pics_).filePath(picked));
    QVERIFY(expected.ok());
    DUO_COMPARE_IMAGES(child<PictureView>(w, "Image1")->picture().image(), expected.picture.image());
}

void tst_ChooserClicks::otherButtonsPickNothing_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("besideTheFiles"); // else on photo.JPG
    QTest::newRow("right button") << int(Qt::RightButton) << false;
    QTest::newRow("middle button") << int(Qt::MiddleButton) << false;
    QTest::newRow("left button below the last file") << int(Qt::LeftButton) << true;
}

// Picks a.bmp first, so that a wrong pick by the second act shows up as a change of the highlight,
// the name box or the result.
void tst_ChooserClicks::otherButtonsPickNothing()
{
    QFETCH(int, button);
    QFETCH(bool, besideTheFiles);
    retrievefile* w = retrievefile::instance();
    QVERIFY(shownForOpening(w, EyePattern));
    QVERIFY(clickFile(w, QStringLiteral("a.bmp")));
    auto* list = child<QListWidget>(w, "File1");
    const QPoint other = list->visualItemRect(itemWithText(list, QStringLiteral("photo.JPG"))).center();
    const QPoint at = besideTheFiles ? QPoint(other.x(), list->viewport()->height() - 4) : other;
    // Makes sure the point is really empty. If the files reached down to it, the left click would
    // hit one and rightly pick it.
    QVERIFY(!besideTheFiles || !list->itemAt(at));
    QTest::mouseClick(list->viewport(), Qt::MouseButton(button), {}, at);
    QTest::mouseDClick(list->viewport(), Qt::MouseButton(button), {}, at);
    // The highlight stays on the file that the name box and the results name.
    QCOMPARE(list->currentItem()->text(), QStringLiteral("a.bmp"));
    QVERIFY(list->currentItem()->isSelected());
    QCOMPARE(w->retrievefile_filepick, QStringLiteral("a.bmp"));
    QCOMPARE(child<QLineEdit>(w, "Text1")->text(), QStringLiteral("a.bmp"));
    // The double click must not have closed the chooser either.
    QVERIFY(w->isVisible());
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_ChooserClicks)
#include "tst_chooser_clicks.moc"
