// SPDX-License-Identifier: GPL-3.0-or-later
// What the outputs carry of the camera's files: the left eye's EXIF (camera, date, its
// orientation set upright), XMP and colour profile in every JPEG, PNG, MPO, JPS and PNS output
// of anaglyph, combine, split and convert, none with --strip, and an anaglyph's sRGB pixels
// never labelled with another profile; and combine --pairs, which writes each pair's layout
// exactly as a single combine does.
#include <algorithm>
#include <cstdlib>

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "cli/commands.h"
#include "cli/stereo_pair.h"
#include "platform/formats/bytes.h"
#include "platform/formats/jpegwrite.h"
#include "platform/metadata/metadata.h"
#include "platform/stereo/mpo.h"
#include "platform/formats/orientation.h"
#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_run.h"
#include "tests/support/imagecompare.h"

using namespace duo;
using namespace duo::test;
using namespace duo::cli;

namespace {

using Run = duo::test::CliRun;

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray exifBlock(const QByteArray& make, int orientation)
{
    return test::cameraExif(make, orientation).block;
}

int orientationOf(const QByteArray& exif)
{
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + exif;
    return exifOrientation(
        ByteSpan(reinterpret_cast<const unsigned char*>(app1.constData()), std::size_t(app1.size())));
}

const QByteArray Xmp("<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta "
                     "xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                     "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\"/></rdf:RDF>"
                     "</x:xmpmeta><?xpacket end=\"w\"?>");

QByteArray adobeRgb()
{
    return QColorSpace(QColorSpace::AdobeRgb).iccProfile();
}

QByteArray srgb()
{
    return QColorSpace(QColorSpace::SRgb).iccProfile();
}

// Smooth colours, which JPEG keeps within a few levels; seed tells the eyes apart.
QImage gradient(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(20 + x * 200 / w, 20 + y * 200 / h, seed * 50 + (x + y) * 100 / (w + h)));
    return img;
}

// A camera's JPEG: the picture with the metadata's segments after the start marker, as the
// project's encoder writes them.
QByteArray cameraJpeg(const QImage& image, const PictureMetadata& m, bool jfif = true)
{
    JpegEncoding how;
    how.quality = 95;
    how.jfif = jfif;
    how.segments = jpegMetadataSegments(m);
    QByteArray out;
    if (!encodeJpegBytes(image, how, out).isEmpty())
        qFatal("cannot encode");
    return out;
}

bool save(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What a camera's left eye file holds; its orientation (3: upside down) is one the
// pictures are turned by when read.
PictureMetadata leftMetadata(const QByteArray& icc)
{
    return {exifBlock("Duocam L", 3), Xmp, icc};
}

} // namespace

class tst_CliMetadata : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void carried_data();
    void carried();
    void mpoViews_data();
    void mpoViews();
    void combinePairs_data();
    void combinePairs();
    void combinePairsRefusals_data();
    void combinePairsRefusals();
    void damagedLeftOut_data();
    void damagedLeftOut();

private:
    Run run(QStringList args);
    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
};

Run tst_CliMetadata::run(QStringList args)
{
    return test::runCliIn(dir_.path(), args);
}

void tst_CliMetadata::initTestCase()
{
    QVERIFY(dir_.isValid());
    // The fixtures' profiles are what the program takes them for.
    QVERIFY(!adobeRgb().isEmpty() && !isSrgbProfile(adobeRgb()));
    QVERIFY(!srgb().isEmpty() && isSrgbProfile(srgb()));
    const QImage right = gradient(40, 24, 1), left = gradient(40, 24, 3);
    // The right eye's file has metadata of its own, which no output may take for the left's.
    const PictureMetadata rightMeta{exifBlock("Duocam R", 1), {}, srgb()};
    QVERIFY(save(path("r.jpg"), cameraJpeg(right, rightMeta)));
    QVERIFY(save(path("l.jpg"), cameraJpeg(left, leftMetadata(adobeRgb()))));
    QVERIFY(save(path("ls.jpg"), cameraJpeg(left, leftMetadata(srgb()))));
    // A side-by-side picture, parallel: the left eye on the left.
    QImage sbs(80, 24, QImage::Format_RGB32);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 80; ++x)
            sbs.setPixel(x, y, x < 40 ? left.pixel(x, y) : right.pixel(x - 40, y));
    QVERIFY(save(path("sbs.jpg"), cameraJpeg(sbs, leftMetadata(adobeRgb()))));
    // A stereo camera's file: the left view first, each with its EXIF, no JFIF.
    QVERIFY(
        save(path("cam.mpo"),
             test::buildMpo({cameraJpeg(left, leftMetadata(adobeRgb()), false), cameraJpeg(right, rightMeta, false)})));
    // A PNG carrying the left eye's metadata in its own chunks.
    QVERIFY(left.save(path("plain.png")));
    QVERIFY(save(path("l.png"), withMetadata(bytesOf(path("plain.png")), leftMetadata(adobeRgb()))));
}

void tst_CliMetadata::carried_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QByteArray>("icc"); // the profile the outputs carry
    struct Case {
        const char* name;
        QStringList args;
        QStringList outputs;
        QByteArray icc;
    };
    // An anaglyph's pixels are sRGB: an Adobe RGB left eye's profile is left out, an sRGB one kept.
    const QList<Case> cases = {
        {"anaglyph jpg", {"anaglyph", "@/r.jpg", "@/l.jpg", "-o", "@/a.jpg"}, {"a.jpg"}, {}},
        {"anaglyph png", {"anaglyph", "@/r.jpg", "@/l.jpg", "-o", "@/a.png"}, {"a.png"}, {}},
        {"anaglyph srgb", {"anaglyph", "@/r.jpg", "@/ls.jpg", "-o", "@/as.jpg"}, {"as.jpg"}, srgb()},
        {"anaglyph mpo", {"anaglyph", "@/cam.mpo", "-o", "@/am.png"}, {"am.png"}, {}},
        {"combine jpg", {"combine", "@/r.jpg", "@/l.jpg", "-o", "@/c.jpg"}, {"c.jpg"}, adobeRgb()},
        {"combine png",
         {"combine", "@/r.jpg", "@/l.jpg", "--layout", "over-under", "-o", "@/c.png"},
         {"c.png"},
         adobeRgb()},
        {"combine named",
         {"combine", "--left", "@/l.jpg", "--right", "@/r.jpg", "-o", "@/cn.jpg"},
         {"cn.jpg"},
         adobeRgb()},
        {"combine jps", {"combine", "@/r.jpg", "@/l.jpg", "-o", "@/c.jps"}, {"c.jps"}, adobeRgb()},
        {"combine pns", {"combine", "@/r.jpg", "@/l.jpg", "-o", "@/c.pns"}, {"c.pns"}, adobeRgb()},
        {"split jpg", {"split", "@/sbs.jpg", "-o", "@/sr.jpg", "-o", "@/sl.jpg"}, {"sr.jpg", "sl.jpg"}, adobeRgb()},
        {"split mpo png", {"split", "@/cam.mpo", "-o", "@/mr.png", "-o", "@/ml.png"}, {"mr.png", "ml.png"}, adobeRgb()},
        {"convert jpg to png", {"convert", "@/l.jpg", "-o", "@/v.png"}, {"v.png"}, adobeRgb()},
        {"convert png to jpg", {"convert", "@/l.png", "-o", "@/v.jpg"}, {"v.jpg"}, adobeRgb()},
        {"convert png to png", {"convert", "@/l.png", "-o", "@/vv.png"}, {"vv.png"}, adobeRgb()},
    };
    for (const Case& k : cases) {
        QTest::newRow(k.name) << k.args << k.outputs << k.icc;
        QStringList stripped;
        for (const QString& o : k.outputs)
            stripped << u'x' + o;
        QStringList args = k.args;
        for (QString& a : args)
            for (const QString& o : k.outputs)
                if (a == "@/" + o)
                    a = "@/x" + o;
        QTest::newRow(qPrintable(QStringLiteral("%1 --strip").arg(QLatin1String(k.name))))
            << (args << "--strip") << stripped << QByteArray("strip");
    }
}

void tst_CliMetadata::carried()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, outputs);
    QFETCH(QByteArray, icc);
    const Run r = run(args);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    for (const QString& o : outputs) {
        const QByteArray bytes = bytesOf(path(o));
        QVERIFY2(!QImage::fromData(bytes).isNull(), qPrintable(o));
        const PictureMetadata m = readMetadata(bytes);
        if (icc == "strip") {
            QVERIFY2(m.isEmpty(), qPrintable(o));
            // Nor has Qt's writer put a profile of its own.
            QVERIFY2(!bytes.contains("iCCP") && !bytes.contains("ICC_PROFILE"), qPrintable(o));
            continue;
        }
        QVERIFY2(m.exif.contains("Duocam L"), qPrintable(o));
        QVERIFY(m.exif.contains("DC-3D"));
        QVERIFY(m.exif.contains("2026:12:25 10:00:00"));
        QCOMPARE(orientationOf(m.exif), 1);
        QCOMPARE(m.xmp, Xmp);
        QCOMPARE(m.icc, icc);
    }
}

void tst_CliMetadata::mpoViews_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<bool>("kept");
    QTest::newRow("kept") << QStringList{} << true;
    QTest::newRow("--strip") << QStringList{"--strip"} << false;
}

void tst_CliMetadata::mpoViews()
{
    QFETCH(QStringList, extra);
    QFETCH(bool, kept);
    const Run r = run(QStringList{"combine", "@/r.jpg", "@/l.jpg", "-o", "@/pair.mpo"} + extra);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QByteArray file = bytesOf(path("pair.mpo"));
    // The index still points at both views, each a whole JPEG.
    const MpoIndex index = readMpoIndex(file);
    QVERIFY2(index.ok(), qPrintable(index.reason));
    QCOMPARE(index.pictures.size(), 2);
    for (const MpoPicture& v : index.pictures) {
        QVERIFY(v.isView());
        const QByteArray view = file.mid(v.offset, v.size);
        QCOMPARE(view.size(), v.size);
        QVERIFY(view.startsWith("\xff\xd8") && view.endsWith("\xff\xd9"));
        QVERIFY(!QImage::fromData(view, "JPEG").isNull());
        const PictureMetadata m = readMetadata(view);
        if (!kept) {
            QVERIFY(m.isEmpty());
            continue;
        }
        QVERIFY(m.exif.contains("Duocam L"));
        QCOMPARE(orientationOf(m.exif), 1);
        QCOMPARE(m.xmp, Xmp);
        QCOMPARE(m.icc, adobeRgb());
    }
    QCOMPARE(index.pictures.last().offset + index.pictures.last().size, file.size());
    // The project's pair reader gives the eyes, in their order.
    const EyePair eyes = readPairFile(path("pair.mpo"));
    QVERIFY2(eyes.ok(), qPrintable(eyes.message));
    QCOMPARE(eyes.pictures, 2);
    // The left eye's file is upside down (orientation 3); the view is written upright.
    QImageReader reader(path("l.jpg"));
    reader.setAutoTransform(true);
    const QImage left = reader.read().convertToFormat(QImage::Format_RGB32);
    const QImage right = QImage(path("r.jpg")).convertToFormat(QImage::Format_RGB32);
    QVERIFY(maxDifference(eyes.left.image(), left) <= 16);
    QVERIFY(maxDifference(eyes.right.image(), right) <= 16);
    QVERIFY(maxDifference(eyes.left.image(), right) > 16);
}

void tst_CliMetadata::combinePairs_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("format");
    QTest::newRow("over-under png") << "over-under"
                                    << "png";
    QTest::newRow("rows bmp") << "rows"
                              << "bmp";
    QTest::newRow("half-side-by-side png") << "half-side-by-side"
                                           << "png";
    QTest::newRow("pns") << ""
                         << "pns";
    QTest::newRow("wiggle gif") << "wiggle"
                                << "gif";
}

void tst_CliMetadata::combinePairs()
{
    QFETCH(QString, layout);
    QFETCH(QString, format);
    QDir(path("in")).removeRecursively();
    QVERIFY(QDir(dir_.path()).mkpath("in"));
    // Two pairs by the naming rules and one camera file, eyes of odd sizes that differ.
    const QImage ar = test::noise(7, 5, 1), al = test::noise(7, 5, 2), br = test::noise(6, 9, 3),
                 bl = test::noise(6, 9, 4);
    QVERIFY(ar.save(path("in/a_R.png")) && al.save(path("in/a_L.png")));
    QVERIFY(br.save(path("in/b-right.png")) && bl.save(path("in/b-left.png")));
    QVERIFY(QFile::copy(path("cam.mpo"), path("in/c.mpo")));
    const QString out = "out-" + layout + format;
    QStringList args{"combine", "--pairs", "@/in", "-o", "@/" + out, "--format", format, "-q"};
    if (!layout.isEmpty())
        args << "--layout" << layout;
    const Run r = run(args);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(QDir(path(out)).entryList(QDir::Files), QStringList({"a." + format, "b." + format, "c." + format}));
    // Each output is what combine writes for that pair alone; the camera file's eyes as split
    // writes them, losslessly.
    const Run split = run({"split", "@/in/c.mpo", "-o", "@/cr.png", "-o", "@/cl.png"});
    QVERIFY2(split.status == 0, qPrintable(split.err));
    const QList<QStringList> singles = {
        {"@/in/a_R.png", "@/in/a_L.png"}, {"@/in/b-right.png", "@/in/b-left.png"}, {"@/cr.png", "@/cl.png"}};
    for (int i = 0; i < singles.size(); ++i) {
        const QString name = QString(QChar(u'a' + i)) + u'.' + format;
        QStringList one = QStringList{"combine"} + singles[i] + QStringList{"-o", "@/single." + format};
        if (!layout.isEmpty())
            one << "--layout" << layout;
        const Run s = run(one);
        QVERIFY2(s.status == 0, qPrintable(s.err));
        if (format == "gif") {
            QCOMPARE(bytesOf(path(out + "/" + name)), bytesOf(path("single." + format)));
        } else {
            const QImage got = QImage(path(out + "/" + name)).convertToFormat(QImage::Format_RGB32);
            QVERIFY2(!got.isNull(), qPrintable(name));
            DUO_COMPARE_IMAGES(got, QImage(path("single." + format)).convertToFormat(QImage::Format_RGB32));
        }
    }
    // Again with --skip-existing: nothing is done, the outputs stay.
    const QByteArray before = bytesOf(path(out + "/a." + format));
    QVERIFY(QFile::remove(path(out + "/b." + format)));
    QCOMPARE(args.removeAll(QStringLiteral("-q")), 1);
    const Run again = run(args << "--skip-existing"
                               << "-v");
    QVERIFY2(again.status == 0, qPrintable(again.err));
    QVERIFY2(again.err.contains("1 of 1 pairs done; 2 skipped"), qPrintable(again.err));
    QCOMPARE(bytesOf(path(out + "/a." + format)), before);
    QVERIFY(QFile::exists(path(out + "/b." + format)));
}

void tst_CliMetadata::combinePairsRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("format") << QStringList{"--format", "tif"}
                            << "--format must be bmp, png, jpg, mpo, jps, pns, heic, gif or webp";
    QTest::newRow("gif of a layout") << QStringList{"--format", "gif", "--layout", "rows"}
                                     << "a .gif output is the wiggle";
    QTest::newRow("mpo of a layout") << QStringList{"--format", "mpo", "--layout", "rows"} << "--layout does not apply";
    QTest::newRow("named eyes") << QStringList{"--left", "@/l.jpg", "--right", "@/r.jpg"}
                                << "--right and --left are for one pair";
    QTest::newRow("two outputs") << QStringList{"-o", "@/other"} << "--pairs needs one output folder";
}

void tst_CliMetadata::combinePairsRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QVERIFY(QDir(dir_.path()).mkpath("in"));
    const Run r = run(QStringList{"combine", "--pairs", "@/in", "-o", "@/refused"} + args);
    QCOMPARE(r.status, ExitBadArgument);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(path("refused")));
}

// A left eye whose file carries one damaged part, the rest a camera's: every output of every
// command that carries its metadata is read by exiftool, which must find nothing wrong, and
// the command says once what it left out.
void tst_CliMetadata::damagedLeftOut_data()
{
    QTest::addColumn<PictureMetadata>("left");
    QTest::addColumn<QString>("part"); // what the command says it left out; empty for nothing
    const QByteArray icc = srgb();
    const test::CameraExif c = test::cameraExif("Duocam L", 3);
    auto exif = [&](std::uint32_t at, std::uint32_t v) {
        QByteArray b = c.block;
        test::setU32(b, at, v, false);
        return PictureMetadata{b, Xmp, icc};
    };
    auto profile = [&](const QByteArray& p) { return PictureMetadata{c.block, Xmp, p}; };
    QTest::newRow("sound") << PictureMetadata{c.block, Xmp, icc} << QString();
    QTest::newRow("random profile bytes") << profile(test::noiseBytes(3000, 11)) << "colour profile";
    QTest::newRow("profile size 0xFFFFFFFF") << profile(test::withIccNumber(icc, 0, 0xffffffffu)) << "colour profile";
    QTest::newRow("profile of 2^31-1 tags") << profile(test::withIccNumber(icc, 128, 0x7fffffffu)) << "colour profile";
    QTest::newRow("6 MB profile without tags") << profile(test::tagFreeProfile(6 * 1024 * 1024)) << "colour profile";
    QTest::newRow("EXIF directories loop") << exif(c.ifd1NextAt, c.ifd0) << "EXIF";
    QTest::newRow("EXIF value past the end") << exif(c.makeOffsetAt, 0x7fff0000u) << "EXIF";
    QByteArray xx = c.block;
    xx.replace(0, 2, "XX");
    QTest::newRow("EXIF byte order XX") << PictureMetadata{xx, Xmp, icc} << "EXIF";
    QTest::newRow("XMP not well-formed") << PictureMetadata{c.block, Xmp.left(Xmp.size() - 30), icc} << "XMP";
}

void tst_CliMetadata::damagedLeftOut()
{
    QFETCH(PictureMetadata, left);
    QFETCH(QString, part);
    const QString exiftool = QStandardPaths::findExecutable("exiftool");
    if (exiftool.isEmpty())
        QSKIP("exiftool is missing (scripts/deps.sh test installs it)");
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString dir = "damaged-" + tag;
    QVERIFY(QDir(dir_.path()).mkpath(dir));
    auto at = [&](const QString& name) { return dir + '/' + name; };
    const QImage l = gradient(40, 24, 3), r = gradient(40, 24, 1);
    QVERIFY(save(path(at("l.jpg")), cameraJpeg(l, left)));
    QVERIFY(save(
        path(at("cam.mpo")),
        test::buildMpo({cameraJpeg(l, left, false), cameraJpeg(r, {exifBlock("Duocam R", 1), {}, srgb()}, false)})));
    struct Command {
        QStringList args;
        QStringList outputs;
        const char* picture; // as the message names it
    };
    const QString d = "@/" + dir + '/';
    const QList<Command> commands = {
        {{"anaglyph", "@/r.jpg", d + "l.jpg", "-o", d + "a.jpg"}, {"a.jpg"}, "the left picture"},
        {{"anaglyph", d + "cam.mpo", "-o", d + "am.png"}, {"am.png"}, "the left picture"},
        {{"convert", d + "l.jpg", "-o", d + "v.png"}, {"v.png"}, "the picture"},
        {{"convert", d + "l.jpg", "-o", d + "v.jpg"}, {"v.jpg"}, "the picture"},
        {{"combine", "@/r.jpg", d + "l.jpg", "-o", d + "pair.mpo"}, {"pair.mpo"}, "the left picture"},
        {{"split", d + "cam.mpo", "-o", d + "sr.jpg", "-o", d + "sl.png"}, {"sr.jpg", "sl.png"}, "the left picture"},
    };
    for (const Command& k : commands) {
        const Run run = this->run(k.args);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const QString told = QStringLiteral("duoscope-cli: %1's %2 is damaged and was left out\n").arg(k.picture, part);
        if (part.isEmpty())
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        else
            QVERIFY2(run.err == told, qPrintable(k.args.join(' ') + ": " + run.err));
        // An MPO's views are read one by one: exiftool checks the first picture's metadata only.
        QStringList files;
        for (const QString& o : k.outputs) {
            const QByteArray bytes = bytesOf(path(at(o)));
            if (!o.endsWith(".mpo")) {
                files << path(at(o));
                continue;
            }
            const MpoIndex index = readMpoIndex(bytes);
            QVERIFY2(index.ok(), qPrintable(index.reason));
            for (int v = 0; v < index.pictures.size(); ++v) {
                const QString view = path(at(QStringLiteral("view%1-%2.jpg").arg(v).arg(o)));
                QVERIFY(save(view, bytes.mid(index.pictures[v].offset, index.pictures[v].size)));
                files << view;
            }
        }
        for (const QString& f : files) {
            const PictureMetadata m = readMetadataFile(f);
            // The sound parts are carried still.
            QCOMPARE(m.exif.contains("Duocam L"), part != "EXIF");
            QCOMPARE(m.xmp == Xmp, part != "XMP");
            QCOMPARE(m.icc == srgb(), part != "colour profile");
            QProcess q;
            q.start(exiftool, {"-validate", "-warning", "-a", f});
            QVERIFY(q.waitForFinished(60000));
            const QString said = QString::fromUtf8(q.readAllStandardOutput() + q.readAllStandardError());
            QVERIFY2(q.exitCode() == 0 && said.contains(QRegularExpression("Validate\\s*: OK"))
                         && !said.contains("Warning"),
                     qPrintable(f + ":\n" + said));
        }
    }
    // A batch tells it after the pairs (its workers' lines would cut through the progress),
    // naming the file: once, although the streamed anaglyph falls back to whole pictures here.
    QVERIFY(QDir(path(dir)).mkpath("in"));
    QVERIFY(QFile::copy(path("r.jpg"), path(at("in/x_R.jpg"))));
    QVERIFY(QFile::copy(path(at("l.jpg")), path(at("in/x_L.jpg"))));
    for (const QString& command : {QStringLiteral("anaglyph"), QStringLiteral("combine")}) {
        const Run batch = run({command, "--pairs", d + "in", "-o", d + command, "-q", "--format", "png"});
        QVERIFY2(batch.status == 0, qPrintable(batch.err));
        const QString told = QStringLiteral("duoscope-cli: %1: the left picture's %2 is damaged and was left out\n")
                                 .arg(QDir::toNativeSeparators(path(at("in/x_L.jpg"))), part);
        QCOMPARE(batch.err, part.isEmpty() ? QString() : told);
    }
}

QTEST_GUILESS_MAIN(tst_CliMetadata)
#include "tst_cli_metadata.moc"
