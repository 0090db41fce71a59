// SPDX-License-Identifier: GPL-3.0-or-later
// The real program in pipes: "-" as an input reads standard input, "-o -" writes standard
// output with --format, and the refusals around them (both eyes from one standard input, no
// format, an empty or unreadable input, a reader that went away).
#include <csignal>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "tests/cli/cli_fixtures.h"
#include "tests/support/imagecompare.h"
#include "tests/support/picture_fixtures.h"

using namespace duo;

namespace {

// Starts the built command-line program as a child process and judges it by exit status, printed
// text and the pictures it produces. initTestCase() writes the input files once into a temporary
// folder that the tests share, and the rows name them with a leading "@". run() expands those
// names, sets up standard input, lets a test rearrange descriptors in the child, and returns what
// happened in this structure. Most picture checks compare two runs or a run with a known image, so
// the fixtures must stay unchanged between tests.
struct Result {
    // The defaults describe a run that did not end properly. run() returns them untouched after a
    // timeout or a failed start, so a check for NormalExit or for status 0 fails by itself.
    QProcess::ExitStatus exit = QProcess::CrashExit;
    int status = -1;
    // Kept as raw bytes because it may be an encoded picture; turning it into text would damage
    // it.
    QByteArray out;
    QString err;
};

// Bytes that are no picture give a null image. The reader gets no format or file name, so it has
// to recognise the format from the content.
QImage decode(const QByteArray& bytes)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    return QImageReader(&b).read();
}

// An unreadable file gives the same empty array as an empty file, so callers that care must notice
// the missing bytes in a later check.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What standard input is, as the rows name it.
const QString ClosedInput = QStringLiteral("<closed>");
// run() compares its input with these two texts before treating it as a file name, so no fixture
// may be called by either of them.
const QString EmptyInput = QStringLiteral("<empty>");

} // namespace

// Qt Test calls initTestCase() before the other slots and runs those in the order declared here.
// They share one folder, so a file left by one test is still there for the next.
class tst_CliPipes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameAsThroughFiles_data();
    void sameAsThroughFiles();
    void infoOfStandardInput_data();
    void infoOfStandardInput();
    void offsetOfStandardInput();
    void pipeline();
    void standardOutputToAFile();
    void refusals_data();
    void refusals();
    void terminalInputIsRefused();
    void readerGone_data();
    void readerGone();
    void textThatCannotBeWritten_data();
    void textThatCannotBeWritten();
    void descriptorNamesAreStandardOutput_data();
    void descriptorNamesAreStandardOutput();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QStringList expand(QStringList args) const
    {
        // Replaces each "@" in an argument, wherever it stands: "@r.png" becomes the folder's
        // path, a slash and r.png. An argument can therefore not carry an "@" of its own.
        for (QString& a : args)
            a.replace("@", dir_.path() + u'/');
        return args;
    }
    // The program with args; input names standard input's file (under the folder), or
    // ClosedInput, or EmptyInput. inChild runs in the child before the program starts.
    Result run(const QStringList& args, const QString& input, const std::function<void()>& inChild = {}) const;

    // Deletes the folder and its files when the test object is destroyed.
    QTemporaryDir dir_;
    // The source images from which initTestCase() encodes the files. right_ also serves later as
    // the expected result of a lossless conversion.
    QImage right_, left_;
};

// Blocks until the program ends. While waiting, QProcess collects both output streams, so a
// picture larger than a pipe's buffer does not stall the child.
Result tst_CliPipes::run(const QStringList& args, const QString& input, const std::function<void()>& inChild) const
{
    QProcess p;
    // The null device gives end of file at once, which is an input with no bytes. That differs
    // from ClosedInput, for which nothing is set here and the descriptor is closed in the child
    // instead.
    if (input == EmptyInput)
        p.setStandardInputFile(QProcess::nullDevice());
    else if (input != ClosedInput)
        p.setStandardInputFile(path(input));
    const bool closeInput = input == ClosedInput;
    // The function runs in the child after QProcess has put its own descriptors in place and
    // before the program is loaded. That order lets inChild replace standard output or error; done
    // earlier, QProcess would overwrite it. Code here must keep to calls that are allowed between
    // fork and exec.
    p.setChildProcessModifier([closeInput, inChild] {
        // The test runner may ignore SIGPIPE; the program must not rely on it.
        std::signal(SIGPIPE, SIG_DFL);
        if (closeInput)
            ::close(STDIN_FILENO);
        if (inChild)
            inChild();
    });
    p.start(DUOSCOPE_CLI, expand(args));
    Result r;
    // Ten seconds to start and sixty to finish. A program that waits for input that does not come
    // is killed, and the second wait reaps it before the unfilled Result goes back.
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exit = p.exitStatus();
    // The exit code means something only if the program ended normally, which is why tests that
    // expect a failure status check exit as well.
    r.status = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void tst_CliPipes::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip the other tests, which could not do without
    // the folder.
    QVERIFY(dir_.isValid());
    right_ = test::noise(64, 48, 3);
    // The left eye: the right one moved 5 pixels, so that an offset is there to be found.
    left_ = QImage(64, 48, QImage::Format_RGB32);
    // Adding 59 modulo 64 is the same as going back 5: column 5 of the left eye takes column 0 of
    // the right, and column 0 wraps round to column 59. offsetOfStandardInput() expects "5,0"
    // because of this.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            left_.setPixel(x, y, right_.pixel((x + 59) % 64, y));
    test::writeFile(path("r.jpg"), test::encode(right_, "jpeg", 95));
    test::writeFile(path("l.jpg"), test::encode(left_, "jpeg", 95));
    // PNG keeps the pixels exactly, unlike the JPEG pair above, so a result made from these files
    // can be compared with the images in memory.
    test::writeFile(path("r.png"), test::encode(right_, "png"));
    test::writeFile(path("l.png"), test::encode(left_, "png"));
    // Larger than the first step of the read, so that standard input is read in several.
    test::writeFile(path("big.bmp"), test::encode(test::noise(320, 240, 9), "bmp"));
    test::writeFile(path("tiny.gif"), test::tinyGifBytes());
    QImage sbs(128, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            // Each eye is 64 wide: the left one fills columns 0 to 63 and the right one columns 64
            // to 127. The .jps below has them the other way round.
            sbs.setPixel(x, y, left_.pixel(x, y));
            sbs.setPixel(64 + x, y, right_.pixel(x, y));
        }
    test::writeFile(path("sbs.png"), test::encode(sbs, "png"));
    // A .jps is cross-eyed: the right eye on the left.
    QImage cross(128, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            cross.setPixel(x, y, right_.pixel(x, y));
            cross.setPixel(64 + x, y, left_.pixel(x, y));
        }
    test::writeFile(path("pair.jps"), test::encode(cross, "jpeg", 95));
    // The left eye goes first. The info test expects picture 1 to be the left eye, and the split
    // test expects the second output to hold it.
    test::writeFile(path("pair.mpo"), test::buildMpo({bytesOf(path("l.jpg")), bytesOf(path("r.jpg"))}));
    test::writeFile(path("text.txt"), "not a picture\n");
    // An empty folder, used as standard input that can be opened but not read, and as the argument
    // of --pairs.
    QVERIFY(QDir(dir_.path()).mkpath("folder"));
}

// Each row: a command on files, whose output is expected; the same command with an input
// from standard input and its output on standard output (or in pipeOut).
void tst_CliPipes::sameAsThroughFiles_data()
{
    // The file run of each row writes under a name of its own (e1, e2, a1 and so on), so a result
    // left by an earlier row cannot pass for this one's.
    QTest::addColumn<QStringList>("fileArgs");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("pipeArgs");
    QTest::addColumn<QString>("pipeOut"); // empty: standard output

    QTest::newRow("convert jpg to png") << QStringList{"convert", "@r.jpg", "-o", "@e1.png"} << "e1.png"
                                        << "r.jpg" << QStringList{"convert", "-", "-o", "-", "--format", "png"} << "";
    QTest::newRow("convert png to bmp") << QStringList{"convert", "@r.png", "-o", "@e2.bmp"} << "e2.bmp"
                                        << "r.png" << QStringList{"convert", "-", "-o", "-", "--format", "bmp"} << "";
    QTest::newRow("convert bmp in steps to jpg")
        << QStringList{"convert", "@big.bmp", "-o", "@e3.jpg"} << "e3.jpg"
        << "big.bmp" << QStringList{"convert", "-", "-o", "-", "--format", "jpg"} << "";
    // "jpeg" is accepted as another spelling of "jpg"; the file run beside it gets the same format
    // from its extension.
    QTest::newRow("convert gif, jpeg spelt out")
        << QStringList{"convert", "@tiny.gif", "-o", "@e4.jpg"} << "e4.jpg"
        << "tiny.gif" << QStringList{"convert", "-", "-o", "-", "--format", "jpeg"} << "";
    QTest::newRow("--format agreeing with the name")
        << QStringList{"convert", "@r.jpg", "-o", "@e5.png"} << "e5.png"
        << "r.jpg" << QStringList{"convert", "-", "-o", "@p5.png", "--format", "png"} << "p5.png";
    // The extension .out names no format, so --format alone decides, and the bytes must still be
    // PNG.
    QTest::newRow("--format for a name without a format")
        << QStringList{"convert", "@r.jpg", "-o", "@e6.png"} << "e6.png"
        << "r.jpg" << QStringList{"convert", "-", "-o", "@p6.out", "--format", "png"} << "p6.out";
    QTest::newRow("anaglyph, right eye piped")
        << QStringList{"anaglyph", "@r.png", "@l.png", "--offset", "5,0", "-o", "@a1.png"} << "a1.png"
        << "r.png" << QStringList{"anaglyph", "-", "@l.png", "--offset", "5,0", "-o", "-", "--format", "png"} << "";
    // The eyes are given by option and in the opposite order, so the "-" must be taken as the left
    // eye by its option and not by its position.
    QTest::newRow("anaglyph, left eye piped and named")
        << QStringList{"anaglyph", "@r.png", "@l.png", "--method", "dubois", "-o", "@a2.png"} << "a2.png"
        << "l.png" << QStringList{"anaglyph", "--left", "-", "--right",  "@r.png", "--method",
                                  "dubois",   "-o",     "-", "--format", "png"}
        << "";
    QTest::newRow("anaglyph of a side-by-side picture")
        << QStringList{"anaglyph", "@sbs.png", "-o", "@a3.png"} << "a3.png"
        << "sbs.png" << QStringList{"anaglyph", "-", "-o", "-", "--format", "png"} << "";
    // The file run gives no layout. A pipe carries no file name, so the piped run has to say
    // "cross" to reach the same picture.
    QTest::newRow("anaglyph of a .jps, its layout given")
        << QStringList{"anaglyph", "@pair.jps", "-o", "@a4.bmp"} << "a4.bmp"
        << "pair.jps" << QStringList{"anaglyph", "-", "--side-by-side", "cross", "-o", "-", "--format", "bmp"} << "";
    QTest::newRow("anaglyph of an MPO") << QStringList{"anaglyph", "@pair.mpo", "--offset", "auto", "-o", "@a5.png"}
                                        << "a5.png"
                                        << "pair.mpo" << QStringList{"anaglyph", "-", "--offset", "auto",
                                                                     "-o",       "-", "--format", "png"}
                                        << "";
    // The first -o receives the right eye and the second the left. Here the first is standard
    // output, so the expected file is s1r.png; the next row swaps the two.
    QTest::newRow("split, right eye to standard output")
        << QStringList{"split", "@sbs.png", "-o", "@s1r.png", "-o", "@s1l.png"} << "s1r.png"
        << "sbs.png" << QStringList{"split", "-", "-o", "-", "-o", "@s1l-piped.png", "--format", "png"} << "";
    QTest::newRow("split, left eye of an MPO to standard output")
        << QStringList{"split", "@pair.mpo", "-o", "@s2r.png", "-o", "@s2l.png"} << "s2l.png"
        << "pair.mpo" << QStringList{"split", "-", "-o", "@s2r-piped.png", "-o", "-", "--format", "png"} << "";
    QTest::newRow("combine, left eye piped")
        << QStringList{"combine", "@r.png", "@l.png", "-o", "@c1.png"} << "c1.png"
        << "l.png" << QStringList{"combine", "@r.png", "-", "-o", "-", "--format", "png"} << "";
}

void tst_CliPipes::sameAsThroughFiles()
{
    QFETCH(QStringList, fileArgs);
    QFETCH(QString, expected);
    QFETCH(QString, input);
    QFETCH(QStringList, pipeArgs);
    QFETCH(QString, pipeOut);
    // Running with empty input shows that the command on files does not depend on standard input.
    const Result byFiles = run(fileArgs, EmptyInput);
    QCOMPARE(byFiles.err, QString());
    QCOMPARE(byFiles.status, 0);
    const QImage want = QImageReader(path(expected)).read();
    // A null image here would mean the reference itself is missing, and the comparison further
    // down would say nothing about the piped run.
    QVERIFY(!want.isNull());

    const Result piped = run(pipeArgs, input);
    QCOMPARE(piped.exit, QProcess::NormalExit);
    QCOMPARE(piped.err, QString());
    QCOMPARE(piped.status, 0);
    // The picture comes from standard output unless the row names a file for it, in which case
    // standard output must have stayed empty.
    const QByteArray got = pipeOut.isEmpty() ? piped.out : bytesOf(path(pipeOut));
    if (!pipeOut.isEmpty())
        QCOMPARE(piped.out, QByteArray()); // nothing but the picture, and here not even that
    // The format asked for, whatever the name.
    QCOMPARE(QImageReader::imageFormat(path(expected)), [&] {
        // The buffer has to be open before imageFormat() can look at the first bytes. The format
        // is checked apart from the pixels, since a PNG and a BMP of the same picture would decode
        // alike.
        QBuffer b;
        b.setData(got);
        b.open(QIODevice::ReadOnly);
        return QImageReader::imageFormat(&b);
    }());
    // Decoded pictures are compared rather than encoded bytes. An empty text means that no
    // difference was found; otherwise it becomes the failure message.
    const QString diff = test::imageDifference(decode(got), want);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_CliPipes::infoOfStandardInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("jpeg") << "r.jpg"
                          << "standard input: JPEG, 64 x 48\n";
    QTest::newRow("png") << "r.png"
                         << "standard input: PNG, 64 x 48\n";
    QTest::newRow("bmp") << "big.bmp"
                         << "standard input: BMP, 320 x 240\n";
    QTest::newRow("gif") << "tiny.gif"
                         << "standard input: GIF, 3 x 2\n";
    // One picture file may give several lines, and the indented ones belong to the entry. They
    // follow the order in which initTestCase() stored the eyes.
    QTest::newRow("mpo") << "pair.mpo"
                         << "standard input: MPO, 2 pictures, 64 x 48\n"
                            "  picture 1: disparity view, the left eye\n"
                            "  picture 2: disparity view, the right eye\n";
}

void tst_CliPipes::infoOfStandardInput()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // A file given beside it is read as ever, and standard input keeps its bytes for a second
    // mention.
    const Result r = run({"info", "-", "@l.png", "-"}, input);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    // The answers come in the order of the arguments: for r.jpg the line for standard input, the
    // line for l.png, then the first line again. If the second "-" read the stream anew, it would
    // find it already used up.
    QCOMPARE(QString::fromUtf8(r.out), expected + dir_.filePath("l.png") + ": PNG, 64 x 48\n" + expected);
}

void tst_CliPipes::offsetOfStandardInput()
{
    const Result byFiles = run({"offset", "@r.png", "@l.png"}, EmptyInput);
    QCOMPARE(byFiles.status, 0);
    // The exact value follows from the shift made in initTestCase(). Pinning it here keeps the two
    // comparisons below from agreeing on a wrong answer.
    QCOMPARE(byFiles.out, QByteArray("5,0\n"));
    const Result piped = run({"offset", "@r.png", "-"}, "l.png");
    QCOMPARE(piped.err, QString());
    QCOMPARE(piped.out, byFiles.out);
    // A single input that holds both eyes. Its pictures are JPEGs while the reference run read
    // PNGs, and the offset must come out the same.
    const Result mpo = run({"offset", "-"}, "pair.mpo");
    QCOMPARE(mpo.err, QString());
    QCOMPARE(mpo.out, byFiles.out);
}

// As a user types it: cat FILE | duoscope-cli convert - -o - --format png | duoscope-cli info -
void tst_CliPipes::pipeline()
{
    QProcess sh;
    // With sh -c the arguments after the script become $0 and $1, here the program and the
    // picture, so paths with spaces need no escaping. "$?" is the status of the last command in
    // the pipe, info; a failing convert would show through its message on standard error, which is
    // collected from all stages and must be empty.
    sh.start("/bin/sh",
             {"-c", "cat \"$1\" | \"$0\" convert - -o - --format png | \"$0\" info -; echo \"$?\"", DUOSCOPE_CLI,
              path("r.jpg")});
    QVERIFY(sh.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(sh.readAllStandardError()), QString());
    QCOMPARE(QString::fromUtf8(sh.readAllStandardOutput()), QString("standard input: PNG, 64 x 48\n0\n"));
}

// Standard output that the shell pointed at a file ("> out.png") gets the whole picture.
void tst_CliPipes::standardOutputToAFile()
{
    // Sets up its own process because run() reads standard output through a pipe, and here the
    // descriptor has to be a regular file.
    QProcess p;
    p.setStandardInputFile(path("r.png"));
    p.setStandardOutputFile(path("redirected.png"));
    p.start(DUOSCOPE_CLI, {"convert", "-", "-o", "-", "--format", "png"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    // PNG to PNG loses nothing, so the result is compared directly with the image in memory.
    const QString diff = test::imageDifference(QImageReader(path("redirected.png")).read(), right_);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_CliPipes::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("input");
    // In these rows 1 stands for a command line that is refused and 2 for an input that cannot be
    // loaded. The reason is a part of the message, not the whole of it.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");

    const QString bothEyes = "both eyes cannot come from standard input";
    QTest::newRow("anaglyph - -") << QStringList{"anaglyph", "-", "-", "-o", "@x.png"} << "r.png" << 1 << bothEyes;
    QTest::newRow("anaglyph --right - --left -")
        << QStringList{"anaglyph", "--right", "-", "--left", "-", "-o", "@x.png"} << "r.png" << 1 << bothEyes;
    QTest::newRow("combine - -") << QStringList{"combine", "-", "-", "-o", "@x.png"} << "r.png" << 1 << bothEyes;
    QTest::newRow("offset - -") << QStringList{"offset", "-", "-"} << "r.png" << 1 << bothEyes;
    QTest::newRow("-o - without --format")
        << QStringList{"convert", "@r.png", "-o", "-"} << "r.png" << 1
        << "convert: writing to standard output (-o -) needs --format bmp, png or jpg";
    QTest::newRow("anaglyph -o - without --format")
        << QStringList{"anaglyph", "@r.png", "@l.png", "-o", "-"} << "r.png" << 1
        << "anaglyph: writing to standard output (-o -) needs --format bmp, png or jpg";
    QTest::newRow("--format against the extension")
        << QStringList{"convert", "@r.png", "-o", "@x.png", "--format", "jpg"} << "r.png" << 1
        << "--format jpg contradicts the extension";
    // GIF can be read, as the conversion rows show, but is not among the formats that can be
    // written.
    QTest::newRow("--format unknown") << QStringList{"convert", "-", "-o", "-", "--format", "gif"} << "r.png" << 1
                                      << "convert: --format must be bmp, png or jpg, not 'gif'";
    QTest::newRow("split, both to standard output")
        << QStringList{"split", "@sbs.png", "-o", "-", "-o", "-", "--format", "png"} << "r.png" << 1
        << "split: only one of the two outputs can be standard output";
    QTest::newRow("--pairs to standard output")
        << QStringList{"anaglyph", "--pairs", "@folder", "-o", "-", "--format", "png"} << "r.png" << 1
        << "anaglyph: --pairs writes into a folder, not to standard output";
    QTest::newRow("empty standard input") << QStringList{"convert", "-", "-o", "@x.png"} << EmptyInput << 2
                                          << "Cannot load the picture standard input: it is empty";
    QTest::newRow("standard input not a picture")
        << QStringList{"anaglyph", "-", "@l.png", "-o", "@x.png"} << "text.txt" << 2
        << "Cannot load the picture standard input: it is not a picture file.";
    // Opening a folder for reading works and the read then fails. The expected text stops at the
    // bracket, so the system's wording after it is not checked.
    QTest::newRow("standard input a folder") << QStringList{"info", "-"} << "folder" << 2
                                             << "Cannot load the picture standard input: the file cannot be read (";
    // With descriptor 0 closed the first read fails, which must be reported as an unreadable file
    // and not as an empty one.
    QTest::newRow("standard input closed")
        << QStringList{"split", "-", "-o", "@x.png", "-o", "@y.png"} << ClosedInput << 2
        << "Cannot load the picture standard input: the file cannot be read (Bad file descriptor).";
    QTest::newRow("damaged MPO on standard input")
        << QStringList{"anaglyph", "-", "-o", "@x.png"} << "cut.mpo" << 2 << "Cannot load the picture standard input";
    // Made band by band, and found damaged only after bands of it were encoded: none of
    // their bytes goes out.
    QTest::newRow("an eye damaged part-way, JPEG to standard output")
        << QStringList{"anaglyph", "@big_r.jpg", "@big_cut.jpg", "-o", "-", "--format", "jpg"} << EmptyInput << 2
        << "the file is damaged";
}

void tst_CliPipes::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, input);
    QFETCH(int, status);
    QFETCH(QString, reason);
    // Keeps as many bytes as the left eye's JPEG has, plus 40. The complete file holds both eyes,
    // so the cut falls before its end.
    if (input == "cut.mpo")
        test::writeFile(path("cut.mpo"), bytesOf(path("pair.mpo")).left(int(bytesOf(path("l.jpg")).size()) + 40));
    if (args.contains("@big_cut.jpg")) {
        // Several times the encoder's buffer of bytes, so that bytes are handed on early.
        test::writeFile(path("big_r.jpg"), test::encode(test::noise(600, 400), "jpeg", 95));
        const QByteArray left = test::encode(test::noise(600, 400, 9), "jpeg", 95);
        // Keeps the first four fifths of the bytes. A JPEG states its dimensions near the start,
        // so the file still opens as a 600 x 400 picture and the damage shows later in decoding.
        test::writeFile(path("big_cut.jpg"), left.left(left.size() * 4 / 5));
    }
    const Result r = run(args, input);
    QCOMPARE(r.exit, QProcess::NormalExit);
    // The prefix, the reason and the count of one newline together demand a single line of error
    // text, with no warnings around it.
    QVERIFY2(r.err.startsWith("duoscope-cli: ") && r.err.contains(reason), qPrintable(r.err));
    QCOMPARE(r.err.count(u'\n'), 1);
    QCOMPARE(r.status, status);
    QCOMPARE(r.out, QByteArray());
    // A refused command must leave no output file behind. The folder is shared, so this holds only
    // while no other test writes x.png or y.png.
    QVERIFY(!QFile::exists(path("x.png")));
    QVERIFY(!QFile::exists(path("y.png")));
}

// A picture is never typed: standard input that is a terminal is refused instead of waited
// for (under script(1), which gives the program a terminal of its own).
void tst_CliPipes::terminalInputIsRefused()
{
    if (!QFile::exists("/usr/bin/script"))
        QSKIP("script(1) is not installed");
    QProcess p;
    // This is the input of script itself. The program sees the terminal that script creates, and
    // nothing is ever typed there.
    p.setStandardInputFile(QProcess::nullDevice());
    // The options make script pass on the command's exit status, which the last check relies on,
    // and keep its own messages out. Its record of the session goes to /dev/null. The quotes keep
    // a program path with spaces in one piece.
    p.start("/usr/bin/script", {"-qec", QString("'%1' info -").arg(DUOSCOPE_CLI), "/dev/null"});
    QVERIFY(p.waitForFinished(60000));
    // On a terminal the program's error text arrives with its output, so the message is looked for
    // in script's standard output, and with contains() because a terminal changes line ends.
    const QString seen = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(
        seen.contains("duoscope-cli: Cannot load the picture standard input: it is a terminal; pipe a picture in or "
                      "redirect a file to it."),
        qPrintable(seen));
    QCOMPARE(p.exitCode(), 2);
}

// Standard output whose reader is gone before the first byte: the write fails with the
// system's reason and exit status 2, never a death by SIGPIPE.
void tst_CliPipes::readerGone_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("closed"); // standard output closed rather than a pipe without a reader
    QTest::addColumn<QString>("reason");
    const QString gone = "Broken pipe";
    QTest::newRow("convert to png") << QStringList{"convert", "-", "-o", "-", "--format", "png"} << false << gone;
    QTest::newRow("convert to bmp") << QStringList{"convert", "-", "-o", "-", "--format", "bmp"} << false << gone;
    QTest::newRow("convert to jpg") << QStringList{"convert", "-", "-o", "-", "--format", "jpg"} << false << gone;
    QTest::newRow("anaglyph") << QStringList{"anaglyph", "@r.png", "-", "-o", "-", "--format", "png"} << false << gone;
    // The right eye goes to a file and the left to the broken output. The test then checks that
    // gone-r.png is not there, so the failure of one output must also undo the other.
    QTest::newRow("split") << QStringList{"split", "@sbs.png", "-o", "@gone-r.png", "-o", "-", "--format", "png"}
                           << false << gone;
    QTest::newRow("standard output closed")
        << QStringList{"convert", "-", "-o", "-", "--format", "png"} << true << "Bad file descriptor";
}

void tst_CliPipes::readerGone()
{
    QFETCH(QStringList, args);
    QFETCH(bool, closed);
    QFETCH(QString, reason);
    int ends[2];
    // Close-on-exec keeps the original descriptors out of the started program. The copy that dup2
    // makes does not inherit the flag, so it survives as standard output.
    QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]); // no reader, ever
    const int writeEnd = ends[1];
    // The read end is already closed when the child starts, so the very first write fails and the
    // result does not depend on timing.
    const Result r = run(args, "l.png", [writeEnd, closed] {
        if (closed)
            ::close(STDOUT_FILENO);
        else
            ::dup2(writeEnd, STDOUT_FILENO);
    });
    ::close(writeEnd);
    // A program killed by SIGPIPE would be reported as CrashExit. run() has restored the signal's
    // default action, so a normal end shows that the program deals with it itself.
    QCOMPARE(r.exit, QProcess::NormalExit);
    QCOMPARE(r.err, QString("duoscope-cli: Cannot save the picture to standard output: %1.\n").arg(reason));
    QCOMPARE(r.status, 2);
    // Of several outputs, none is left half done.
    QVERIFY(!QFile::exists(path("gone-r.png")));
}

// The text a command prints (its result, the help, the version, a batch's summary) is
// checked as its pictures are: standard output on a full device, without a reader or closed
// is a failed write with the system's reason and exit status 2, also where nothing but the
// summary on stderr is lost. Each row also runs with both streams whole: that run succeeds.
void tst_CliPipes::textThatCannotBeWritten_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out"); // full, gone (a pipe without a reader), closed, or pipe
    QTest::addColumn<bool>("errFull");
    QTest::addColumn<QString>("said"); // on stderr, after "duoscope-cli: "; empty: nothing can be

    // Every write to /dev/full fails with this error, which stands in for a full disk without
    // filling one.
    const QString full = "Cannot write the text to standard output: No space left on device.";
    const QStringList offset{"offset", "@r.png", "@l.png"};
    const QStringList align{"align",
                            DUOSCOPE_SAMPLES "/sample_right.jpg",
                            DUOSCOPE_SAMPLES "/sample_left.jpg",
                            "-o",
                            "@al-r.png",
                            "-o",
                            "@al-l.png",
                            "--report"};
    QTest::newRow("info") << QStringList{"info", "@r.png"} << "full" << false << full;
    QTest::newRow("offset") << offset << "full" << false << full;
    QTest::newRow("align --report") << align << "full" << false << full;
    QTest::newRow("--help") << QStringList{"--help"} << "full" << false << full;
    QTest::newRow("a command's --help") << QStringList{"offset", "--help"} << "full" << false << full;
    QTest::newRow("help COMMAND") << QStringList{"help", "align"} << "full" << false << full;
    QTest::newRow("--version") << QStringList{"--version"} << "full" << false << full;
    QTest::newRow("a command's --version") << QStringList{"info", "--version"} << "full" << false << full;
    QTest::newRow("offset, reader gone") << offset << "gone" << false
                                         << "Cannot write the text to standard output: Broken pipe.";
    QTest::newRow("info, standard output closed") << QStringList{"info", "@r.png"} << "closed" << false
                                                  << "Cannot write the text to standard output: Bad file descriptor.";
    // With both streams full there is no place left for a message, so the exit status is the one
    // sign of failure.
    QTest::newRow("info, stderr full as well") << QStringList{"info", "@r.png"} << "full" << true << "";
    // Standard output stays QProcess's own pipe, as "pipe" matches no case in the child function.
    // The batch itself can succeed, yet losing its summary on standard error must still give
    // status 2.
    QTest::newRow("a batch whose summary cannot be written")
        << QStringList{"anaglyph", "--pairs", "@batch", "-o", "@batch-out"} << "pipe" << true << "";
}

void tst_CliPipes::textThatCannotBeWritten()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    QFETCH(bool, errFull);
    QFETCH(QString, said);
    // Runs again for every row. mkpath() accepts an existing folder and QFile::copy() does not
    // overwrite, so from the second row on the files of the first are kept.
    QDir(dir_.path()).mkpath("batch");
    QFile::copy(path("r.jpg"), path("batch/a_right.jpg"));
    QFile::copy(path("l.jpg"), path("batch/a_left.jpg"));

    // The same command with working streams comes first. Since it succeeds, a status of 2 in the
    // second run can be put down to the failed write.
    const Result whole = run(args, EmptyInput);
    QCOMPARE(whole.exit, QProcess::NormalExit);
    QCOMPARE(whole.status, 0);
    QVERIFY(!(whole.out.isEmpty() && whole.err.isEmpty()));
    // Gives the second run the same starting point as the first. For rows that make no batch the
    // folder does not exist and nothing happens.
    QDir(path("batch-out")).removeRecursively();

    int ends[2];
    QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    const int noReader = ends[1];
    const Result r = run(args, EmptyInput, [noReader, out, errFull] {
        // Opened in the child, after QProcess has set up its pipes, so the dup2 calls below
        // replace those pipes. The two streams are handled separately, which lets a row break
        // either or both.
        const int full = ::open("/dev/full", O_WRONLY);
        if (out == "full")
            ::dup2(full, STDOUT_FILENO);
        else if (out == "gone")
            ::dup2(noReader, STDOUT_FILENO);
        else if (out == "closed")
            ::close(STDOUT_FILENO);
        if (errFull)
            ::dup2(full, STDERR_FILENO);
    });
    ::close(noReader);
    QCOMPARE(r.exit, QProcess::NormalExit);
    QCOMPARE(r.status, 2);
    // Compares the whole text, so a second message or a missing final newline fails too. An empty
    // said demands silence on standard error.
    QCOMPARE(r.err, said.isEmpty() ? QString() : "duoscope-cli: " + said + "\n");
}

// -o /dev/stdout and the other names of descriptor 1 are "-o -": into a pipe the same bytes
// by the same rules, where opening the name as a file to replace would fail. "OUT" in args
// is the name.
void tst_CliPipes::descriptorNamesAreStandardOutput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("refusal"); // with status 1

    const std::pair<const char*, QStringList> commands[] = {
        {"convert to png", {"convert", "@r.jpg", "-o", "OUT", "--format", "png"}},
        // Two JPEG eyes into a JPEG: made band by band.
        {"anaglyph to jpg", {"anaglyph", "@r.jpg", "@l.jpg", "--offset", "5,0", "-o", "OUT", "--format", "jpg"}},
        {"anaglyph to bmp", {"anaglyph", "@r.jpg", "@l.jpg", "-o", "OUT", "--format", "bmp"}},
        {"split, left eye", {"split", "@sbs.png", "-o", "@n-r.png", "-o", "OUT", "--format", "png"}},
    };
    // Four commands times three names give twelve rows, each expected to succeed; the refusals
    // follow one by one.
    for (const auto& [what, args] : commands)
        for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"})
            QTest::addRow("%s, %s", what, name) << args << QString(name) << 0 << QString();
    QTest::newRow("no --format, as for -o -")
        << QStringList{"convert", "@r.jpg", "-o", "OUT"} << "/dev/stdout" << 1
        << "convert: writing to standard output (-o -) needs --format bmp, png or jpg";
    QTest::newRow("split, both eyes to standard output")
        << QStringList{"split", "@sbs.png", "-o", "-", "-o", "OUT", "--format", "png"} << "/dev/fd/1" << 1
        << "split: only one of the two outputs can be standard output";
    QTest::newRow("--pairs") << QStringList{"anaglyph", "--pairs", "@batch", "-o", "OUT"} << "/proc/self/fd/1" << 1
                             << "anaglyph: --pairs writes into a folder, not to standard output";
}

void tst_CliPipes::descriptorNamesAreStandardOutput()
{
    QFETCH(QStringList, args);
    QFETCH(QString, name);
    QFETCH(int, status);
    QFETCH(QString, refusal);
    QStringList named = args;
    // The anchors restrict the replacement to an argument that is exactly "OUT". It works on a
    // copy, because args is needed again with "-" in the same place.
    named.replaceInStrings(QRegularExpression("^OUT$"), name);
    const Result r = run(named, EmptyInput);
    QCOMPARE(r.exit, QProcess::NormalExit);
    QCOMPARE(r.status, status);
    if (status != 0) {
        QCOMPARE(r.err, "duoscope-cli: " + refusal + "\n");
        QCOMPARE(r.out, QByteArray());
        return;
    }
    QCOMPARE(r.err, QString());
    // The second run differs only in that one argument. The split rows write n-r.png in both runs,
    // so the second finds the first one's file in place.
    QStringList dashed = args;
    dashed.replaceInStrings(QRegularExpression("^OUT$"), "-");
    const Result dash = run(dashed, EmptyInput);
    QCOMPARE(dash.status, 0);
    // Without this check two empty outputs would count as equal. The comparison after it is byte
    // for byte, so the same picture must be encoded the same way each time.
    QVERIFY(!dash.out.isEmpty());
    QCOMPARE(r.out, dash.out);
}

// A core application is enough here: QImage and its readers work without a display.
QTEST_GUILESS_MAIN(tst_CliPipes)
#include "tst_cli_pipes.moc"
