// SPDX-License-Identifier: GPL-3.0-or-later
// The file chooser driven as a user drives it: its preparation, its buttons, keys and toolbar,
// typing into its name box, where it comes up, while a command waits for the answer through
// askForFile.

#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "tests/dialogs/chooser_fixture.h"
#include "tests/support/imagecompare.h"
#include "dialogs/retrievefile.h"
#include "platform/formats/pictureformat.h"
#include "platform/formats/picturefile.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/toolkit.h"

using namespace duo;
using namespace duo::test;

// Drives a modal-style file chooser from inside its own wait. Most tests pass a script to
// askWhile, which runs it while the request is pending; the script clicks, types and notes what it
// sees, and the returned choice is checked afterwards. A choice without a value means the request
// was cancelled or ended unanswered. The chooser is a single shared object that survives a
// confirmed request but not a cancelled one, so each test must start with none in existence. The
// tests work on files in a temporary folder that is made the current folder before each of them.
class tst_RetrieveFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void preparation_data();
    void preparation();
    void answers_data();
    void answers();
    void carriesOverBetweenRequests();
    void allPicturesEntry_data();
    void allPicturesEntry();
    void allPicturesEntryNamesEveryFormat();
    void keys_data();
    void keys();
    void saveRequestTypesIntoTheNameBox_data();
    void saveRequestTypesIntoTheNameBox();
    void comesUpCentredOverItsOwner_data();
    void comesUpCentredOverItsOwner();
    void cancelDiscards_data();
    void cancelDiscards();
    void toolbarMessages_data();
    void toolbarMessages();
    void looksAsLaidOut();
    void secondRequestOnlyRaisesChooser();
    void otherEventsRunWhileWaiting();
    // Must stay last: after QCoreApplication::exit every later event loop returns at once.
    void quitEndsWait();

private:
    // The folder and its files are removed when this object is destroyed, after the last test.
    QTemporaryDir tmp_;
    QString pics_; // the start folder
    // Noted before init() changes the current folder, and handed to endChooserTest() after each
    // test.
    QString savedCurrent_;
};

void tst_RetrieveFile::initTestCase()
{
    applyApplicationLook();
    // The returned string describes what went wrong and is empty on success; it becomes the
    // failure message.
    const QString problem = makeChooserFolders(tmp_, pics_);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    savedCurrent_ = QDir::currentPath();
}

void tst_RetrieveFile::init()
{
    // The chooser starts in the process's current folder.
    QVERIFY(QDir::setCurrent(pics_));
    // A chooser left over from the test before would bring its folder, name and clicked file
    // along, so the tests rely on this check.
    QVERIFY(!retrievefile::exists());
}

void tst_RetrieveFile::cleanup()
{
    endChooserTest(savedCurrent_);
}

void tst_RetrieveFile::preparation_data()
{
    QTest::addColumn<QList<int>>("modes"); // ChooserMode values, in call order
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("okCaption");
    QTest::newRow("open") << QList<int>{int(ChooserMode::Open)} << "File Open"
                          << "Open";
    QTest::newRow("save") << QList<int>{int(ChooserMode::Save)} << "File Save as"
                          << "Save";
    QTest::newRow("save then open") << QList<int>{int(ChooserMode::Save), int(ChooserMode::Open)} << "File Open"
                                    << "Open";
    QTest::newRow("open then save") << QList<int>{int(ChooserMode::Open), int(ChooserMode::Save)} << "File Save as"
                                    << "Save";
}

void tst_RetrieveFile::preparation()
{
    QFETCH(QList<int>, modes);
    QFETCH(QString, caption);
    QFETCH(QString, okCaption);
    retrievefile* w = retrievefile::instance();
    // From here to the setting of the flag, the chooser is put in a used state: a clicked file, a
    // typed name, another folder and a raised flag. The later calls must change some of this and
    // leave the rest.
    w->SETOpenRetrieveFile(EyePattern);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(clickFile(w, QStringLiteral("a.bmp")));
    typeName(w, QStringLiteral("typed"));
    QVERIFY(openFolder(w, QStringLiteral("sub")));
    w->retrievefile_chosen = 1;

    QString pattern;
    for (int m : modes) {
        // After the loop, pattern holds that of the last call. For "save then open" it is first
        // SavePattern and then CenterPattern, and the box must show the latter.
        pattern = m == int(ChooserMode::Save) ? SavePattern : CenterPattern;
        if (m == int(ChooserMode::Save))
            w->SETSaveRetrieveFile(pattern);
        else
            w->SETOpenRetrieveFile(pattern);
    }
    QCOMPARE(w->retrievefile_chosen, std::int16_t(0));
    QCOMPARE(w->windowTitle(), caption);
    QCOMPARE(child<QPushButton>(w, "OK")->text(), okCaption);
    auto* types = child<QComboBox>(w, "filetyp");
    // The whole pattern in the tool tip; in the box as much as fits, its ends always.
    QCOMPARE(types->toolTip(), pattern);
    const QString elision =
        elisionProblem(types->currentText(), pattern, types->lineEdit()->fontMetrics(), types->lineEdit()->width());
    QVERIFY2(elision.isEmpty(), qPrintable(elision));
    // Only the flag, the captions and the pattern change.
    QCOMPARE(child<QLineEdit>(w, "Text1")->text(), QStringLiteral("typed"));
    QCOMPARE(w->Dir1Path(), native(pics_ + "/sub"));
    // The folder list shows "sub", yet the picked path still points at a.bmp in the start folder:
    // opening a folder does not move or clear the clicked file.
    QCOMPARE(w->retrievefile_pathpick, native(pics_ + "/a.bmp"));
    QCOMPARE(w->retrievefile_filepick, QStringLiteral("a.bmp"));
    QCOMPARE(w->retrievefile_fileext, QStringLiteral("bmp"));
}

void tst_RetrieveFile::answers_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("clicked");  // file clicked in the start folder, "" none
    QTest::addColumn<QString>("typed");    // typed into the name box, "" nothing
    QTest::addColumn<bool>("otherFolder"); // opens "sub" before confirming
    QTest::addColumn<QString>("confirmWith");
    QTest::addColumn<bool>("answered");
    // "@" stands for the start folder in this column and in target; resolve() in answers() expands
    // it.
    QTest::addColumn<QString>("path"); // relative to the start folder when it has no separator
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("target"); // where the answer points; "=" the same as path

    const int open = int(ChooserMode::Open);
    const int save = int(ChooserMode::Save);
    const QString ok = QStringLiteral("OK");
    const QString tbOpen = QStringLiteral("Toolbar1_Open");
    const QString tbSave = QStringLiteral("Toolbar1_Save");
    // clang-format off
    QTest::newRow("open: the clicked file")               << open << "a.bmp" << ""    << false << ok     << true  << "@/a.bmp" << "a.bmp" << "=";
    QTest::newRow("open: the typed name is ignored")      << open << "a.bmp" << "zzz" << false << ok     << true  << "@/a.bmp" << "a.bmp" << "=";
    // Confirming without a file is still an answer: path and name are empty, and target is the
    // folder shown.
    QTest::newRow("open: fresh chooser, no click: no name") << open << ""    << ""    << false << ok     << true  << ""        << "" << "@/";
    QTest::newRow("save: typed name in clicked folder")   << save << "a.bmp" << "out" << false << ok     << true  << "@/out"   << "out" << "=";
    // The row where path and target part: path joins the typed name to the clicked file's folder,
    // target joins it to the folder on show, here "sub".
    QTest::newRow("save: typed name in the folder shown") << save << "a.bmp" << "out" << true  << ok     << true  << "@/out"   << "out" << "@/sub/out";
    // With no file clicked there is no folder to put before the name, so path is the bare "out",
    // while target still holds the full place.
    QTest::newRow("save: fresh chooser: the name alone")  << save << ""      << "out" << false << ok     << true  << "out"     << "out" << "@/out";
    // "-" tells the test to clear the name box, because an empty string in this column already
    // means that nothing is typed.
    QTest::newRow("save: empty name: the folder alone")   << save << "a.bmp" << "-"   << false << ok     << true  << "@/"      << "" << "=";
    QTest::newRow("save: toolbar Save confirms")          << save << "a.bmp" << "out" << false << tbSave << true  << "@/out"   << "out" << "=";
    QTest::newRow("save: toolbar Save, folder shown")    << save << "a.bmp" << "out" << true  << tbSave << true  << "@/out"   << "out" << "@/sub/out";
    // Even in a save request, the toolbar's Open hands back the clicked file and drops the typed
    // name.
    QTest::newRow("save: toolbar Open gives the click")   << save << "a.bmp" << "out" << false << tbOpen << true  << "@/a.bmp" << "a.bmp" << "=";
    QTest::newRow("save: fresh chooser, toolbar Open: the folder shown") << save << "" << "out" << true << tbOpen << true << "" << "" << "@/sub/";
    QTest::newRow("open: toolbar Open confirms")          << open << "a.bmp" << ""    << false << tbOpen << true  << "@/a.bmp" << "a.bmp" << "=";
    // The one row without an answer: Save has no effect in an open request, so the expected path
    // and name go unused.
    QTest::newRow("open: toolbar Save does nothing")      << open << "a.bmp" << ""    << false << tbSave << false << ""        << "" << "=";
    // clang-format on
}

void tst_RetrieveFile::answers()
{
    QFETCH(int, mode);
    QFETCH(QString, clicked);
    QFETCH(QString, typed);
    QFETCH(bool, otherFolder);
    QFETCH(QString, confirmWith);
    QFETCH(bool, answered);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, target);
    // Turns "@/out" into the start folder's path plus "out". The bare folder "@/" is rebuilt with
    // one separator at its end, because the chooser's answer for a folder alone ends in one.
    auto resolve = [this](const QString& p) {
        const QString r = p.startsWith(QLatin1Char('@')) ? native(pics_ + p.mid(1)) : native(p);
        return r == native(pics_ + "/") ? native(pics_) + QDir::separator() : r;
    };
    path = resolve(path);
    // Must follow the line above, since "=" takes over the path already resolved.
    target = target == QLatin1String("=") ? path : resolve(target);

    bool clickFound = true;
    // -1 is neither of the flag's values, so a script that never ran cannot be mistaken for one
    // that saw 0 or 1.
    std::int16_t flagOnAnswer = -1;
    bool leftOpen = false;
    const std::optional<FileChoice> choice = askWhile(
        ChooserMode(mode), mode == int(ChooserMode::Save) ? SavePattern : EyePattern,
        [&](retrievefile* w) {
            if (!clicked.isEmpty())
                clickFound = clickFile(w, clicked);
            if (!typed.isEmpty())
                typeName(w, typed == QLatin1String("-") ? QString() : typed);
            // An earlier failure to find the file is kept: the && leaves clickFound false and does
            // not try the folder.
            if (otherFolder)
                clickFound = clickFound && openFolder(w, QStringLiteral("sub"));
            click(w, confirmWith.toLatin1().constData());
            // Read straight after the click, before the waiting askForFile can take the answer and
            // put the flag back to 0.
            flagOnAnswer = w->retrievefile_chosen;
        },
        &leftOpen);

    QVERIFY(clickFound);
    QCOMPARE(choice.has_value(), answered);
    if (!answered) {
        // The click changed nothing: the chooser stayed up, waiting, until the test closed it.
        QVERIFY(leftOpen);
        QCOMPARE(flagOnAnswer, std::int16_t(0));
        return;
    }
    QVERIFY(!leftOpen);
    QCOMPARE(flagOnAnswer, std::int16_t(1));
    QCOMPARE(choice->path, path);
    QCOMPARE(choice->name, name);
    QCOMPARE(choice->target, target);
    retrievefile* w = retrievefile::instance();
    QCOMPARE(w->retrievefile_pathpick, path);
    QCOMPARE(w->retrievefile_filepick, name);
    // askForFile takes the answer as the protocol's caller does: the flag goes back to 0.
    QCOMPARE(w->retrievefile_chosen, std::int16_t(0));
    QVERIFY(!w->isVisible());
}

void tst_RetrieveFile::allPicturesEntry_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("chooseAll"); // the box's second entry picked before the file
    QTest::addColumn<QString>("pick");
    QTest::newRow("open, own pattern") << int(ChooserMode::Open) << false << "a.bmp";
    QTest::newRow("open, all pictures: a stereo file listed") << int(ChooserMode::Open) << true << "scene.jps";
    // The file name photo.JPG also serves as a sign: allPicturesEntry() goes back to the first
    // entry when it meets this name.
    QTest::newRow("open, all pictures, then the own pattern again") << int(ChooserMode::Open) << true << "photo.JPG";
    QTest::newRow("save: no entry of its own") << int(ChooserMode::Save) << false << "a.bmp";
}

// An open request's pattern box offers, after its own pattern, every picture the window
// reads; picking that entry lists them and the answer says it was made there. A save
// request's box offers nothing but its pattern.
void tst_RetrieveFile::allPicturesEntry()
{
    QFETCH(int, mode);
    QFETCH(bool, chooseAll);
    QFETCH(QString, pick);
    const bool open = mode == int(ChooserMode::Open);
    const bool backToOwn = pick == QLatin1String("photo.JPG");
    const QString pattern = open ? EyePattern : SavePattern;
    // Filled by the script and checked after askWhile, because a failed check inside a lambda
    // returns from the lambda and not from the test.
    QStringList items, ownListed, allListed, finalListed;
    bool picked = false;
    const std::optional<FileChoice> choice = askWhile(ChooserMode(mode), pattern, [&](retrievefile* w) {
        auto* types = child<QComboBox>(w, "filetyp");
        for (int i = 0; i < types->count(); ++i)
            items << types->itemText(i);
        ownListed = listed(child<QListWidget>(w, "File1"));
        if (chooseAll) {
            // QComboBox does not emit activated() when the index is set by code, only on a user's
            // choice, so the signal is sent by hand in the next step.
            types->setCurrentIndex(1);
            emit types->activated(1);
            allListed = listed(child<QListWidget>(w, "File1"));
            QCOMPARE(types->toolTip(), allPicturesPattern());
            if (backToOwn) {
                types->setCurrentIndex(0);
                emit types->activated(0);
            }
        }
        finalListed = listed(child<QListWidget>(w, "File1"));
        picked = clickFile(w, pick);
        click(w, "OK");
    });
    QVERIFY(picked);
    QVERIFY(choice.has_value());
    if (open)
        QCOMPARE(items, (QStringList{EyePattern, QString::fromLatin1(AllPicturesEntry)}));
    else
        QVERIFY2(items.isEmpty(), qPrintable(items.join(", ")));
    // This holds for each row, the save row included: a stereo file shows up through the second
    // entry and not through a request's own pattern.
    QVERIFY(!ownListed.contains(QStringLiteral("scene.jps")));
    if (chooseAll) {
        // The eyes' own pattern's files and the stereo file beside them; not the notes.
        QStringList expected = ownListed;
        expected << QStringLiteral("scene.jps");
        // Compared as sets, since the stereo file is appended to the expected list and its place
        // among the others does not matter.
        QCOMPARE(QSet<QString>(allListed.begin(), allListed.end()), QSet<QString>(expected.begin(), expected.end()));
        // Here the order counts too: going back to the own pattern must give the very list seen at
        // the start.
        QCOMPARE(finalListed, backToOwn ? ownListed : allListed);
    }
    // What counts is the entry in force when the user confirms. Picking photo.JPG after returning
    // to the own pattern gives false, although the second entry was used in between.
    QCOMPARE(choice->anyPicture, chooseAll && !backToOwn);
}

// The entry lists every extension of every format the window reads, by the format table,
// and no other.
void tst_RetrieveFile::allPicturesEntryNamesEveryFormat()
{
    // The pattern is a list such as "*.gif;*.bmp", so splitting at the semicolons gives one
    // wildcard for each extension.
    const QStringList listed = allPicturesPattern().split(QLatin1Char(';'));
    QStringList read;
    for (const FormatRow& row : formatTable()) {
        // Formats that can be neither read nor taken as a stereo pair are passed over; if the
        // entry named one, the second loop would report it.
        if (!row.read && !row.holdsPair)
            continue;
        for (const char* e : row.extensions) {
            read << QStringLiteral("*.") + QLatin1String(e);
            QVERIFY2(listed.contains(read.last()),
                     qPrintable(QStringLiteral("%1 (.%2) is not in \"%3\"")
                                    .arg(QLatin1String(row.name), QLatin1String(e), QLatin1String(AllPicturesEntry))));
        }
    }
    // ... and nothing the window does not read.
    for (const QString& e : listed)
        QVERIFY2(read.contains(e), qPrintable(e + QStringLiteral(" is no format the window reads")));
}

void tst_RetrieveFile::carriesOverBetweenRequests()
{
    // Becomes null if the chooser is destroyed, so the later check proves that a confirmed request
    // leaves the object alive.
    QPointer<retrievefile> first;
    const auto one = askWhile(ChooserMode::Open, CenterPattern, [&](retrievefile* w) {
        first = w;
        clickFile(w, QStringLiteral("photo.JPG"));
        click(w, "OK");
    });
    QVERIFY(one.has_value());
    QCOMPARE(one->path, native(pics_ + "/photo.JPG"));

    QString folder, nameBox, ext;
    Picture preview;
    retrievefile* second = nullptr;
    const auto two = askWhile(ChooserMode::Open, EyePattern, [&](retrievefile* w) {
        second = w;
        // These values are noted before anything is touched, so they show what the first request
        // left behind.
        folder = w->Dir1Path();
        nameBox = child<QLineEdit>(w, "Text1")->text();
        ext = child<QLabel>(w, "extlabel")->text();
        preview = child<PictureView>(w, "Image1")->picture();
        click(w, "OK");
    });
    QVERIFY(first);
    QCOMPARE(second, first.data());
    QCOMPARE(folder, native(pics_));
    QCOMPARE(nameBox, QStringLiteral("photo.JPG"));
    // The extension label shows "jpg" for photo.JPG: the extension is put in lower case.
    QCOMPARE(ext, QStringLiteral("jpg"));
    const PictureLoad photo = LoadPicture(QDir(pics_).filePath(QStringLiteral("photo.JPG")));
    DUO_COMPARE_IMAGES(preview.image(), photo.picture.image());
    QVERIFY(two.has_value());
    // The second script clicked nothing but OK, so the file picked in the first request is
    // answered again.
    QCOMPARE(two->path, one->path);
    QCOMPARE(two->name, one->name);

    // A save request confirmed at once hands back the same name in the same folder.
    const auto three = askWhile(ChooserMode::Save, SavePattern, [&](retrievefile* w) { click(w, "OK"); });
    QVERIFY(three.has_value());
    QCOMPARE(three->path, one->path);
}

void tst_RetrieveFile::keys_data()
{
    QTest::addColumn<int>("mode");
    // A small script of steps parted by "; ", which keys() carries out in order. A new kind of
    // step needs a branch there, or the row fails as unknown.
    QTest::addColumn<QString>("keys"); // what the user does, see keys()
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("name");
    const int open = int(ChooserMode::Open);
    const int save = int(ChooserMode::Save);
    QTest::newRow("Enter in the name box saves the typed name")
        << save << "click a.bmp; type out; enter" << true << "out";
    QTest::newRow("Enter in the name box opens the clicked file")
        << open << "click a.bmp; type zzz; enter" << true << "a.bmp";
    QTest::newRow("Escape in the name box cancels") << save << "click a.bmp; type out; escape" << false << "";
    QTest::newRow("Escape in the file list cancels") << open << "click a.bmp; escape" << false << "";
    QTest::newRow("Escape in the drive list cancels") << open << "click a.bmp; focus Drive1; escape" << false << "";
    QTest::newRow("Escape in the folder list cancels") << open << "focus Dir1; escape" << false << "";
    QTest::newRow("Escape in the pattern box cancels") << save << "focus filetyp; escape" << false << "";
    QTest::newRow("double click on a file opens it") << open << "double photo.JPG" << true << "photo.JPG";
    QTest::newRow("double click on a file in save mode takes it") << save << "double a.bmp" << true << "a.bmp";
    QTest::newRow("Enter on a file in the list opens it")
        << open << "click b.GIF; enter in the list" << true << "b.GIF";
    // The focus frame starts on a.bmp, the first file, so one Down selects b.GIF and Enter takes
    // it, without a click beforehand.
    QTest::newRow("an open request: the arrow keys walk the files at once")
        << open << "down at focus; enter at focus" << true << "b.GIF";
    // The list's focus frame lies on the first file of a fresh chooser; Enter picks only a
    // selected file, so the chooser stays up until the user cancels.
    QTest::newRow("Enter at once in a fresh open request picks nothing")
        << open << "framed a.bmp; enter at focus; escape" << false << "";
    QTest::newRow("Enter in the list with nothing selected picks nothing")
        << open << "framed a.bmp; enter in the list; escape" << false << "";
    // The file clicked earlier must not be answered once its selection is gone, although the frame
    // still lies on it.
    QTest::newRow("Enter after the selection was taken off picks nothing")
        << open << "click a.bmp; unselect; enter in the list; escape" << false << "";
    QTest::newRow("Enter on the focused Open button") << open << "click a.bmp; enter on OK" << true << "a.bmp";
    QTest::newRow("Enter on the focused Save button") << save << "click a.bmp; type out; enter on OK" << true << "out";
    QTest::newRow("Enter on the focused Cancel button") << save << "click a.bmp; enter on Cancel" << false << "";
}

void tst_RetrieveFile::keys()
{
    QFETCH(int, mode);
    QFETCH(QString, keys);
    QFETCH(bool, answered);
    QFETCH(QString, name);
    // Gathers steps that are not understood, and those whose starting condition did not hold, so a
    // mistyped row fails instead of passing without having done anything.
    QStringList unknown;
    bool leftOpen = false;
    const auto choice = askWhile(
        ChooserMode(mode), mode == int(ChooserMode::Save) ? SavePattern : EyePattern,
        [&](retrievefile* w) {
            auto* box = child<QLineEdit>(w, "Text1");
            auto* files = child<QListWidget>(w, "File1");
            for (const QString& step : keys.split(QStringLiteral("; "))) {
                // The rest of the step after its first space: "click a.bmp" gives "a.bmp". Steps
                // such as "escape" give an empty string.
                const QString arg = step.section(QLatin1Char(' '), 1);
                // If the file is not in the list, the step matches none of the branches below and
                // ends up among the unknown ones.
                if (step.startsWith(QLatin1String("click ")) && clickFile(w, arg))
                    continue;
                if (step.startsWith(QLatin1String("double ")) && itemWithText(files, arg)) {
                    const QPoint at = files->visualItemRect(itemWithText(files, arg)).center();
                    // A real double click arrives as a plain click followed by a double-click
                    // event, so both are sent, to the viewport, where the list receives its mouse
                    // input.
                    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, at);
                    QTest::mouseDClick(files->viewport(), Qt::LeftButton, {}, at);
                } else if (step.startsWith(QLatin1String("type "))) {
                    typeName(w, arg);
                } else if (step == QLatin1String("enter")) {
                    QTest::keyClick(box, Qt::Key_Return);
                } else if (step.startsWith(QLatin1String("framed "))) {
                    // The list's focus frame, without a selection, on the file named.
                    (void)QTest::qWaitFor([w] { return QApplication::activeWindow() == w; });
                    const QListWidgetItem* current = files->currentItem();
                    // The frame must be on the named file and that file unselected; otherwise the
                    // Enter that follows would test something else.
                    if (!current || current->text() != arg || current->isSelected())
                        unknown << QStringLiteral("framed %1 (the frame is on %2)")
                                       .arg(arg, current ? current->text() : QStringLiteral("no file"));
                } else if (step == QLatin1String("unselect")) {
                    // Control and a click on the selected file take the selection off it.
                    QListWidgetItem* current = files->currentItem();
                    // A click with Control toggles the selection, so this must be done on a
                    // selected file; on an unselected one it would select it, and the check below
                    // would report that.
                    if (current)
                        QTest::mouseClick(files->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                          files->visualItemRect(current).center());
                    if (!current || current->isSelected())
                        unknown << QStringLiteral("unselect (the file stayed selected)");
                } else if (step == QLatin1String("enter in the list")) {
                    QTest::keyClick(files, Qt::Key_Return);
                } else if (step == QLatin1String("down at focus") || step == QLatin1String("enter at focus")) {
                    // Where the keyboard is when the chooser has come up.
                    (void)QTest::qWaitForWindowActive(w);
                    // Falls back on the window when no widget has the focus. Sending the key to
                    // the focused widget, not to a chosen one, is what tests where the chooser
                    // puts the keyboard.
                    QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : w;
                    QTest::keyClick(at, step.startsWith(QLatin1String("down")) ? Qt::Key_Down : Qt::Key_Return);
                } else if (step.startsWith(QLatin1String("focus "))) {
                    child<QWidget>(w, arg.toLatin1().constData())->setFocus(Qt::TabFocusReason);
                } else if (step.startsWith(QLatin1String("enter on "))) {
                    // Tabbed to, as a keyboard user reaches a button.
                    auto* button = child<QPushButton>(w, step.section(QLatin1Char(' '), 2).toLatin1().constData());
                    // The button is named by the third word of the step: "enter on Cancel" gives
                    // "Cancel".
                    button->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(button, Qt::Key_Return);
                } else if (step == QLatin1String("escape")) {
                    // Goes to the widget that has the focus inside the chooser, so a "focus
                    // Drive1" step before it decides which control must let Escape through.
                    QTest::keyClick(w->focusWidget() ? w->focusWidget() : box, Qt::Key_Escape);
                } else {
                    unknown << step;
                }
                // Once the chooser is answered or cancelled, no more steps may touch it. exists()
                // is asked first, so w is not used after the chooser has gone.
                if (!retrievefile::exists() || !w->isVisible())
                    break;
            }
        },
        &leftOpen);
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(", ")));
    // Applies to rows without an answer too: they must end by the script's own Cancel or Escape.
    // If an Enter meant to pick nothing did pick a file, the loop would stop there and the next
    // check would find an answer.
    QVERIFY(!leftOpen);
    QCOMPARE(choice.has_value(), answered);
    if (!answered) {
        // Polls for a while instead of checking once, so the chooser may also disappear a little
        // after the request has ended.
        QTRY_VERIFY(!retrievefile::exists());
        return;
    }
    QCOMPARE(choice->name, name);
    QCOMPARE(choice->path, native(pics_ + "/" + name));
}

void tst_RetrieveFile::saveRequestTypesIntoTheNameBox_data()
{
    QTest::addColumn<bool>("fileClickedBefore");
    QTest::newRow("a fresh chooser") << false;
    QTest::newRow("after a request that ended in the file list") << true;
}

void tst_RetrieveFile::saveRequestTypesIntoTheNameBox()
{
    QFETCH(bool, fileClickedBefore);
    // Leaves the surviving chooser with a clicked file and with the file list used last, the state
    // in which the keyboard could stay in the wrong place.
    if (fileClickedBefore) {
        const auto first = askWhile(ChooserMode::Open, EyePattern, [](retrievefile* w) {
            if (clickFile(w, QStringLiteral("a.bmp")))
                click(w, "OK");
        });
        QVERIFY(first.has_value());
    }
    // The user clicks "Save BMP" and types a name at once, wherever the keyboard goes.
    bool leftOpen = false;
    const auto choice = askWhile(
        ChooserMode::Save, SavePattern,
        [](retrievefile* w) {
            (void)QTest::qWaitForWindowActive(w);
            // Chosen once, so the text and the Return go to the same widget. If that were the file
            // list, "out" would not reach the name box and the answer's name would differ.
            QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : w;
            QTest::keyClicks(keys, QStringLiteral("out"));
            QTest::keyClick(keys, Qt::Key_Return);
        },
        &leftOpen);
    QVERIFY(!leftOpen);
    QVERIFY(choice.has_value());
    QCOMPARE(choice->name, QStringLiteral("out"));
    QCOMPARE(choice->target, native(pics_ + QStringLiteral("/out")));
}

void tst_RetrieveFile::comesUpCentredOverItsOwner_data()
{
    QTest::addColumn<QRect>("ownerPlace");
    QTest::addColumn<bool>("centred"); // else only its height is centred, beside the clear part
    // What the owner keeps clear in both rows: its left column, as the main window's sources.
    QTest::newRow("a large owner: centred, clear of the left column") << QRect(0, 40, 790, 700) << true;
    // This owner is 522 wide and its first 120 pixels must stay free, so a centred chooser would
    // cover them; it has to move aside, and only its height is checked against the centre.
    QTest::newRow("a small owner: beside the left column") << QRect(20, 80, 522, 408) << false;
}

void tst_RetrieveFile::comesUpCentredOverItsOwner()
{
    QFETCH(QRect, ownerPlace);
    QFETCH(bool, centred);
    // Given in the owner's own coordinates; the last check maps it to the screen before comparing
    // it with the chooser's frame.
    const QRect keepClear(0, 0, 120, 320);
    QWidget owner;
    owner.setGeometry(ownerPlace);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QWindow* transientFor = nullptr;
    QRect frame;
    const auto choice = askWhile(
        ChooserMode::Open, EyePattern,
        [&](retrievefile* w) {
            // Taken while the chooser is up, since the link to its owner is a matter of the
            // running request. A widget without a native window has no handle, hence the test for
            // null.
            transientFor = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr;
            frame = w->frameGeometry();
            click(w, "OK");
        },
        nullptr, &owner, keepClear);
    QVERIFY(choice.has_value());
    QCOMPARE(transientFor, owner.windowHandle());
    const QPoint off = frame.center() - owner.frameGeometry().center();
    // Two pixels of difference are allowed for rounding and frames. The horizontal distance counts
    // only in the row marked as centred.
    QVERIFY2(qAbs(off.y()) <= 2 && (!centred || qAbs(off.x()) <= 2),
             qPrintable(QStringLiteral("the chooser's centre is off by %1, %2").arg(off.x()).arg(off.y())));
    QVERIFY(!frame.intersects(QRect(owner.mapToGlobal(keepClear.topLeft()), keepClear.size())));
}

void tst_RetrieveFile::cancelDiscards_data()
{
    QTest::addColumn<bool>("fromFrame");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("closed from the window frame") << true;
}

void tst_RetrieveFile::cancelDiscards()
{
    QFETCH(bool, fromFrame);
    // A confirmed request first, so that the chooser holds a picked file; otherwise the empty
    // results after the cancel would prove nothing.
    const auto confirmed = askWhile(ChooserMode::Save, CenterPattern, [&](retrievefile* w) {
        clickFile(w, QStringLiteral("photo.JPG"));
        click(w, "OK");
    });
    QVERIFY(confirmed.has_value());

    QPointer<retrievefile> old;
    bool opened = false;
    // Both start as true, the value the checks reject, so a script that did not run makes the test
    // fail.
    bool existsAfter = true, visibleAfter = true;
    QStringList resultsAfter;
    QSignalSpy* ended = nullptr;
    const auto cancelled = askWhile(ChooserMode::Open, EyePattern, [&](retrievefile* w) {
        old = w;
        // Made on the heap so that it outlives the script: its count is read after askWhile has
        // returned, and it is deleted there.
        ended = new QSignalSpy(w, &retrievefile::requestEnded);
        opened = openFolder(w, QStringLiteral("sub"));
        if (fromFrame)
            w->close();
        else
            click(w, "Cancel");
        // Taken at once after the close. The chooser no longer counts as existing, but its object
        // can still be read here; it is deleted later, which the QTRY_VERIFY on old waits for.
        existsAfter = retrievefile::exists();
        visibleAfter = w->isVisible();
        resultsAfter = {w->retrievefile_fileext, w->retrievefile_filepick, w->retrievefile_pathpick,
                        w->retrievefile_pathonly};
    });
    QVERIFY(opened);
    QVERIFY(!cancelled.has_value());
    QVERIFY(ended);
    // Exactly one signal for one request, whether it was ended by the button or by the frame.
    QCOMPARE(ended->count(), 1);
    delete ended;
    QVERIFY(!existsAfter);
    QVERIFY(!visibleAfter);
    QCOMPARE(resultsAfter, QStringList({"", "", "", ""}));
    QTRY_VERIFY(old.isNull());

    // The next request meets a freshly loaded chooser at the start folder.
    retrievefile* w = retrievefile::instance();
    QCOMPARE(w->retrievefile_chosen, std::int16_t(0));
    QCOMPARE(w->windowTitle(), QStringLiteral("File Open"));
    // The cancelled chooser was showing "sub"; the new one is back at the start folder, so nothing
    // was carried over.
    QCOMPARE(w->Dir1Path(), native(pics_));
    QCOMPARE(child<QLineEdit>(w, "Text1")->text(), QString());
    QCOMPARE(child<QLabel>(w, "extlabel")->text(), QString());
    QVERIFY(child<PictureView>(w, "Image1")->picture().isEmpty());
    QVERIFY(w->retrievefile_pathpick.isEmpty());
    QVERIFY(w->retrievefile_pathonly.isEmpty());
    const auto fresh = askWhile(ChooserMode::Open, EyePattern, [&](retrievefile* c) { click(c, "OK"); });
    QVERIFY(fresh.has_value());
    // Confirming the new chooser without a click gives an empty path, and not photo.JPG from the
    // request before the cancel.
    QCOMPARE(fresh->path, QString());
}

void tst_RetrieveFile::toolbarMessages_data()
{
    QTest::addColumn<QString>("key");
    for (const char* key : {"Find", "Paste", "Up One Level", "Properties", "View Large Icons", "View Details",
                            "View List", "View Small Icons", "Print"})
        QTest::newRow(key) << QString::fromLatin1(key);
}

void tst_RetrieveFile::toolbarMessages()
{
    QFETCH(QString, key);
    QStringList messages;
    // Receives the message texts in place of a user, so the test can compare them.
    MessageService::setAnswerer([&](const QString& text) { messages << text; });
    bool leftOpen = false;
    std::int16_t flag = -1;
    QString tip;
    const auto choice = askWhile(
        ChooserMode::Save, SavePattern,
        [&](retrievefile* w) {
            clickFile(w, QStringLiteral("a.bmp"));
            QString objectName = QStringLiteral("Toolbar1_") + key;
            // Object names carry no spaces: "Up One Level" is looked up as "Toolbar1_UpOneLevel".
            objectName.remove(QLatin1Char(' '));
            auto* button = w->findChild<QToolButton*>(objectName);
            // With no such button the script ends here, and the empty tip then fails the first
            // check after the request.
            if (!button)
                return;
            tip = button->toolTip();
            QTest::mouseClick(button, Qt::LeftButton);
            flag = w->retrievefile_chosen;
        },
        &leftOpen);
    QCOMPARE(tip, key);
    QCOMPARE(messages, QStringList{QStringLiteral("Add '%1' button code.").arg(key)});
    // Nothing beyond the message: the request still waited.
    QCOMPARE(flag, std::int16_t(0));
    // The script neither confirmed nor cancelled, so the chooser was still up when it ended, and
    // there is no choice.
    QVERIFY(leftOpen);
    QVERIFY(!choice.has_value());
}

void tst_RetrieveFile::looksAsLaidOut()
{
    retrievefile* w = retrievefile::instance();
    w->SETOpenRetrieveFile(EyePattern);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(clickFile(w, QStringLiteral("a.bmp")));

    // Eleven buttons across the top strip, in key order, each with a 16 x 16 icon.
    const QStringList keys = {"Find",
                              "Save",
                              "Open",
                              "Paste",
                              "Up One Level",
                              "Properties",
                              "View Large Icons",
                              "View Details",
                              "View List",
                              "View Small Icons",
                              "Print"};
    auto* strip = child<QWidget>(w, "Toolbar1");
    QCOMPARE(strip->geometry(), QRect(0, 0, w->width(), 28));
    QList<QToolButton*> buttons = strip->findChildren<QToolButton*>();
    // findChildren() does not promise an order from left to right, so the buttons are sorted by
    // position before their tips are compared with the keys.
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    QStringList tips;
    for (QToolButton* b : buttons) {
        tips << b->toolTip();
        QVERIFY(!b->icon().pixmap(16, 16).isNull());
        QVERIFY(strip->rect().contains(b->geometry()));
    }
    QCOMPARE(tips, keys);
    // One icon for each key, eleven in all.
    QCOMPARE(w->imlToolbarIcons.size(), keys.size());

    // Dark blue where no control lies; the extension label is drawn above the toolbar strip.
    const QImage shot = w->grab().toImage();
    QCOMPARE(QColor(shot.pixel(10, 150)), QColor(0, 0, 128));
    // The point lies inside the 28-pixel strip, which spans the whole width, so dark blue here
    // means that the label is painted over it.
    QCOMPARE(QColor(shot.pixel(478, 12)), QColor(0, 0, 128));
    QCOMPARE(child<QLabel>(w, "extlabel")->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    // The buttons must fit the window, not be cut by its lower edge.
    QVERIFY(w->rect().contains(child<QWidget>(w, "Cancel")->geometry()));
    QVERIFY(w->rect().contains(child<QWidget>(w, "Image1")->geometry()));
    QVERIFY(!w->windowIcon().isNull());
}

void tst_RetrieveFile::secondRequestOnlyRaisesChooser()
{
    // Starts with a value in it, so finding it empty later proves that the nested call really
    // returned nothing.
    std::optional<FileChoice> inner{FileChoice{}};
    QString captionAfter, typesAfter, okAfter;
    bool visibleAfter = false, activeAfter = false;
    int beepsBefore = -1;
    int beeps = 0;
    SystemBeep::setListener([&] { ++beeps; });
    // The listener refers to the local counter, so it is taken away on every way out, including a
    // failed check that returns early.
    const auto noBeep = qScopeGuard([] { SystemBeep::setListener({}); });
    QWidget other;
    other.setWindowTitle(QStringLiteral("another window"));
    const auto outer = askWhile(ChooserMode::Open, EyePattern, [&](retrievefile* w) {
        clickFile(w, QStringLiteral("a.bmp"));
        // The user goes to another window; a command asks meanwhile.
        other.show();
        other.activateWindow();
        (void)QTest::qWaitForWindowActive(&other);
        // Counted just before the second request, so the one beep found later can be put down to
        // that request and not to the clicks before it.
        beepsBefore = beeps;
        // Called directly from the script, while the outer request still waits. It must return at
        // once without an answer; if it waited, the script could not go on to the click on OK.
        inner = askForFile(ChooserMode::Save, SavePattern);
        (void)QTest::qWaitForWindowActive(w);
        activeAfter = QApplication::activeWindow() == w;
        captionAfter = w->windowTitle();
        typesAfter = child<QComboBox>(w, "filetyp")->currentText();
        okAfter = child<QPushButton>(w, "OK")->text();
        visibleAfter = w->isVisible();
        click(w, "OK");
    });
    QVERIFY(!inner.has_value());
    // The waiting chooser comes to the front, with one beep for the click not taken.
    QCOMPARE(beepsBefore, 0);
    QCOMPARE(beeps, 1);
    QVERIFY(activeAfter);
    // Caption, pattern and button text are still those of the open request: the refused save
    // request must not have prepared the chooser for itself.
    QCOMPARE(captionAfter, QStringLiteral("File Open"));
    QCOMPARE(typesAfter, EyePattern);
    QCOMPARE(okAfter, QStringLiteral("Open"));
    QVERIFY(visibleAfter);
    QVERIFY(outer.has_value());
    QCOMPARE(outer->path, native(pics_ + "/a.bmp"));

    // Once the first request has its answer, the next one is served as usual.
    const auto next = askWhile(ChooserMode::Save, SavePattern, [&](retrievefile* w) { click(w, "OK"); });
    // Shows that the refusal lasts only as long as a request is waiting, and that nothing of it
    // blocks the next one.
    QVERIFY(next.has_value());
    QCOMPARE(retrievefile::instance()->windowTitle(), QStringLiteral("File Save as"));
}

void tst_RetrieveFile::otherEventsRunWhileWaiting()
{
    // A timer of the waiting program keeps ticking; on its third tick the user confirms.
    QTimer ticker;
    // A timer with interval 0 fires whenever the event loop has nothing else to do, so it ticks
    // only if the wait lets events through.
    ticker.setInterval(0);
    int ticks = 0;
    connect(&ticker, &QTimer::timeout, this, [&] {
        // Without a chooser the click is skipped, because instance() would be asked for one that
        // no request had opened.
        if (++ticks == 3 && retrievefile::exists())
            click(retrievefile::instance(), "OK");
    });
    ticker.start();
    const auto choice = askForFile(ChooserMode::Open, EyePattern);
    ticker.stop();
    // Exactly three: the wait ended on the tick that confirmed, and the timer was stopped before
    // it could fire again.
    QCOMPARE(ticks, 3);
    QVERIFY(choice.has_value());
}

void tst_RetrieveFile::quitEndsWait()
{
    // Queued now but run only once askForFile() is processing events, so the exit arrives in the
    // middle of the wait.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    const auto choice = askForFile(ChooserMode::Open, EyePattern);
    QVERIFY(!choice.has_value());
    // Unlike a cancel, quitting leaves the chooser in existence, with its flag still at 0.
    QVERIFY(retrievefile::exists());
    QCOMPARE(retrievefile::instance()->retrievefile_chosen, std::int16_t(0));
}

// Runs the slots in the order of their declaration, on which the place of quitEndsWait() at the
// end depends.
QTEST_MAIN(tst_RetrieveFile)
#include "tst_retrievefile.moc"
