// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line: which pictures it names, --help and --version, and too
// many arguments; and the named pictures loaded at start as picks in the chooser are.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QLabel>
#include <QMimeDatabase>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "tests/platform/formats/heif_fixtures.h"
#include "app/startup.h"
#include "cli/commands.h"
#include "platform/base/glasses.h"
#include "platform/formats/picturefile.h"
#include "platform/ui/textfit.h"
#include "tests/cli/cli_fixtures.h"
#include "workspace/duoscope.h"
#include "tests/support/imagecompare.h"
#include "tests/support/picture_fixtures.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/toolkit.h"

using namespace duo;
using namespace duo::test;

// Tests the program's start from three sides: the argument readers called directly, the built
// program run as a child process, and a duoscope window in this process given its pictures through
// loadStartPictures. initTestCase fills one temporary folder with small pictures, and the tests
// that name them relative to it first make it the working folder. What the window would say is
// collected in messages_, which cleanup empties between rows, so a test can demand silence or read
// the texts in order. Expected pixels come from the fixtures' own source images, from LoadPicture
// on a matching file, or from the command-line tool.
class tst_CommandLine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void reads_data();
    void reads();
    void withoutToolkitOptions_data();
    void withoutToolkitOptions();
    void answersAsAUnixProgram_data();
    void answersAsAUnixProgram();
    void startLoadsTheNamedPictures();
    void aPictureThatCannotLoadSaysWhyAndTheOthersLoad();
    void eyesNamedAgainstTheirPlaces_data();
    void eyesNamedAgainstTheirPlaces();
    void aStereoFileAloneLoadsBothEyes_data();
    void aStereoFileAloneLoadsBothEyes();
    void aStereoFileRendersAsTheToolMakesIt_data();
    void aStereoFileRendersAsTheToolMakesIt();
    void everyTypeTheDesktopEntryOffersOpens_data();
    void everyTypeTheDesktopEntryOffersOpens();

private:
    // Shared by the whole run: later tests add tool.png and the offered.* samples beside the
    // pictures initTestCase wrote.
    QTemporaryDir dir_;
    // The texts in the order they were said; filled by the answerer that initTestCase installs.
    QStringList messages_;
};

void tst_CommandLine::initTestCase()
{
    applyApplicationLook();
    QVERIFY(dir_.isValid());
    // startLoadsTheNamedPictures compares the loaded eyes with these same noise calls, so a size
    // or third argument changed here must change there too. The two eyes differ in that argument,
    // which lets a test notice them exchanged.
    writeFile(dir_.filePath("r.bmp"), encode(noise(6, 4, 1), "bmp"));
    writeFile(dir_.filePath("l.bmp"), encode(noise(6, 4, 2), "bmp"));
    writeFile(dir_.filePath("c.gif"), tinyGifBytes());
    // Installed once for all tests. It captures this and records the text, so a refusal shows up
    // as an entry in messages_ that a test can check.
    MessageService::setAnswerer([this](const QString& text) { messages_ << text; });
    // Copies of the two eyes under names that tell their side: the pattern is case-sensitive and
    // matches a_left and b_L, which get l.bmp, while a_right and b_R get r.bmp.
    for (const char* name : {"a_left.bmp", "a_right.bmp", "b_R.bmp", "b_L.bmp"})
        QFile::copy(
            dir_.filePath(QString::fromLatin1(name).contains(QRegularExpression("left|_L")) ? "l.bmp" : "r.bmp"),
            dir_.filePath(name));
    // Stereo files: a camera's MPO (its left view first) with its eyes also as files of
    // their own, and side-by-side JPEGs and PNGs, the ".jps" and ".pns" cross-eyed.
    const QByteArray rightJpeg = encode(noise(24, 16, 5), "jpeg", 90);
    const QByteArray leftJpeg = encode(noise(24, 16, 6), "jpeg", 90);
    // The very bytes that go into the MPO below. JPEG is lossy, so the expected eyes are decoded
    // from these files and not taken from the noise they were made of.
    writeFile(dir_.filePath("mpo_r.jpg"), rightJpeg);
    writeFile(dir_.filePath("mpo_l.jpg"), leftJpeg);
    MpoSpec mpo;
    // The order is relied on: with a left eye named beside it, the MPO is expected to give its
    // first picture, here the left view, as the right eye.
    mpo.jpegs = {leftJpeg, rightJpeg};
    writeFile(dir_.filePath("DSCF0042.MPO"), buildMpo(mpo));
    // Smooth enough for a JPEG to keep both eyes apart, different enough to tell them apart.
    QImage pair(64, 24, QImage::Format_RGB32);
    // The left half varies in red and green, the right half holds red at 200 and varies in green
    // and blue. The factors keep the channels in range over 32 columns and 24 rows: 8 * 31 = 248,
    // 10 * 23 = 230 and 9 * 23 = 207.
    for (int y = 0; y < pair.height(); ++y)
        for (int x = 0; x < pair.width(); ++x)
            pair.setPixel(x, y, x < 32 ? qRgb(8 * (x % 32), 10 * y, 40) : qRgb(200, 8 * (x % 32), 9 * y));
    // The same bytes under two suffixes, so that a difference in how they load can come from the
    // name alone.
    for (const char* name : {"pair.jps", "pair.jpg"})
        writeFile(dir_.filePath(name), encode(pair, "jpeg", 95));
    writeFile(dir_.filePath("pair.pns"), encode(pair, "png"));
}

void tst_CommandLine::cleanup()
{
    // Qt Test calls this after each data row as well as after each function. Without it a message
    // expected in one row would fail the next row's check that nothing was said.
    messages_.clear();
}

void tst_CommandLine::reads_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<int>("exitCode"); // -1: the program runs
    QTest::addColumn<QString>("says"); // part of the text printed
    QTest::newRow("nothing") << QStringList{} << QStringList{} << -1 << "";
    QTest::newRow("right only") << QStringList{"r.bmp"} << QStringList{"r.bmp"} << -1 << "";
    QTest::newRow("right, left and centre")
        << QStringList{"r.bmp", "l.bmp", "c.gif"} << QStringList{"r.bmp", "l.bmp", "c.gif"} << -1 << "";
    // The separator itself is not among the pictures; what follows it is taken as a name even with
    // a leading dash.
    QTest::newRow("a name that starts like an option, after --")
        << QStringList{"--", "-odd.bmp"} << QStringList{"-odd.bmp"} << -1 << "";
    QTest::newRow("four pictures are too many")
        << QStringList{"a", "b", "c", "d"} << QStringList{} << 1 << "At most three pictures";
    // One bad name refuses the whole request: r.bmp is not kept either.
    QTest::newRow("an empty file name") << QStringList{"r.bmp", ""} << QStringList{} << 1 << "file name is empty";
    QTest::newRow("--help") << QStringList{"--help"} << QStringList{} << 0 << "[RIGHT [LEFT [CENTER]]]";
    QTest::newRow("the usage line names the program, not its path")
        << QStringList{"--help"} << QStringList{} << 0 << "Usage: duoscope [options] [RIGHT";
    QTest::newRow("-h") << QStringList{"-h"} << QStringList{} << 0 << "The centre picture";
    QTest::newRow("--version") << QStringList{"--version"} << QStringList{} << 0 << "Duoscope";
    QTest::newRow("-V, as duoscope-cli has it") << QStringList{"-V"} << QStringList{} << 0 << "Duoscope";
    QTest::newRow("-v, as Qt programs have it") << QStringList{"-v"} << QStringList{} << 0 << "Duoscope";
    QTest::newRow("--help-all needs Qt's options, which the help has no window for")
        << QStringList{"--help-all"} << QStringList{} << 1 << "help-all";
    // The line breaks at both ends of the expected text pin the notice as a line of its own, not a
    // part of a longer one.
    QTest::newRow("--version names the licence")
        << QStringList{"--version"} << QStringList{} << 0
        << "\nLicense GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n";
    QTest::newRow("an unknown option") << QStringList{"--frobnicate"} << QStringList{} << 1 << "frobnicate";
}

void tst_CommandLine::reads()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, pictures);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    // Started by its path, as from a build folder.
    const StartRequest r = readCommandLine(QStringList{QStringLiteral("/opt/build/app/duoscope")} + arguments);
    // Checked for every row: the folder the program was started from must not show up in the usage
    // line or in a refusal.
    QVERIFY2(!r.output.contains(QStringLiteral("/opt/build")), qPrintable(r.output));
    QCOMPARE(r.pictures, pictures);
    // An exit code that is not set means that the program goes on to open its window; the tables
    // write that as -1.
    QCOMPARE(r.exitCode.value_or(-1), exitCode);
    // For the rows that expect no text this holds whatever was printed, since any string contains
    // the empty one. The next check is what makes those rows demand an empty output.
    QVERIFY2(r.output.contains(says), qPrintable(r.output));
    // Text and exit code go together: a start that goes on prints nothing, and one that ends, with
    // 0 or with 1, has something to say.
    QCOMPARE(r.output.isEmpty(), exitCode < 0);
    // A refusal is also said on its own, for the message box a desktop user sees.
    QCOMPARE(!r.refusal.isEmpty(), exitCode > 0);
    // Guarded because the rows for --help and --version also carry an expected text, but have no
    // refusal to find it in.
    if (exitCode > 0)
        QVERIFY2(r.refusal.contains(says), qPrintable(r.refusal));
}

void tst_CommandLine::withoutToolkitOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("none") << QStringList{"r.bmp", "l.bmp"} << QStringList{"r.bmp", "l.bmp"};
    // An option whose value is a separate argument must take that value along; otherwise
    // "offscreen" and "Fusion" would be left behind and read as pictures.
    QTest::newRow("with their values") << QStringList{"-platform", "offscreen", "r.bmp", "-style", "Fusion"}
                                       << QStringList{"r.bmp"};
    // A value joined by = is within the same argument, so the one after it has to stay: --version
    // survives behind -stylesheet=a.qss.
    QTest::newRow("two dashes, and a value after =")
        << QStringList{"--platform", "offscreen", "-stylesheet=a.qss", "--version"} << QStringList{"--version"};
    // Flags have no value, so the picture after -reverse must not be swallowed as one.
    QTest::newRow("flags") << QStringList{"-reverse", "r.bmp", "--widgetcount"} << QStringList{"r.bmp"};
    QTest::newRow("the program's own options stay")
        << QStringList{"-V", "--no-such-option", "-"} << QStringList{"-V", "--no-such-option", "-"};
    // The separator is kept too, because the reader that comes next still needs it to take -style
    // as a file name.
    QTest::newRow("after --, a file named as an option")
        << QStringList{"--", "-style", "r.bmp"} << QStringList{"--", "-style", "r.bmp"};
}

void tst_CommandLine::withoutToolkitOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, kept);
    // The program's name leads both lists, as it does in real arguments. The duo:: is needed:
    // inside this slot the bare name finds the slot itself, which takes no arguments.
    QCOMPARE(duo::withoutToolkitOptions(QStringList{"duoscope"} + arguments), QStringList{"duoscope"} + kept);
}

namespace {

// The exit code starts at -1 and keeps that value when no terminal could be had and so nothing was
// run.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The built program with no display at all (as over SSH or in a container), or with Qt's
// offscreen one; its standard error a pipe or, with terminal, a terminal of its own. An exit
// code of -1: still running after waitMs (waiting for a click on a message box).
ProgramRun runProgram(const QStringList& arguments, bool terminal, bool display, int waitMs)
{
    ProgramRun r;
    int master = -1, slave = -1;
    if (terminal) {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process. The other side can be opened only after grantpt and unlockpt have succeeded.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return r;
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0)
            return r;
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child would otherwise inherit the display of whoever runs the tests, and the rows
    // without a display would then have one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    if (display)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    // Runs in the child after QProcess has set up its standard streams and just before the program
    // is executed, so this replaces the pipe on standard error. Standard output remains a pipe,
    // and between fork and exec nothing heavier than a plain system call such as dup2 belongs
    // here.
    if (terminal)
        p.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    p.start(QStringLiteral(DUOSCOPE_APP), arguments);
    const bool finished = p.waitForFinished(waitMs);
    // A program still waiting at its message box is ended here, and waited for so that the process
    // is reaped and what it wrote can be read.
    if (!finished) {
        p.kill();
        p.waitForFinished();
    }
    // Uses the result from before the kill, so a program that had to be stopped gives -1, and so
    // does one that crashed.
    r.exitCode = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    // With a terminal the pipe for standard error stayed unused, and the text has to be fetched
    // from the master side. This process closes its own copy of the other side first, so that with
    // the child gone too the terminal counts as hung up.
    if (terminal) {
        ::close(slave);
        char buffer[4096];
        pollfd fd{master, POLLIN, 0};
        // Reads while data arrives within 100 ms. A hang-up without POLLIN also ends the loop, so
        // it cannot spin on a terminal that has been emptied.
        while (::poll(&fd, 1, 100) > 0 && (fd.revents & POLLIN)) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            // A terminal may turn a line feed into a carriage return and line feed, so expected
            // texts are best kept within one line, as those in the table are.
            r.err += QString::fromLocal8Bit(buffer, qsizetype(n));
        }
        ::close(master);
    }
    return r;
}

} // namespace

void tst_CommandLine::answersAsAUnixProgram_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("terminal"); // standard error a terminal
    QTest::addColumn<bool>("display");  // Qt's offscreen display
    QTest::addColumn<int>("exitCode");  // -1: waits for a click on a message box
    QTest::addColumn<QString>("out");   // part of standard output; "" for none
    QTest::addColumn<QString>("err");   // part of standard error; "" for none
    QTest::newRow("--help") << QStringList{"--help"} << false << false << 0 << "Usage: duoscope [options] [RIGHT"
                            << "";
    QTest::newRow("-h in a terminal") << QStringList{"-h"} << true << false << 0 << "The centre picture"
                                      << "";
    // The "0." goes further than the bare name checked in reads_data: a version number has to
    // follow it.
    QTest::newRow("--version") << QStringList{"--version"} << false << false << 0 << "Duoscope 0."
                               << "";
    QTest::newRow("-V") << QStringList{"-V"} << true << false << 0 << "Duoscope 0."
                        << "";
    QTest::newRow("-v") << QStringList{"-v"} << false << false << 0 << "Duoscope 0."
                        << "";
    // Shows that the toolkit's own options are dropped before the program reads its arguments,
    // also when no display is there for the toolkit to start on.
    QTest::newRow("Qt's own option before --version")
        << QStringList{"-style", "Fusion", "--version"} << false << false << 0 << "Duoscope 0."
        << "";
    QTest::newRow("an unknown option in a terminal") << QStringList{"--no-such-option"} << true << false << 1 << ""
                                                     << "Unknown option 'no-such-option'";
    QTest::newRow("too many pictures in a terminal") << QStringList{"a", "b", "c", "d"} << true << false << 1 << ""
                                                     << "At most three pictures";
    QTest::newRow("an unknown option, with no display for a box")
        << QStringList{"--no-such-option"} << false << false << 1 << ""
        << "Unknown option 'no-such-option'";
    // With a display: a box only for a program started with no terminal, as by a file manager.
    QTest::newRow("an unknown option in a terminal, with a display")
        << QStringList{"--no-such-option"} << true << true << 1 << ""
        << "Unknown option 'no-such-option'";
    // The box does not replace the text on standard error: the same sentence is expected there
    // while the program waits.
    QTest::newRow("an unknown option from a file manager waits for its box")
        << QStringList{"--no-such-option"} << false << true << -1 << ""
        << "Unknown option 'no-such-option'";
}

void tst_CommandLine::answersAsAUnixProgram()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, terminal);
    QFETCH(bool, display);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // What answers, answers at once; the box is given a few seconds to show it waits.
    const ProgramRun r = runProgram(arguments, terminal, display, exitCode < 0 ? 3000 : 15000);
    QVERIFY2(r.exitCode == exitCode, qPrintable(QStringLiteral("exit %1: %2").arg(r.exitCode).arg(r.err)));
    // An empty expectation is stricter here than in reads(): it demands that the stream stayed
    // empty, so a refusal printed to standard output fails, and so does help that also writes to
    // standard error.
    QVERIFY2(out.isEmpty() ? r.out.isEmpty() : r.out.contains(out), qPrintable(r.out));
    QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.contains(err), qPrintable(r.err));
}

void tst_CommandLine::startLoadsTheNamedPictures()
{
    // Named relative to the working folder, as a shell passes them.
    QVERIFY(QDir::setCurrent(dir_.path()));
    duoscope w;
    w.show();
    // Relative and absolute names are mixed on purpose, since the checks below expect the same
    // kind of result from both.
    loadStartPictures(w, {"r.bmp", dir_.filePath("l.bmp"), "c.gif"});
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    QCOMPARE(w.Label1->text(), QStringLiteral("r.bmp"));
    // PRightImage holds the full path although the right eye was named relative to the folder,
    // while LeftImage holds the bare name although the left eye was given by its full path.
    QCOMPARE(w.PRightImage, Variant(QDir::toNativeSeparators(dir_.filePath("r.bmp"))));
    QCOMPARE(w.LeftImage, Variant(QStringLiteral("l.bmp")));
    QCOMPARE(w.CenterImage, QStringLiteral("c.gif"));
    DUO_COMPARE_IMAGES(w.Rightpick->picture().image(), noise(6, 4, 1));
    DUO_COMPARE_IMAGES(w.Leftpick->picture().image(), noise(6, 4, 2));
    DUO_COMPARE_IMAGES(w.MainImage1->picture().image(), tinyGifPixels());
    // The last eye loaded is in the main surface until the centre picture replaced it.
    DUO_COMPARE_IMAGES(w.IMainImage.picture().image(), tinyGifPixels());
}

void tst_CommandLine::aPictureThatCannotLoadSaysWhyAndTheOthersLoad()
{
    QVERIFY(QDir::setCurrent(dir_.path()));
    duoscope w;
    w.show();
    // The right and centre names have no file in the folder; the good left eye stands between
    // them, so it must load after one failure and before another.
    loadStartPictures(w, {"missing.bmp", "l.bmp", "r.bmp.txt"});
    // One message for each picture that failed, in the order right, then centre.
    QCOMPARE(messages_.size(), 2);
    // The message gives the full path, though the name was passed without a folder.
    QVERIFY2(messages_[0].contains(QDir::toNativeSeparators(dir_.filePath("missing.bmp"))), qPrintable(messages_[0]));
    QVERIFY2(messages_[1].contains(QStringLiteral("\"Center\"")), qPrintable(messages_[1]));
    // A place whose picture failed keeps its initial caption; only the left one changes to a file
    // name.
    QCOMPARE(w.Label1->text(), QStringLiteral("Right"));
    QCOMPARE(w.Label2->text(), QStringLiteral("l.bmp"));
    QCOMPARE(w.Label3->text(), QStringLiteral("Center"));
}

void tst_CommandLine::eyesNamedAgainstTheirPlaces_data()
{
    QTest::addColumn<QStringList>("pictures");
    // Otherwise the index of the answer chosen: 0 exchanges the two, 1 keeps them as given, 2
    // cancels.
    QTest::addColumn<int>("answer");    // -1: no question is asked
    QTest::addColumn<QString>("right"); // the file that loads as "Right", or "" for none
    QTest::addColumn<QString>("left");
    QTest::newRow("words against their places, exchanged")
        << QStringList{"a_left.bmp", "a_right.bmp"} << 0 << "a_right.bmp"
        << "a_left.bmp";
    QTest::newRow("words against their places, as given")
        << QStringList{"a_left.bmp", "a_right.bmp"} << 1 << "a_left.bmp"
        << "a_right.bmp";
    QTest::newRow("words against their places, cancelled") << QStringList{"a_left.bmp", "a_right.bmp"} << 2 << ""
                                                           << "";
    // The centre picture is named so that cancelling can be seen to hold it back as well.
    QTest::newRow("letters against their places, with a centre")
        << QStringList{"b_L.bmp", "b_R.bmp", "c.gif"} << 2 << ""
        << "";
    QTest::newRow("names in their places") << QStringList{"a_right.bmp", "a_left.bmp"} << -1 << "a_right.bmp"
                                           << "a_left.bmp";
    // A bare l or r as the whole name is expected to raise no question, unlike the _L and _R
    // endings above. The pictures load in the places they were given.
    QTest::newRow("names that say nothing") << QStringList{"l.bmp", "r.bmp"} << -1 << "l.bmp"
                                            << "r.bmp";
}

void tst_CommandLine::eyesNamedAgainstTheirPlaces()
{
    QFETCH(QStringList, pictures);
    QFETCH(int, answer);
    QFETCH(QString, right);
    QFETCH(QString, left);
    QVERIFY(QDir::setCurrent(dir_.path()));
    QStringList asked;
    // Stands in for the user. A question that does not offer exactly three answers gets -1, which
    // none of the asking rows uses as its choice, so a changed set of answers is noticed.
    MessageService::setChooser([&](const QString& text, const QStringList& answers) {
        asked << text;
        return answers.size() == 3 ? answer : -1;
    });
    duoscope w;
    w.show();
    loadStartPictures(w, pictures);
    // The chooser refers to this function's local variables, so it is taken away before they go
    // out of scope.
    MessageService::setChooser({});
    QCOMPARE(asked.size(), answer < 0 ? 0 : 1);
    if (answer >= 0) {
        // The question names both files, so the user knows which two are meant.
        QVERIFY2(asked[0].contains(pictures[0]) && asked[0].contains(pictures[1]), qPrintable(asked[0]));
    }
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    QCOMPARE(w.Label1->text(), right.isEmpty() ? QStringLiteral("Right") : right);
    QCOMPARE(w.Label2->text(), left.isEmpty() ? QStringLiteral("Left") : left);
    // Nothing at all loads when the user cancels, the centre picture included.
    if (right.isEmpty())
        QCOMPARE(w.Label3->text(), QStringLiteral("Center"));
}

void tst_CommandLine::aStereoFileAloneLoadsBothEyes_data()
{
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QString>("rightCaption"); // empty: the stereo file's "NAME (right)"
    QTest::addColumn<QImage>("right");
    QTest::addColumn<QImage>("left"); // null: "Left" is not loaded
    // Decoded from the single files, whose bytes are those inside the MPO, so the comparison can
    // be exact in spite of JPEG's loss.
    const QImage mpoRight = LoadPicture(dir_.filePath("mpo_r.jpg")).picture.image();
    const QImage mpoLeft = LoadPicture(dir_.filePath("mpo_l.jpg")).picture.image();
    const QImage jpeg = LoadPicture(dir_.filePath("pair.jps")).picture.image();
    const QImage png = LoadPicture(dir_.filePath("pair.pns")).picture.image();
    QTest::newRow("a camera's MPO") << QStringList{"DSCF0042.MPO"} << QString() << mpoRight << mpoLeft;
    // Cross-eyed order: of the 64 columns, 0 to 31 are the right eye and 32 to 63 the left.
    QTest::newRow(".jps: the right eye on the left")
        << QStringList{"pair.jps"} << QString() << jpeg.copy(0, 0, 32, 24) << jpeg.copy(32, 0, 32, 24);
    QTest::newRow(".pns likewise") << QStringList{"pair.pns"} << QString() << png.copy(0, 0, 32, 24)
                                   << png.copy(32, 0, 32, 24);
    // The bytes are those of pair.jps, yet the whole 64 by 24 picture goes to the right eye and
    // the left place stays free.
    QTest::newRow("a side-by-side .jpg is one picture") << QStringList{"pair.jpg"} << "pair.jpg" << jpeg << QImage();
    // A second name turns the splitting off: the MPO then counts as one picture, and that is its
    // first one, the left view.
    QTest::newRow("an MPO with a left eye named is the right eye")
        << QStringList{"DSCF0042.MPO", "l.bmp"} << "DSCF0042.MPO" << mpoLeft << noise(6, 4, 2);
}

void tst_CommandLine::aStereoFileAloneLoadsBothEyes()
{
    QFETCH(QStringList, pictures);
    QFETCH(QString, rightCaption);
    QFETCH(QImage, right);
    QFETCH(QImage, left);
    QVERIFY(QDir::setCurrent(dir_.path()));
    duoscope w;
    w.show();
    loadStartPictures(w, pictures);
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    // Both eyes of a stereo file are expected to report this one path, in the tooltips and in the
    // path fields alike.
    const QString full = QDir::toNativeSeparators(dir_.filePath(pictures[0]));
    if (rightCaption.isEmpty()) {
        QCOMPARE(labelCaption(w.Label1), pictures[0] + QStringLiteral(" (right)"));
        QCOMPARE(labelCaption(w.Label2), pictures[0] + QStringLiteral(" (left)"));
        QCOMPARE(w.Label1->toolTip(), full);
        QCOMPARE(w.Label2->toolTip(), full);
        QCOMPARE(w.PLeftImage, Variant(full));
    } else {
        QCOMPARE(labelCaption(w.Label1), rightCaption);
    }
    QCOMPARE(w.PRightImage, Variant(full));
    QCOMPARE(w.Label3->text(), QStringLiteral("Center"));
    DUO_COMPARE_IMAGES(w.Rightpick->picture().image(), right);
    // The picture shown in the pick and the surface held for the eye are separate objects, so both
    // are compared.
    DUO_COMPARE_IMAGES(w.IrightImage.Image().image(), right);
    // For a single picture the left place must still have its initial caption.
    if (left.isNull()) {
        QCOMPARE(w.Label2->text(), QStringLiteral("Left"));
    } else {
        DUO_COMPARE_IMAGES(w.Leftpick->picture().image(), left);
        DUO_COMPARE_IMAGES(w.IleftImage.Image().image(), left);
    }
}

void tst_CommandLine::aStereoFileRendersAsTheToolMakesIt_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QPoint>("offset");
    // No shift, one with both parts positive and one with both negative, so that either eye is the
    // one pushed past the frame's edge.
    for (const char* file : {"pair.jps", "DSCF0042.MPO"})
        for (const QPoint offset : {QPoint(0, 0), QPoint(5, 3), QPoint(-4, -2)})
            QTest::addRow("%s, (%d, %d)", file, offset.x(), offset.y()) << QString::fromLatin1(file) << offset;
}

// "duoscope FILE", an offset and "Render" against "duoscope-cli anaglyph FILE" with the
// window's glasses (Blue/Red: red over the right eye, cyan-red to the tool) and its frame.
void tst_CommandLine::aStereoFileRendersAsTheToolMakesIt()
{
    QFETCH(QString, file);
    QFETCH(QPoint, offset);
    QVERIFY(QDir::setCurrent(dir_.path()));
    duoscope w;
    w.show();
    // The tool is told cyan-red below; if the window started with other glasses the two pictures
    // could not agree, and this says so before any pixels are compared.
    QCOMPARE(w.GlassTyp, Glasses::BlueRed);
    loadStartPictures(w, {file});
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    // The offset goes in through the window's text fields and a real click, so reading those
    // fields is tested along with the rendering.
    w.xtexta->setText(QString::number(offset.x()));
    w.ytexta->setText(QString::number(offset.y()));
    QTest::mouseClick(w.RenImagBut, Qt::LeftButton);
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    const QImage window = w.MainImage1->picture().image();

    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    cli::Console console{outStream, errStream};
    const QString made = dir_.filePath(QStringLiteral("tool.png"));
    // The rows share one output name. Without this, a run that wrote nothing could be compared
    // with the picture left by the row before.
    QFile::remove(made);
    // Called in this process with its streams caught in strings. The row (-4, -2) becomes the
    // argument "-4,-2" to --offset.
    const int status = cli::runCli({"duoscope-cli", "anaglyph", file, "--glasses", "cyan-red", "--keep-frame",
                                    "--offset", QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y()), "-o", made},
                                   console);
    errStream.flush();
    QVERIFY2(status == 0, qPrintable(err));
    const QImage tool(made);
    // Makes sure that the click gave a picture at all before the two are compared.
    QVERIFY(!window.isNull());
    // Brought to RGB32 so that the pixel format the PNG is read back in has no part in the result.
    DUO_COMPARE_IMAGES(tool.convertToFormat(QImage::Format_RGB32), window);
}

void tst_CommandLine::everyTypeTheDesktopEntryOffersOpens_data()
{
    QTest::addColumn<QString>("type");
    QFile entry(QStringLiteral(DUOSCOPE_DESKTOP_ENTRY));
    QVERIFY2(entry.open(QIODevice::ReadOnly), qPrintable(entry.fileName()));
    QStringList types;
    // mid(9) drops the nine characters of "MimeType=". A list such as "image/bmp;image/png;" gives
    // two types, as the empty part after the last semicolon is skipped.
    for (const QByteArray& line : entry.readAll().split('\n'))
        if (line.startsWith("MimeType="))
            types = QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // A missing key or an empty list fails here with a clear message, where it would otherwise
    // leave the test without rows.
    QVERIFY2(!types.isEmpty(), "the desktop entry offers no type");
    for (const QString& type : types)
        QTest::newRow(qPrintable(type)) << type;
}

// What a file manager does with the entry: a file of a type it offers, passed to the program
// as its one picture. The sample's type is told by the shared MIME database, as a file
// manager tells it.
void tst_CommandLine::everyTypeTheDesktopEntryOffersOpens()
{
    QFETCH(QString, type);
    const QMimeDatabase mime;
    // An alias is resolved to its main type, so the branches below compare known.name() and not
    // the text of the entry.
    const QMimeType known = mime.mimeTypeForName(type);
    QVERIFY2(known.isValid(), qPrintable(type + QStringLiteral(" is not in the shared MIME database")));
    const QImage img = noise(10, 7, 4);
    QString suffix;
    QByteArray bytes;
    // Each branch sets suffix and bytes in one statement through the comma operator. A type newly
    // added to the desktop entry needs a branch here too, or the test ends in the QFAIL below.
    if (known.name() == QLatin1String("image/bmp"))
        suffix = QStringLiteral("bmp"), bytes = encode(img, "bmp");
    else if (known.name() == QLatin1String("image/gif"))
        suffix = QStringLiteral("gif"), bytes = tinyGifBytes();
    else if (known.name() == QLatin1String("image/jpeg"))
        suffix = QStringLiteral("jpg"), bytes = encode(img, "jpeg", 90);
    else if (known.name() == QLatin1String("image/png"))
        suffix = QStringLiteral("png"), bytes = encode(img, "png");
    else if (known.name() == QLatin1String("image/tiff"))
        suffix = QStringLiteral("tif"), bytes = encode(img, "tiff");
    else if (known.name() == QLatin1String("image/webp"))
        suffix = QStringLiteral("webp"), bytes = encode(img, "webp", 100);
    // The shared MIME database takes image/heic for an alias of image/heif.
    else if (known.name() == QLatin1String("image/heif"))
        suffix = QStringLiteral("heic"), bytes = duo::test::makeHeif(img);
    else if (known.name() == QLatin1String("image/avif"))
        suffix = QStringLiteral("avif"), bytes = duo::test::makeHeif(img, [] {
                                             duo::test::HeifSpec s;
                                             s.av1 = true;
                                             return s;
                                         }());
    else
        QFAIL(qPrintable(QStringLiteral("no sample file of %1 (%2)").arg(type, known.name())));
    const QString name = QStringLiteral("offered.") + suffix;
    const QString file = dir_.filePath(name);
    writeFile(file, bytes);
    // Checks the sample before the program: if the database saw another type in this file, the
    // rest would test the wrong thing.
    QCOMPARE(mime.mimeTypeForFile(file).name(), known.name());

    duoscope w;
    w.show();
    loadStartPictures(w, {file});
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    QCOMPARE(labelCaption(w.Label1), name);
    // The reference is the file as LoadPicture reads it, not img: a JPEG at quality 90 changes the
    // pixels, and the GIF sample is a different picture altogether.
    const PictureLoad expected = LoadPicture(file);
    // A reference that did not load is reported with its own message, apart from a fault in the
    // window.
    QVERIFY2(expected.ok(), qPrintable(expected.message));
    QVERIFY(!w.Rightpick->picture().isEmpty());
    DUO_COMPARE_IMAGES(w.Rightpick->picture().image(), expected.picture.image());
}

// Supplies main with the application object that widgets need. As the Q_OBJECT class is defined in
// a source file, its .moc has to be included after the class.
QTEST_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
