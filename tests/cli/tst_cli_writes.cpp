// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line tool's outputs when writing fails: every command and every output format,
// with the write failing at each step, on a really full filesystem and on a device that
// takes nothing: exit 2, the system's reason in one line, the old files byte for byte, no
// temporary file. A killed command leaves no temporary file. An output that is one of the
// command's own pictures, by any name, is refused before anything is read.
#include <csignal>

#include <unistd.h>

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "tests/cli/cli_run.h"

#include "cli/commands.h"
#include "platform/metadata/metadata.h"
#include "platform/formats/picturefile.h"
#include "tests/platform/formats/failing_sink.h"
#include "tests/support/full_filesystem.h"
#include "tests/support/picture_fixtures.h"

using namespace duo;
using namespace duo::cli;
using duo::test::FailAt;

namespace {

// An unreadable file comes back empty, which fails the comparisons with the non-empty earlier
// outputs just as a changed file would.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lists folders, hidden files and special files too, so that a leftover of whatever kind makes the
// listing before and after a command differ.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

using Run = duo::test::CliRun;

// The real program, as a user runs it.
Run runProgram(const QStringList& args)
{
    // A separate process is needed where the tests depend on the real stderr, on the system's own
    // error or on killing the program. The sink maker set in this process has no effect there.
    QProcess p;
    p.start(DUOSCOPE_CLI, args);
    Run r;
    // After a crash or 60 seconds without an end, the default result is returned with no message;
    // an exit code means something only after a normal exit. A process still running is killed
    // when p is destroyed.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.status = p.exitCode();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The commands that write, each with its outputs %1 (and %2 for split's left picture), from
// pictures in the folder in.
QStringList commandArgs(const QString& command, const QString& in, const QStringList& outs)
{
    // Expects two outputs for split and one for the others. A command that is none of the three
    // named ones is treated as convert.
    if (command == "anaglyph")
        return {"anaglyph", in + "/r.png", in + "/l.png", "-o", outs[0]};
    // The order of the two -o options matters: the first is the right picture, the second the
    // left, matching out_a and out_b from outputsOf.
    if (command == "split")
        return {"split", in + "/sbs.png", "-o", outs[0], "-o", outs[1]};
    if (command == "combine")
        return {"combine", in + "/r.png", in + "/l.png", "-o", outs[0]};
    return {"convert", in + "/r.png", "-o", outs[0]};
}

QStringList outputsOf(const QString& command, const QString& folder, const QString& format)
{
    QStringList outs{QDir(folder).filePath("out_a." + format)};
    if (command == "split")
        outs << QDir(folder).filePath("out_b." + format);
    return outs;
}

} // namespace

// The tests share the input pictures made once by initTestCase in dir_ and put their outputs
// elsewhere or remove them. Injected failures go through run, inside this process, while real
// system errors are provoked through runProgram. The injected sink is process-wide and is dropped
// after each row.
class tst_CliWrites : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls this after each row, also after a failed one, so a test may set a failing sink
    // and return early without spoiling the next.
    void cleanup() { setPictureSinkMaker({}); }
    void failingStepKeepsOutputs_data();
    void failingStepKeepsOutputs();
    void fullFilesystemKeepsOutputs_data();
    void fullFilesystemKeepsOutputs();
    void batchOnFullFilesystem();
    void deviceThatTakesNothing_data();
    void deviceThatTakesNothing();
    void tooTallForPng();
    void killedCommandLeavesNoTemporary();
    void ownPicturesRefused_data();
    void ownPicturesRefused();
    void outputFolderReason();
    void splitOutputsOneFileByTwoNames();

private:
    Run run(const QStringList& args);
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

Run tst_CliWrites::run(const QStringList& args)
{
    // The folder is left empty because the callers pass complete paths, having replaced a
    // placeholder such as @ themselves.
    return test::runCliIn(QString(), args);
}

void tst_CliWrites::initTestCase()
{
    QVERIFY(dir_.isValid());
    // Noise compresses badly: every output is larger than the few KiB a full disk leaves.
    QVERIFY(test::noise(70, 70, 1).save(path("r.png")));
    QVERIFY(test::noise(70, 70, 2).save(path("l.png")));
    // Twice the width of the single eyes, so that split cuts it into two pictures of 70 x 70.
    QVERIFY(test::noise(140, 70, 3).save(path("sbs.png")));
    // The same pictures carrying a camera's metadata, which the JPEG and PNG outputs are
    // written with (PNG through memory).
    QVERIFY(QDir(dir_.path()).mkdir("meta"));
    // The length 14 is given explicitly because the literal contains zero bytes; without it the
    // array would end at the first of them, after two characters.
    const PictureMetadata camera{QByteArray("MM\0*\0\0\0\x08\0\0\0\0\0\0", 14),
                                 QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"),
                                 QColorSpace(QColorSpace::AdobeRgb).iccProfile()};
    for (const char* name : {"r.png", "l.png", "sbs.png"})
        test::writeFile(path(QStringLiteral("meta/") + name), withMetadata(bytesOf(path(name)), camera));
    // Confirms that the metadata really went into the file; otherwise the rows with metadata would
    // silently repeat the plain ones.
    QCOMPARE(readMetadataFile(path("meta/l.png")).icc, camera.icc);
}

void tst_CliWrites::failingStepKeepsOutputs_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("inputs");
    // The steps come in the order a file is saved in: writing, syncing, putting in place. With 2
    // kinds of input, 4 commands and 3 formats they make 72 rows. The step is stored as an int in
    // the table and turned back into FailAt by the test.
    const std::pair<const char*, FailAt> steps[] = {
        {"first write", FailAt::Write}, {"sync", FailAt::Flush}, {"commit", FailAt::Commit}};
    for (const char* inputs : {"", "meta"})
        for (const char* command : {"anaglyph", "split", "combine", "convert"})
            for (const char* format : {"bmp", "png", "jpg"})
                for (const auto& [name, step] : steps)
                    QTest::addRow("%s, %s, %s%s", command, format, name, *inputs ? ", with metadata" : "")
                        << command << format << int(step) << QString::fromLatin1(inputs);
}

void tst_CliWrites::failingStepKeepsOutputs()
{
    QFETCH(QString, command);
    QFETCH(QString, format);
    QFETCH(int, step);
    QFETCH(QString, inputs);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QStringList outs = outputsOf(command, out.path(), format);
    // Each output exists beforehand, so the test can tell an untouched file from one that was
    // replaced, emptied or removed.
    for (const QString& o : outs)
        test::writeFile(o, "an earlier output");
    const QStringList before = entries(out.path());
    // Works because run executes the command in this process. It is not reset here; cleanup does
    // that.
    setPictureSinkMaker(test::failAt(FailAt(step)));
    const Run r = run(commandArgs(command, inputs.isEmpty() ? dir_.path() : path(inputs), outs));
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains("Cannot save the picture to") && r.err.contains("the data could not be written."),
             qPrintable(r.err));
    // One line in total, also for split, which has two outputs that could each have reported the
    // failure.
    QCOMPARE(r.err.count('\n'), 1);
    // For split this covers both names: neither the right nor the left picture may be replaced
    // when the command fails.
    for (const QString& o : outs)
        QCOMPARE(bytesOf(o), QByteArray("an earlier output"));
    QCOMPARE(entries(out.path()), before);
}

void tst_CliWrites::fullFilesystemKeepsOutputs_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("format");
    for (const char* command : {"anaglyph", "split", "combine", "convert"})
        for (const char* format : {"bmp", "png", "jpg"})
            QTest::addRow("%s, %s", command, format) << command << format;
}

void tst_CliWrites::fullFilesystemKeepsOutputs()
{
    QFETCH(QString, command);
    QFETCH(QString, format);
    test::FullFilesystem fs;
    // A full filesystem cannot be set up on every system, so the test is skipped with the reason
    // instead of failing.
    if (!fs.ok())
        QSKIP(qPrintable(fs.why()));
    const QStringList outs = outputsOf(command, fs.path(), format);
    // Valid earlier outputs, made by the command itself while there was room.
    const Run first = runProgram(commandArgs(command, dir_.path(), outs));
    QVERIFY2(first.status == 0, qPrintable(first.err));
    QList<QByteArray> old;
    for (const QString& o : outs)
        old << bytesOf(o);
    // Filled only after the first run, which needed room for its outputs. What remains free is too
    // little for the noise pictures.
    QVERIFY(fs.fill(4096));
    // Listed after the filling, so that whatever fill put there appears in both listings and does
    // not count as a leftover.
    const QStringList before = entries(fs.path());
    // Quality 100 makes the JPEG output as large as it can get, so that it surely does not fit
    // into the space left.
    const Run r = runProgram(commandArgs(command, dir_.path(), outs) << "--quality"
                                                                     << "100");
    QCOMPARE(r.status, 2);
    // The reason must be the system's own text for a full disk, in contrast to the general wording
    // that the injected failures give.
    QVERIFY2(r.err.startsWith("duoscope-cli: Cannot save the picture to ")
                 && r.err.endsWith(": No space left on device.\n"),
             qPrintable(r.err));
    QCOMPARE(r.err.count('\n'), 1);
    for (qsizetype i = 0; i < outs.size(); ++i)
        QCOMPARE(bytesOf(outs[i]), old[i]);
    QCOMPARE(entries(fs.path()), before);
}

void tst_CliWrites::batchOnFullFilesystem()
{
    test::FullFilesystem fs;
    if (!fs.ok())
        QSKIP(qPrintable(fs.why()));
    // The inputs lie on an ordinary filesystem; just the output folder is on the full one, so
    // reading cannot be what fails.
    QTemporaryDir in;
    QVERIFY(in.isValid());
    for (const char* name : {"a", "b", "c"}) {
        QVERIFY(QFile::copy(path("r.png"), in.filePath(QString(name) + "_R.png")));
        QVERIFY(QFile::copy(path("l.png"), in.filePath(QString(name) + "_L.png")));
    }
    const QString out = fs.filePath("out");
    // Made while there is still room, so that the failures come from saving the pictures and not
    // from making the folder.
    QVERIFY(QDir().mkdir(out));
    QVERIFY(fs.fill(4096));
    const Run r = runProgram({"anaglyph", "--pairs", in.path(), "-o", out, "--format", "png"});
    QCOMPARE(r.status, 2);
    // All three pairs must have been tried: a batch that stopped at the first failure would report
    // other numbers. Each failure also has its own line with the system's reason, hence the count
    // of 3 below.
    QVERIFY2(r.err.contains("0 of 3 pairs done; 3 failed:\n"), qPrintable(r.err));
    QCOMPARE(r.err.count(": No space left on device.\n"), 3);
    QCOMPARE(entries(out), QStringList());
}

void tst_CliWrites::deviceThatTakesNothing_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("bmp") << "bmp";
    QTest::newRow("png") << "png";
    QTest::newRow("jpg") << "jpg";
}

void tst_CliWrites::deviceThatTakesNothing()
{
    QFETCH(QString, format);
    if (!QFile::exists("/dev/full"))
        QSKIP("this system has no /dev/full");
    // Writing to /dev/full fails with the error of a full disk. The link gives the device a name
    // with an extension, from which convert can tell the format.
    const QString link = path("full." + format);
    QVERIFY(QFile::link("/dev/full", link));
    const Run r = runProgram({"convert", path("r.png"), "-o", link});
    // Removed before the checks, because a failed one returns at once and the link would stay in
    // the folder shared with the other tests.
    QFile::remove(link);
    QCOMPARE(r.status, 2);
    // The message names the link as it was given on the command line, not the device behind it.
    QCOMPARE(r.err, QString("duoscope-cli: Cannot save the picture to %1: No space left on device.\n").arg(link));
}

void tst_CliWrites::tooTallForPng()
{
    // Beyond libpng's limit of a side; nothing but the tool's own line reaches stderr.
    QImage tall(1, 1'000'001, QImage::Format_RGB32);
    tall.fill(qRgb(10, 20, 30));
    // The BMP format has no such limit, so the input can be made and loaded, and the refusal comes
    // from the PNG output.
    QVERIFY(tall.save(path("tall.bmp")));
    // Run as a separate program so that text printed straight to stderr by a library would be
    // caught as well by the exact comparison below.
    const Run r = runProgram({"convert", path("tall.bmp"), "-o", path("tall.png")});
    QFile::remove(path("tall.bmp"));
    QCOMPARE(r.status, 2);
    QCOMPARE(r.err,
             QString("duoscope-cli: Cannot save the picture to %1: the picture is too large for a PNG file "
                     "(1 x 1000001 pixels; at most 1000000 a side).\n")
                 .arg(path("tall.png")));
    QVERIFY(!QFile::exists(path("tall.png")));
}

void tst_CliWrites::killedCommandLeavesNoTemporary()
{
    // A picture whose two halves take a while to encode as PNG, so that the kills below
    // land while the outputs are read, encoded, written and put in place.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString in = work.filePath("big.bmp");
    QVERIFY(test::noise(2400, 1200, 9).save(in));
    const QString out = work.filePath("out");
    QVERIFY(QDir().mkdir(out));
    // The delays, in milliseconds, are spread because the speed of the machine is unknown: the
    // short ones hit the start, while after the long ones the command may have finished already.
    // Either outcome has to pass the checks.
    for (int delay : {0, 30, 60, 100, 150, 200, 250, 300, 350, 400, 500, 700, 1000}) {
        QProcess p;
        p.start(DUOSCOPE_CLI, {"split", in, "-o", out + "/r.png", "-o", out + "/l.png"});
        QVERIFY(p.waitForStarted(10000));
        if (delay > 0)
            ::usleep(useconds_t(delay) * 1000);
        // The state is checked first because processId() is 0 once the process has ended, and kill
        // with 0 would send SIGKILL to the whole process group, this test included.
        if (p.state() == QProcess::Running)
            ::kill(pid_t(p.processId()), SIGKILL);
        // Waits until the process is gone, so that the listing below cannot change any more.
        QVERIFY(p.waitForFinished(30000));
        const QStringList left = entries(out);
        // Each output is there whole or not at all; nothing else is.
        for (const QString& name : left) {
            QVERIFY2(name == "r.png" || name == "l.png", qPrintable(QString("after %1 ms: %2").arg(delay).arg(name)));
            // Loading the picture tells a complete file from one that was cut off under its final
            // name.
            QVERIFY2(!QImage(QDir(out).filePath(name)).isNull(), qPrintable(name));
        }
        // Empties the folder, so that the next delay is not judged by files of this one.
        for (const QString& name : left)
            QFile::remove(QDir(out).filePath(name));
    }
}

void tst_CliWrites::ownPicturesRefused_data()
{
    // In args, @ stands for the folder made by the test. The column output is the refused name
    // relative to it, spelled as on the command line, since the message repeats it that way.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("output");
    // own_hard.png is a hard link to own_l.png, own_soft.png a symbolic link to own_r.png.
    QTest::newRow("anaglyph, same name") << QStringList{"anaglyph", "@/own_r.png", "@/own_l.png", "-o", "@/own_r.png"}
                                         << "own_r.png";
    QTest::newRow("anaglyph, hard link") << QStringList{"anaglyph", "@/own_r.png", "@/own_l.png", "-o",
                                                        "@/own_hard.png"}
                                         << "own_hard.png";
    QTest::newRow("anaglyph, symbolic link")
        << QStringList{"anaglyph", "@/own_r.png", "@/own_l.png", "-o", "@/own_soft.png"} << "own_soft.png";
    // The path differs as text but leads to the same file, so comparing strings would not be
    // enough.
    QTest::newRow("anaglyph, another spelling")
        << QStringList{"anaglyph", "@/own_r.png", "@/own_l.png", "-o", "@/./own_l.png"} << "./own_l.png";
    QTest::newRow("anaglyph, one stereo file")
        << QStringList{"anaglyph", "@/own_r.png", "-o", "@/own_soft.png"} << "own_soft.png";
    // Here the second output is the offending one; in the next row it is the first. The harmless
    // x_ output must not be written either.
    QTest::newRow("split, same name") << QStringList{"split", "@/own_r.png", "-o", "@/x_r.png", "-o", "@/own_r.png"}
                                      << "own_r.png";
    QTest::newRow("split, symbolic link")
        << QStringList{"split", "@/own_r.png", "-o", "@/own_soft.png", "-o", "@/x_l.png"} << "own_soft.png";
    QTest::newRow("combine, hard link") << QStringList{"combine", "@/own_r.png", "@/own_l.png", "-o", "@/own_hard.png"}
                                        << "own_hard.png";
    QTest::newRow("convert, same name") << QStringList{"convert", "@/own_r.png", "-o", "@/own_r.png"} << "own_r.png";
    QTest::newRow("convert, symbolic link")
        << QStringList{"convert", "@/own_r.png", "-o", "@/own_soft.png"} << "own_soft.png";
}

void tst_CliWrites::ownPicturesRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, output);
    QTemporaryDir d;
    QVERIFY(d.isValid());
    QVERIFY(QFile::copy(path("r.png"), d.filePath("own_r.png")) && QFile::copy(path("l.png"), d.filePath("own_l.png")));
    // QFile::link makes symbolic links, so the hard link needs the system call, with the names in
    // the encoding of the filesystem.
    QVERIFY(::link(QFile::encodeName(d.filePath("own_l.png")).constData(),
                   QFile::encodeName(d.filePath("own_hard.png")).constData())
            == 0);
    // The target is a relative name, which the system resolves from the folder of the link.
    QVERIFY(QFile::link("own_r.png", d.filePath("own_soft.png")));
    const QByteArray right = bytesOf(d.filePath("own_r.png")), left = bytesOf(d.filePath("own_l.png"));
    const QStringList before = entries(d.path());
    args.replaceInStrings("@", d.path());
    const Run r = run(args);
    // Status 1 marks a command refused before work began; failures while writing give 2 in the
    // other tests.
    QCOMPARE(r.status, 1);
    QCOMPARE(r.err,
             QString("duoscope-cli: Cannot save the picture to %1: it is one of the command's own pictures.\n")
                 .arg(QDir::toNativeSeparators(d.filePath(output))));
    QCOMPARE(bytesOf(d.filePath("own_r.png")), right);
    QCOMPARE(bytesOf(d.filePath("own_l.png")), left);
    QCOMPARE(entries(d.path()), before);
    // The link must still be a link: a save that put a new regular file in its place would leave
    // the listing of names unchanged.
    QVERIFY(QFileInfo(d.filePath("own_soft.png")).isSymLink());
}

void tst_CliWrites::outputFolderReason()
{
    QTemporaryDir d;
    QVERIFY(d.isValid());
    QVERIFY(QFile::copy(path("r.png"), d.filePath("a_R.png")) && QFile::copy(path("l.png"), d.filePath("a_L.png")));
    // The path runs through a regular file, so making the folder fails for each user, even one
    // whom permissions would not stop.
    const QString out = d.filePath("a_R.png/out");
    const Run r = run({"anaglyph", "--pairs", d.path(), "-o", out});
    QCOMPARE(r.status, 2);
    QCOMPARE(r.err,
             QString("duoscope-cli: Cannot make the output folder %1: Not a directory.\n")
                 .arg(QDir::toNativeSeparators(out)));
}

void tst_CliWrites::splitOutputsOneFileByTwoNames()
{
    QTemporaryDir d;
    QVERIFY(d.isValid());
    test::writeFile(d.filePath("a.png"), "an earlier output");
    // Two names for one file: if both outputs were written, one picture could overwrite the other,
    // so comparing the names is not enough here.
    QVERIFY(
        ::link(QFile::encodeName(d.filePath("a.png")).constData(), QFile::encodeName(d.filePath("b.png")).constData())
        == 0);
    const Run r = run({"split", path("sbs.png"), "-o", d.filePath("a.png"), "-o", d.filePath("b.png")});
    // Refused like the command's own pictures, with status 1, before the earlier output is
    // touched.
    QCOMPARE(r.status, 1);
    QCOMPARE(r.err, QString("duoscope-cli: split: the right and the left output are the same file\n"));
    // Checking a.png is enough, because b.png is the same file under a second name.
    QCOMPARE(bytesOf(d.filePath("a.png")), QByteArray("an earlier output"));
}

QTEST_GUILESS_MAIN(tst_CliWrites)
#include "tst_cli_writes.moc"
