// SPDX-License-Identifier: GPL-3.0-or-later
// Tuning anaglyphs to a user's glasses and cameras: a matrix of their own from a file (its
// format, its refusals naming the line, and that it projects as the built-in methods do),
// the calibration card, and the colour match of the eyes, through the library and through
// the command line.
#include <array>
#include <cmath>

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include "tests/cli/cli_run.h"

#include "image_fun/anaglyph_methods.h"
#include "cli/commands.h"
#include "cli/matrix_file.h"
#include "cli/testcard.h"
#include "platform/base/glasses.h"
#include "tests/support/picture_fixtures.h"

using namespace duo;
using namespace duo::cli;

namespace {

using Run = duo::test::CliRun;

// Builds a matrix from its three output rows, red, green and blue. The six numbers of a row weigh
// the left eye's r g b first and then the right eye's, so the 1 in {0, 0, 0, 1, 0, 0} picks the
// right eye's red.
EyeMatrix rows(std::array<float, 6> r, std::array<float, 6> g, std::array<float, 6> b)
{
    return EyeMatrix{r, g, b};
}

// One colour throughout, so a test may sample wherever it likes and the offset between two such
// eyes cannot change the result. The default 12 x 8 is large enough for the pixel (5, 5) read
// later.
QImage flat(QRgb c, int w = 12, int h = 8)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// A scene of smooth ramps in every channel; an eye is a part of it.
QImage scene(int w, int h)
{
    // Dividing by w - 1, h - 1 and w + h - 2 makes the last column, row and corner reach exactly
    // 255. Both sides must therefore be at least 2, or the division is by zero.
    QImage s(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.setPixel(x, y, qRgb(x * 255 / (w - 1), y * 255 / (h - 1), (x + y) * 255 / (w + h - 2)));
    return s;
}

// A second camera's darker, warmer take.
QImage darkerAndWarmer(const QImage& in)
{
    // Each channel goes through a straight line of its own, so a match made channel by channel can
    // undo it to within rounding. No clamp is needed: the highest red is 10 + 0.85 * 255 = 226.75,
    // stored as 227, and nothing falls below 0.
    QImage out(in.size(), QImage::Format_RGB32);
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x) {
            const QRgb p = in.pixel(x, y);
            out.setPixel(x, y,
                         qRgb(int(std::lround(10 + 0.85 * qRed(p))), int(std::lround(0.7 * qGreen(p))),
                              int(std::lround(0.6 * qBlue(p)))));
        }
    return out;
}

} // namespace

// Lets the test tables hold EyeMatrix columns through addColumn and QFETCH. The macro specialises
// a Qt template, so it has to stand outside the unnamed namespace and ahead of the first table
// that uses the type.
Q_DECLARE_METATYPE(EyeMatrix)

class tst_CliCalibration : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot once before the others, then runs the tests in the order declared
    // here. A slot ending in _data fills the table for the test of the same name, which then runs
    // once per row.
    void initTestCase();
    void matrixText_data();
    void matrixText();
    void matrixTextRefused_data();
    void matrixTextRefused();
    void matrixFilesRefused();
    void matrixProjectsAsTheMethods_data();
    void matrixProjectsAsTheMethods();
    void matrixRoundsAndClamps_data();
    void matrixRoundsAndClamps();
    void matrixOnTheCommandLine();
    void matrixFileRefusedOnTheCommandLine_data();
    void matrixFileRefusedOnTheCommandLine();
    void testCardPatches_data();
    void testCardPatches();
    void testCardOnTheCommandLine_data();
    void testCardOnTheCommandLine();
    void matchColoursOnTheCommandLine_data();
    void matchColoursOnTheCommandLine();
    void anaglyphInSrgb_data();
    void anaglyphInSrgb();

private:
    // Runs the command line program on the shared folder. The arguments write "@/name" for the
    // file that path("name") finds, so a test can save an input by one and pass it by the other.
    Run run(QStringList args);
    QString path(const QString& name) const { return dir_.filePath(name); }
    bool writeFile(const QString& name, const QByteArray& bytes) const
    {
        // A failed open and a short write both give false, so callers wrap this in QVERIFY. An
        // existing file is emptied first, and f closes on return, which puts the bytes on disk
        // before a command reads them.
        QFile f(path(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // One folder serves the whole run and is deleted with the object. Files outlive the test or
    // row that wrote them, so a test that expects a file to be absent must remove it first or use
    // a name no other test writes.
    QTemporaryDir dir_;
};

Run tst_CliCalibration::run(QStringList args)
{
    return test::runCliIn(dir_.path(), args);
}

void tst_CliCalibration::initTestCase()
{
    // A failure here makes Qt Test skip the remaining tests, which could not write their files
    // anyway.
    QVERIFY(dir_.isValid());
}

void tst_CliCalibration::matrixText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<EyeMatrix>("matrix");
    // The three texts below spell this one matrix in different ways, so whatever the layout, the
    // parser has to arrive at the same eighteen numbers.
    const EyeMatrix m = rows({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {-1, 0, 1, 2, -2, 0.25f}, {1e-2f, 0, 0, 0, 0, 1});
    QTest::newRow("plain") << QByteArray("0.1 0.2 0.3 0.4 0.5 0.6\n-1 0 1 2 -2 0.25\n1e-2 0 0 0 0 1\n") << m;
    // Commas and spaces are mixed within one line, a comment follows the numbers on another, and
    // one "blank" line holds spaces. The spellings .25 and +1 stand for 0.25 and 1.
    QTest::newRow("comments, blank lines, commas, tabs, no last newline")
        << QByteArray("# my glasses, measured\n\n0.1, 0.2, 0.3,  0.4 0.5 0.6 # red\n\t-1\t0\t1\t2\t-2\t.25\n"
                      "   \n1e-2,0,0,0,0,+1")
        << m;
    // The carriage return before each line feed must count as space, or it would stick to the
    // sixth number of the row.
    QTest::newRow("Windows line ends") << QByteArray(
        "0.1 0.2 0.3 0.4 0.5 0.6\r\n-1 0 1 2 -2 0.25\r\n1e-2 0 0 0 0 1\r\n")
                                       << m;
}

void tst_CliCalibration::matrixText()
{
    QFETCH(QByteArray, text);
    QFETCH(EyeMatrix, matrix);
    const MatrixParse r = parseMatrix(text);
    // The verdict is checked before the matrix is dereferenced, since a refused text has none to
    // give. On failure the parser's own reason is printed.
    QVERIFY2(r.ok(), qPrintable(r.reason));
    QCOMPARE(*r.matrix, matrix);
}

void tst_CliCalibration::matrixTextRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");
    // The row carries its own line feed, so row + "\n" + row puts a blank line between two rows.
    // The expected numbers count lines of the file and not rows: blank lines and comments are
    // counted too.
    const QByteArray row("1 0 0 0 0 0\n");
    QTest::newRow("empty") << QByteArray("# nothing\n\n") << "holds no rows";
    QTest::newRow("a row short") << QByteArray("1 0 0 0 0 0\n# note\n0 1 0 0 0\n")
                                 << "line 3 has 5 numbers, a row needs 6";
    // Refused at the first line, without waiting to see that nine numbers were given in all.
    QTest::newRow("three per row, as one eye's matrix")
        << QByteArray("1 0 0\n0 1 0\n0 0 1\n") << "line 1 has 3 numbers";
    QTest::newRow("two rows only") << row + "\n" + row << "it ends after line 3 with 2 of the three rows";
    QTest::newRow("a fourth row") << row + row + row + "\n" + row << "line 5: a fourth row";
    // The third entry is the capital letter O, easily typed for a zero.
    QTest::newRow("a word") << row + QByteArray("0 1 O 0 0 0\n") + row << "line 2: 'O' is not a number";
    // Infinity is turned away by the range rule, with the same wording as a number that is too
    // large, and not as an unknown word.
    QTest::newRow("not finite") << row + row + QByteArray("0 0 inf 0 0 0\n") << "line 3: inf is outside -1000 to 1000";
    QTest::newRow("far too large") << QByteArray("1e9 0 0 0 0 0\n") + row + row << "line 1: 1e9 is outside";
}

void tst_CliCalibration::matrixTextRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    const MatrixParse r = parseMatrix(text);
    QVERIFY(!r.ok());
    QVERIFY2(r.reason.contains(reason), qPrintable(r.reason));
}

void tst_CliCalibration::matrixFilesRefused()
{
    // Tests the reader directly, without the command line. Its message opens with the path in the
    // platform's own separators, so the expected text has to be converted in the same way.
    const MatrixRead missing = readMatrixFile(path("none.txt"));
    QVERIFY(!missing.ok());
    QVERIFY2(missing.message.startsWith(QStringLiteral("Cannot read the matrix file %1: it does not exist")
                                            .arg(QDir::toNativeSeparators(path("none.txt")))),
             qPrintable(missing.message));
    QVERIFY(writeFile("picture.png", test::encode(flat(qRgb(1, 2, 3)), "png")));
    const MatrixRead picture = readMatrixFile(path("picture.png"));
    QVERIFY(!picture.ok());
    QVERIFY2(picture.message.contains("not a text file"), qPrintable(picture.message));
    // 70 * 1024 is 71680 bytes, above the limit of 64 KiB (65536). The content is all spaces, so
    // "too large" must win over the complaint that there are no rows.
    QVERIFY(writeFile("huge.txt", QByteArray(70 * 1024, ' ')));
    QVERIFY(readMatrixFile(path("huge.txt")).message.contains("too large"));
    // The parser's reason has to come through the file reader unchanged, with a full stop added at
    // the end.
    QVERIFY(writeFile("short.txt", "1 0 0 0 0 0\n1 0 0 0 0 0\n"));
    const MatrixRead shortFile = readMatrixFile(path("short.txt"));
    QVERIFY2(shortFile.message.endsWith("it ends after line 2 with 2 of the three rows."),
             qPrintable(shortFile.message));
}

void tst_CliCalibration::matrixProjectsAsTheMethods_data()
{
    QTest::addColumn<QString>("glasses");
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("gamma");
    QTest::addColumn<EyeMatrix>("matrix");
    // Red from the right eye, green and blue from the left.
    const EyeMatrix redRight = rows({0, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0});
    // The mirror of the matrix above: red comes from column 0, the left eye's red, green and blue
    // from columns 4 and 5, the right eye's.
    const EyeMatrix redLeft = rows({1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1});
    QTest::newRow("channels, red lens right") << "blue-red"
                                              << "channels" << false << redRight;
    QTest::newRow("channels, red lens left") << "red-blue"
                                             << "channels" << false << redLeft;
    // Dubois's red-cyan pair, the red lens over the left eye: its red matrix on the left.
    const EyeMatrix dubois = rows({0.4561f, 0.500484f, 0.176381f, -0.0434706f, -0.0879388f, -0.00155529f},
                                  {-0.0400822f, -0.0378246f, -0.0157589f, 0.378476f, 0.73364f, -0.0184503f},
                                  {-0.0152161f, -0.0205971f, -0.00546856f, -0.0721527f, -0.112961f, 1.2264f});
    // Each row of this matrix adds up to about 1 over both eyes (red: 1.133 - 0.133), so a grey
    // that is the same in both eyes stays that grey.
    QTest::newRow("dubois, red lens left") << "red-blue"
                                           << "dubois" << false << dubois;
    // The same numbers again, with the sums now done in linear light: the gamma setting has to
    // apply to a user's matrix just as it does to the built-in method.
    QTest::newRow("dubois in linear light") << "red-blue"
                                            << "dubois" << true << dubois;
    // The window's glasses: red over the right eye, so the red matrix takes the right eye.
    EyeMatrix swapped{};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c) {
            // Exchanges the left and right halves of a row: swapped[0][3], the right eye's red,
            // becomes 0.4561, and swapped[0][0] becomes -0.0434706.
            swapped[r][c] = dubois[r][c + 3];
            swapped[r][c + 3] = dubois[r][c];
        }
    QTest::newRow("dubois, red lens right") << "blue-red"
                                            << "dubois" << false << swapped;
}

void tst_CliCalibration::matrixProjectsAsTheMethods()
{
    QFETCH(QString, glasses);
    QFETCH(QString, method);
    QFETCH(bool, gamma);
    QFETCH(EyeMatrix, matrix);
    // The eyes differ in size on purpose. With no offset, the right one limits the shared area
    // across (40 against 44) and the left one limits it down (28 against 30).
    const Picture right(test::noise(40, 30, 21));
    const Picture left(test::noise(44, 28, 22));
    // No shift, a shift forward and a shift back on both axes, so that each edge of either eye
    // gets to bound the overlap.
    for (const auto& [dx, dy] : {std::pair{0, 0}, {5, 3}, {-4, -2}}) {
        AnaglyphOptions builtIn;
        // The parse results are dereferenced unchecked, so the names in the table must be ones
        // these parsers accept.
        builtIn.lenses = *parseLensPair(glasses);
        builtIn.method = *parseAnaglyphMethod(method);
        builtIn.gammaCorrect = gamma;
        builtIn.dx = std::int16_t(dx);
        builtIn.dy = std::int16_t(dy);
        // Copying the options keeps lenses, gamma and offset equal on both sides, which leaves the
        // matrix as the one thing that can make the pictures differ.
        AnaglyphOptions own = builtIn;
        own.method = AnaglyphMethod::Grey; // the matrix replaces whatever method is set
        own.matrix = matrix;
        const Picture a = renderAnaglyph(right, left, builtIn);
        const Picture b = renderAnaglyph(right, left, own);
        // Two empty pictures would have equal sizes and no pixels to compare, and the test would
        // pass without testing anything.
        QVERIFY(!a.isEmpty());
        QCOMPARE(b.size(), a.size());
        // The file's numbers are the printed ones; the built-in floats agree to the last level.
        int worst = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.image().pixel(x, y), q = b.image().pixel(x, y);
                worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                  std::abs(qBlue(p) - qBlue(q))});
            }
        // No tolerance is given: a single channel of a single pixel one level off fails the row.
        // The offset goes into the message because the loop runs inside one table row, whose name
        // does not tell it.
        QVERIFY2(worst == 0, qPrintable(QStringLiteral("offset %1,%2: %3 levels apart").arg(dx).arg(dy).arg(worst)));
    }
}

void tst_CliCalibration::matrixRoundsAndClamps_data()
{
    // Red, green and blue of the first row: 0.5 * 3 = 1.5 rounds to 2, 2 * 100 = 200, and 2 * 200
    // = 400 is held at 255.
    QTest::addColumn<EyeMatrix>("matrix");
    QTest::addColumn<QRgb>("expected");
    // left (3, 100, 200), right (40, 0, 255)
    QTest::newRow("halves round to nearest, above 255 held")
        << rows({0.5f, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}, {0, 0, 2, 0, 0, 0}) << qRgb(2, 200, 255);
    // Red is -1 * 40, held at 0. Green takes 0.5 * 100 from the left eye and 0.25 * 40 from the
    // right eye's red, 60 together. Blue is 0.5 * 200 - 0.2 * 255 = 49.
    QTest::newRow("below 0 held, eyes add")
        << rows({0, 0, 0, -1, 0, 0}, {0, 0.5f, 0, 0.25f, 0, 0}, {0, 0, 0.5f, 0, 0, -0.2f}) << qRgb(0, 60, 49);
}

void tst_CliCalibration::matrixRoundsAndClamps()
{
    QFETCH(EyeMatrix, matrix);
    QFETCH(QRgb, expected);
    // Everything but the matrix stays at its default, and the expected colours rest on that: they
    // are sums of the stored levels, with no conversion to linear light.
    AnaglyphOptions o;
    o.matrix = matrix;
    // The right eye is the first argument and the left eye the second, the reverse of the column
    // order in the matrix.
    const Picture out = renderAnaglyph(Picture(flat(qRgb(40, 0, 255))), Picture(flat(qRgb(3, 100, 200))), o);
    QCOMPARE(out.image().pixel(5, 5), expected);
}

void tst_CliCalibration::matrixOnTheCommandLine()
{
    const QImage right = test::noise(30, 20, 5), left = test::noise(30, 20, 6);
    QVERIFY(right.save(path("r.png")) && left.save(path("l.png")));
    // Fully written out, the rows are red = left red, green = half the right green and blue = half
    // the right blue. The double space merely parts the two eyes for the reader.
    QVERIFY(writeFile("mine.txt",
                      "# red from the left, green and blue from the right, halved\n"
                      "1 0 0  0 0 0\n0 0 0  0 0.5 0\n0 0 0  0 0 0.5\n"));
    const Run ok =
        run({"anaglyph", "@/r.png", "@/l.png", "--matrix", "@/mine.txt", "--offset", "2,1", "-o", "@/out.png"});
    QCOMPARE(ok.status, ExitOk);
    QVERIFY2(ok.err.isEmpty(), qPrintable(ok.err));
    const QImage out(path("out.png"));
    // The offset costs its own size on each axis: 30 - 2 = 28 and 20 - 1 = 19.
    QCOMPARE(out.size(), QSize(28, 19));
    // Default glasses: the left eye is read at x + 2, y + 1.
    for (const QPoint& pt : {QPoint(0, 0), QPoint(13, 7), QPoint(27, 18)}) {
        // The last point tried, (27, 18), is the output's far corner and reads the left eye at
        // (29, 19), its own last pixel, so a shift wrong by one would show.
        const QRgb l = left.pixel(pt + QPoint(2, 1)), r = right.pixel(pt);
        QCOMPARE(out.pixel(pt), qRgb(qRed(l), int(std::lround(qGreen(r) * 0.5)), int(std::lround(qBlue(r) * 0.5))));
    }

    QVERIFY(writeFile("bad.txt", "1 0 0 0 0 0\n0 1 0 0 0 0\n0 0 1 0 0\n"));
    // QFile::copy does not overwrite and returns false when the target exists, so kept.png must
    // not have been made earlier in the run.
    QVERIFY(QFile::copy(path("out.png"), path("kept.png")));
    // The bytes as they were before the refused runs. The lambda closes the file again before a
    // command is told to write to it.
    const QByteArray kept = [&] {
        QFile f(path("kept.png"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    struct Refusal {
        QStringList args;
        int status;
        QString reason;
    };
    // In the last case mine.txt is a good matrix, already used above, so the clash of the two
    // options is what gets refused.
    const Refusal refusals[] = {
        {{"--matrix", "@/bad.txt"}, ExitBadArgument, "bad.txt: line 3 has 5 numbers"},
        {{"--matrix", "@/none.txt"}, ExitFileProblem, "none.txt: it does not exist."},
        {{"--matrix", "@/mine.txt", "--method", "dubois"}, ExitBadArgument, "give --method or --matrix, not both"},
    };
    for (const Refusal& r : refusals) {
        // The output is a file that already exists. A refused run must tell its reason in one line
        // on the error stream and leave that file as it was, byte for byte.
        const Run bad = run(QStringList{"anaglyph", "@/r.png", "@/l.png", "-o", "@/kept.png"} + r.args);
        QCOMPARE(bad.status, r.status);
        QVERIFY2(bad.err.contains(r.reason) && bad.err.count('\n') == 1, qPrintable(bad.err));
        QFile f(path("kept.png"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), kept);
    }
    // The help documents the format.
    const Run help = run({"anaglyph", "--help"});
    QVERIFY(help.out.contains("--matrix <FILE>"));
    QVERIFY(help.out.contains("three lines of six numbers"));
}

// A matrix file whose content is wrong is a setting the user gave wrong (status 1), its line
// named; one that cannot be read at all is a file problem (status 2).
void tst_CliCalibration::matrixFileRefusedOnTheCommandLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("kind"); // file, missing or folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");

    const QByteArray row("1 0 0 0 0 0\n");
    // Adds a row for a file that can be read but holds a wrong matrix, so these cases share one
    // status. The missing file and the folder are added by hand below, with the other status.
    auto content = [](const char* name, const QByteArray& text, const QString& reason) {
        QTest::newRow(name) << text << "file" << int(ExitBadArgument) << reason;
    };
    // The reasons in this table are complete, since the test compares the whole message and does
    // not look for a part of it.
    content("a row short", row + row + "0 0 1 0 0\n",
            "line 3 has 5 numbers, a row needs 6 (the left eye's r g b, then the right eye's)");
    content("a word", row + "# red\n0 1 O 0 0 0\n" + row, "line 3: 'O' is not a number");
    content("out of range", "1e9 0 0 0 0 0\n" + row + row, "line 1: 1e9 is outside -1000 to 1000");
    content("a fourth row", row + row + row + row,
            "line 4: a fourth row; the matrix has three rows (red, green, blue)");
    content("two rows", row + "\n" + row, "it ends after line 3 with 2 of the three rows");
    content("comments only", "# my glasses\n\n",
            "line 2: it holds no rows up to its end; the matrix needs three rows of six numbers");
    content("empty", "", "it is empty; the matrix needs three rows of six numbers");
    // The PNG signature holds two line feeds before the first zero byte (IHDR's length).
    content("a picture", test::encode(flat(qRgb(1, 2, 3)), "png"), "line 3: it is not a text file");
    content("too large", QByteArray(70 * 1024, ' '), "it is larger than 64 KiB, too large for a matrix");
    QTest::newRow("missing") << QByteArray() << "missing" << int(ExitFileProblem) << "it does not exist";
    QTest::newRow("a folder") << QByteArray() << "folder" << int(ExitFileProblem) << "file to open is a directory";
}

void tst_CliCalibration::matrixFileRefusedOnTheCommandLine()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QString, reason);
    // Both pictures are good, so the matrix file is the one thing the command can object to.
    QVERIFY(test::noise(30, 20, 5).save(path("r.png")) && test::noise(30, 20, 6).save(path("l.png")));
    // The row's name gives the file's name, "a row short" becoming matrix-a-row-short. With a name
    // of its own per row, the folder made for one row cannot stand in the way of another's file.
    const QString name = QStringLiteral("matrix-%1").arg(QTest::currentDataTag()).replace(u' ', u'-');
    QFile::remove(path(name));
    if (kind == "file")
        QVERIFY(writeFile(name, content));
    // The kind "missing" matches neither test, so nothing is created for it.
    if (kind == "folder")
        QVERIFY(QDir(dir_.path()).mkpath(name));
    const Run r = run({"anaglyph", "@/r.png", "@/l.png", "--matrix", "@/" + name, "-o", "@/never.png"});
    QCOMPARE(r.status, status);
    // The exact text is compared, so an extra warning or a second line would fail the row as well.
    QCOMPARE(r.err,
             QStringLiteral("duoscope-cli: Cannot read the matrix file %1: %2.\n")
                 .arg(QDir::toNativeSeparators(path(name)), reason));
    // All rows share this output name, and none may create it: the matrix has to be refused before
    // any picture is written.
    QVERIFY(!QFile::exists(path("never.png")));
}

void tst_CliCalibration::testCardPatches_data()
{
    QTest::addColumn<QSize>("size");
    // The sizes cover the usual screens, the smallest card allowed, and odd sides that do not
    // divide evenly into a grid.
    QTest::newRow("full HD") << QSize(1920, 1080);
    QTest::newRow("smallest") << MinimumCardSize;
    QTest::newRow("square, odd") << QSize(1001, 999);
    QTest::newRow("4K") << QSize(3840, 2160);
}

void tst_CliCalibration::testCardPatches()
{
    QFETCH(QSize, size);
    const TestCard card = drawTestCard(size);
    QCOMPARE(card.image.size(), size);
    QCOMPARE(card.image.format(), QImage::Format_RGB32);
    // The picker's pattern, then seven colours at four levels.
    QCOMPARE(card.patches.size(), qsizetype(std::size(Glasses::CheckPattern)) + 7 * 4);
    // The patches of the glasses pattern come first and in the pattern's own order, so one index
    // serves both lists. Their names and colours are read from the pattern, so a change to it
    // needs no change here.
    for (std::size_t i = 0; i < std::size(Glasses::CheckPattern); ++i) {
        const CardPatch& p = card.patches[qsizetype(i)];
        QCOMPARE(p.label, QString::fromLatin1(Glasses::CheckPattern[i].name));
        QCOMPARE(p.colour, toPixel(Glasses::CheckPattern[i].fill));
        QVERIFY(p.shaped);
    }
    QStringList labels;
    for (const CardPatch& p : card.patches) {
        QVERIFY(card.image.rect().contains(p.rect));
        // A flat patch is its colour edge to edge; a circle in its middle third.
        const QRect sure = p.shaped
            ? p.rect.adjusted(p.rect.width() / 3, p.rect.height() / 3, -p.rect.width() / 3, -p.rect.height() / 3)
            : p.rect;
        // For a circle, the square tested has a third of its width as its side. Its corners lie
        // about 0.24 of the width from the centre, well inside the radius of 0.5, so the smoothed
        // edge stays out of the comparison.
        for (int y = sure.top(); y <= sure.bottom(); ++y)
            for (int x = sure.left(); x <= sure.right(); ++x)
                if (card.image.pixel(x, y) != p.colour)
                    QFAIL(qPrintable(QStringLiteral("%1 at %2,%3").arg(p.label).arg(x).arg(y)));
        // Black between the patches: around each one the card is black or antialiased edge.
        if (!p.shaped) {
            // QRect::right() is the last column inside the patch, so right() + 1 is the first one
            // outside. Flat patches therefore need at least one column of card on either side.
            QCOMPARE(card.image.pixel(p.rect.left() - 1, p.rect.center().y()), qRgb(0, 0, 0));
            QCOMPARE(card.image.pixel(p.rect.right() + 1, p.rect.center().y()), qRgb(0, 0, 0));
        }
        labels << p.label;
    }
    // One label for each of the seven colours, with all four levels among them.
    for (const char* name :
         {"RED 100%", "GREEN 75%", "BLUE 50%", "CYAN 25%", "MAGENTA 100%", "YELLOW 75%", "WHITE 25%"})
        QVERIFY2(labels.contains(name), name);
    // White at 25% closes the list: 0.25 * 255 = 63.75, rounded to 64.
    QCOMPARE(card.patches.last().colour, qRgb(64, 64, 64));
    // The labels: white, inside the card, on black, clear of the patches.
    QVERIFY(card.texts.size() >= 7 + 4);
    for (const CardText& t : card.texts) {
        QVERIFY2(card.image.rect().contains(t.rect), qPrintable(t.text));
        // Counts the white pixels, so that a label whose rectangle was recorded but whose letters
        // were not drawn is caught.
        int white = 0;
        for (int y = t.rect.top(); y <= t.rect.bottom(); ++y)
            for (int x = t.rect.left(); x <= t.rect.right(); ++x) {
                const QRgb p = card.image.pixel(x, y);
                // Just pure white and pure black are accepted, so letters with smoothed grey edges
                // would fail.
                QVERIFY2(p == qRgb(255, 255, 255) || p == qRgb(0, 0, 0), qPrintable(t.text));
                white += p == qRgb(255, 255, 255);
            }
        QVERIFY2(white > 0, qPrintable(t.text));
        for (const CardPatch& p : card.patches)
            QVERIFY2(!t.rect.intersects(p.rect), qPrintable(t.text + " on " + p.label));
        // Both references point into the same list, so equal addresses mean the label is being
        // compared with itself, which would of course overlap.
        for (const CardText& u : card.texts)
            QVERIFY2(&u == &t || !t.rect.intersects(u.rect), qPrintable(t.text + " on " + u.text));
    }
}

void tst_CliCalibration::testCardOnTheCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("reason");
    // The refused rows below carry an empty QSize as a filler, since the test returns before it
    // looks at the size. The accepted rows leave the reason empty for the same purpose.
    QTest::newRow("default size") << QStringList{} << ExitOk << DefaultCardSize << "";
    QTest::newRow("chosen size") << QStringList{"--size", "1280x1024"} << ExitOk << QSize(1280, 1024) << "";
    QTest::newRow("too small") << QStringList{"--size", "320x200"} << ExitBadArgument << QSize()
                               << "testcard: --size 320x200: the card must be at least 640 x 360";
    QTest::newRow("too large") << QStringList{"--size", "9000x1000"} << ExitBadArgument << QSize()
                               << "at most 8192 pixels";
    QTest::newRow("not a size") << QStringList{"--size", "big"} << ExitBadArgument << QSize()
                                << "--size must be WIDTHxHEIGHT in pixels";
    QTest::newRow("a file given") << QStringList{"@/r.png"} << ExitBadArgument << QSize() << "expected no files";
}

void tst_CliCalibration::testCardOnTheCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QSize, size);
    QFETCH(QString, reason);
    // A card left by an accepted row would make the check that a refused run writes nothing fail.
    QFile::remove(path("card.png"));
    const Run r = run(QStringList{"testcard", "-o", "@/card.png"} + args);
    QCOMPARE(r.status, status);
    if (status != ExitOk) {
        QVERIFY2(r.err.contains(reason), qPrintable(r.err));
        QVERIFY(!QFile::exists(path("card.png")));
        return;
    }
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QImageReader reader(path("card.png"));
    QCOMPARE(reader.format(), QByteArray("png"));
    // The image format a PNG loads as need not be the one that was drawn, so it is brought to
    // RGB32 before the comparison. PNG is lossless, so the pixels must then match exactly.
    const QImage written = reader.read().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(written, drawTestCard(size).image);
}

void tst_CliCalibration::matchColoursOnTheCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QPoint>("offset"); // left(x + dx, y + dy) shows what right(x, y) does
    QTest::newRow("anaglyph, default glasses") << QStringList{"anaglyph", "--offset", "8,3"} << QPoint(8, 3);
    // The offset means the same whichever lens is on the left.
    QTest::newRow("anaglyph, red lens right")
        << QStringList{"anaglyph", "--glasses", "cyan-red", "--offset", "8,3"} << QPoint(8, 3);
    QTest::newRow("anaglyph, dubois") << QStringList{"anaglyph", "--method", "dubois", "--offset", "8,3"}
                                      << QPoint(8, 3);
    // This row shifts the eyes vertically and leaves the horizontal offset at 0.
    QTest::newRow("combine") << QStringList{"combine", "--dy", "3"} << QPoint(0, 3);
}

void tst_CliCalibration::matchColoursOnTheCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QPoint, offset);
    constexpr int W = 120, H = 80;
    // The scene is larger than an eye by the offset, 128 x 83 for an offset of 8,3. The right eye
    // is cut at (8, 3) and the left at (0, 0), so left(x + 8, y + 3) and right(x, y) are the same
    // scene pixel.
    const QImage s = scene(W + offset.x(), H + offset.y());
    const QImage right = s.copy(offset.x(), offset.y(), W, H);
    const QImage left = darkerAndWarmer(s.copy(0, 0, W, H));
    const QImage trueLeft = s.copy(0, 0, W, H);
    QVERIFY(right.save(path("mr.png")) && left.save(path("ml.png")) && trueLeft.save(path("mtrue.png")));

    const QStringList files{"@/mr.png", "@/ml.png"};
    // The first word is the command and the rest its options, so the two files can be put between
    // them.
    const QStringList command = args.mid(0, 1), options = args.mid(1);
    const Run matched = run(command + files + options + QStringList{"--match-colours", "-o", "@/matched.png"});
    QCOMPARE(matched.status, ExitOk);
    QVERIFY2(matched.err.isEmpty(), qPrintable(matched.err));
    // The oracle: the same command on the left eye the camera should have taken.
    QCOMPARE(run(command + QStringList{"@/mr.png", "@/mtrue.png"} + options + QStringList{"-o", "@/true.png"}).status,
             ExitOk);
    // The third run leaves out --match-colours, to show how far off the unmatched pair is.
    QCOMPARE(run(command + files + options + QStringList{"-o", "@/plain.png"}).status, ExitOk);
    const QImage got(path("matched.png")), want(path("true.png")), plain(path("plain.png"));
    QCOMPARE(got.size(), want.size());
    int worst = 0, worstPlain = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            const QRgb a = got.pixel(x, y), b = want.pixel(x, y), c = plain.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            worstPlain = std::max({worstPlain, std::abs(qRed(c) - qRed(b)), std::abs(qGreen(c) - qGreen(b)),
                                   std::abs(qBlue(c) - qBlue(b))});
        }
    // Dubois mixes up to 1.3 of an eye's levels into one channel.
    QVERIFY2(worst <= 3, qPrintable(QStringLiteral("%1 levels from the true pair's result").arg(worst)));
    // Guards the check above: were the unmatched result already close to the true one, a match
    // that did nothing would pass too.
    QVERIFY2(worstPlain > 20, qPrintable(QStringLiteral("without the match only %1 levels off").arg(worstPlain)));
}

void tst_CliCalibration::anaglyphInSrgb_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("space");
    // Tells whether the profile should make a difference. For eyes already in sRGB, dropping the
    // tag leaves the colours as they are, so that last comparison is skipped.
    QTest::addColumn<bool>("converted");
    QTest::newRow("PNG, Adobe RGB") << QByteArray("png") << int(QColorSpace::AdobeRgb) << true;
    QTest::newRow("JPEG, Display P3") << QByteArray("jpg") << int(QColorSpace::DisplayP3) << true;
    QTest::newRow("PNG, sRGB") << QByteArray("png") << int(QColorSpace::SRgb) << false;
}

void tst_CliCalibration::anaglyphInSrgb()
{
    QFETCH(QByteArray, format);
    QFETCH(int, space);
    QFETCH(bool, converted);
    const QString ext = QString::fromLatin1(format);
    // Both eyes tagged with the profile, as the camera or editor wrote them.
    for (const auto& [name, seed] : {std::pair{"pr", 31}, {"pl", 32}}) {
        QImage eye = scene(60, 40);
        // Gives each eye its own first pixel, 31 or 32 in red; the rest of the two pictures is the
        // same.
        eye.setPixel(0, 0, qRgb(seed, 0, 0));
        eye.setColorSpace(QColorSpace(QColorSpace::NamedColorSpace(space)));
        // With no format given, Qt takes it from the extension. The 95 is the quality, which
        // matters for the JPEG row.
        QVERIFY(eye.save(path(QString::fromLatin1(name) + "." + ext), nullptr, 95));
        // The oracle's eyes: the same file's pixels, converted by Qt's colour management.
        QImage read(path(QString::fromLatin1(name) + "." + ext));
        // Makes sure the profile survived the saving. Without it there would be nothing to convert
        // and the rest of the test would prove nothing.
        QVERIFY(read.colorSpace().isValid());
        // The order matters: converting changes the pixels and needs the profile to start from,
        // while setColorSpace just swaps the tag. Cleared afterwards, the tag leaves plain sRGB
        // levels for the second run to use as they are.
        read.convertToColorSpace(QColorSpace::SRgb);
        read.setColorSpace(QColorSpace());
        QVERIFY(read.convertToFormat(QImage::Format_RGB32).save(path(QString::fromLatin1(name) + "_srgb.png")));
    }
    const QStringList options{"--method", "half-colour", "--offset", "3,1"};
    QCOMPARE(run(QStringList{"anaglyph", "@/pr." + ext, "@/pl." + ext, "-o", "@/tagged.png"} + options).status, ExitOk);
    QCOMPARE(run(QStringList{"anaglyph", "@/pr_srgb.png", "@/pl_srgb.png", "-o", "@/oracle.png"} + options).status,
             ExitOk);
    const QImage got(path("tagged.png")), want(path("oracle.png"));
    QCOMPARE(got.size(), want.size());
    int worst = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    // The small allowance leaves room for rounding where the command and Qt each decode and
    // convert the eyes in their own way.
    QVERIFY2(worst <= 3, qPrintable(QStringLiteral("%1 levels from the converted pair's anaglyph").arg(worst)));
    if (converted) {
        // Not by chance: the same pixels read as sRGB give another anaglyph.
        QImage plainR(path("pr." + ext)), plainL(path("pl." + ext));
        // Drops the profile and keeps the stored levels, so a reader takes the same numbers for
        // sRGB.
        plainR.setColorSpace(QColorSpace());
        plainL.setColorSpace(QColorSpace());
        QVERIFY(plainR.save(path("pr_plain.png")) && plainL.save(path("pl_plain.png")));
        QCOMPARE(run(QStringList{"anaglyph", "@/pr_plain.png", "@/pl_plain.png", "-o", "@/plain.png"} + options).status,
                 ExitOk);
        QVERIFY(QImage(path("plain.png")) != got);
    }
}

// This main creates a QCoreApplication and no QGuiApplication, so the tests run without a display.
// Whatever they reach, the drawing of the card's labels included, has to work without one.
QTEST_GUILESS_MAIN(tst_CliCalibration)
#include "tst_cli_calibration.moc"
