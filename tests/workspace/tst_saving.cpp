// SPDX-License-Identifier: GPL-3.0-or-later
// "Save BMP": the name rules (".bmp" added unless the name holds it, case-sensitively),
// replacing an existing file, and a failed write that shows why and loses nothing.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "chooser_driver.h"
#include "workspace/duoscope.h"
#include "tests/support/imagecompare.h"
#include "tests/support/picture_fixtures.h"
#include "platform/formats/picturefile.h"
#include "tests/platform/formats/failing_sink.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/toolkit.h"

using namespace duo;
using namespace duo::test;

// Saves the main display through the file chooser and reads the written file back to compare its
// pixels. Each test works in a new temporary folder holding "anchor.bmp" as a file to click and
// "other" as a second folder to open, and the session is started only after that folder has become
// the current one. A test queues the chooser's answer, clicks the save button, and then checks the
// file, the names kept by the window and the chooser, and the messages. The failure test also
// swaps the sink that writes files for one that breaks off at a given step, which cleanup()
// undoes.
class tst_Saving : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nameRules_data();
    void nameRules();
    void clickedFileIsReplacedWithoutAQuestion();
    void typedNameGoesIntoTheFolderShown_data();
    void typedNameGoesIntoTheFolderShown();
    void toolbarOpenWithoutAClickSavesIntoTheFolderShown();
    void failedWriteKeepsTheOldFileAndTheNames_data();
    void failedWriteKeepsTheOldFileAndTheNames();
    void cancelWritesNothing();
    void savesWhatTheDisplayShowsWhenTheAnswerComes();

private:
    // The expected full names need the platform's own separators, as they are compared as plain
    // text with the names the window keeps.
    QString path(const QString& name) const { return QDir::toNativeSeparators(dir_->filePath(name)); }
    QByteArray contents(const QString& name) const
    {
        QFile f(dir_->filePath(name));
        // A file that cannot be opened reads as empty, so a missing file and an empty one look
        // alike here.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::unique_ptr<QTemporaryDir> dir_;
    WorkspaceSession session_;
    // Bound to the session's own pointer, so it must be declared after session_ and follows
    // whatever window the session holds.
    std::unique_ptr<duoscope>& w_ = session_.window;
    QStringList& messages_ = session_.messages;
};

void tst_Saving::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // Noise of 4 by 4, unlike the start picture, so a save onto this file can be told from no save
    // at all.
    writeFile(dir_->filePath("anchor.bmp"), encode(noise(4, 4), "bmp"));
    QVERIFY(QDir(dir_->path()).mkpath("other"));
    QDir::setCurrent(dir_->path());
    session_.start();
}

void tst_Saving::cleanup()
{
    session_.stop();
    // The sink maker is set for the whole process and not for one window. The one from the failure
    // test refers to that test's locals, so it must not be left in place.
    setPictureSinkMaker({});
    // Some platforms refuse to remove a folder that is still the current one, so the process moves
    // out before the temporary folder is deleted.
    QDir::setCurrent(QDir::tempPath());
    dir_.reset();
}

void tst_Saving::nameRules_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("extension"); // retrievefile_fileext afterwards
    QTest::newRow("scene gets .bmp") << "scene"
                                     << "scene.bmp"
                                     << "bmp";
    // Only the lower-case ".bmp" is looked for, so this name gains a second extension.
    QTest::newRow("scene.BMP: the search is case-sensitive") << "scene.BMP"
                                                             << "scene.BMP.bmp"
                                                             << "bmp";
    // The text may stand anywhere in the name, not just at its end, so nothing is added.
    QTest::newRow("my.bmp.old holds .bmp: unchanged") << "my.bmp.old"
                                                      << "my.bmp.old"
                                                      << "bmp";
    QTest::newRow("empty name writes .bmp") << ""
                                            << ".bmp"
                                            << "bmp";
}

void tst_Saving::nameRules()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QString, extension);
    answerChooser({"anchor.bmp", typed});
    QTest::mouseClick(w_->save_but, Qt::LeftButton);
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    QCOMPARE(w_->PCenterImage, path(written));
    QCOMPARE(w_->CenterImage, typed); // the typed name, without an added extension
    QCOMPARE(retrievefile::instance()->retrievefile_pathpick, path(written));
    // For "my.bmp.old" this is "bmp" as well, so it is not simply the last suffix of the written
    // name.
    QCOMPARE(retrievefile::instance()->retrievefile_fileext, extension);
    QCOMPARE(w_->Label3->text(), QStringLiteral("Center")); // a save does not rename the label
    // Before any other command the main display holds the start picture: that is written.
    const PictureLoad back = LoadPicture(dir_->filePath(written));
    QVERIFY2(back.ok(), qPrintable(back.message));
    DUO_COMPARE_IMAGES(back.picture.image(), duoscope::startPicture().image());
}

void tst_Saving::clickedFileIsReplacedWithoutAQuestion()
{
    answerChooser({"anchor.bmp"}); // the name box now reads anchor.bmp
    QTest::mouseClick(w_->save_but, Qt::LeftButton);
    QVERIFY(messages_.isEmpty());
    QCOMPARE(w_->PCenterImage, path("anchor.bmp"));
    // The file held noise before the save; reading back the start picture proves that it was
    // replaced. The empty message list shows that no message was raised on the way.
    const PictureLoad back = LoadPicture(dir_->filePath("anchor.bmp"));
    QVERIFY2(back.ok(), qPrintable(back.message));
    DUO_COMPARE_IMAGES(back.picture.image(), duoscope::startPicture().image());
}

void tst_Saving::typedNameGoesIntoTheFolderShown_data()
{
    QTest::addColumn<bool>("cancelFirst");
    QTest::addColumn<QString>("click");
    QTest::addColumn<QString>("folder"); // opened after the click
    QTest::addColumn<QString>("written");
    // The file was clicked in one folder and the name typed in another: the folder on show when
    // the name is accepted wins over that of the clicked file.
    QTest::newRow("another folder opened after a file click") << false << "anchor.bmp"
                                                              << "other"
                                                              << "other/scene.bmp";
    QTest::newRow("another folder opened after a cancel") << true << ""
                                                          << "other"
                                                          << "other/scene.bmp";
    QTest::newRow("the folder of the clicked file") << false << "anchor.bmp"
                                                    << ""
                                                    << "scene.bmp";
}

void tst_Saving::typedNameGoesIntoTheFolderShown()
{
    QFETCH(bool, cancelFirst);
    QFETCH(QString, click);
    QFETCH(QString, folder);
    QFETCH(QString, written);
    if (cancelFirst) {
        answerChooser({"anchor.bmp", QString(), true});
        QTest::mouseClick(w_->save_but, Qt::LeftButton);
        // A cancel does away with the chooser, so the second save starts from a new one that
        // remembers no clicked file.
        QVERIFY(!retrievefile::exists());
    }
    answerChooser({click, "scene", false, folder});
    QTest::mouseClick(w_->save_but, Qt::LeftButton);
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    QCOMPARE(w_->PCenterImage, path(written));
    QCOMPARE(w_->CenterImage, QStringLiteral("scene"));
    const PictureLoad back = LoadPicture(dir_->filePath(written));
    QVERIFY2(back.ok(), qPrintable(back.message));
    DUO_COMPARE_IMAGES(back.picture.image(), duoscope::startPicture().image());
    // Nowhere else.
    const QStringList elsewhere = QDir(dir_->path()).entryList({"scene*"}, QDir::Files)
        + QDir(dir_->filePath("other")).entryList({"scene*"}, QDir::Files);
    QCOMPARE(elsewhere, QStringList{QFileInfo(written).fileName()});
}

void tst_Saving::toolbarOpenWithoutAClickSavesIntoTheFolderShown()
{
    // The toolbar's "Open" hands back the last clicked file; in a chooser made after a
    // cancel there is none, and the name that results must still land where the user looks.
    answerChooser({"anchor.bmp", QString(), true});
    QTest::mouseClick(w_->save_but, Qt::LeftButton);
    answerChooser({"", "x", false, "other", "Toolbar1_Open"});
    QTest::mouseClick(w_->save_but, Qt::LeftButton);
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    // "Open" replaces the typed "x" with the last clicked name, which is empty here, and an empty
    // name is written as ".bmp".
    QVERIFY(QFileInfo::exists(dir_->filePath("other/.bmp")));
    // Names that begin with a dot count as hidden on Unix and are listed only when hidden files
    // are asked for.
    QCOMPARE(QDir(dir_->path()).entryList({".bmp", "x*"}, QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(w_->PCenterImage, path("other/.bmp"));
}

void tst_Saving::failedWriteKeepsTheOldFileAndTheNames_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("first write") << int(FailAt::Write) << qint64(0);
    QTest::newRow("part-way") << int(FailAt::Write) << qint64(1000);
    QTest::newRow("sync") << int(FailAt::Flush) << qint64(0);
    QTest::newRow("commit") << int(FailAt::Commit) << qint64(0);
}

void tst_Saving::failedWriteKeepsTheOldFileAndTheNames()
{
    QFETCH(int, step);
    QFETCH(qint64, bytes);
    const QByteArray before = contents("anchor.bmp");
    // Stand for the names of an earlier save, so that any change made before the write has
    // succeeded shows up.
    w_->PCenterImage = QStringLiteral("earlier.bmp");
    w_->CenterImage = QStringLiteral("earlier");
    setPictureSinkMaker(
        [&](const QString& p) { return std::make_unique<FailingSink>(fileSink(p), FailAt(step), bytes); });
    answerChooser({"anchor.bmp"});
    QTest::mouseClick(w_->save_but, Qt::LeftButton);
    QCOMPARE(messages_.size(), 1);
    QVERIFY2(messages_[0].contains(path("anchor.bmp")) && messages_[0].contains("the data could not be written"),
             qPrintable(messages_[0]));
    QCOMPARE(contents("anchor.bmp"), before);
    // Hidden files are listed too, so a half-written helper file left beside the old one would be
    // noticed.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"anchor.bmp"});
    QCOMPARE(w_->PCenterImage, QStringLiteral("earlier.bmp"));
    QCOMPARE(w_->CenterImage, QStringLiteral("earlier"));
}

void tst_Saving::cancelWritesNothing()
{
    // A file is clicked and a name typed before the cancel, yet neither may have any effect.
    answerChooser({"anchor.bmp", "never", true});
    QTest::mouseClick(w_->save_but, Qt::LeftButton);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"anchor.bmp"});
    QVERIFY(w_->PCenterImage.isEmpty());
    QVERIFY(messages_.isEmpty());
}

void tst_Saving::savesWhatTheDisplayShowsWhenTheAnswerComes()
{
    const QImage later = noise(6, 5, 99);
    // Has to be armed before the click, which does not return while the chooser is open. The timer
    // fires in the chooser's own waiting loop, and that is where the display changes and the
    // answer is given.
    QTimer::singleShot(0, this, [&] {
        // While the chooser waits, the main display changes (as a view pick would do).
        w_->UpSCR(Picture(later));
        answerChooser({"anchor.bmp", "late"});
    });
    QTest::mouseClick(w_->save_but, Qt::LeftButton);
    const PictureLoad back = LoadPicture(dir_->filePath("late.bmp"));
    QVERIFY2(back.ok(), qPrintable(back.message));
    // The file holds the 6 by 5 picture put up during the wait, so the display is read when the
    // answer comes and not when the button is clicked.
    DUO_COMPARE_IMAGES(back.picture.image(), later);
}

QTEST_MAIN(tst_Saving)
#include "tst_saving.moc"
