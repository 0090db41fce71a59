// SPDX-License-Identifier: GPL-3.0-or-later
// combine's layouts, wiggle animation and stereo files (MPO, JPS, PNS) on pairs the test
// makes, read back by the project's own readers and, where installed, by Pillow and exiftool;
// the JPEG outputs' chroma sampling as their frame headers give it; the refusals of
// arguments that do not fit the output, which touch no file.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "tests/cli/cli_run.h"

#include "cli/commands.h"
#include "cli/stereo_pair.h"
#include "image_fun/layouts.h"
#include "platform/stereo/mpo.h"
#include "tests/support/imagecompare.h"
#include "tests/support/jpeg_segments.h"
#include "tests/support/picture_fixtures.h"

using namespace duo;
using namespace duo::test;
using namespace duo::cli;

namespace {

using Run = duo::test::CliRun;

// A missing or unreadable file gives empty bytes, not an error. A comparison with expected
// contents then fails by itself, as in refusals(), where the output must still hold "before".
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The mean absolute difference over every channel of every pixel.
double meanDifference(const QImage& a, const QImage& b)
{
    // Channels of eight bits differ by at most 255, so 256 marks pictures that cannot be compared,
    // and a check such as "below 3" fails on it. A check such as "above 10" would pass on it, so
    // that kind needs the sizes settled by another check first.
    if (a.size() != b.size())
        return 256;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // Three channels count for each pixel. Two gradients with seeds 1 and 3 differ by 100 in blue
    // and by nothing in red and green, which gives 100 / 3, about 33: far above the limits of 2
    // and 3 that the lossy tests allow.
    return sum / (3.0 * a.width() * a.height());
}

// Smooth colours, which JPEG keeps within a few levels; seed tells the eyes apart.
QImage gradient(int w, int h, int seed)
{
    // Red follows x, green follows y, and blue starts at seed * 50 and rises by less than 100. At
    // 48 x 32, seed 1 gives blue 50 to 147 and seed 3 gives 150 to 247, so the eyes differ by 100
    // at each pixel. A seed above 3 could push blue past 255.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(20 + x * 200 / w, 20 + y * 200 / h, seed * 50 + (x + y) * 100 / (w + h)));
    return img;
}

// Four colours a pixel, a GIF palette holds them exactly.
QImage blocks(int w, int h, int seed)
{
    // Each colour runs for two columns and the pattern moves on by three colours a row. Seeds 0
    // and 1 pick neighbouring colours at each pixel, so swapped frames cannot pass for each other
    // in an exact comparison.
    const QRgb colours[] = {qRgb(248, 0, 0), qRgb(0, 248, 0), qRgb(0, 0, 248), qRgb(248, 248, 0)};
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, colours[(x / 2 + y * 3 + seed) % 4]);
    return img;
}

// Python with Pillow, when this machine has it.
QString pillowPython()
{
    // The system's interpreter is tried before the one on PATH. findExecutable() returns an empty
    // string when it finds none, which the loop skips.
    for (const QString& p : {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable("python3")}) {
        if (p.isEmpty() || !QFile::exists(p))
            continue;
        QProcess q;
        // The import itself is the test for Pillow: its exit code is 0 only when the module loads.
        // A process that does not start, crashes or takes over 30 seconds counts as not having it,
        // and the next candidate is tried.
        q.start(p, {"-c", "import PIL"});
        if (q.waitForFinished(30000) && q.exitStatus() == QProcess::NormalExit && q.exitCode() == 0)
            return p;
    }
    return {};
}

// The script finds the file as sys.argv[1]. What it writes to stderr is appended to its output, so
// a Python traceback breaks the caller's exact comparison and shows up in the failure message.
QString runPython(const QString& python, const QString& script, const QString& file)
{
    QProcess q;
    q.start(python, {"-c", script, file});
    if (!q.waitForFinished(60000))
        return "timed out";
    return QString::fromUtf8(q.readAllStandardOutput()).trimmed()
        + QString::fromUtf8(q.readAllStandardError()).trimmed();
}

} // namespace

// Qt Test calls initTestCase() first and then the other slots, each once for every row of its
// _data partner where it has one. The tests share dir_, which the arguments write as "@", and the
// gradient pair r.png and l.png, whose pixels stay in right_ and left_ as the expected values.
// Tests that need other pictures write them under names of their own.
class tst_CliCombineOutputs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void layouts_data();
    void layouts();
    void interleavedTakeTheOffset();
    void wiggle_data();
    void wiggle();
    void wiggleWebp();
    void mpo();
    void jpsAndPns_data();
    void jpsAndPns();
    void sampling_data();
    void sampling();
    void refusals_data();
    void refusals();

private:
    Run run(QStringList args);
    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    QImage right_, left_;
};

Run tst_CliCombineOutputs::run(QStringList args)
{
    return test::runCliIn(dir_.path(), args);
}

void tst_CliCombineOutputs::initTestCase()
{
    QVERIFY(dir_.isValid());
    // Seeds 1 and 3 set the eyes 100 levels apart in blue, more than the JPEG and WebP tolerances
    // below, so that a swapped pair is told from a correct one even after lossy coding.
    right_ = gradient(48, 32, 1);
    left_ = gradient(48, 32, 3);
    QVERIFY(right_.save(path("r.png")) && left_.save(path("l.png")));
    // The second pair differs in both directions: the right eye is 7 x 5 and the left 6 x 8.
    // Neither contains the other, so layouts() meets padding or scaling in width and in height.
    QVERIFY(test::noise(7, 5, 1).save(path("nr.png")) && test::noise(6, 8, 2).save(path("nl.png")));
}

// The enum travels as an int column, which needs no metatype of its own; layouts() casts it back.
// The row's name is also the word given to --layout.
void tst_CliCombineOutputs::layouts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("layout");
    QTest::newRow("side-by-side") << "side-by-side" << int(StereoLayout::SideBySide);
    QTest::newRow("cross") << "cross" << int(StereoLayout::Cross);
    QTest::newRow("over-under") << "over-under" << int(StereoLayout::OverUnder);
    QTest::newRow("under-over") << "under-over" << int(StereoLayout::UnderOver);
    QTest::newRow("half-side-by-side") << "half-side-by-side" << int(StereoLayout::HalfSideBySide);
    QTest::newRow("half-over-under") << "half-over-under" << int(StereoLayout::HalfOverUnder);
    QTest::newRow("rows") << "rows" << int(StereoLayout::Rows);
    QTest::newRow("columns") << "columns" << int(StereoLayout::Columns);
    QTest::newRow("checkerboard") << "checkerboard" << int(StereoLayout::Checkerboard);
}

void tst_CliCombineOutputs::layouts()
{
    QFETCH(QString, name);
    QFETCH(int, layout);
    // Eyes of different, odd sizes, as written to a lossless file.
    const Run r = run({"combine", "@/nr.png", "@/nl.png", "--layout", name, "-o", "@/layout.png"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // The PNG reader chooses its own pixel format, so the picture is brought to RGB32 before the
    // comparison. The expected picture comes from composeLayout() on freshly made noise of the
    // same sizes and seeds: the test covers the command's way to that function and the file, not
    // the layout's own arithmetic.
    const QImage got = QImage(path("layout.png")).convertToFormat(QImage::Format_RGB32);
    DUO_COMPARE_IMAGES(got, composeLayout(test::noise(7, 5, 1), test::noise(6, 8, 2), StereoLayout(layout)));
}

void tst_CliCombineOutputs::interleavedTakeTheOffset()
{
    // Noise makes neighbouring pixels differ, so an eye read one column or row off its place shows
    // at once. A smooth picture would hide such an error.
    const QImage r = test::noise(9, 6, 3), l = test::noise(9, 6, 4);
    QVERIFY(r.save(path("or.png")) && l.save(path("ol.png")));
    const Run run1 =
        run({"combine", "@/or.png", "@/ol.png", "--layout", "rows", "--offset", "2,-1", "-o", "@/rows.png"});
    QVERIFY2(run1.status == 0, qPrintable(run1.err));
    const QImage got = QImage(path("rows.png")).convertToFormat(QImage::Format_RGB32);
    // The anaglyph's frame: the right picture less the positive offset; the left eye read at
    // (x + 2, y - 1), black where it has no pixel.
    QCOMPARE(got.size(), QSize(7, 6));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x) {
            // Odd rows come from the right eye in place, even rows from the left eye moved. Row 2
            // reads the left eye's row 1 from column 2 on; row 0 would need row -1 and is black.
            // The frame is 9 - 2 = 7 wide, so x + 2 reaches 8 at most, and 6 high, as a negative
            // dy takes nothing off.
            const QRgb want = y % 2 ? r.pixel(x, y) : (y - 1 >= 0 ? l.pixel(x + 2, y - 1) : qRgb(0, 0, 0));
            QCOMPARE(got.pixel(x, y), want);
        }
}

// The first row gives neither a layout nor a delay, so the .gif name must select the animation and
// 150 ms. GIF stores delays in hundredths of a second, and both 150 and 300 survive that exactly.
void tst_CliCombineOutputs::wiggle_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("delay");
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("by the extension, default delay") << QStringList{} << 150 << QPoint(0, 0);
    QTest::newRow("named, slower, aligned")
        << QStringList{"--layout", "wiggle", "--delay", "300", "--offset", "3,1"} << 300 << QPoint(3, 1);
}

void tst_CliCombineOutputs::wiggle()
{
    QFETCH(QStringList, extra);
    QFETCH(int, delay);
    QFETCH(QPoint, offset);
    const QImage r = blocks(12, 8, 0), l = blocks(12, 8, 1);
    QVERIFY(r.save(path("wr.png")) && l.save(path("wl.png")));
    const Run result = run(QStringList{"combine", "@/wr.png", "@/wl.png", "-o", "@/w.gif"} + extra);
    QVERIFY2(result.status == 0, qPrintable(result.err));
    QImageReader reader(path("w.gif"));
    QCOMPARE(reader.imageCount(), 2);
    QCOMPARE(reader.loopCount(), -1); // without end
    // With the offset 3,1 the frame is 9 x 7. The left eye is then read from (3, 1) up to (11, 7),
    // its last pixel, and the right eye from (0, 0), so neither frame needs a pixel outside its
    // picture.
    const QSize frame(12 - offset.x(), 8 - offset.y());
    QImage first, second;
    QVERIFY(reader.read(&first));
    // The delay is asked for after each read, since Qt reports it for the frame just read. Both
    // frames must carry it, or the animation would limp.
    QCOMPARE(reader.nextImageDelay(), delay);
    QVERIFY(reader.read(&second));
    QCOMPARE(reader.nextImageDelay(), delay);
    // The left eye first, read at the offset as the anaglyph reads it; then the right.
    QImage wantLeft(frame, QImage::Format_RGB32), wantRight(frame, QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            wantLeft.setPixel(x, y, l.pixel(x + offset.x(), y + offset.y()));
            wantRight.setPixel(x, y, r.pixel(x, y));
        }
    DUO_COMPARE_IMAGES(first.convertToFormat(QImage::Format_RGB32), wantLeft);
    DUO_COMPARE_IMAGES(second.convertToFormat(QImage::Format_RGB32), wantRight);
}

void tst_CliCombineOutputs::wiggleWebp()
{
    const Run result = run({"combine", "@/r.png", "@/l.png", "--layout", "wiggle", "--offset", "4,2", "--delay", "200",
                            "--quality", "95", "-o", "@/w.webp"});
    QVERIFY2(result.status == 0, qPrintable(result.err));
    QImageReader reader(path("w.webp"));
    QVERIFY(reader.supportsAnimation());
    QCOMPARE(reader.imageCount(), 2);
    QCOMPARE(reader.loopCount(), -1);
    // The offset 4,2 leaves 48 - 4 = 44 columns and 32 - 2 = 30 rows. The left eye is cut from (4,
    // 2) and the right from the corner, as in the GIF test.
    const QImage wantLeft = left_.copy(4, 2, 44, 30), wantRight = right_.copy(0, 0, 44, 30);
    QImage first, second;
    QVERIFY(reader.read(&first));
    QCOMPARE(reader.nextImageDelay(), 200);
    QVERIFY(reader.read(&second));
    first = first.convertToFormat(QImage::Format_RGB32);
    second = second.convertToFormat(QImage::Format_RGB32);
    // Lossy: each frame near its eye, far from the other.
    QVERIFY2(meanDifference(first, wantLeft) < 3, qPrintable(QString::number(meanDifference(first, wantLeft))));
    // The check above has already fixed the frame's size, and both expected pictures share it, so
    // a large value here means different colours and not the 256 for unequal sizes.
    QVERIFY(meanDifference(first, wantRight) > 10);
    QVERIFY2(meanDifference(second, wantRight) < 3, qPrintable(QString::number(meanDifference(second, wantRight))));
}

void tst_CliCombineOutputs::mpo()
{
    const Run r = run({"combine", "@/r.png", "@/l.png", "-o", "@/pair.mpo", "--quality", "95"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // The project's reader: the left eye is the first picture.
    const EyePair eyes = readPairFile(path("pair.mpo"));
    QVERIFY2(eyes.ok(), qPrintable(eyes.message));
    QCOMPARE(eyes.pictures, 2);
    // The eyes are 100 levels apart in blue, so a limit of 16 leaves room for JPEG's losses and
    // still tells one eye from the other.
    QVERIFY(maxDifference(eyes.left.image(), left_) <= 16);
    QVERIFY(maxDifference(eyes.right.image(), right_) <= 16);
    QVERIFY(maxDifference(eyes.left.image(), right_) > 16); // the eyes differ: their order shows

    const QString python = pillowPython();
    if (!python.isEmpty()) {
        // Pillow's list of MP entries must give both pictures the disparity type. Seeking to the
        // second picture and loading it also proves that its offset leads to a JPEG that decodes,
        // with the size 48 x 32.
        const QString said =
            runPython(python,
                      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                      "e = im.mpinfo[0xB002]\n"
                      "print(im.format, im.n_frames, e[0]['Attribute']['MPType'], e[1]['Attribute']['MPType'])\n"
                      "im.seek(1); im.load(); print(im.size)",
                      path("pair.mpo"));
        QCOMPARE(said, QStringLiteral("MPO 2 Multi-Frame Image: (Disparity) Multi-Frame Image: (Disparity)\n(48, 32)"));
    }
    const QString exiftool = QStandardPaths::findExecutable("exiftool");
    if (!exiftool.isEmpty()) {
        QProcess q;
        q.start(exiftool, {"-s", "-NumberOfImages", "-MPImageType", "-BaseViewpointNum", path("pair.mpo")});
        QVERIFY(q.waitForFinished(60000));
        const QString said = QString::fromUtf8(q.readAllStandardOutput());
        QVERIFY2(said.contains(QRegularExpression("NumberOfImages\\s*:\\s*2")), qPrintable(said));
        QVERIFY2(said.contains(QRegularExpression("MPImageType\\s*:\\s*Multi-frame Disparity")), qPrintable(said));
        QVERIFY2(said.contains(QRegularExpression("BaseViewpointNum\\s*:\\s*1")), qPrintable(said));
    }
    // A missing tool does not fail the test; the warning records that the independent check of the
    // file's index was left out in this run.
    if (python.isEmpty() || exiftool.isEmpty())
        qWarning(
            "Pillow or exiftool is missing (scripts/deps.sh test installs them): checked by the project's reader only");
}

void tst_CliCombineOutputs::jpsAndPns_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("JPS") << "pair.jps";
    QTest::newRow("PNS: exact") << "pair.pns";
}

void tst_CliCombineOutputs::jpsAndPns()
{
    QFETCH(QString, file);
    const Run r = run({"combine", "@/r.png", "@/l.png", "-o", "@/" + file, "--quality", "95"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const EyePair eyes = readPairFile(path(file));
    QVERIFY2(eyes.ok(), qPrintable(eyes.message));
    // Within JPEG quality: the decoder's smooth chroma upsampling blurs the seam between the
    // halves, so the JPS is held to a mean; the PNS is exact.
    auto close = [&](const QImage& got, const QImage& want) {
        return file.endsWith(".pns") ? maxDifference(got, want) == 0 : meanDifference(got, want) < 2.0;
    };
    QVERIFY(close(eyes.left.image(), left_));
    QVERIFY(close(eyes.right.image(), right_));
    QVERIFY(!close(eyes.left.image(), right_));
    const QByteArray bytes = bytesOf(path(file));
    // The right eye's picture is the left half: the cross-eyed order, as the marker says.
    const QImage whole = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
    QVERIFY(close(whole.copy(0, 0, 48, 32), right_));
    if (file.endsWith(".jps")) {
        bool marked = false;
        // JPEG's marker 0xE3 is APP3, the segment in which a JPS file carries its stereo
        // descriptor; the descriptor opens with this identifier.
        for (const auto& [marker, payload] : test::segmentsOf(bytes))
            marked |= marker == 0xE3 && payload.startsWith("_JPSJPS_");
        QVERIFY(marked);
        return;
    }
    // A PNG chunk starts with its length in four bytes: here 1, then the type sTER, then the one
    // data byte, 0 for the cross-eyed order. The explicit size 9 is needed because the literal
    // holds zero bytes, at the first of which a plain C string would end.
    QVERIFY(bytes.contains(QByteArray("\x00\x00\x00\x01sTER\x00", 9)));
    // Pillow checks every chunk's CRC.
    if (const QString python = pillowPython(); !python.isEmpty())
        QCOMPARE(
            runPython(python,
                      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]); im.verify(); print(im.format)",
                      path(file)),
            QStringLiteral("PNG"));
}

// h and v are the luma factors, with chroma at 1 x 1: 1 x 1 means 4:4:4, 2 x 1 means 4:2:2 and 2 x
// 2 means 4:2:0. The defaults differ by command: anaglyph keeps full chroma, combine halves it
// both ways. Both spellings, "420" and "4:2:2", are accepted.
void tst_CliCombineOutputs::sampling_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("v");
    QTest::newRow("anaglyph: 4:4:4 by default")
        << QStringList{"anaglyph", "@/r.png", "@/l.png", "-o", "@/s.jpg"} << 1 << 1;
    QTest::newRow("anaglyph: 4:2:0 when asked")
        << QStringList{"anaglyph", "@/r.png", "@/l.png", "-o", "@/s.jpg", "--sampling", "420"} << 2 << 2;
    QTest::newRow("anaglyph: 4:2:2 when asked")
        << QStringList{"anaglyph", "@/r.png", "@/l.png", "-o", "@/s.jpg", "--sampling", "4:2:2"} << 2 << 1;
    QTest::newRow("combine: 4:2:0 by default")
        << QStringList{"combine", "@/r.png", "@/l.png", "-o", "@/s.jpg"} << 2 << 2;
    QTest::newRow("combine: 4:4:4 when asked")
        << QStringList{"combine", "@/r.png", "@/l.png", "-o", "@/s.jpg", "--sampling", "444"} << 1 << 1;
    QTest::newRow("combine, JPS: 4:4:4 when asked")
        << QStringList{"combine", "@/r.png", "@/l.png", "-o", "@/s.jps", "--sampling", "444"} << 1 << 1;
}

void tst_CliCombineOutputs::sampling()
{
    QFETCH(QStringList, args);
    QFETCH(int, h);
    QFETCH(int, v);
    const Run r = run(args);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QString out = path(args.contains("@/s.jps") ? "s.jps" : "s.jpg");
    const auto factors = test::samplingOf(bytesOf(out));
    QCOMPARE(factors.size(), 3);
    QCOMPARE(factors[0], qMakePair(h, v));
    QCOMPARE(factors[1], qMakePair(1, 1));
    QCOMPARE(factors[2], qMakePair(1, 1));
    // The rows write to the same two names, so a row that passes clears its output and the next
    // one has to make its own.
    QFile::remove(out);
}

void tst_CliCombineOutputs::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // Extra arguments go after the output, so "-o" is followed by the output's name in each row.
    // The extension of that name matters: several refusals depend on the output's type, not on the
    // option alone.
    auto row = [](const char* name, QStringList extra, const QString& out, const QString& message) {
        QTest::newRow(name) << (QStringList{"combine", "@/r.png", "@/l.png", "-o", "@/" + out} + extra) << message;
    };
    row("unknown layout", {"--layout", "diagonal"}, "kept.png", "unknown --layout 'diagonal'");
    row("wiggle into a PNG", {"--layout", "wiggle"}, "kept.png", "give a .gif or .webp output");
    row("a layout into a GIF", {"--layout", "rows"}, "kept.gif", "a .gif output is the wiggle animation");
    row("a still WebP", {}, "kept.webp", "a .webp output is written for the wiggle only");
    row("a layout into an MPO", {"--layout", "cross"}, "kept.mpo", "--layout does not apply");
    row("parallel into a JPS", {"--layout", "side-by-side"}, "kept.jps", "cross-eyed side-by-side layout");
    row("dy with rows", {"--layout", "rows", "--dy", "2"}, "kept.png",
        "--dy applies to the side-by-side and cross layouts");
    row("offset with side by side", {"--offset", "3,0"}, "kept.png", "--offset applies to the rows, columns");
    row("delay too short", {"--delay", "5"}, "kept.gif", "--delay must be from 20");
    row("delay not a number", {"--delay", "fast"}, "kept.gif", "--delay must be from 20");
    row("sampling unknown", {"--sampling", "411"}, "kept.jpg", "--sampling must be 444, 422 or 420");
    row("layouts that disagree", {"--layout", "rows", "--side-by-side", "cross"}, "kept.png", "name different layouts");
    row("unknown extension", {}, "kept.tga", ".mpo, .jps, .pns, .heic, .heif, .gif or .webp");
    // The eyes are 48 wide, so an offset of 48 would leave a frame of 48 - 48 = 0 columns.
    row("offset larger than the eyes", {"--layout", "columns", "--offset", "48,0"}, "kept.png",
        "as large as the right picture");
    QTest::newRow("anaglyph: sampling unknown")
        << QStringList{"anaglyph", "@/r.png", "@/l.png", "-o", "@/kept.jpg", "--sampling", "4:1:1"}
        << "--sampling must be 444, 422 or 420";
}

void tst_CliCombineOutputs::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // The test needs the real name of the output before the run, so it puts dir_ in the place of
    // "@" itself. The file is filled with known bytes first: a command that opened it for writing
    // before checking its arguments would leave it empty or changed.
    const QString out = QString(args[args.indexOf("-o") + 1]).replace("@", dir_.path());
    test::writeFile(out, "before");
    const Run r = run(args);
    QCOMPARE(r.status, ExitBadArgument);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(bytesOf(out), QByteArray("before"));
    QFile::remove(out);
}

// The main function sets up a QCoreApplication, so the test needs no display. The .moc file is
// included after it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(tst_CliCombineOutputs)
#include "tst_cli_combine_outputs.moc"
