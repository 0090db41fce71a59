// SPDX-License-Identifier: GPL-3.0-or-later
// Every subcommand on small files the test writes: results, exit statuses, the one-line
// reasons on stderr, and that a failure leaves the output as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include "image_fun/anaglyph_methods.h"
#include "cli/commands.h"
#include "cli/stereo_pair.h"
#include "image_fun/image_fun.h"
#include "image_fun/pair.h"
#include "platform/formats/pictureformat.h"
#include "platform/formats/picturefile.h"
#include "platform/picture/surface.h"
#include "tests/platform/formats/heif_fixtures.h"
#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_run.h"
#include "tests/platform/formats/format_fixtures.h"
#include "tests/support/imagecompare.h"
#include "tests/support/wmfwriter.h"

using namespace duo;
using namespace duo::cli;

namespace {

using Run = duo::test::CliRun;

// A file that is missing or cannot be decoded gives a null image, which then fails the comparison
// with the expected picture. The pixels come through Qt's reader and not the project's loader.
QImage readBack(const QString& path)
{
    QImageReader r(path);
    return r.read();
}

// Empty bytes stand for a file that cannot be opened, so the tests that compare an earlier output
// with its first contents also notice when the file has gone.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The side-by-side result: left at (0, 0), right at (left's width, dy), black elsewhere.
QImage sideBySideOracle(const QImage& leftHalf, const QImage& rightHalf, int dy)
{
    // The height covers both halves, the right one counted with its shift. A left half of 25 x 24
    // and a right half of 30 x 20 with dy = 3 give 55 columns and max(24, 20 + 3) = 24 rows. dy
    // must not be negative, as the second loop writes at y + dy.
    QImage out(leftHalf.width() + rightHalf.width(), std::max(leftHalf.height(), rightHalf.height() + dy),
               QImage::Format_RGB32);
    out.fill(qRgb(0, 0, 0));
    for (int y = 0; y < leftHalf.height(); ++y)
        for (int x = 0; x < leftHalf.width(); ++x)
            out.setPixel(x, y, leftHalf.pixel(x, y));
    for (int y = 0; y < rightHalf.height(); ++y)
        for (int x = 0; x < rightHalf.width(); ++x)
            out.setPixel(leftHalf.width() + x, y + dy, rightHalf.pixel(x, y));
    return out;
}

// The program as a user whom file permissions bind, with dir opened to everyone for its
// files. The superuser may read and write any file, so as root it runs as nobody. Empty
// when that is not possible.
QStringList programAsUser(const QTemporaryDir& dir)
{
    // A temporary directory is made for its owner alone. When the program runs as another user it
    // must still read the pictures and create its outputs here, so the directory is opened first;
    // the same is done for an ordinary user, where it changes nothing that matters.
    if (!dir.isValid() || !QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)))
        return {};
    // The list holds the program to start and any arguments that must precede the command's own;
    // callers pass its first element and the rest separately to QProcess. An ordinary user needs
    // no wrapper.
    if (::geteuid() != 0)
        return {DUOSCOPE_CLI};
    if (!QFile::exists("/usr/bin/setpriv"))
        return {};
    // Both ids are changed to 65534, and the supplementary groups are dropped, since root's groups
    // could otherwise still grant access to a file.
    return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", DUOSCOPE_CLI};
}

} // namespace

// The tests share the files that initTestCase() writes into dir_ and compare results with pictures
// kept in memory or rendered by the library functions. Most go through run(), which gives back
// status, stdout and stderr; those that depend on file permissions, on the process's own streams
// or on real exit codes start DUOSCOPE_CLI with QProcess. Tests that list whole folders or change
// permissions mostly work in a temporary directory of their own.
class tst_CliCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void statuses_data();
    void statuses();
    void failureLeavesOutputAlone_data();
    void failureLeavesOutputAlone();
    void successReplacesOutput();
    void newOutputsFollowUmask_data();
    void newOutputsFollowUmask();
    void writeProtectedOutputIsKept_data();
    void writeProtectedOutputIsKept();
    void anaglyphFormats_data();
    void anaglyphFormats();
    void anaglyphSources_data();
    void anaglyphSources();
    void autoOffset_data();
    void autoOffset();
    void namedEyes_data();
    void namedEyes();
    void keepFrameKeepsTheWindowsFrame();
    void eyesOfDifferentSizes_data();
    void eyesOfDifferentSizes();
    void splitCutsHalves_data();
    void splitCutsHalves();
    void combineAsTheWindow_data();
    void combineAsTheWindow();
    void convertReads_data();
    void convertReads();
    void infoAndOffsetPrint();
    void batch();
    void batchParts_data();
    void batchParts();
    void batchAcrossTwoFolders();
    void batchRefusesSwappedFolders_data();
    void batchRefusesSwappedFolders();
    void batchTellsEveryFileThatMakesNoPair();
    void batchTellsUnreadableFile();
    void program_data();
    void program();
    void helpListsWhatTheCommandTakes_data();
    void helpListsWhatTheCommandTakes();
    void formatTable_data();
    void formatTable();

private:
    Run run(QStringList args);
    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    QImage right_, left_, sbs_;
    Picture rightJpeg_, leftJpeg_;
};

Run tst_CliCommands::run(QStringList args)
{
    // Arguments name files in dir_ as "@/name". Tests that start the real program have to put the
    // directory in themselves.
    return test::runCliIn(dir_.path(), args);
}

void tst_CliCommands::initTestCase()
{
    QVERIFY(dir_.isValid());
    // The eyes are 40 x 30 noise with different seeds, so any shift, swap or wrong crop changes
    // pixels. The side-by-side picture is 81 wide on purpose: its halves are 40 columns each and
    // column 80 belongs to neither.
    right_ = test::noise(40, 30, 1);
    left_ = test::noise(40, 30, 2);
    sbs_ = test::noise(81, 20, 3);
    QVERIFY(right_.save(path("r.png")) && left_.save(path("l.png")) && sbs_.save(path("sbs.png")));
    test::writeFile(path("r.jpg"), test::encode(right_, "jpeg", 95));
    test::writeFile(path("l.jpg"), test::encode(left_, "jpeg", 95));
    // JPEG changes the pixels, so right_ and left_ cannot serve as the expected values for the
    // JPEG pair. The files are loaded back once, and the tests compare with what the loader gave.
    rightJpeg_ = LoadPicture(path("r.jpg")).picture;
    leftJpeg_ = LoadPicture(path("l.jpg")).picture;
    // A camera stereo file holds the left picture first.
    test::writeFile(path("pair.mpo"), test::buildMpo({bytesOf(path("l.jpg")), bytesOf(path("r.jpg"))}));
    QByteArray damaged = bytesOf(path("pair.mpo"));
    // The file's index still describes both pictures in full, but the last 200 bytes are gone, so
    // the second picture reaches past the end. The statuses() row for the damaged MPO expects
    // exactly that reason.
    damaged.truncate(damaged.size() - 200);
    test::writeFile(path("damaged.mpo"), damaged);
    test::writeFile(path("notpic.jpg"), "These are words, not a picture.\n");
    // These names tell the truth: x_left holds the left eye and x_right the right. Giving them in
    // the order RIGHT LEFT requires x_right first, and the refusals in statuses() rest on giving
    // them the other way.
    QVERIFY(QFile::copy(path("l.png"), path("x_left.png")) && QFile::copy(path("r.png"), path("x_right.png")));
    test::writeFile(path("tiny.gif"), test::tinyGifBytes());
    // This empty folder with a picture's name serves twice: as an output that cannot be written
    // because a folder has its name, and as a --pairs folder in which no pair is found.
    QVERIFY(QDir(dir_.path()).mkdir("folder.png"));
    // One pixel more than the 65500 that libjpeg accepts along a side. PNG stores it without
    // trouble, so the input loads and the failure comes from writing the JPEG.
    QImage longStrip(65501, 1, QImage::Format_RGB32);
    longStrip.fill(qRgb(90, 40, 200));
    QVERIFY(longStrip.save(path("long.png")));
    test::WmfWriter wmf = test::WmfWriter::placeable(0, 0, 1440, 720, 1440);
    // The pen is created first and so becomes object 0, the brush object 1. Both must be selected
    // before the rectangle, which is drawn with the selected objects.
    wmf.pen(5, 0, qRgb(0, 0, 0)).brush(0, qRgb(0, 0, 255)).select(0).select(1).rectangle(240, 240, 1200, 480);
    test::writeFile(path("box.wmf"), wmf.bytes());
    // A fax picture whose strip holds no valid code from a third on.
    QByteArray fax = test::makeFaxTiff(64, 40, [](int x, int y) { return (x / 5 + y / 3) % 3 == 0; });
    qsizetype at = 0;
    qsizetype len = 0;
    // Only bytes inside the strip are overwritten. The header and the directory stay valid, and
    // the first third of the strip still decodes, so the fault is met in the middle of the
    // picture, around row 12 of its 40.
    QVERIFY(test::tiffFirstStrip(fax, at, len));
    for (qsizetype i = at + len / 3; i < at + len; ++i)
        fax[i] = char(0x01);
    test::writeFile(path("fax.tif"), fax);
    // Pictures cut short.
    for (const char* format : {"png", "tiff", "webp"}) {
        // Two thirds of a file keep its opening bytes, so the format is still recognised and the
        // reason must be damage, not an unknown type.
        const QByteArray whole = test::encode(test::noise(64, 48, 7), format, 90);
        test::writeFile(path(QString("short.") + format), whole.left(whole.size() * 2 / 3));
    }
}

// Rows come from three sources: the table of common faults crossed with the commands, the files
// cut short, and single cases written out. Status 1 stands for a bad argument and 2 for a file
// that cannot be read or written; reason is a part of the message that must appear.
void tst_CliCommands::statuses_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    auto row = [](const char* name, QStringList args, int status, const char* reason) {
        QTest::newRow(name) << args << status << QString(reason);
    };
    // Every command meets the four common faults: its input is %IN, its output %OUT.
    const QList<std::pair<const char*, QStringList>> commands{
        {"anaglyph", {"anaglyph", "%IN", "@/l.png", "-o", "%OUT"}},
        {"split", {"split", "%IN", "-o", "%OUT", "-o", "@/b.png"}},
        {"combine", {"combine", "@/r.png", "%IN", "-o", "%OUT"}},
        {"convert", {"convert", "%IN", "-o", "%OUT"}},
        {"info", {"info", "%IN"}},
        {"offset", {"offset", "@/r.png", "%IN"}},
    };
    // in and out take the places of %IN and %OUT in the command's form. extra is one more argument
    // at the end, or nullptr when the fault lies in the files.
    struct Fault {
        const char* name;
        const char* in;
        const char* out;
        const char* extra;
        int status;
        const char* reason;
    };
    // The unwritable output is tried with sbs.png, 81 x 20, beside l.png, 40 x 30. Eyes of unequal
    // sizes give anaglyph status 1, yet 2 is expected here: the missing output folder must be
    // noticed before the sizes are compared.
    const Fault faults[] = {
        {"missing file", "@/none.png", "@/o.png", nullptr, 2, "the file was not found"},
        {"not a picture", "@/notpic.jpg", "@/o.png", nullptr, 2, "it is not a picture file"},
        {"unwritable output", "@/sbs.png", "@/no/o.png", nullptr, 2, "does not exist"},
        // No stray full stop between Qt's sentence and the pointer to the help.
        {"bad argument", "@/sbs.png", "@/o.png", "--no-such-option", 1, "Unknown option 'no-such-option' (see"},
    };
    for (const auto& [command, form] : commands) {
        for (const Fault& f : faults) {
            // info and offset write no file, so this fault has no meaning for them. Six commands
            // with four faults, less these two, make 22 rows.
            if (!form.contains("%OUT") && QByteArray(f.name) == "unwritable output")
                continue;
            QStringList args = form;
            args.replaceInStrings("%IN", f.in).replaceInStrings("%OUT", f.out);
            if (f.extra)
                args << f.extra;
            QTest::addRow("%s: %s", command, f.name) << args << f.status << QString(f.reason);
        }
    }
    for (const char* format : {"png", "tiff", "webp"})
        QTest::addRow("convert: damaged %s", format)
            << QStringList{"convert", QString("@/short.") + format, "-o", "@/o.png"} << 2
            << QString("the file is damaged");
    row("anaglyph: damaged MPO", {"anaglyph", "@/damaged.mpo", "-o", "@/o.png"}, 2, "lies outside the file");
    row("anaglyph: output is a folder", {"anaglyph", "@/r.png", "@/l.png", "-o", "@/folder.png"}, 2,
        "a folder of that name");
    row("anaglyph: unknown extension", {"anaglyph", "@/r.png", "@/l.png", "-o", "@/o.tga"}, 1, "extension must be");
    row("anaglyph: bad glasses", {"anaglyph", "@/r.png", "@/l.png", "-o", "@/o.png", "--glasses", "purple"}, 1,
        "unknown --glasses");
    row("anaglyph: bad method", {"anaglyph", "@/r.png", "@/l.png", "-o", "@/o.png", "--method", "magic"}, 1,
        "unknown --method");
    row("anaglyph: bad offset", {"anaglyph", "@/r.png", "@/l.png", "-o", "@/o.png", "--offset", "5;3"}, 1,
        "--offset must be");
    // 40000 is a valid integer but exceeds 32767, the largest signed 16-bit value, so it must be
    // refused as an argument and not wrapped to a negative offset.
    row("anaglyph: offset beyond 16 bits", {"anaglyph", "@/r.png", "@/l.png", "-o", "@/o.png", "--offset", "40000,0"},
        1, "--offset must be");
    // The eyes are 40 columns wide: shifted by 40 they would share no column.
    row("anaglyph: offset as wide as the picture",
        {"anaglyph", "@/r.png", "@/l.png", "-o", "@/o.png", "--offset", "40,0"}, 1, "as large as the right picture");
    row("anaglyph: bad quality", {"anaglyph", "@/r.png", "@/l.png", "-o", "@/o.jpg", "--quality", "101"}, 1,
        "--quality");
    row("anaglyph: no output", {"anaglyph", "@/r.png", "@/l.png"}, 1, "give one output");
    row("anaglyph: three inputs", {"anaglyph", "@/r.png", "@/l.png", "@/l.png", "-o", "@/o.png"}, 1,
        "expected RIGHT LEFT");
    row("anaglyph: pairs folder missing", {"anaglyph", "--pairs", "@/nofolder", "-o", "@/out"}, 2, "does not exist");
    row("anaglyph: no pairs in the folder", {"anaglyph", "--pairs", "@/folder.png", "-o", "@/out"}, 2,
        "no stereo pairs were found");
    // The pairs folder is dir_ itself, which does exist, so the only fault left is the number of
    // jobs.
    row("anaglyph: no jobs", {"anaglyph", "--pairs", "@", "-o", "@/out", "--jobs", "0"}, 1, "--jobs must be");
    row("anaglyph: pairs with inputs", {"anaglyph", "--pairs", "@", "@/r.png", "-o", "@/out"}, 1, "expected");
    row("split: one output", {"split", "@/sbs.png", "-o", "@/a.png"}, 1, "give two outputs");
    row("split: same output twice", {"split", "@/sbs.png", "-o", "@/a.png", "-o", "@/a.png"}, 1, "the same file");
    row("split: bad layout", {"split", "@/sbs.png", "-o", "@/a.png", "-o", "@/b.png", "--side-by-side", "up"}, 1,
        "--side-by-side must be");
    row("combine: negative dy", {"combine", "@/r.png", "@/l.png", "-o", "@/o.png", "--dy", "-3"}, 1, "--dy must be");
    // r.png is a file, so the path treats a file as a folder. This differs from the common fault
    // above, where the folder is simply absent.
    row("convert: unwritable output", {"convert", "@/r.png", "-o", "@/r.png/x.bmp"}, 2, "does not exist");
    row("convert: too wide for JPEG", {"convert", "@/long.png", "-o", "@/o.jpg"}, 2, "too large for a JPEG file");
    row("combine: too wide for JPEG", {"combine", "@/long.png", "@/r.png", "-o", "@/o.jpg"}, 2,
        "too large for a JPEG file");
    row("convert: two inputs", {"convert", "@/r.png", "@/l.png", "-o", "@/o.png"}, 1, "expected one IN file");
    row("info: nothing", {"info"}, 1, "expected one or more IN files");
    row("info: empty file name", {"info", ""}, 1, "a file name is empty");
    row("anaglyph: empty file name", {"anaglyph", "", "@/l.png", "-o", "@/o.png"}, 1, "a file name is empty");
    row("anaglyph: empty stereo file name", {"anaglyph", "", "-o", "@/o.png"}, 1, "a file name is empty");
    row("combine: empty file name", {"combine", "@/r.png", "", "-o", "@/o.png"}, 1, "a file name is empty");
    row("convert: empty file name", {"convert", "", "-o", "@/o.png"}, 1, "a file name is empty");
    row("offset: empty file name", {"offset", "@/r.png", ""}, 1, "a file name is empty");
    // A word that is no command is refused with its name quoted, under the same one-line rule as
    // the other rows.
    row("unknown command", {"stereoize"}, 1, "unknown command 'stereoize'");
    // Files whose names say the other eye than their place: a glob's or a name sort's order.
    row("anaglyph: eyes named against their places", {"anaglyph", "@/x_left.png", "@/x_right.png", "-o", "@/o.png"}, 1,
        "their names say the other way round");
    row("combine: eyes named against their places", {"combine", "@/x_left.png", "@/x_right.png", "-o", "@/o.png"}, 1,
        "--right FILE --left FILE");
    row("offset: eyes named against their places", {"offset", "@/x_left.png", "@/x_right.png"}, 1,
        "x_left.png' is given as the right eye");
    // One named eye is not enough to make a pair, and a single --right must not be taken for a
    // stereo file.
    row("anaglyph: one eye named", {"anaglyph", "--right", "@/r.png", "-o", "@/o.png"}, 1, "name both eyes once");
    row("combine: eyes named and given",
        {"combine", "@/r.png", "--right", "@/r.png", "--left", "@/l.png", "-o", "@/o.png"}, 1, "not both");
    row("anaglyph: named eyes in a batch", {"anaglyph", "--pairs", "@", "--left", "@/l.png", "-o", "@/out"}, 1,
        "--pairs reads");
}

// Each row is a failure, so all of them share the same demands: the expected status, one line on
// stderr that opens with the program's name, and silence on stdout. The rows differ only in the
// reason.
void tst_CliCommands::statuses()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, reason);
    const Run r = run(args);
    QCOMPARE(r.status, status);
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    QVERIFY2(r.err.startsWith("duoscope-cli: "), qPrintable(r.err));
    QCOMPARE(r.err.count('\n'), 1); // one line
    QVERIFY(r.out.isEmpty());
    // No row may succeed, so o.png and the folder out must not exist after any of them. If one
    // appeared, the failing command had begun its output before it had finished its checks.
    QVERIFY(!QFile::exists(path("o.png")));
    QVERIFY(!QFile::exists(path("out")));
}

// The rows fail at different stages: while loading the second eye, inside a stereo file, at the
// format check, while parsing an option, and at the second of two outputs. In the split row
// kept.png could itself be written, but must stay because its partner cannot.
void tst_CliCommands::failureLeavesOutputAlone_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("anaglyph, left missing") << QStringList{"anaglyph", "@/r.png", "@/none.png", "-o", "@/kept.png"};
    QTest::newRow("anaglyph, damaged MPO") << QStringList{"anaglyph", "@/damaged.mpo", "-o", "@/kept.png"};
    QTest::newRow("convert, not a picture") << QStringList{"convert", "@/notpic.jpg", "-o", "@/kept.png"};
    QTest::newRow("split, second output's folder missing")
        << QStringList{"split", "@/sbs.png", "-o", "@/kept.png", "-o", "@/no/left.png"};
    QTest::newRow("combine, offset argument bad")
        << QStringList{"combine", "@/r.png", "@/l.png", "-o", "@/kept.png", "--dy", "x"};
}

void tst_CliCommands::failureLeavesOutputAlone()
{
    QFETCH(QStringList, args);
    const QByteArray before = "an earlier output";
    test::writeFile(path("kept.png"), before);
    // Hidden entries are listed too, since a temporary file may have a name that begins with a
    // dot. The list is taken after kept.png is written, so a correct run leaves it unchanged.
    const QStringList filesBefore = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const Run r = run(args);
    QVERIFY(r.status != 0);
    QCOMPARE(bytesOf(path("kept.png")), before);
    // No temporary file is left behind either.
    QCOMPARE(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), filesBefore);
}

void tst_CliCommands::newOutputsFollowUmask_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("outputs");
    QTest::newRow("anaglyph") << QStringList{"anaglyph", "@/r.png", "@/l.png", "-o", "@/private.png"}
                              << QStringList{"private.png"};
    QTest::newRow("split") << QStringList{"split", "@/sbs.png", "-o", "@/private_r.png", "-o", "@/private_l.bmp"}
                           << QStringList{"private_r.png", "private_l.bmp"};
}

void tst_CliCommands::newOutputsFollowUmask()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, outputs);
    // The outputs must be absent at the start: the test is about the mode of files the command
    // creates, and one left from an earlier run would bring a mode of its own.
    for (const QString& o : outputs)
        QFile::remove(path(o));
    // The umask belongs to the whole process, so it is put back straight after the run. A failing
    // check returns from the function at once; were the restoration placed after the checks, later
    // tests would inherit the strict mask.
    const mode_t before = ::umask(077);
    const Run r = run(args);
    ::umask(before);
    QCOMPARE(r.status, 0);
    for (const QString& o : outputs) {
        // Qt's flags keep owner, current user, group and others in separate hex digits. The mask
        // 0x0077 picks the last two, group and others. The digit for the current user is left out
        // on purpose, as it repeats rights that the owner has.
        const QFileDevice::Permissions p = QFileInfo(path(o)).permissions();
        QVERIFY2(p.testFlag(QFileDevice::ReadOwner) && p.testFlag(QFileDevice::WriteOwner), qPrintable(o));
        // Nothing for the group or others.
        QCOMPARE(int(p & QFileDevice::Permissions(0x0077)), 0);
    }
}

// split appears twice so that the protected file is once the first output and once the second; in
// both cases the other output must not appear either. BMP is tried beside PNG in case the formats
// are written in different ways.
void tst_CliCommands::writeProtectedOutputIsKept_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("anaglyph") << QStringList{"anaglyph", "@/r.png", "@/l.png", "-o", "@/kept.png"};
    QTest::newRow("anaglyph, BMP") << QStringList{"anaglyph", "@/r.png", "@/l.png", "-o", "@/kept.bmp"};
    QTest::newRow("split, right output") << QStringList{"split", "@/sbs.png", "-o", "@/kept.png", "-o", "@/left.png"};
    QTest::newRow("split, left output") << QStringList{"split", "@/sbs.png", "-o", "@/right.png", "-o", "@/kept.png"};
    QTest::newRow("combine") << QStringList{"combine", "@/r.png", "@/l.png", "-o", "@/kept.png"};
    QTest::newRow("convert") << QStringList{"convert", "@/r.png", "-o", "@/kept.png"};
}

void tst_CliCommands::writeProtectedOutputIsKept()
{
    QFETCH(QStringList, args);
    // The program may run as another user here, so it gets a directory of its own, which
    // programAsUser() opens to everyone. An empty command means that root cannot step down on this
    // machine; the superuser would write the file regardless, so the test is skipped.
    QTemporaryDir dir;
    const QStringList command = programAsUser(dir);
    if (command.isEmpty())
        QSKIP("the program cannot run as a user whom file permissions bind");
    for (const char* name : {"r.png", "l.png", "sbs.png"})
        QVERIFY(QFile::copy(path(name), dir.filePath(name)));
    // The output's name is taken from the row: mid(2) cuts the "@/" off "@/kept.png".
    const QString kept = dir.filePath(args.filter("kept.").first().mid(2));
    const QByteArray before = "a write-protected earlier output";
    test::writeFile(kept, before);
    // Only the file is protected; its directory stays writable. Replacing a file by renaming
    // another over it needs rights on the directory alone, so a program that saves in that way has
    // to look at the file's own permission to refuse, and that is what this test holds it to.
    QVERIFY(QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The program is started directly here, so "@" is replaced before it sees the arguments.
    args.replaceInStrings("@", dir.path());
    QProcess p;
    p.start(command[0], command.mid(1) + args);
    QVERIFY(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The whole result of the refusal is checked: status 2, one line with the reason, the old
    // bytes in place, and no new entry in the directory, whether temporary file or second output.
    QCOMPARE(p.exitCode(), 2);
    QVERIFY2(err.contains("is not writable") && err.count('\n') == 1, qPrintable(err));
    QCOMPARE(bytesOf(kept), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), filesBefore);
}

void tst_CliCommands::successReplacesOutput()
{
    test::writeFile(path("replaced.png"), "an earlier output");
    // cyan-red matches the lenses of a default AnaglyphOptions, so the expected picture can be
    // rendered with {}. The command's own default is red-cyan, which is why the option is given.
    const Run r = run({"anaglyph", "@/r.png", "@/l.png", "-o", "@/replaced.png", "--glasses", "cyan-red"});
    QCOMPARE(r.status, 0);
    QVERIFY(r.err.isEmpty());
    DUO_COMPARE_IMAGES(readBack(path("replaced.png")), renderAnaglyph(Picture(right_), Picture(left_), {}).image());
}

void tst_CliCommands::anaglyphFormats_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exact");
    QTest::newRow("bmp") << "a.bmp" << true;
    QTest::newRow("png") << "a.png" << true;
    QTest::newRow("jpg") << "a.jpg" << false;
    QTest::newRow("jpeg, upper case") << "a.JPEG" << false;
}

// Lossless outputs must match pixel for pixel. For JPEG only the size is compared, which shows
// that the crop was applied and that the extension was accepted in upper case as well.
void tst_CliCommands::anaglyphFormats()
{
    QFETCH(QString, name);
    QFETCH(bool, exact);
    const Run r =
        run({"anaglyph", "@/r.png", "@/l.png", "-o", "@/" + name, "--offset", "5,3", "--glasses", "red-blue"});
    QCOMPARE(r.status, 0);
    // The red lens is on the left: the right picture is the one read shifted, the other way.
    AnaglyphOptions o;
    o.lenses = *parseLensPair("red-blue");
    o.dx = -5;
    o.dy = -3;
    // A negative offset takes nothing off the rendered frame, so it is 40 x 30, with a band of 5
    // columns and 3 rows that only one eye covers. The command cuts that band away by default: 40
    // - 5 = 35 columns and 30 - 3 = 27 rows are left.
    const QImage expected = renderAnaglyph(Picture(right_), Picture(left_), o).image().copy(5, 3, 35, 27);
    const QImage got = readBack(path(name));
    if (exact)
        DUO_COMPARE_IMAGES(got, expected);
    else
        QCOMPARE(got.size(), expected.size());
}

// The inputs column may also hold options. The rows pin down which half becomes the right eye: the
// right half for an ordinary picture, the left half for .jps and .pns, and in each case
// --side-by-side overrides the rule.
void tst_CliCommands::anaglyphSources_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("expectedRight"); // "jpeg": the JPEG pair as loaded; "left half" / "right half" of sbs
    QTest::newRow("two files") << QStringList{"@/r.jpg", "@/l.jpg"} << "jpeg";
    QTest::newRow("camera stereo file") << QStringList{"@/pair.mpo"} << "jpeg";
    QTest::newRow("side by side, parallel by default") << QStringList{"@/sbs.png"} << "right half";
    QTest::newRow("side by side, cross") << QStringList{"@/sbs.png", "--side-by-side", "cross"} << "left half";
    QTest::newRow(".jps, cross by convention") << QStringList{"@/sbs.jps"} << "left half";
    QTest::newRow(".jps told parallel") << QStringList{"@/sbs.jps", "--side-by-side", "parallel"} << "right half";
    QTest::newRow(".pns, cross by convention") << QStringList{"@/sbs.pns"} << "left half";
    QTest::newRow(".PNS told parallel") << QStringList{"@/sbs.PNS", "--side-by-side", "parallel"} << "right half";
}

void tst_CliCommands::anaglyphSources()
{
    QFETCH(QStringList, inputs);
    QFETCH(QString, expectedRight);
    // The same PNG bytes are stored under each name, so a difference between the results can come
    // only from the extension. QFile::copy() does not overwrite, hence the removal before each
    // copy; the rows run one after another in the same directory.
    for (const char* name : {"sbs.jps", "sbs.pns", "sbs.PNS"}) {
        QFile::remove(path(name));
        QVERIFY(QFile::copy(path("sbs.png"), path(name)));
    }
    const Run r = run(QStringList{"anaglyph"} + inputs + QStringList{"-o", "@/src.png", "--glasses", "cyan-red"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    Picture right, left;
    if (expectedRight == "jpeg") {
        right = rightJpeg_;
        left = leftJpeg_;
    } else {
        // 81 / 2 = 40, so the halves take columns 0 to 39 and 40 to 79, and column 80 is dropped.
        const QImage leftHalf = sbs_.copy(0, 0, 40, 20), rightHalf = sbs_.copy(40, 0, 40, 20);
        right = Picture(expectedRight == "right half" ? rightHalf : leftHalf);
        left = Picture(expectedRight == "right half" ? leftHalf : rightHalf);
    }
    DUO_COMPARE_IMAGES(readBack(path("src.png")), renderAnaglyph(right, left, {}).image());
}

void tst_CliCommands::autoOffset_data()
{
    QTest::addColumn<QString>("glasses");
    QTest::addColumn<QString>("offset");
    QTest::addColumn<bool>("swapped"); // the files given the other way round: the offset's sign turns
    // Four pairs of glasses, two ways to give the offset and two orders of the files make 16 rows.
    // Glasses with the red lens on either side are included because the side decides which picture
    // is read shifted.
    for (const char* glasses : {"red-cyan", "cyan-red", "green-magenta", "blue-amber"})
        for (const char* offset : {"auto", "typed"})
            for (bool swapped : {false, true})
                QTest::addRow("%s, %s%s", glasses, offset, swapped ? ", swapped" : "")
                    << QString(glasses) << QString(offset) << swapped;
}

// Both eyes are cut from one picture: once aligned, every channel of the anaglyph comes
// from the same place of it, so the output is that picture over the area both eyes cover,
// whichever glasses and whichever sign, with no band left to one eye.
void tst_CliCommands::autoOffset()
{
    QFETCH(QString, glasses);
    QFETCH(QString, offset);
    QFETCH(bool, swapped);
    // The left eye is the right one moved 4 columns right and 2 rows down.
    const QImage canvas = test::noise(120, 100, 9);
    // The canvas point (10, 10) lies at (0, 0) in the first eye and at (4, 2) in the second, so
    // the offset is 4,2, and -4,-2 with the files exchanged. Together the eyes cover canvas
    // columns 10 to 105 and rows 10 to 87, which is the expected 96 x 78.
    canvas.copy(10, 10, 100, 80).save(path("eye-one.png"));
    canvas.copy(6, 8, 100, 80).save(path("eye-two.png"));
    const QString typed = swapped ? "-4,-2" : "4,2";
    const Run r =
        run({"anaglyph", swapped ? "@/eye-two.png" : "@/eye-one.png", swapped ? "@/eye-one.png" : "@/eye-two.png", "-o",
             "@/auto.png", "--offset", offset == "auto" ? "auto" : typed, "--glasses", glasses});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    DUO_COMPARE_IMAGES(readBack(path("auto.png")), canvas.copy(10, 10, 96, 78));
    // The offset command prints the value that --offset takes.
    const Run o =
        run({"offset", swapped ? "@/eye-two.png" : "@/eye-one.png", swapped ? "@/eye-one.png" : "@/eye-two.png"});
    // This is a round trip: what offset prints must be the text that the typed rows pass to
    // --offset, sign included.
    QCOMPARE(o.status, 0);
    QCOMPARE(o.out.trimmed(), typed);
}

// Named eyes are taken as named, whatever their file names say.
void tst_CliCommands::namedEyes_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("anaglyph") << "anaglyph";
    QTest::newRow("combine") << "combine";
}

// Two pairs of runs are compared. Named in agreement with their file names, the eyes must give the
// same picture as r.png and l.png by place. Named against them, they must be taken without
// complaint and match the swapped pair, although the same files given by place in that order are
// refused in statuses().
void tst_CliCommands::namedEyes()
{
    QFETCH(QString, command);
    const Run given = run({command, "@/r.png", "@/l.png", "-o", "@/given.png"});
    QVERIFY2(given.status == 0, qPrintable(given.err));
    const Run named = run({command, "--left", "@/x_left.png", "--right", "@/x_right.png", "-o", "@/named.png"});
    QVERIFY2(named.status == 0, qPrintable(named.err));
    DUO_COMPARE_IMAGES(readBack(path("named.png")), readBack(path("given.png")));
    const Run against = run({command, "--right", "@/x_left.png", "--left", "@/x_right.png", "-o", "@/against.png"});
    QVERIFY2(against.status == 0, qPrintable(against.err));
    const Run swapped = run({command, "@/l.png", "@/r.png", "-o", "@/swapped.png"});
    QVERIFY2(swapped.status == 0, qPrintable(swapped.err));
    DUO_COMPARE_IMAGES(readBack(path("against.png")), readBack(path("swapped.png")));
}

void tst_CliCommands::keepFrameKeepsTheWindowsFrame()
{
    // The window's frame: the right picture less the positive offsets, the band where only
    // one eye has pixels kept.
    const Run r = run({"anaglyph", "@/r.png", "@/l.png", "-o", "@/kept-frame.png", "--offset", "-3,2", "--glasses",
                       "cyan-red", "--keep-frame"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // With the cyan lens on the left the typed offset is used as it stands, without the change of
    // sign that red-blue needs in anaglyphFormats(). The dx of -3 leaves all 40 columns, and the
    // dy of 2 shortens the frame to 30 - 2 = 28 rows.
    AnaglyphOptions o;
    o.dx = -3;
    o.dy = 2;
    DUO_COMPARE_IMAGES(readBack(path("kept-frame.png")), renderAnaglyph(Picture(right_), Picture(left_), o).image());
}

// An invalid QSize marks the rows that must fail. Cropping to a left eye of 30 x 24 gives that
// size, as it is the smaller in both directions; scaling brings the left eye to the right one's 40
// x 30.
void tst_CliCommands::eyesOfDifferentSizes_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("status");
    QTest::addColumn<QSize>("size");
    QTest::newRow("refused, naming the sizes") << QStringList{} << 1 << QSize();
    QTest::newRow("cropped to the common size") << QStringList{"--fit", "crop"} << 0 << QSize(30, 24);
    QTest::newRow("left scaled to the right") << QStringList{"--fit", "scale"} << 0 << QSize(40, 30);
    QTest::newRow("an unknown fit") << QStringList{"--fit", "stretch"} << 1 << QSize();
}

void tst_CliCommands::eyesOfDifferentSizes()
{
    QFETCH(QStringList, extra);
    QFETCH(int, status);
    QFETCH(QSize, size);
    test::noise(30, 24, 4).save(path("small_l.png"));
    // The rows share this output name, so an earlier success has to be cleared before a refusal
    // can be recognised by the file's absence.
    QFile::remove(path("fit.png"));
    const Run r = run(QStringList{"anaglyph", "@/r.png", "@/small_l.png", "-o", "@/fit.png"} + extra);
    QCOMPARE(r.status, status);
    if (status != 0) {
        QVERIFY(!QFile::exists(path("fit.png")));
        // Without --fit the message must give both sizes, so that the user can see which eye is
        // the odd one. The unknown value of --fit is refused for another reason, so it is not held
        // to this text.
        if (extra.isEmpty())
            QVERIFY2(r.err.contains("right 40 x 30, left 30 x 24"), qPrintable(r.err));
        return;
    }
    QCOMPARE(readBack(path("fit.png")).size(), size);
}

void tst_CliCommands::splitCutsHalves_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("layout");
    QTest::newRow("even width") << 80 << "parallel";
    QTest::newRow("odd width") << 81 << "parallel";
    QTest::newRow("cross") << 80 << "cross";
}

void tst_CliCommands::splitCutsHalves()
{
    QFETCH(int, width);
    QFETCH(QString, layout);
    // The picture is cut to the row's width from the shared 81 columns, so the odd row uses it
    // whole and the even ones lose the last column.
    const QImage sbs = sbs_.copy(0, 0, width, 20);
    sbs.save(path("cut.png"));
    const Run r = run({"split", "@/cut.png", "-o", "@/cut_R.png", "-o", "@/cut_L.bmp", "--side-by-side", layout});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // Integer division drops the odd column: 81 gives 40, and the halves end at column 79. The two
    // outputs have different formats, PNG and BMP, so each must follow its own extension.
    const int half = width / 2;
    const QImage leftHalf = sbs.copy(0, 0, half, 20), rightHalf = sbs.copy(half, 0, half, 20);
    const bool cross = layout == "cross";
    const QImage gotRight = readBack(path("cut_R.png")), gotLeft = readBack(path("cut_L.bmp"));
    DUO_COMPARE_IMAGES(gotRight, cross ? leftHalf : rightHalf);
    DUO_COMPARE_IMAGES(gotLeft, cross ? rightHalf : leftHalf);
    if (cross)
        return;
    // The window's Split Main gives each half 2 columns less (its frame); in what it gives
    // the two agree pixel for pixel.
    PictureSurface source, right, left;
    source.setPicture(Picture(sbs));
    (void)SplitHalves(source, right, left);
    const QImage wr = right.Image().image(), wl = left.Image().image();
    // Its halves are two columns narrower, 38 for a picture 80 wide, so the comparison is made
    // over the area that it gives, from the top left corner.
    QCOMPARE(wr.width(), half - 2);
    DUO_COMPARE_IMAGES(gotRight.copy(0, 0, wr.width(), wr.height()), wr);
    DUO_COMPARE_IMAGES(gotLeft.copy(0, 0, wl.width(), wl.height()), wl);
}

void tst_CliCommands::combineAsTheWindow_data()
{
    QTest::addColumn<int>("dy");
    QTest::addColumn<QString>("layout");
    QTest::newRow("level") << 0 << "parallel";
    QTest::newRow("right half 3 rows down") << 3 << "parallel";
    QTest::newRow("cross") << 2 << "cross";
}

void tst_CliCommands::combineAsTheWindow()
{
    QFETCH(int, dy);
    QFETCH(QString, layout);
    // The eyes differ in both directions so that their order and the padding show. In the parallel
    // rows the right eye, 30 x 20, follows the left, 25 x 24. With dy = 3 it ends at row 23, still
    // within 24 rows.
    const QImage right = test::noise(30, 20, 5), left = test::noise(25, 24, 6);
    right.save(path("cr.png"));
    left.save(path("cl.png"));
    const Run r = run(
        {"combine", "@/cr.png", "@/cl.png", "-o", "@/comb.bmp", "--dy", QString::number(dy), "--side-by-side", layout});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const bool cross = layout == "cross";
    const QImage got = readBack(path("comb.bmp"));
    // For cross the right eye comes first, and dy then moves the left eye, as the shift belongs to
    // the half on the right and not to an eye. With dy = 2 the height is max(20, 24 + 2) = 26.
    DUO_COMPARE_IMAGES(got, cross ? sideBySideOracle(right, left, dy) : sideBySideOracle(left, right, dy));
    if (cross)
        return;
    // The window's sequence on a main surface of that height gives the same, with its one
    // black column more.
    PictureSurface main, scratch, inRight, inLeft;
    inRight.setPicture(Picture(right));
    inLeft.setPicture(Picture(left));
    QVERIFY(main.setHeight(got.height() + 4));
    // combineSideBySide() takes the shift as a 16-bit value, which the small dy of these rows
    // fits.
    QCOMPARE(combineSideBySide(main, scratch, inRight, inLeft, std::int16_t(dy)), Status::Done);
    const QImage window = main.picture().image();
    QCOMPARE(window.width(), got.width() + 1);
    DUO_COMPARE_IMAGES(window.copy(0, 0, got.width(), got.height()), got);
}

void tst_CliCommands::convertReads_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("format"); // of the file the test writes; empty: already there
    QTest::newRow("GIF, as the window reads it") << "tiny.gif" << QByteArray();
    QTest::newRow("MPO: its first picture") << "pair.mpo" << QByteArray();
    QTest::newRow("WMF, as the window renders it") << "box.wmf" << QByteArray();
    QTest::newRow("PNG") << "in.png" << QByteArray("png");
    QTest::newRow("TIFF") << "in.tif" << QByteArray("tiff");
    QTest::newRow("WebP, lossless") << "in.webp" << QByteArray("webp");
}

void tst_CliCommands::convertReads()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, format);
    QImage expected;
    if (format.isEmpty()) {
        // An MPO is converted from its first picture, and pair.mpo was built with the left eye
        // first. The other ready-made files are compared with what LoadPicture() gives, so the
        // command must read them as the library does.
        expected = input.endsWith(".mpo") ? leftJpeg_.image() : LoadPicture(path(input)).picture.image();
    } else {
        expected = test::noise(23, 17, 8);
        // Quality 100 makes Qt's WebP writer lossless.
        test::writeFile(path(input), test::encode(expected, format.constData(), 100));
    }
    QVERIFY(!expected.isNull());
    const Run r = run({"convert", "@/" + input, "-o", "@/converted.bmp"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    DUO_COMPARE_IMAGES(readBack(path("converted.bmp")), expected);
}

void tst_CliCommands::infoAndOffsetPrint()
{
    Run r = run({"info", "@/r.png", "@/tiny.gif", "@/pair.mpo", "@/l.jpg"});
    QCOMPARE(r.status, 0);
    // The expected text is compared whole, so the order of the files, the wording and the
    // indentation of the lines under an MPO are all fixed by this test.
    const QString d = dir_.path();
    QCOMPARE(r.out,
             QString("%1/r.png: PNG, 40 x 30\n%1/tiny.gif: GIF, 3 x 2\n%1/pair.mpo: MPO, 2 pictures, 40 x 30\n"
                     "  picture 1: disparity view, the left eye\n  picture 2: disparity view, the right eye\n"
                     "%1/l.jpg: JPEG, 40 x 30\n")
                 .arg(d));
    // One bad file among good ones: the others are still described.
    r = run({"info", "@/notpic.jpg", "@/r.png"});
    // The bad file comes first, and still the good one after it is described on stdout. The status
    // tells that something failed.
    QCOMPARE(r.status, 2);
    QCOMPARE(r.out, QString("%1/r.png: PNG, 40 x 30\n").arg(d));

    // The canvas point (27, 20) is at (7, 0) in the right eye and at (0, 5) in the left, so the
    // left is found at the right's place plus (-7, 5). Offsets of mixed sign show that each axis
    // is handled on its own.
    const QImage canvas = test::noise(200, 150, 4);
    canvas.copy(20, 20, 160, 110).save(path("or.png"));
    canvas.copy(27, 15, 160, 110).save(path("ol.png"));
    r = run({"offset", "@/or.png", "@/ol.png"});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QString("-7,5\n"));
}

void tst_CliCommands::batch()
{
    // The folder holds the accepted kinds of pairs side by side: a_R with a_L, bR with bL,
    // bad-left with bad-right in two formats, and an MPO that is a pair by itself. That makes four
    // pairs. lone_L.png has no partner and is reported; notes.txt is no picture and does not
    // count.
    QDir d(dir_.path());
    QVERIFY(d.mkpath("batch/in"));
    const QString in = path("batch/in");
    right_.save(in + "/a_R.png");
    left_.save(in + "/a_L.png");
    QVERIFY(QFile::copy(path("r.jpg"), in + "/bR.jpg") && QFile::copy(path("l.jpg"), in + "/bL.jpg"));
    QVERIFY(QFile::copy(path("pair.mpo"), in + "/trip.mpo"));
    QVERIFY(QFile::copy(path("notpic.jpg"), in + "/bad-left.jpg") && QFile::copy(path("r.png"), in + "/bad-right.png"));
    QVERIFY(QFile::copy(path("r.png"), in + "/lone_L.png"));
    test::writeFile(in + "/notes.txt", "not a picture");

    // The real program, whose stderr is no terminal here: plain progress lines.
    QProcess p;
    p.start(DUOSCOPE_CLI, {"anaglyph", "--pairs", in, "-o", path("batch/out"), "--format", "png", "--jobs", "2"});
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 2);
    // The failed pair is counted in the progress as well, so it still reaches four of four. One
    // bad pair must not stop the others, and the status 2 records it.
    QVERIFY2(err.contains("[4/4] "), qPrintable(err));
    // The summary counts the pairs the progress counted; the file that makes no pair after.
    QVERIFY2(err.contains("3 of 4 pairs done; 1 failed; 1 file makes no pair:"), qPrintable(err));
    QVERIFY2(err.contains("  bad: Cannot load the picture"), qPrintable(err));
    QVERIFY2(err.contains("  lone_L.png: no right picture"), qPrintable(err));
    // A carriage return would mean a progress line that rewrites itself, which is fit for a
    // terminal but would spoil a log.
    QVERIFY(!err.contains("\r"));

    // The default glasses: red over the left eye.
    AnaglyphOptions redCyan;
    redCyan.lenses = *parseLensPair("red-cyan");
    const Picture expected = renderAnaglyph(Picture(right_), Picture(left_), redCyan);
    DUO_COMPARE_IMAGES(readBack(path("batch/out/a.png")), expected.image());
    DUO_COMPARE_IMAGES(readBack(path("batch/out/b.png")), renderAnaglyph(rightJpeg_, leftJpeg_, redCyan).image());
    DUO_COMPARE_IMAGES(readBack(path("batch/out/trip.png")), renderAnaglyph(rightJpeg_, leftJpeg_, redCyan).image());
    // The exact list shows that neither the failed pair nor the lone file left anything in the
    // output folder.
    QCOMPARE(QDir(path("batch/out")).entryList(QDir::Files), QStringList({"a.png", "b.png", "trip.png"}));

    // The same batch without the bad files succeeds.
    for (const char* f : {"/bad-left.jpg", "/bad-right.png", "/lone_L.png"})
        QVERIFY(QFile::remove(in + f));
    // Without --format the outputs are JPEG, whatever the inputs' types. The clean folder gives
    // status 0 and a summary that ends after the count.
    p.start(DUOSCOPE_CLI, {"anaglyph", "--pairs", in, "-o", path("batch/out2"), "--method", "dubois"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains("3 of 3 pairs done\n"));
    QCOMPARE(QDir(path("batch/out2")).entryList(QDir::Files), QStringList({"a.jpg", "b.jpg", "trip.jpg"}));

    // Outputs into the folder read: the pair "abL_L"/"abL_R" would write abL.png, which is
    // the left eye of the pair "abL"/"abR"; that output is refused and the eye kept.
    QVERIFY(QDir(path("batch")).mkdir("same"));
    const QString same = path("batch/same");
    for (const char* f : {"/abL_L.png", "/abL.png"})
        left_.save(same + f);
    for (const char* f : {"/abL_R.png", "/abR.png"})
        right_.save(same + f);
    // The eye's bytes are kept from before the run, because the refused output would have had this
    // very name. The other pair, abL.png with abR.png, must still read it unharmed and write
    // ab.png.
    const QByteArray eye = bytesOf(same + "/abL.png");
    const Run r = run({"anaglyph", "--pairs", same, "-o", same, "--format", "png"});
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains("1 of 2 pairs done; 1 failed:\n  abL: Cannot save the picture to"), qPrintable(r.err));
    QVERIFY2(r.err.contains("it is one of the command's own pictures"), qPrintable(r.err));
    QCOMPARE(bytesOf(same + "/abL.png"), eye);
    DUO_COMPARE_IMAGES(readBack(same + "/ab.png"), expected.image());
}

void tst_CliCommands::batchParts_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("outputs"); // the files in the output folder after it
    QTest::addColumn<QString>("says");        // in stderr; "" for nothing at all
    // Pairs are dealt out in turn by their place in the sorted list: part K of N takes those whose
    // index from 0 leaves K - 1 when divided by N. For 2/2 that is p1 and p3; for 3/3, with five
    // pairs, only p2. The parts are numbered from 1, so 0/2 and 3/2 are refused.
    const QStringList all{"p0.png", "p1.png", "p2.png", "p3.png", "p4.png"};
    QTest::newRow("the whole folder") << QStringList{} << 0 << all << "5 of 5 pairs done\n";
    QTest::newRow("part 1 of 2") << QStringList{"--shard", "1/2"} << 0 << QStringList{"p0.png", "p2.png", "p4.png"}
                                 << "3 of 3 pairs done\n";
    QTest::newRow("part 2 of 2") << QStringList{"--shard", "2/2"} << 0 << QStringList{"p1.png", "p3.png"}
                                 << "2 of 2 pairs done\n";
    QTest::newRow("part 3 of 3") << QStringList{"--shard", "3/3"} << 0 << QStringList{"p2.png"}
                                 << "1 of 1 pairs done\n";
    QTest::newRow("a part beyond the parts")
        << QStringList{"--shard", "3/2"} << 1 << QStringList{} << "--shard must be K/N";
    QTest::newRow("part 0") << QStringList{"--shard", "0/2"} << 1 << QStringList{} << "--shard must be K/N";
    QTest::newRow("existing outputs left")
        << QStringList{"--skip-existing"} << 0 << all << "3 of 3 pairs done; 2 skipped, their outputs exist\n";
    QTest::newRow("quiet") << QStringList{"-q"} << 0 << all << "";
    // Pairs may be finished in any order, so the row asks for the last count and the start of a
    // name, not for a certain pair.
    QTest::newRow("verbose") << QStringList{"--verbose"} << 0 << all << "[5/5] p";
    QTest::newRow("quiet and verbose") << QStringList{"-q", "-v"} << 1 << QStringList{} << "exclude each other";
    QTest::newRow("threads") << QStringList{"--threads", "2"} << 0 << all << "5 of 5 pairs done\n";
    QTest::newRow("no threads") << QStringList{"--threads", "0"} << 1 << QStringList{} << "--threads must be";
}

// Parts of one folder for many machines, outputs left where they exist, and how much is said.
void tst_CliCommands::batchParts()
{
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QStringList, outputs);
    QFETCH(QString, says);
    // Each row has a fresh directory, as the exact list of outputs is compared and files of an
    // earlier row would disturb it.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("in"));
    for (int i = 0; i < 5; ++i) {
        test::noise(12, 8, 20 + i).save(dir.filePath(QString("in/p%1_R.png").arg(i)));
        test::noise(12, 8, 40 + i).save(dir.filePath(QString("in/p%1_L.png").arg(i)));
    }
    const QString out = dir.filePath("out");
    const QByteArray earlier = "an earlier output";
    if (options.contains("--skip-existing")) {
        QVERIFY(QDir().mkpath(out));
        // Two of the five outputs exist beforehand, so three are made. They hold plain words, not
        // pictures: the command goes by their existence, not by their contents, and must leave
        // them as they are.
        for (const char* f : {"/p1.png", "/p3.png"})
            test::writeFile(out + f, earlier);
    }
    const Run r = run(QStringList{"anaglyph", "--pairs", dir.filePath("in"), "-o", out, "--format", "png"} + options);
    QCOMPARE(r.status, status);
    if (says.isEmpty())
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    else
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
    if (options.contains("--verbose"))
        QCOMPARE(r.err.count(QRegularExpression(": done in \\d+\\.\\d\\d s\n")), 5);
    // A refused row expects an empty list, which also results when the folder was never made.
    QCOMPARE(QDir(out).entryList(QDir::Files), outputs);
    if (options.contains("--skip-existing"))
        QCOMPARE(bytesOf(out + "/p1.png"), earlier);
}

// A twin-camera rig writes each eye into a folder of its own.
void tst_CliCommands::batchAcrossTwoFolders()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("R") && QDir(dir.path()).mkdir("L"));
    // same.png and SAME.png are matched without regard to case, DSCF0042 and IMG_0042 by their
    // number although the prefixes differ. The output takes the right file's name. DSCF0043 has no
    // partner, and this alone turns the status to 2 although both pairs are done.
    right_.save(dir.filePath("R/same.png"));
    left_.save(dir.filePath("L/SAME.png"));
    right_.save(dir.filePath("R/DSCF0042.png"));
    left_.save(dir.filePath("L/IMG_0042.png"));
    right_.save(dir.filePath("R/DSCF0043.png"));
    const Run r = run({"anaglyph", "--pairs-right", dir.filePath("R"), "--pairs-left", dir.filePath("L"), "-o",
                       dir.filePath("out"), "--format", "png"});
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains("2 of 2 pairs done; 1 file makes no pair:\n  DSCF0043.png: no left picture"),
             qPrintable(r.err));
    QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::Files), QStringList({"DSCF0042.png", "same.png"}));
    AnaglyphOptions redCyan;
    redCyan.lenses = *parseLensPair("red-cyan");
    DUO_COMPARE_IMAGES(readBack(dir.filePath("out/DSCF0042.png")),
                       renderAnaglyph(Picture(right_), Picture(left_), redCyan).image());
    // One folder without the other is a bad argument, status 1, and the message shows the form
    // that is expected.
    const Run half = run({"anaglyph", "--pairs-right", dir.filePath("R"), "-o", dir.filePath("out")});
    QCOMPARE(half.status, 1);
    QVERIFY2(half.err.contains("--pairs-right DIR --pairs-left DIR"), qPrintable(half.err));
}

void tst_CliCommands::batchRefusesSwappedFolders_data()
{
    QTest::addColumn<QString>("rightFolder"); // given as --pairs-right
    QTest::addColumn<QString>("leftFolder");
    QTest::addColumn<QStringList>("rightFiles");
    QTest::addColumn<QStringList>("leftFiles");
    QTest::addColumn<QString>("says");
    // In the first row the folders' names contradict the options; in the second they say nothing,
    // so the evidence has to come from the names of the files inside.
    QTest::newRow("folders named as the other eyes")
        << "rigL"
        << "rigR" << QStringList{"left01.png", "left02.png"} << QStringList{"right01.png", "right02.png"}
        << "their names say the other way round";
    QTest::newRow("files named as the other eyes")
        << "one"
        << "two" << QStringList{"img01_L.png"} << QStringList{"img01_R.png"}
        << "the names of their files say the other way round (img01_L.png and img01_R.png)";
}

// Swapped folders would give every anaglyph of the batch its depth inverted.
void tst_CliCommands::batchRefusesSwappedFolders()
{
    QFETCH(QString, rightFolder);
    QFETCH(QString, leftFolder);
    QFETCH(QStringList, rightFiles);
    QFETCH(QStringList, leftFiles);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(rightFolder) && QDir(dir.path()).mkdir(leftFolder));
    for (const QString& f : rightFiles)
        QVERIFY(right_.save(dir.filePath(rightFolder + u'/' + f)));
    for (const QString& f : leftFiles)
        QVERIFY(left_.save(dir.filePath(leftFolder + u'/' + f)));
    // Both commands that read pair folders must refuse. The message has to name both folders, and
    // the output folder must not be created, so the check has to come before any work on the
    // pairs.
    for (const char* command : {"anaglyph", "combine"}) {
        const Run r = run({command, "--pairs-right", dir.filePath(rightFolder), "--pairs-left",
                           dir.filePath(leftFolder), "-o", dir.filePath("out")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(says) && r.err.contains(dir.filePath(rightFolder))
                     && r.err.contains(dir.filePath(leftFolder)),
                 qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(dir.filePath("out")));
    }
    // The other way round they run.
    const Run r = run({"anaglyph", "--pairs-right", dir.filePath(leftFolder), "--pairs-left", dir.filePath(rightFolder),
                       "-o", dir.filePath("out"), "--format", "png"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
}

void tst_CliCommands::batchTellsEveryFileThatMakesNoPair()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("in"));
    // x_L.png would need x_R.png, and xR.png would need xL.png: the two mark the eye in different
    // styles and so do not pair with each other. Both must be listed, while the pair y is still
    // done, and the summary uses the plural.
    QVERIFY(left_.save(dir.filePath("in/x_L.png")));
    QVERIFY(right_.save(dir.filePath("in/xR.png")));
    QVERIFY(right_.save(dir.filePath("in/y_R.png")));
    QVERIFY(left_.save(dir.filePath("in/y_L.png")));
    const Run r = run({"anaglyph", "--pairs", dir.filePath("in"), "-o", dir.filePath("out"), "--format", "png"});
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains("1 of 1 pairs done; 2 files make no pair:\n") && r.err.contains("\n  x_L.png: ")
                 && r.err.contains("\n  xR.png: "),
             qPrintable(r.err));
}

void tst_CliCommands::batchTellsUnreadableFile()
{
    QTemporaryDir dir;
    const QStringList command = programAsUser(dir);
    if (command.isEmpty())
        QSKIP("the program cannot run as a user whom file permissions bind");
    QVERIFY(QDir(dir.path()).mkdir("in"));
    const QString in = dir.filePath("in");
    for (const char* f : {"/x_R.png", "/y_R.png"})
        QVERIFY(right_.save(in + f));
    for (const char* f : {"/x_L.png", "/y_L.png"})
        QVERIFY(left_.save(in + f));
    // The picture is there and its pair is recognised, but nobody may open it. It must therefore
    // be counted as a failed pair, not as a file without a partner. The superuser would read it
    // all the same, hence programAsUser().
    QVERIFY(QFile::setPermissions(in + "/x_L.png", QFileDevice::Permissions()));
    QProcess p;
    p.start(command[0],
            command.mid(1) + QStringList{"anaglyph", "--pairs", in, "-o", dir.filePath("out"), "--format", "png"});
    QVERIFY(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 2);
    QVERIFY2(err.contains("1 of 2 pairs done; 1 failed:") && err.contains("  x: Cannot load the picture"),
             qPrintable(err));
    // The other pair is finished in spite of the failure, and nothing is written for x.
    QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::Files), QStringList{"y.png"});
}

// out and err are parts of the text that must appear; an empty one demands that the stream be
// empty. Help and version therefore may not write to stderr, and errors may not write to stdout.
// "@" stands for the shared directory in the arguments and in the expected error.
void tst_CliCommands::program_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Commands:"
                          << "";
    QTest::newRow("a command's help") << QStringList{"split", "--help"} << 0 << "Usage: duoscope-cli split [options]"
                                      << "";
    // Qt's --help-all lists Qt's own options, of which a command has none.
    QTest::newRow("no --help-all in a command")
        << QStringList{"info", "--help-all"} << 1 << ""
        << "duoscope-cli: info: Unknown option 'help-all' (see duoscope-cli info --help)";
    QTest::newRow("info's usage takes several files")
        << QStringList{"info", "--help"} << 0 << "Usage: duoscope-cli info [options] IN...\n"
        << "";
    QTest::newRow("help for a command") << QStringList{"help", "offset"} << 0 << "Usage: duoscope-cli offset"
                                        << "";
    QTest::newRow("no command") << QStringList{} << 1 << ""
                                << "Usage:";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "duoscope-cli 0."
                             << "";
    QTest::newRow("version, short") << QStringList{"-V"} << 0 << "duoscope-cli 0."
                                    << "";
    QTest::newRow("a command's version") << QStringList{"anaglyph", "--version"} << 0 << "duoscope-cli 0."
                                         << "";
    QTest::newRow("a command's version, short") << QStringList{"split", "-V"} << 0 << "duoscope-cli 0."
                                                << "";
    // As GNU programs say it, on the lines under the version.
    QTest::newRow("version names the licence")
        << QStringList{"--version"} << 0
        << "\nLicense GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
        << "";
    QTest::newRow("a command's version names the licence")
        << QStringList{"combine", "--version"} << 0 << "\nThere is NO WARRANTY, to the extent permitted by law.\n"
        << "";
    // The libraries' own complaints do not reach stderr: one line, the tool's, with their reason.
    QTest::newRow("damaged PNG") << QStringList{"info", "@/short.png"} << 2 << ""
                                 << "duoscope-cli: Cannot load the picture @/short.png: the file is damaged (it ends "
                                    "before the picture data does).\n";
    QTest::newRow("damaged TIFF") << QStringList{"info", "@/short.tiff"} << 2 << ""
                                  << "duoscope-cli: Cannot load the picture @/short.tiff: the file is damaged (Can not "
                                     "read TIFF directory count).\n";
    QTest::newRow("damaged WebP") << QStringList{"info", "@/short.webp"} << 2 << ""
                                  << "duoscope-cli: Cannot load the picture @/short.webp: the file is damaged (";
    QTest::newRow("damaged Group 4 TIFF")
        << QStringList{"info", "@/fax.tif"} << 2 << ""
        << "duoscope-cli: Cannot load the picture @/fax.tif: the file is damaged (Bad code word at line 12";
    QTest::newRow("missing file")
        << QStringList{"info", "/nonexistent/x.png"} << 2 << ""
        << "duoscope-cli: Cannot load the picture /nonexistent/x.png: the file was not found.\n";
}

void tst_CliCommands::program()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    args.replaceInStrings("@", dir_.path());
    err.replace("@", dir_.path());
    QProcess p;
    p.start(DUOSCOPE_CLI, args);
    QVERIFY(p.waitForFinished(30000));
    // The way the process ended is checked before its code, as the code means nothing after a
    // crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), status);
    const QString gotOut = QString::fromUtf8(p.readAllStandardOutput());
    const QString gotErr = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(out.isEmpty() ? gotOut.isEmpty() : gotOut.contains(out), qPrintable(gotOut));
    QVERIFY2(err.isEmpty() ? gotErr.isEmpty() : gotErr.contains(err), qPrintable(gotErr));
    // A failure is one line, also where a picture library has its own complaint about the file.
    // The call without arguments is the exception: it prints the usage, which takes several lines.
    if (status != 0 && !args.isEmpty())
        QCOMPARE(gotErr.count('\n'), 1);
}

namespace {

// An option a command's help lists: its names, and whether it takes a value.
struct HelpOption {
    // The names are stored without dashes, the short one first when there is one: "o" and
    // "output".
    QStringList names;
    // True when the help shows a placeholder such as <FILE> after the names.
    bool value = false;
};

// The options of the "Options:" part of a help, as Qt lays them out:
// "  -o, --output <FILE>  text".
QList<HelpOption> helpOptions(const QString& help)
{
    // Group 1 takes the names and group 2 the placeholder. In "  -o, --output <FILE>  text" they
    // are "-o, --output" and " <FILE>". The two spaces at both ends keep out usage lines and
    // running text that merely mention an option.
    static const QRegularExpression line(QStringLiteral("^  ((?:-[A-Za-z0-9?], )?--[a-z0-9-]+)( <[^>]+>)?  "),
                                         QRegularExpression::MultilineOption);
    QList<HelpOption> options;
    for (auto m = line.globalMatch(help); m.hasNext();) {
        const auto match = m.next();
        HelpOption o;
        for (QString name : match.captured(1).split(QStringLiteral(", "))) {
            while (name.startsWith(u'-'))
                name.remove(0, 1);
            o.names << name;
        }
        o.value = match.hasCaptured(2);
        options << o;
    }
    return options;
}

// The option on a command line: --name=VALUE or -n VALUE, or the flag alone.
QStringList optionArguments(const QString& name, bool value)
{
    // A long option gets its value joined by "=", a short one as the next argument. "x" is only
    // there so that the parser finds a value: o gives "-o x", output gives "--output=x".
    const QString dashed = (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    if (!value)
        return {dashed};
    return name.size() == 1 ? QStringList{dashed, QStringLiteral("x")} : QStringList{dashed + QStringLiteral("=x")};
}

} // namespace

void tst_CliCommands::helpListsWhatTheCommandTakes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("help");
    QTest::addColumn<QStringList>("others"); // options other commands take, with "=" for a value
    // The commands are read from the program's own help, and their options from the help of each,
    // so a new command or option is covered without a change here. At least eight commands must be
    // found; otherwise a change in the help's layout could leave the test with hardly any rows.
    const Run main = run({"--help"});
    QCOMPARE(main.status, 0);
    static const QRegularExpression commandLine(QStringLiteral("^  ([a-z]+)  "), QRegularExpression::MultilineOption);
    QStringList commands;
    for (auto m = commandLine.globalMatch(main.out); m.hasNext();)
        commands << m.next().captured(1);
    QVERIFY2(commands.size() >= 8, qPrintable(main.out));
    QMap<QString, QString> helps;
    QStringList every;
    for (const QString& command : commands) {
        const Run r = run({command, "--help"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        helps[command] = r.out;
        // The options of all commands are gathered in one list, with "=" after those that take a
        // value. A name that is a flag in one command and takes a value in another stays in the
        // list in both forms, since the duplicates are removed by the whole string.
        for (const HelpOption& o : helpOptions(r.out))
            for (const QString& name : o.names)
                every << name + (o.value ? QStringLiteral("=") : QString());
    }
    every.removeDuplicates();
    for (const QString& command : commands)
        QTest::newRow(qPrintable(command)) << command << helps[command] << every;
}

// A command's help lists the options it takes and speaks of no other: each option listed,
// and each one its text names, passes the command's parse, and every option of the other
// commands that it does not list is refused as unknown.
void tst_CliCommands::helpListsWhatTheCommandTakes()
{
    QFETCH(QString, command);
    QFETCH(QString, help);
    QFETCH(QStringList, others);
    QVERIFY2(!help.contains(QStringLiteral("help-all")), qPrintable(help));
    const QList<HelpOption> listed = helpOptions(help);
    QStringList names;
    for (const HelpOption& o : listed)
        names += o.names;
    for (const char* must : {"h", "help", "V", "version"})
        QVERIFY2(names.contains(QLatin1String(must)),
                 qPrintable(QStringLiteral("%1 is not listed:\n%2").arg(must, help)));
    for (const HelpOption& o : listed)
        for (const QString& name : o.names) {
            // The --help at the end makes the command stop after the parse, so an option can be
            // tried without inputs and the meaningless value "x" is not judged. Success means that
            // the parser knows the option in the form the help shows.
            const Run r = run(QStringList{command} + optionArguments(name, o.value) + QStringList{"--help"});
            QVERIFY2(r.status == 0 && r.err.isEmpty(), qPrintable(name + QStringLiteral(": ") + r.err));
        }
    // Finds the long options named anywhere in the help. The character before the dashes must not
    // be a letter, digit or dash, so that the middle of a longer word is not taken for an option.
    static const QRegularExpression named(QStringLiteral("(?:^|[^A-Za-z0-9-])--([a-z][a-z0-9-]*)"));
    for (auto m = named.globalMatch(help); m.hasNext();) {
        const QString name = m.next().captured(1);
        QVERIFY2(
            names.contains(name),
            qPrintable(QStringLiteral("the help of %1 speaks of --%2, which it does not list").arg(command, name)));
    }
    // The entries are copied, as the trailing "=" is cut off before the name is used. Options that
    // the command lists itself were tried above and are passed over here.
    for (QString other : others) {
        const bool value = other.endsWith(u'=');
        if (value)
            other.chop(1);
        if (names.contains(other))
            continue;
        // An unknown option must be refused even though --help follows it, so the parser has to
        // report it before the help is printed.
        const Run r = run(QStringList{command} + optionArguments(other, value) + QStringList{"--help"});
        QVERIFY2(
            r.status == 1 && r.err.contains(QStringLiteral("Unknown option '%1'").arg(other)),
            qPrintable(QStringLiteral("%1 takes %2, which its help does not list: %3").arg(command, other, r.err)));
    }
}

void tst_CliCommands::formatTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PictureFormat>("format");
    QTest::addColumn<QString>("formatName");
    QTest::addColumn<QSize>("size");   // invalid: as the loader gives it (a metafile's is its own)
    QTest::addColumn<QString>("info"); // what info prints after "PATH: "

    const QImage p = test::noise(13, 7, 5);
    const QByteArray jpeg = test::encode(p, "jpeg", 90);
    test::TiffSpec tiff;
    tiff.width = 13;
    tiff.height = 7;
    tiff.pixels = test::tiffSamples(p, false);
    test::WmfWriter wmf = test::WmfWriter::placeable(0, 0, 1440, 720, 1440);
    wmf.pen(5, 0, qRgb(0, 0, 0)).brush(0, qRgb(0, 0, 255)).select(0).select(1).rectangle(240, 240, 1200, 480);
    // name is also the row's title and the name that the format table must give. A size left as {}
    // is an invalid QSize, which tells formatTable() to take the size from the loader.
    struct Row {
        const char* file;
        QByteArray bytes;
        PictureFormat format;
        const char* name;
        QSize size;
        const char* info;
    };
    const Row rows[] = {
        {"f.bmp", test::encode(p, "bmp"), PictureFormat::Bmp, "BMP", {13, 7}, "BMP, 13 x 7"},
        {"f.gif", test::tinyGifBytes(), PictureFormat::Gif, "GIF", {3, 2}, "GIF, 3 x 2"},
        {"f.jpeg", jpeg, PictureFormat::Jpeg, "JPEG", {13, 7}, "JPEG, 13 x 7"},
        {"f.mpo",
         test::buildMpo({jpeg, jpeg}),
         PictureFormat::Mpo,
         "MPO",
         {13, 7},
         "MPO, 2 pictures, 13 x 7\n  picture 1: disparity view, the left eye\n  picture 2: disparity view, the right "
         "eye"},
        {"f.wmf", wmf.bytes(), PictureFormat::Wmf, "WMF", {}, "WMF"},
        {"f.png", test::makePng(p), PictureFormat::Png, "PNG", {13, 7}, "PNG, 13 x 7"},
        {"f.tif", test::makeTiff(tiff), PictureFormat::Tiff, "TIFF", {13, 7}, "TIFF, 13 x 7"},
        {"f.webp",
         test::makeWebp(p.convertToFormat(QImage::Format_ARGB32), true),
         PictureFormat::WebP,
         "WebP",
         {13, 7},
         "WebP, 13 x 7"},
        // 13 x 7 is coded as 14 x 8 and cut back by the file's clap crop.
        // libheif codes a picture of odd sides as a grid over one tile: two items, no group.
        {"f.heic",
         test::makeHeif(p),
         PictureFormat::Heic,
         "HEIC",
         {13, 7},
         "HEIC, 13 x 7\n  items: 1, 2\n  no entity group: one picture, the primary"},
        {"f.avif",
         test::makeHeif(p,
                        [] {
                            test::HeifSpec s;
                            s.av1 = true;
                            return s;
                        }()),
         PictureFormat::Avif,
         "AVIF",
         {13, 7},
         "AVIF, 13 x 7"},
    };
    // The table holds exactly the formats of these rows.
    QCOMPARE(qsizetype(pictureFormats().size()), qsizetype(std::size(rows)));
    // Equal counts alone would not do: a format listed twice here could hide one without a row.
    // Looking up each entry of the table as well means that a newly added format fails this test
    // until it has a row.
    for (const PictureFormatInfo& f : pictureFormats())
        QVERIFY2(std::any_of(std::begin(rows), std::end(rows), [&](const Row& r) { return r.format == f.format; }),
                 f.name);
    for (const Row& r : rows)
        QTest::newRow(r.name) << QString(r.file) << r.bytes << r.format << QString(r.name) << r.size << QString(r.info);
    // Content decides, not the name.
    QTest::newRow("PNG named .jpg") << QString("png.jpg") << test::makePng(p) << PictureFormat::Png << QString("PNG")
                                    << QSize(13, 7) << QString("PNG, 13 x 7");
}

// One table for both programs: the platform's sniffer, name and loader, and what
// duoscope-cli info says of the same file.
void tst_CliCommands::formatTable()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(PictureFormat, format);
    QFETCH(QString, formatName);
    QFETCH(QSize, size);
    QFETCH(QString, info);
    QVERIFY(!bytes.isEmpty());
    // The prefix keeps these files apart from the fixtures that other tests share in dir_.
    const QString file = path("table-" + name);
    test::writeFile(file, bytes);
    // The sniffer gets only the first pictureHeadBytes() bytes and must still decide correctly;
    // the next call must reach the same answer from the file itself.
    QCOMPARE(sniffPictureFormat(bytes.left(pictureHeadBytes())), format);
    QCOMPARE(pictureFormatOfFile(file), format);
    QCOMPARE(pictureFormatName(format), formatName);
    const PictureLoad load = LoadPicture(file);
    QVERIFY2(load.ok(), qPrintable(load.message));
    // For a row with a size, the loader and the quick size query must both agree with it. For the
    // metafile the loaded size is appended to the expected text, so the row's "WMF" becomes "WMF,
    // W x H" and info must report the size at which the loader renders it.
    if (size.isValid()) {
        QCOMPARE(load.picture.size(), size);
        QCOMPARE(pictureSizeOfFile(file), size);
    } else {
        size = load.picture.size();
        info += QString(", %1 x %2").arg(size.width()).arg(size.height());
    }
    QProcess cli;
    cli.start(DUOSCOPE_CLI, {"info", file});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    // The output is compared whole and stderr must be empty, so a library's warning about a sound
    // file would fail the test too.
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()), QString("%1: %2\n").arg(file, info));
    QCOMPARE(QString::fromUtf8(cli.readAllStandardError()), QString());
}

// As in the other test program, a QCoreApplication is enough: pictures are made and compared in
// memory, and no window is opened.
QTEST_GUILESS_MAIN(tst_CliCommands)
#include "tst_cli_commands.moc"
