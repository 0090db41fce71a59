// SPDX-License-Identifier: GPL-3.0-or-later
// The file chooser's lists as a user sees them: the files that match the pattern, the
// folder path and its subfolders, a folder that cannot be read, long names and long lists.

#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "tests/dialogs/chooser_fixture.h"
#include "dialogs/retrievefile.h"
#include "platform/ui/toolkit.h"

using namespace duo;
using namespace duo::test;

// Checks what File1 and Dir1 hold and how they show it, for folders that the tests partly make
// themselves. A chooser reads the process's current folder when it starts, so a test that wants
// another folder than pics_ fills it and enters it before calling retrievefile::instance(). The
// temporary folder outlives the single tests, so what one row creates is still there for the next;
// cleanup() resets only the chooser, the message answerer and the current folder.
class tst_ChooserLists : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listsMatchingFiles_data();
    void listsMatchingFiles();
    void folderAtRootAndBelow();
    void unreadableFolderSaysSo();
    void scrollBarArrowsShow();
    void cutNamesShowWholeAsToolTip_data();
    void cutNamesShowWholeAsToolTip();

private:
    QTemporaryDir tmp_;
    QString pics_; // the start folder
    QString savedCurrent_;
};

// savedCurrent_ is taken while the process is still in the folder it was started in, since init()
// moves it to pics_ before each test.
void tst_ChooserLists::initTestCase()
{
    applyApplicationLook();
    const QString problem = makeChooserFolders(tmp_, pics_);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    savedCurrent_ = QDir::currentPath();
}

void tst_ChooserLists::init()
{
    // The chooser starts in the process's current folder.
    QVERIFY(QDir::setCurrent(pics_));
    QVERIFY(!retrievefile::exists());
}

// Needed after failed tests too, because some tests enter folders of their own or install an
// answerer that must not outlive them.
void tst_ChooserLists::cleanup()
{
    endChooserTest(savedCurrent_);
}

void tst_ChooserLists::listsMatchingFiles_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");
    // Sorted without regard to case; hidden files and non-matching names are left out.
    QTest::newRow("eye pattern matches upper-case extensions")
        << EyePattern << QStringList{"a.bmp", "b.GIF", "broken.bmp", "photo.JPG"};
    QTest::newRow("centre pattern adds .jps")
        << CenterPattern << QStringList{"a.bmp", "b.GIF", "broken.bmp", "photo.JPG", "scene.jps"};
    // Matching ignores case, so a.bmp fits both "*.BMP" and "*.bmp"; it must still appear a single
    // time.
    QTest::newRow("save pattern lists each file once") << SavePattern << QStringList{"a.bmp", "broken.bmp"};
    // The parts are trimmed before matching: " *.txt " finds notes.txt, and "*.JPS" finds
    // scene.jps.
    QTest::newRow("blanks around the parts")
        << QStringLiteral(" *.txt ; *.JPS") << QStringList{"notes.txt", "scene.jps"};
    QTest::newRow("nothing matches") << QStringLiteral("*.png") << QStringList{};
}

// The chooser is never shown here: preparing it with a pattern is enough to fill the lists.
void tst_ChooserLists::listsMatchingFiles()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);
    retrievefile* w = retrievefile::instance();
    w->SETOpenRetrieveFile(pattern);
    QCOMPARE(w->Dir1Path(), native(pics_));
    QCOMPARE(listed(child<QListWidget>(w, "File1")), expected);
}

void tst_ChooserLists::folderAtRootAndBelow()
{
    retrievefile* w = retrievefile::instance();
    // Matches every name, so that whatever visible file the root folder holds can be clicked at
    // the end.
    w->SETOpenRetrieveFile(QStringLiteral("*"));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));

    // Below the root: a separator is added between folder and name.
    QVERIFY(openFolder(w, QStringLiteral("sub")));
    QCOMPARE(w->Dir1Path(), native(pics_ + "/sub"));
    QVERIFY(listed(child<QListWidget>(w, "File1")).isEmpty());
    // Dir1 also lists the folders above the current one by their last name, so one double click
    // goes from pics/sub straight up to the temporary folder.
    QVERIFY(openFolder(w, QFileInfo(tmp_.path()).fileName()));
    QVERIFY(openFolder(w, QStringLiteral("other")));
    QVERIFY(clickFile(w, QStringLiteral("x.bmp")));
    QCOMPARE(w->retrievefile_pathonly, native(tmp_.path() + "/other") + QDir::separator());
    QCOMPARE(w->retrievefile_pathpick, native(tmp_.path() + "/other/x.bmp"));

    // The root already ends in its separator.
    const QString root = native(QDir::rootPath());
    QVERIFY(openFolder(w, root));
    QCOMPARE(w->Dir1Path(), root);
    // Opening a folder moves the lists but not the results: the folder result still belongs to
    // x.bmp until another file is clicked.
    QCOMPARE(w->retrievefile_pathonly, native(tmp_.path() + "/other") + QDir::separator());
    const QStringList rootFiles = listed(child<QListWidget>(w, "File1"));
    // What lies in the root folder depends on the machine, so the last checks are skipped when
    // there is no file.
    if (rootFiles.isEmpty())
        QSKIP("the root folder holds no file to click");
    QVERIFY(clickFile(w, rootFiles.first()));
    QCOMPARE(w->retrievefile_pathonly, root);
    // With "/" as the root and a file named f the path is "/f"; adding a separator as for other
    // folders would give "//f".
    QCOMPARE(w->retrievefile_pathpick, root + rootFiles.first());
}

void tst_ChooserLists::unreadableFolderSaysSo()
{
    QStringList messages;
    // The answerer refers to the local messages, so it must not be called once this function has
    // returned. cleanup() removes it before deleting the chooser.
    MessageService::setAnswerer([&](const QString& text) { messages << text; });
    const QString gone = QDir(pics_).filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkpath(gone));
    retrievefile* w = retrievefile::instance();
    w->SETOpenRetrieveFile(EyePattern);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto* folders = child<QListWidget>(w, "Dir1");
    QVERIFY(itemWithText(folders, QStringLiteral("gone")));
    // The folder goes after the list was read: opening it must say so, not list nothing.
    QVERIFY(QDir(gone).removeRecursively());
    QVERIFY(openFolder(w, QStringLiteral("gone")));
    // openFolder() sends a click and a double click, yet the failure is reported once.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(native(gone)) && messages[0].contains(QStringLiteral("No such file or directory")),
             qPrintable(messages[0]));
    // The lists stay in the folder they showed, read afresh.
    QCOMPARE(w->Dir1Path(), native(pics_));
    QVERIFY(!itemWithText(folders, QStringLiteral("gone")));
    QVERIFY(itemWithText(child<QListWidget>(w, "File1"), QStringLiteral("a.bmp")));
}

void tst_ChooserLists::scrollBarArrowsShow()
{
    // A folder with more files than File1 has rows, and a name wider than the list.
    const QString many = QDir(tmp_.path()).filePath(QStringLiteral("many"));
    QVERIFY(QDir().mkpath(many));
    for (int i = 0; i < 40; ++i) {
        QFile f(QDir(many).filePath(QStringLiteral("file number %1 of a folder holding many files.txt").arg(i)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Replaces the folder set by init(), which works because no chooser exists yet.
    QVERIFY(QDir::setCurrent(many));
    retrievefile* w = retrievefile::instance();
    QVERIFY(shownForOpening(w, QStringLiteral("*.txt")));
    auto* list = child<QListWidget>(w, "File1");
    for (QScrollBar* bar : {list->verticalScrollBar(), list->horizontalScrollBar()}) {
        QVERIFY(bar->isVisible());
        const QImage shot = bar->grab().toImage();
        // The arrow buttons sit at both ends; an arrow is drawn in their middle.
        const int side = bar->orientation() == Qt::Vertical ? shot.width() : shot.height();
        for (const QPoint end : {QPoint(side / 2, side / 2),
                                 bar->orientation() == Qt::Vertical ? QPoint(side / 2, shot.height() - side / 2)
                                                                    : QPoint(shot.width() - side / 2, side / 2)}) {
            int darkest = 255;
            // Looks at the 7 by 7 pixels around the middle. One pixel with a grey value under 160
            // (0 is black, 255 white) counts as an arrow, so its exact shape does not matter.
            for (int dx = -3; dx <= 3; ++dx)
                for (int dy = -3; dy <= 3; ++dy)
                    darkest = std::min(darkest, qGray(shot.pixel(end + QPoint(dx, dy))));
            QVERIFY2(darkest < 160,
                     qPrintable(QStringLiteral("no arrow shows at %1, %2 of a scroll bar (darkest %3)")
                                    .arg(end.x())
                                    .arg(end.y())
                                    .arg(darkest)));
        }
    }
}

void tst_ChooserLists::cutNamesShowWholeAsToolTip_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("tip");
    const QString longName = QStringLiteral("a name far too long for the list of the chooser to show it whole");
    // The ending lets the file through the eye pattern; folders are listed without regard to it,
    // so their rows need none.
    QTest::newRow("a long file name") << "File1" << longName + ".bmp" << true;
    QTest::newRow("a short file name") << "File1"
                                       << "short.bmp" << false;
    QTest::newRow("a long folder name") << "Dir1" << longName << true;
    QTest::newRow("a short folder name") << "Dir1"
                                         << "short" << false;
}

void tst_ChooserLists::cutNamesShowWholeAsToolTip()
{
    QFETCH(QString, list);
    QFETCH(QString, name);
    QFETCH(bool, tip);
    const QString folder = QDir(tmp_.path()).filePath(QStringLiteral("names"));
    // The rows share this folder. mkpath also succeeds when the folder exists, and each row looks
    // up just its own name, so entries left by earlier rows do no harm.
    QVERIFY(QDir().mkpath(folder));
    if (list == QLatin1String("Dir1")) {
        QVERIFY(QDir(folder).mkpath(name));
    } else {
        QFile f(QDir(folder).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir::setCurrent(folder));
    retrievefile* w = retrievefile::instance();
    QVERIFY(shownForOpening(w, EyePattern));
    auto* view = child<QListWidget>(w, list.toLatin1().constData());
    QListWidgetItem* item = itemWithText(view, name);
    QVERIFY(item);
    // The long names are wider than the whole list, the short ones far narrower.
    QCOMPARE(view->fontMetrics().horizontalAdvance(name) > view->width(), tip);
    // A name that fits must have no tool tip at all, not one repeating it.
    QCOMPARE(item->toolTip(), tip ? name : QString());
}

QTEST_MAIN(tst_ChooserLists)
#include "tst_chooser_lists.moc"
