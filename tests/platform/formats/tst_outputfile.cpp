// SPDX-License-Identifier: GPL-3.0-or-later
// Output files: a failure at any step (the first write, part-way, the sync, the commit; a
// really full filesystem; a device that takes nothing) reports the system's reason and
// leaves the old file byte for byte; links, permissions, pipes and folders as the file tools
// treat them; no name in the folder while the data is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/formats/outputfile.h"
#include "platform/formats/picturefile.h"
#include "tests/platform/formats/failing_sink.h"
#include "tests/support/full_filesystem.h"
#include "tests/support/imagecompare.h"
#include "tests/support/picture_fixtures.h"

using namespace duo;
using namespace duo::test;

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(0);
}

} // namespace

class tst_OutputFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void init();
    void cleanup();
    void failureAtEachStepKeepsTheOldFile_data();
    void failureAtEachStepKeepsTheOldFile();
    void fullFilesystemKeepsTheOldFile_data();
    void fullFilesystemKeepsTheOldFile();
    void deviceThatTakesNothing();
    void symbolicLinkStaysALink();
    void permissions();
    void pipes();
    void noNameWhileWriting();
    void makeFolderTellsWhy_data();
    void makeFolderTellsWhy();
    void identityFollowsLinks();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    // A fresh folder for each test.
    std::unique_ptr<QTemporaryDir> dir_;
};

// Every test runs with unnamed files and with the named files of filesystems that have none.
void tst_OutputFile::initTestCase_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("unnamed files") << true;
    QTest::newRow("named fallback") << false;
}

void tst_OutputFile::init()
{
    QFETCH_GLOBAL(bool, unnamed);
    setUnnamedFilesAllowed(unnamed);
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void tst_OutputFile::cleanup()
{
    setPictureSinkMaker({});
    setUnnamedFilesAllowed(true);
    dir_.reset();
}

void tst_OutputFile::failureAtEachStepKeepsTheOldFile_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("first write") << int(FailAt::Write) << qint64(0);
    QTest::newRow("part-way") << int(FailAt::Write) << qint64(300);
    QTest::newRow("sync") << int(FailAt::Flush) << qint64(0);
    QTest::newRow("commit") << int(FailAt::Commit) << qint64(0);
}

void tst_OutputFile::failureAtEachStepKeepsTheOldFile()
{
    QFETCH(int, step);
    QFETCH(qint64, bytes);
    const QString target = path("keep.bmp");
    const QByteArray old = encode(noise(20, 20), "bmp");
    writeFile(target, old);
    const QStringList before = entries(dir_->path());
    setPictureSinkMaker(
        [&](const QString& p) { return std::make_unique<FailingSink>(fileSink(p), FailAt(step), bytes); });
    const QString error = SavePicture(Picture(noise(64, 64, 3)), target);
    QVERIFY2(error.contains(QDir::toNativeSeparators(target)) && error.contains("could not be written"),
             qPrintable(error));
    QCOMPARE(bytesOf(target), old);
    QCOMPARE(entries(dir_->path()), before);
}

void tst_OutputFile::fullFilesystemKeepsTheOldFile_data()
{
    QTest::addColumn<int>("side");
    // With 4 KiB free: a file just over one page, one of a few pages, and one over 16 KiB
    // (the buffer size below which a failure used to go unseen).
    QTest::newRow("40 x 40") << 40;
    QTest::newRow("70 x 70") << 70;
    QTest::newRow("120 x 120") << 120;
}

void tst_OutputFile::fullFilesystemKeepsTheOldFile()
{
    QFETCH(int, side);
    FullFilesystem fs;
    if (!fs.ok())
        QSKIP(qPrintable(fs.why()));
    const QString target = fs.filePath("old.bmp");
    QCOMPARE(SavePicture(Picture(noise(30, 30, 1)), target), QString());
    const QByteArray old = bytesOf(target);
    QVERIFY(fs.fill(4096));
    const qint64 freeBefore = fs.freeBytes();
    const QStringList before = entries(fs.path());
    const QString error = SavePicture(Picture(noise(side, side, 2)), target);
    QVERIFY2(error.endsWith(": No space left on device."), qPrintable(error));
    QCOMPARE(bytesOf(target), old);
    QCOMPARE(entries(fs.path()), before);
    // The room the failed file took is given back.
    QCOMPARE(fs.freeBytes(), freeBefore);
}

void tst_OutputFile::deviceThatTakesNothing()
{
    if (!QFile::exists("/dev/full"))
        QSKIP("this system has no /dev/full");
    const QString link = path("full.bmp");
    QVERIFY(QFile::link("/dev/full", link));
    for (int side : {1, 70, 200}) {
        const QString error = SavePicture(Picture(noise(side, side)), link);
        QVERIFY2(error.endsWith(": No space left on device."), qPrintable(error));
    }
    QCOMPARE(QFileInfo(link).symLinkTarget(), QString("/dev/full"));
    QVERIFY(QFile::remove(link));
}

void tst_OutputFile::symbolicLinkStaysALink()
{
    QVERIFY(QDir(dir_->path()).mkpath("real"));
    const QString real = path("real/picture.bmp");
    writeFile(real, "an earlier picture");
    const QString link = path("link.bmp");
    QVERIFY(QFile::link("real/picture.bmp", link));
    const QImage pattern = noise(5, 4);
    QCOMPARE(SavePicture(Picture(pattern), link), QString());
    QVERIFY(QFileInfo(link).isSymLink());
    const PictureLoad back = LoadPicture(real);
    QVERIFY2(back.ok(), qPrintable(back.message));
    DUO_COMPARE_IMAGES(back.picture.image(), pattern);
    QCOMPARE(entries(path("real")), QStringList{"picture.bmp"});
    // A link to a file that is not there yet makes that file.
    const QString dangling = path("dangling.bmp");
    QVERIFY(QFile::link("real/new.bmp", dangling));
    QCOMPARE(SavePicture(Picture(pattern), dangling), QString());
    QVERIFY(QFileInfo(dangling).isSymLink());
    QVERIFY(LoadPicture(path("real/new.bmp")).ok());
    QVERIFY(QDir(path("real")).removeRecursively() && QFile::remove(link) && QFile::remove(dangling));
}

void tst_OutputFile::permissions()
{
    // An existing file keeps its permissions.
    const QString kept = path("mode.bmp");
    writeFile(kept, "old");
    QVERIFY(::chmod(QFile::encodeName(kept).constData(), 0604) == 0);
    QCOMPARE(SavePicture(Picture(noise(3, 3)), kept), QString());
    QCOMPARE(modeOf(kept), mode_t(0604));
    // A new file gets what the umask leaves of 0666.
    const mode_t mask = ::umask(027);
    const QString fresh = path("fresh.bmp");
    const QString error = SavePicture(Picture(noise(3, 3)), fresh);
    ::umask(mask);
    QCOMPARE(error, QString());
    QCOMPARE(modeOf(fresh), mode_t(0640));
}

void tst_OutputFile::pipes()
{
    const QString fifo = path("pipe.bmp");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    // No program reads: refused at once instead of waited for.
    const QString error = SavePicture(Picture(noise(4, 4)), fifo);
    QVERIFY2(error.contains("a pipe that no program reads"), qPrintable(error));
    // A reader gets the whole file, and the pipe stays a pipe.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    const QImage pattern = noise(4, 4, 5);
    QCOMPARE(SavePicture(Picture(pattern), fifo), QString());
    QByteArray got(4096, '\0');
    const ssize_t n = ::read(reader, got.data(), std::size_t(got.size()));
    ::close(reader);
    QVERIFY(n > 0);
    got.truncate(n);
    QCOMPARE(got, encode(pattern, "bmp"));
    QVERIFY(QFileInfo(fifo).isFile() == false && QFileInfo::exists(fifo));
    QVERIFY(QFile::remove(fifo));
}

void tst_OutputFile::noNameWhileWriting()
{
    QFETCH_GLOBAL(bool, unnamed);
    if (unnamed) {
        const int probe = ::open(QFile::encodeName(dir_->path()).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (probe < 0)
            QSKIP("the test folder's filesystem has no unnamed files");
        ::close(probe);
    }
    const QString target = path("quiet.bin");
    writeFile(target, "before");
    const QStringList before = entries(dir_->path());
    // Without unnamed files the hidden name is there from the start.
    const qsizetype whileWriting = before.size() + (unnamed ? 0 : 1);
    {
        OutputFile f(target);
        QVERIFY(f.open());
        QVERIFY(f.write("abc", 3) && f.write("defg", 4));
        QVERIFY(f.sync());
        QCOMPARE(entries(dir_->path()).size(), whileWriting);
        if (unnamed) // a process killed until here leaves nothing
            QCOMPARE(entries(dir_->path()), before);
        QVERIFY(f.stage());
        QCOMPARE(entries(dir_->path()).size(), before.size() + 1);
        // In place by the rename alone, before the folder is synced: nothing hidden is left.
        QVERIFY2(f.place(), qPrintable(f.errorString()));
        QCOMPARE(entries(dir_->path()), before);
        QCOMPARE(bytesOf(target), QByteArray("abcdefg"));
        QVERIFY2(f.commit(), qPrintable(f.errorString()));
    }
    QCOMPARE(entries(dir_->path()), before);
    QCOMPARE(bytesOf(target), QByteArray("abcdefg"));
    for (bool staged : {false, true}) {
        // What is not committed goes, staged or not.
        {
            OutputFile f(target);
            QVERIFY(f.open() && f.write("x", 1) && f.sync());
            if (staged)
                QVERIFY(f.stage());
        }
        QCOMPARE(entries(dir_->path()), before);
        QCOMPARE(bytesOf(target), QByteArray("abcdefg"));
    }
    QVERIFY(QFile::remove(target));
}

void tst_OutputFile::makeFolderTellsWhy_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("reason");
    QTest::newRow("new, nested") << "made/a/b"
                                 << "";
    QTest::newRow("there already") << "made"
                                   << "";
    QTest::newRow("a file of that name") << "file"
                                         << "Not a directory";
    QTest::newRow("below a file") << "file/sub"
                                  << "Not a directory";
}

void tst_OutputFile::makeFolderTellsWhy()
{
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    writeFile(path("file"), "x");
    QCOMPARE(makeFolder(path(folder)), reason);
    if (reason.isEmpty())
        QVERIFY(QFileInfo(path(folder)).isDir());
}

void tst_OutputFile::identityFollowsLinks()
{
    writeFile(path("one"), "1");
    writeFile(path("two"), "2");
    QVERIFY(::link(QFile::encodeName(path("one")).constData(), QFile::encodeName(path("hard")).constData()) == 0);
    QVERIFY(QFile::link(path("one"), path("soft")));
    const auto one = fileIdentity(path("one"));
    QVERIFY(one.has_value());
    QVERIFY(fileIdentity(path("hard")) == one);
    QVERIFY(fileIdentity(path("soft")) == one);
    QVERIFY(fileIdentity(dir_->path() + "/./one") == one);
    QVERIFY(fileIdentity(path("two")) != one);
    QVERIFY(!fileIdentity(path("none")).has_value());
}

QTEST_GUILESS_MAIN(tst_OutputFile)
#include "tst_outputfile.moc"
