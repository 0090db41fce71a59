// SPDX-License-Identifier: GPL-3.0-or-later
// The anaglyph and combine's layouts made as the eyes are read, band by band, against the
// whole-picture path of the same command: the same file byte for byte for every method,
// glasses, offset, frame and layout; the
// same refusal, no output and the old target kept when an eye turns out damaged part-way or
// the output fails part-way; and the whole-picture path where a pair cannot be streamed.
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "cli/pair_stream.h"
#include "platform/formats/jpegwrite.h"
#include "platform/metadata/metadata.h"
#include "platform/formats/picturefile.h"
#include "platform/formats/picturesink.h"
#include "tests/cli/cli_run.h"
#include "tests/platform/formats/failing_sink.h"
#include "tests/platform/formats/reader_fixtures.h"
#include "tests/support/imagecompare.h"
#include "tests/support/picture_fixtures.h"

using namespace duo;
using namespace duo::cli;
using namespace duo::test;

namespace {

// A scene with detail at every scale, the left eye the same scene some columns and rows on,
// with its own tint: every method and offset shows in the anaglyph's pixels.
QImage eye(int w, int h, int shiftX, int shiftY, int tint)
{
    // Masking with 0xff wraps the channels into 0..255 even where a shift makes v negative. With
    // shift 6,-2 and tint 30, pixel 0,0 has u = 6 and v = -2: red 54 - 8 + 30 = 76, green -4 + 60
    // = 56, blue 175.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int u = x + shiftX, v = y + shiftY;
            img.setPixel(x, y,
                         qRgb((u * 9 + v * 4 + tint) & 0xff, (u * v / 3 + 60) & 0xff,
                              int(127 + 120 * std::sin((u + 2 * v) * 0.21)) & 0xff));
        }
    return img;
}

QByteArray jpegOf(const QImage& img, const PictureMetadata& metadata = {})
{
    // Chroma is kept at full resolution so that small column shifts still show in the colours.
    // Metadata travels as JPEG segments, which is how the Adobe RGB rows get their profile into
    // the left eye. The encoder returns a message, empty on success; a failure here aborts the
    // whole test program, since no row could mean anything without its eyes.
    JpegEncoding how;
    how.quality = 93;
    how.sampling = ChromaSampling::S444;
    how.segments = jpegMetadataSegments(metadata);
    QByteArray out;
    if (!encodeJpegBytes(img, how, out).isEmpty())
        qFatal("cannot encode a test eye");
    return out;
}

// A file that cannot be opened gives the same empty array as an empty one, so callers check for
// emptiness before they trust a comparison of two results.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a run leaves: its status, its message, the output's bytes.
struct Made {
    int status = -1;
    QString err;
    QByteArray bytes;
    // Counts pairs that started on the streaming path, including one whose run then failed; the
    // tests of damaged eyes and failing outputs rely on that.
    int streamed = 0; // how many pairs went the streaming way
};

// The streaming switch and the counter are state of the whole process. The counter runs on from
// test to test, so the pairs of this run are the difference between its values after and before.
Made run(const QString& dir, const QStringList& args, const QString& out, bool streaming)
{
    setPairStreaming(streaming);
    const int before = pairsStreamed();
    const CliRun r = runCliIn(dir, args);
    // Switched back on before returning, so that a whole-picture run does not leave streaming off
    // for the code that runs next.
    setPairStreaming(true);
    // A batch names no one output.
    return {r.status, r.err, out.isEmpty() ? QByteArray() : readAll(out), pairsStreamed() - before};
}

// Runs args once on the whole-picture path and once streamed, out removed between, and tells
// what went wrong: a failure, a path that did not run as asked, or the pixels that differ;
// empty when the streamed output is the whole path's, byte for byte.
QString streamedAgainstWhole(const QString& dir, const QStringList& args, const QString& out)
{
    // The whole-picture run comes first and is the reference. Its count must be 0, or the
    // comparison would set the streamed path against itself.
    const Made whole = run(dir, args, out, false);
    if (whole.status != 0)
        return QStringLiteral("the whole-picture path failed: ") + whole.err;
    if (whole.streamed != 0)
        return QStringLiteral("the whole-picture path streamed");
    // Removing the output proves the first run wrote it, and keeps its bytes from being mistaken
    // for the result of the second run.
    if (!QFile::remove(out))
        return QStringLiteral("the whole-picture path wrote no ") + out;
    const Made streamed = run(dir, args, out, true);
    // A streamed run must be silent as well as succeed: text on stderr counts as a failure even
    // with status 0.
    if (streamed.status != 0 || !streamed.err.isEmpty())
        return QStringLiteral("the streamed path failed (%1): %2").arg(streamed.status).arg(streamed.err);
    // Falling back to the whole-picture path would give equal bytes and prove nothing, so exactly
    // one streamed pair is demanded.
    if (streamed.streamed != 1)
        return QStringLiteral("the pair was not streamed");
    if (streamed.bytes.isEmpty())
        return QStringLiteral("the streamed output is empty");
    if (streamed.bytes == whole.bytes)
        return {};
    // Reached only when the bytes differ. Both files are decoded to find a readable reason, but
    // the result is a failure in either case: equal pixels in different bytes still return a
    // message.
    const PictureLoad a = decodePicture(streamed.bytes, "streamed");
    const PictureLoad b = decodePicture(whole.bytes, "whole");
    if (!a.ok() || !b.ok())
        return a.message + b.message;
    const QString diff = imageDifference(a.picture.image(), b.picture.image());
    return diff.isEmpty() ? QStringLiteral("the same pixels in other bytes") : diff;
}

// The folder's entries, to tell that nothing was left beside the target.
QStringList entries(const QString& dir)
{
    // Hidden files are listed because a temporary file may have a dot name. Sorting by name lets
    // the tests compare with a fixed list, in which out.* falls between l.jpg or matrix.txt and
    // r.jpg.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Sets the band height for as long as the object lives and puts 0, the height chosen by the
// program, back in the destructor. That also happens when a failed check returns early from a
// test. Copying is forbidden because the end of a copy would reset the height while the first
// object is still in use.
class BandRows {
public:
    explicit BandRows(int rows) { setStreamBandRows(rows); }
    ~BandRows() { setStreamBandRows(0); }
    BandRows(const BandRows&) = delete;
    BandRows& operator=(const BandRows&) = delete;
};

} // namespace

// Each test takes its rows from the slot of the same name ending in _data and works in its own
// temporary folder, so rows share no files. What they do share is process-wide: the streaming
// switch, the band height and the sink maker, which each user has to put back.
class tst_CliStream : public QObject {
    Q_OBJECT

private slots:
    void streamedIsTheWholePicturePath_data();
    void streamedIsTheWholePicturePath();
    void combineStreamedIsTheWholePicturePath_data();
    void combineStreamedIsTheWholePicturePath();
    void batchesStreamTheirJpegPairs_data();
    void batchesStreamTheirJpegPairs();
    void eyesOtherThanPlainTakeTheWholePath_data();
    void eyesOtherThanPlainTakeTheWholePath();
    void damagedEyeLeavesNothing_data();
    void damagedEyeLeavesNothing();
    void failingOutputLeavesNothing_data();
    void failingOutputLeavesNothing();
};

void tst_CliStream::streamedIsTheWholePicturePath_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("band");
    QTest::addColumn<bool>("adobeRgb"); // the left eye in Adobe RGB, converted to sRGB band by band
    const char* methods[] = {"channels", "half-colour", "grey", "dubois"};
    const char* glasses[] = {"red-cyan", "cyan-red", "green-magenta", "magenta-green", "amber-blue", "blue-amber"};
    // Both signs on each axis, and none; a band of 7 rows divides none of the heights.
    const char* offsets[] = {"0,0", "8,3", "-5,-7", "6,-4", "-9,11"};
    // Counts rows through all three loops, 4 x 6 x 5 = 120 of them, to spread the frame and the
    // output format without multiplying the rows. Odd rows keep the frame and multiples of 3 write
    // a JPEG, a pattern that repeats after 6. For one method and one offset the row number grows
    // by 5 from glasses to glasses, so the six glasses meet all six remainders, and with them each
    // pairing of frame and format.
    int i = 0;
    for (const char* m : methods)
        for (const char* g : glasses)
            for (const char* o : offsets) {
                const bool keepFrame = i % 2 == 1;
                const QString out = i % 3 == 0 ? "out.jpg" : "out.bmp";
                // The offset is joined to its option with an equals sign, so a value that begins
                // with a minus, such as -5,-7, cannot stand as an argument of its own.
                QStringList options{"--method", m, "--glasses", g, QStringLiteral("--offset=%1").arg(o)};
                if (keepFrame)
                    options << "--keep-frame";
                QTest::addRow("%s %s %s%s %s", m, g, o, keepFrame ? " frame" : "", qPrintable(out))
                    << options << out << 7 << false;
                ++i;
            }
    // The smallest band there is: with a vertical offset of -2, the rows that meet in one output
    // row come from different bands of the two eyes.
    QTest::newRow("gamma-correct dubois, a band of 1 row")
        << QStringList{"--method", "dubois", "--gamma-correct", "--offset=3,-2"} << "out.jpg" << 1 << false;
    // The matrix file is the one written by the test into its folder, for which @ stands in the
    // arguments.
    QTest::newRow("a matrix of one's own")
        << QStringList{"--matrix", "@/matrix.txt", "--offset=-4,5", "--keep-frame"} << "out.bmp" << 5 << false;
    QTest::newRow("bands by the width") << QStringList{"--offset=12,-9"} << "out.jpg" << 0 << false;
    // 500 rows exceed the 47 of the picture, so everything falls into one short band.
    QTest::newRow("one band taller than the picture") << QStringList{"--offset=2,1"} << "out.bmp" << 500 << false;
    // With 4:2:0 sampling a coding block of the JPEG spans 16 rows, the same as the band here. The
    // 47 rows make two full bands and one of 15, which ends inside a block.
    QTest::newRow("4:2:0 at quality 60") << QStringList{"--sampling", "420", "--quality", "60", "--offset=1,1"}
                                         << "out.jpg" << 16 << false;
    QTest::newRow("an Adobe RGB eye, channels")
        << QStringList{"--offset=5,2", "--glasses", "cyan-red"} << "out.bmp" << 7 << true;
    QTest::newRow("an Adobe RGB eye, dubois")
        << QStringList{"--method", "dubois", "--offset=-5,-2"} << "out.jpg" << 7 << true;
    // The name out.picture tells nothing about the format, so the option alone has to select the
    // JPEG path.
    QTest::newRow("--format jpg") << QStringList{"--format", "jpg", "--offset=3,3"} << "out.picture" << 7 << false;
    QTest::newRow("one thread") << QStringList{"--threads", "1", "--method", "grey"} << "out.jpg" << 9 << false;
}

void tst_CliStream::streamedIsTheWholePicturePath()
{
    QFETCH(QStringList, options);
    QFETCH(QString, output);
    QFETCH(int, band);
    QFETCH(bool, adobeRgb);
    QTemporaryDir dir;
    // 61 x 47: no band size used divides the height.
    PictureMetadata left;
    // Just the left eye gets the profile, so the two eyes of a pair need different treatment. In
    // the other rows the metadata stays empty and no profile is embedded.
    if (adobeRgb)
        left.icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    writeFile(dir.filePath("r.jpg"), jpegOf(eye(61, 47, 0, 0, 0)));
    writeFile(dir.filePath("l.jpg"), jpegOf(eye(61, 47, 6, -2, 30), left));
    // Written for each row, though a single row reads it, so that the folder listing expected at
    // the end is the same for all of them.
    writeFile(dir.filePath("matrix.txt"), "0.5 0.3 0.1 0 0 0\n0 0 0 0.2 0.7 0.1\n0 0 0 0.1 0.1 0.9\n");
    const QString out = dir.filePath(output);
    const QStringList args = QStringList{"anaglyph", "@/r.jpg", "@/l.jpg", "-o", out} + options;

    // Must be a named object: a temporary would be destroyed at the end of its own statement, and
    // the runs below would use the default band height.
    const BandRows rows(band);
    const QString problem = streamedAgainstWhole(dir.path(), args, out);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // After two runs the folder holds the inputs and the one output; a leftover temporary file
    // would show up as an extra entry.
    QCOMPARE(entries(dir.path()), (QStringList{"l.jpg", "matrix.txt", output, "r.jpg"}));
}

void tst_CliStream::combineStreamedIsTheWholePicturePath_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("band");
    const char* placed[] = {"side-by-side",      "cross",          "over-under", "under-over",
                            "half-side-by-side", "half-over-under"};
    const char* woven[] = {"rows", "columns", "checkerboard"};
    // Alternates JPEG and BMP and runs on across both sizes. The --dy rows do not advance it, so
    // one size takes 6 + 15 = 21 steps. As that is odd, a layout written as JPEG at 61 x 47 is
    // written as BMP at 60 x 46, and the other way round.
    int i = 0;
    // Odd and even sizes; bands of 7 rows divide none of the frames' heights.
    for (const QSize size : {QSize(61, 47), QSize(60, 46)}) {
        for (const char* l : placed) {
            const QString out = i++ % 2 == 0 ? "out.jpg" : "out.bmp";
            QTest::addRow("%s %dx%d %s", l, size.width(), size.height(), qPrintable(out))
                << QStringList{"--layout", l} << out << size << 7;
        }
        // The vertical shift --dy is tried on the two layouts that set the eyes next to each
        // other; the woven layouts below take --offset instead, with no shift and each combination
        // of signs.
        for (const char* l : {"side-by-side", "cross"})
            QTest::addRow("%s %dx%d --dy 5", l, size.width(), size.height())
                << QStringList{"--layout", l, "--dy", "5"} << "out.bmp" << size << 7;
        for (const char* l : woven)
            for (const char* o : {"0,0", "4,3", "-3,-5", "5,-2", "-6,4"}) {
                const QString out = i++ % 2 == 0 ? "out.jpg" : "out.bmp";
                QTest::addRow("%s %dx%d %s %s", l, size.width(), size.height(), o, qPrintable(out))
                    << QStringList{"--layout", l, QStringLiteral("--offset=%1").arg(o)} << out << size << 7;
            }
    }
    // No option at all: both the layout and, through band 0, the band height are left to the
    // program.
    QTest::newRow("the default layout, bands by the width") << QStringList() << "out.jpg" << QSize(61, 47) << 0;
    QTest::newRow("over-under, a band of 1 row")
        << QStringList{"--layout", "over-under"} << "out.bmp" << QSize(33, 21) << 1;
    // As with the anaglyph, the file name gives no format and --format has to decide. The 20 rows
    // of an eye split evenly into bands of 4, unlike the sizes above.
    QTest::newRow("--format bmp") << QStringList{"--format", "bmp"} << "out.picture" << QSize(30, 20) << 4;
}

void tst_CliStream::combineStreamedIsTheWholePicturePath()
{
    QFETCH(QStringList, options);
    QFETCH(QString, output);
    QFETCH(QSize, size);
    QFETCH(int, band);
    QTemporaryDir dir;
    writeFile(dir.filePath("r.jpg"), jpegOf(eye(size.width(), size.height(), 0, 0, 0)));
    writeFile(dir.filePath("l.jpg"), jpegOf(eye(size.width(), size.height(), 6, -2, 30)));
    const QString out = dir.filePath(output);
    const QStringList args = QStringList{"combine", "@/r.jpg", "@/l.jpg", "-o", out} + options;
    // Has to outlive both runs inside streamedAgainstWhole; the whole-picture run does not depend
    // on it.
    const BandRows rows(band);
    const QString problem = streamedAgainstWhole(dir.path(), args, out);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(entries(dir.path()), (QStringList{"l.jpg", output, "r.jpg"}));
}

void tst_CliStream::batchesStreamTheirJpegPairs_data()
{
    // The first entry of options is the command and the rest are its own options. The test puts
    // the batch arguments between them.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("format");
    QTest::addRow("anaglyph") << QStringList{"anaglyph", "--method", "dubois", "--offset=3,-2"} << "jpg";
    QTest::addRow("anaglyph, kept frame") << QStringList{"anaglyph", "--offset=-4,2", "--keep-frame"} << "bmp";
    QTest::addRow("combine") << QStringList{"combine", "--layout", "half-side-by-side"} << "bmp";
    QTest::addRow("combine, checkerboard")
        << QStringList{"combine", "--layout", "checkerboard", "--offset=2,1"} << "jpg";
}

void tst_CliStream::batchesStreamTheirJpegPairs()
{
    QFETCH(QStringList, options);
    QFETCH(QString, format);
    QTemporaryDir dir;
    // Only the input folder is made here; the output folder is left for the command to create.
    QVERIFY(QDir(dir.path()).mkdir("in"));
    // Two JPEG pairs streamed; a PNG pair, read whole, beside them.
    writeFile(dir.filePath("in/a_R.jpg"), jpegOf(eye(41, 29, 0, 0, 0)));
    writeFile(dir.filePath("in/a_L.jpg"), jpegOf(eye(41, 29, 5, 1, 40)));
    // The second pair differs in size from the first, so state kept from one streamed pair to the
    // next would show. With bands of 6 rows, 29 rows end in a band of 5 and 37 rows in a band of
    // 1.
    writeFile(dir.filePath("in/b_R.jpg"), jpegOf(eye(30, 37, 2, 0, 10)));
    writeFile(dir.filePath("in/b_L.jpg"), jpegOf(eye(30, 37, 7, -1, 70)));
    writeFile(dir.filePath("in/c_R.png"), encode(eye(20, 15, 0, 0, 0), "png"));
    writeFile(dir.filePath("in/c_L.png"), encode(eye(20, 15, 3, 0, 20), "png"));
    const QStringList args =
        QStringList{options[0], "--pairs", "@/in", "-o", "@/out", "--format", format, "-q"} + options.mid(1);
    const BandRows rows(6);
    const QStringList names{"a." + format, "b." + format, "c." + format};
    // A batch has no single output, so run gets an empty path and returns no bytes; the files are
    // read from the output folder below.
    const Made whole = run(dir.path(), args, QString(), false);
    QVERIFY2(whole.status == 0, qPrintable(whole.err));
    QCOMPARE(whole.streamed, 0);
    QList<QByteArray> expected;
    // Each reference file is kept in memory and then removed. Without the removal, a streamed
    // batch that wrote nothing would still find matching files.
    for (const QString& n : names) {
        expected << readAll(dir.filePath("out/" + n));
        QVERIFY(QFile::remove(dir.filePath("out/" + n)));
    }
    const Made streamed = run(dir.path(), args, QString(), true);
    QVERIFY2(streamed.status == 0, qPrintable(streamed.err));
    // Exactly two: the JPEG pairs a and b. The PNG pair c must be made by the whole-picture path
    // within the same batch.
    QCOMPARE(streamed.streamed, 2);
    QCOMPARE(entries(dir.filePath("out")), names);
    for (qsizetype i = 0; i < names.size(); ++i) {
        // A missing reference reads as empty and would equal a missing result, so emptiness is
        // ruled out first.
        QVERIFY(!expected[i].isEmpty());
        QVERIFY2(readAll(dir.filePath("out/" + names[i])) == expected[i], qPrintable(names[i]));
    }
}

void tst_CliStream::eyesOtherThanPlainTakeTheWholePath_data()
{
    // Starting from a plain JPEG pair with a JPEG output, each row changes one thing that must
    // keep the pair from being streamed.
    QTest::addColumn<QByteArray>("right");
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("output");
    const QByteArray r = jpegOf(eye(40, 30, 0, 0, 0));
    const QByteArray l = jpegOf(eye(40, 30, 3, 0, 20));
    // Orientation 3 in Exif means turned by 180 degrees, so the rows of the file run opposite to
    // the rows of the picture as seen.
    QTest::newRow("a turned left eye") << r << withExifOrientation(l, 3) << QStringList() << "out.jpg";
    QTest::newRow("a PNG eye") << r << encode(eye(40, 30, 3, 0, 20), "png") << QStringList() << "out.jpg";
    QTest::newRow("eyes of different sizes")
        << r << jpegOf(eye(44, 30, 3, 0, 20)) << QStringList{"--fit", "crop"} << "out.jpg";
    QTest::newRow("a PNG output") << r << l << QStringList() << "out.png";
    QTest::newRow("colours matched") << r << l << QStringList{"--match-colours"} << "out.jpg";
}

void tst_CliStream::eyesOtherThanPlainTakeTheWholePath()
{
    QFETCH(QByteArray, right);
    QFETCH(QByteArray, left);
    QFETCH(QStringList, options);
    QFETCH(QString, output);
    QTemporaryDir dir;
    // The names stay .jpg even for the PNG eye, so the choice of path has to come from the content
    // and not from the extension.
    writeFile(dir.filePath("r.jpg"), right);
    writeFile(dir.filePath("l.jpg"), left);
    const QString out = dir.filePath(output);
    const QStringList args = QStringList{"anaglyph", "@/r.jpg", "@/l.jpg", "-o", out} + options;
    const Made whole = run(dir.path(), args, out, false);
    QVERIFY2(whole.status == 0, qPrintable(whole.err));
    QVERIFY(QFile::remove(out));
    // Streaming is allowed in this run, yet the count below must be 0. The first output was
    // removed, so equal bytes come from a newly written file.
    const Made made = run(dir.path(), args, out, true);
    QVERIFY2(made.status == 0, qPrintable(made.err));
    QCOMPARE(made.streamed, 0);
    QVERIFY(made.bytes == whole.bytes);
}

void tst_CliStream::damagedEyeLeavesNothing_data()
{
    QTest::addColumn<bool>("damagedRight");
    QTest::addColumn<bool>("cut"); // else bytes of its data overwritten
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("options");
    for (const bool right : {true, false})
        for (const bool cut : {true, false})
            for (const QString out : {"out.jpg", "out.bmp"})
                QTest::addRow("%s eye %s, %s", right ? "right" : "left", cut ? "cut" : "corrupt", qPrintable(out))
                    << right << cut << out << QStringList{"anaglyph", "--offset=" + QString(right ? "4,-3" : "-4,3")};
    // The eye at the bottom of over-under is read only once the top one is out.
    for (const bool right : {true, false})
        QTest::addRow("combine under-over, %s eye cut", right ? "right" : "left")
            << right << true << "out.jpg" << QStringList{"combine", "--layout", "under-over"};
    // Woven rows need both eyes for neighbouring output rows, so here the damage is met while the
    // two are read side by side.
    QTest::newRow("combine rows, left eye corrupt")
        << false << false << "out.bmp" << QStringList{"combine", "--layout", "rows", "--offset=3,-3"};
}

void tst_CliStream::damagedEyeLeavesNothing()
{
    QFETCH(bool, damagedRight);
    QFETCH(bool, cut);
    QFETCH(QString, output);
    QFETCH(QStringList, options);
    QTemporaryDir dir;
    // Large enough that the damage lies many bands after the first.
    QByteArray bad = makeJpeg({noise(160, 240), JCS_RGB, JCS_YCbCr, 90});
    if (cut) {
        // Keeps the first three quarters, so the header is intact and decoding starts normally
        // before the data runs out.
        bad.truncate(bad.size() * 3 / 4);
    } else {
        // In JPEG data a byte 0xff introduces a marker, so a run of 300 of them breaks the coded
        // data while the file keeps its length. Noise of this size makes the last quarter far
        // longer than 300 bytes, which keeps the index in range.
        for (qsizetype i = bad.size() * 3 / 4; i < bad.size() * 3 / 4 + 300; ++i)
            bad[i] = char(0xff);
    }
    const QByteArray good = makeJpeg({noise(160, 240, 7), JCS_RGB, JCS_YCbCr, 90});
    writeFile(dir.filePath("r.jpg"), damagedRight ? bad : good);
    writeFile(dir.filePath("l.jpg"), damagedRight ? good : bad);
    const QString out = dir.filePath(output);
    // Not a picture on purpose: the bytes are compared as they are, so a rewritten or truncated
    // target is noticed.
    const QByteArray old("an old picture that must stay");
    writeFile(out, old);
    const QStringList args = QStringList{options[0], "@/r.jpg", "@/l.jpg", "-o", out} + options.mid(1);

    // Bands of 8 rows cut 240 rows into 30. Damage at three quarters of the file lies near row
    // 180, after some 22 bands, when output has already been produced.
    const BandRows rows(8);
    // The old target is not removed between the runs, because this one must fail too and leave it
    // alone. Its message is the reference for the streamed run.
    const Made whole = run(dir.path(), args, out, false);
    QCOMPARE(whole.status, 2);
    QVERIFY2(whole.err.contains("Cannot load the picture"), qPrintable(whole.err));
    const Made streamed = run(dir.path(), args, out, true);
    // The pair is counted although it fails, which proves the error was met while streaming and
    // not on the other path.
    QCOMPARE(streamed.streamed, 1);
    QCOMPARE(streamed.status, 2);
    QCOMPARE(streamed.err, whole.err);
    QVERIFY(streamed.bytes == old);
    QCOMPARE(entries(dir.path()), (QStringList{"l.jpg", output, "r.jpg"}));
}

void tst_CliStream::failingOutputLeavesNothing_data()
{
    // The output fails at once, after 100 bytes near the start of the file, or after 20000 in the
    // midst of the picture data.
    QTest::addColumn<QString>("output");
    QTest::addColumn<qint64>("failAfter");
    for (const QString out : {"out.jpg", "out.bmp"})
        for (const qint64 bytes : {qint64(0), qint64(100), qint64(20000)})
            QTest::addRow("%s after %lld bytes", qPrintable(out), bytes) << out << bytes;
}

void tst_CliStream::failingOutputLeavesNothing()
{
    QFETCH(QString, output);
    QFETCH(qint64, failAfter);
    QTemporaryDir dir;
    // Noise at quality 95 compresses badly, and the output has to be longer than 20000 bytes for
    // the latest failure to happen at all. As a BMP with three bytes a pixel, 160 x 120 takes
    // 57600.
    writeFile(dir.filePath("r.jpg"), makeJpeg({noise(160, 120), JCS_RGB, JCS_YCbCr, 95}));
    writeFile(dir.filePath("l.jpg"), makeJpeg({noise(160, 120, 3), JCS_RGB, JCS_YCbCr, 95}));
    const QString out = dir.filePath(output);
    const QByteArray old("an old picture that must stay");
    writeFile(out, old);
    const QStringList args{"anaglyph", "@/r.jpg", "@/l.jpg", "-o", out, "--offset=2,2"};
    const BandRows rows(8);
    setPictureSinkMaker(failAfterBytes(failAfter));
    const Made streamed = run(dir.path(), args, out, true);
    // The sink maker belongs to the whole process and is reset before the first check, because a
    // failed QCOMPARE returns at once and would leave later tests with a failing output.
    setPictureSinkMaker({});
    QCOMPARE(streamed.streamed, 1);
    QCOMPARE(streamed.status, 2);
    // The whole message is compared, not a part of it; trimmed() takes off the line end.
    QCOMPARE(streamed.err.trimmed(),
             QStringLiteral("duoscope-cli: Cannot save the picture to %1: the data could not be written.")
                 .arg(QDir::toNativeSeparators(out)));
    QVERIFY(streamed.bytes == old);
    QCOMPARE(entries(dir.path()), (QStringList{"l.jpg", output, "r.jpg"}));
}

// No GUI is needed, so the tests run without a display. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_CliStream)
#include "tst_cli_stream.moc"
