// SPDX-License-Identifier: GPL-3.0-or-later
// duoscope-cli align and --align auto: the figures --report prints on pairs whose left eye
// was rolled, scaled, shifted or keystoned by known amounts, the refusal of a pair without detail,
// and the same aligned eyes reaching anaglyph, combine, split and batches.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "tests/cli/cli_run.h"

#include "cli/commands.h"
#include "tests/support/stereo_scene.h"

using namespace duo;
using namespace duo::cli;
using namespace duo::test;

namespace {

using Run = duo::test::CliRun;

// Returns the number captured by the pattern's first group, with ^ and $ matching at each line of
// the report. A missing line gives NaN, and since every comparison with NaN is false, a check such
// as figure(...) <= 0.3 then fails instead of passing on a default of 0.
double figure(const QString& text, const QString& pattern)
{
    const auto m = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : qQNaN();
}

} // namespace

// The slots share one temporary folder. initTestCase fills it with r.png and l.png, which the
// later slots read, so a slot that writes files must use names no other slot depends on.
class tst_CliAlign : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls a _data slot first, then runs the slot of the same name once for each row.
    void report_data();
    void report();
    void reportAlone();
    void refusedWithoutDetail();
    void badArguments_data();
    void badArguments();
    void sameEyesEverywhere();

private:
    Run run(QStringList args);
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

// Arguments may name files as "@/name"; the "@" becomes the temporary folder, so these are the
// same files that path() finds.
Run tst_CliAlign::run(QStringList args)
{
    return test::runCliIn(dir_.path(), args);
}

// If a check here fails, Qt Test skips the other slots, so none of them runs without its input
// pair.
void tst_CliAlign::initTestCase()
{
    QVERIFY(dir_.isValid());
    const StereoScene s = layeredScene({1.5, 1.02, 4, 9});
    QVERIFY(s.right().save(path("r.png")) && s.left().save(path("l.png")));
}

void tst_CliAlign::report_data()
{
    // Column names and types must match the QFETCH lines in report().
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("dy");
    QTest::addColumn<double>("keystone"); // per cent, across the left eye
    QTest::newRow("aligned") << 0.0 << 1.0 << 0.0 << 0.0;
    QTest::newRow("rolled 3 degrees") << 3.0 << 1.0 << 0.0 << 0.0;
    // Image y grows downwards, so 20 px higher is a dy of -20.
    QTest::newRow("5 % smaller, 20 px higher") << 0.0 << 0.95 << -20.0 << 0.0;
    QTest::newRow("all three") << -2.0 << 1.03 << 12.0 << 0.0;
    QTest::newRow("keystone 2 %, rectified") << 0.0 << 1.0 << 0.0 << 2.0;
}

void tst_CliAlign::report()
{
    QFETCH(double, degrees);
    QFETCH(double, scale);
    QFETCH(double, dy);
    QFETCH(double, keystone);
    // The percentage across the eye becomes a rate per pixel over 640 pixels: 2 gives 2 / 100 /
    // 640 = 0.00003125.
    const StereoScene s = layeredScene({degrees, scale, 0, dy, keystone / 100 / 640, 0});
    QVERIFY(s.right().save(path("kr.png")) && s.left().save(path("kl.png")));
    // Inputs and outputs both go right eye first: the first -o receives the right eye, the second
    // the left.
    const Run r = run({"align", "@/kr.png", "@/kl.png", "-o", "@/kar.png", "-o", "@/kal.png", "--report"});
    QCOMPARE(r.status, ExitOk);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    const QString& t = r.out;
    // One line for each of rectified, rotation, scale, vertical shift, vertical parallax,
    // disparity and frame kept; a line added to the report must be counted here.
    QCOMPARE(t.count('\n'), 7);
    if (keystone > 0)
        QVERIFY2(std::abs(figure(t, "^rectified: yes \\(keystone ([\\d.]+) %\\)$") - keystone) <= 0.1, qPrintable(t));
    else
        QVERIFY2(t.contains(QRegularExpression("^rectified: no$", QRegularExpression::MultilineOption)), qPrintable(t));
    // The report gives the correction, not the damage, so the signs are opposite: an eye rolled by
    // 3 degrees should report about -3, and the sum is near 0.
    QVERIFY2(std::abs(figure(t, "^rotation: (-?[\\d.]+) degrees$") + degrees) <= 0.05, qPrintable(t));
    // The correcting scale is the reciprocal: 0.95 should report about 1.053, and the product is
    // near 1.
    QVERIFY2(std::abs(figure(t, "^scale: ([\\d.]+)$") * scale - 1) <= 0.002, qPrintable(t));
    const QPointF c = s.centre();
    // Negating dy would not do for an eye that is also scaled or rolled, so the expected shift is
    // how far the picture centre moves when taken back through the left eye's move.
    QVERIFY2(std::abs(figure(t, "^vertical shift: (-?[\\d.]+) px$") - (s.leftMove.unmap(c, c).y() - c.y())) <= 0.2,
             qPrintable(t));
    QVERIFY2(figure(t, "^vertical parallax: median ([\\d.]+) px") <= 0.3, qPrintable(t));
    QVERIFY2(figure(t, "95th percentile ([\\d.]+) px") <= 1.0, qPrintable(t));
    QVERIFY2(figure(t, "\\((\\d+) matches\\)$") >= 100, qPrintable(t));
    // The near box (-12) is put at the screen; the background (8) lies 20 pixels behind it.
    QVERIFY2(std::abs(figure(t, "^disparity: (-?[\\d.]+) to")) <= 0.6, qPrintable(t));
    QVERIFY2(std::abs(figure(t, "^disparity: -?[\\d.]+ to (-?[\\d.]+) px$") - 20) <= 0.6, qPrintable(t));
    const QImage ar(path("kar.png")), al(path("kal.png"));
    QVERIFY(!ar.isNull() && !al.isNull());
    QCOMPARE(ar.size(), al.size());
    const double kept = figure(t, "^frame kept: ([\\d.]+) %$");
    QVERIFY2(kept >= 85, qPrintable(t));
    // The kept share is one of area, not width: a 600 x 450 result from a 640 x 480 scene would be
    // 87.9 %. The tolerance leaves room for a figure rounded to one decimal.
    QVERIFY2(std::abs(kept - 100.0 * ar.width() * ar.height() / (s.width * s.height)) <= 0.05, qPrintable(t));
}

void tst_CliAlign::reportAlone()
{
    // Without outputs it only prints, the same figures.
    const Run a = run({"align", "@/r.png", "@/l.png", "--report"});
    const Run b = run({"align", "@/r.png", "@/l.png", "--report", "-o", "@/ra.png", "-o", "@/la.png"});
    QCOMPARE(a.status, ExitOk);
    QCOMPARE(b.status, ExitOk);
    QCOMPARE(a.out, b.out);
    QCOMPARE(a.out.count('\n'), 7);
}

// Two identical plain grey pictures give nothing to match. All three commands must refuse them
// with the same status and the very same message.
void tst_CliAlign::refusedWithoutDetail()
{
    QImage flat(640, 480, QImage::Format_RGB32);
    flat.fill(qRgb(90, 90, 90));
    QVERIFY(flat.save(path("fr.png")) && flat.save(path("fl.png")));
    // Outputs are named fa* or fc and inputs fr and fl, so the closing folder listing finds
    // outputs only.
    for (const QStringList& args :
         {QStringList{"align", "@/fr.png", "@/fl.png", "-o", "@/far.png", "-o", "@/fal.png"},
          QStringList{"anaglyph", "@/fr.png", "@/fl.png", "--align", "auto", "-o", "@/fa.png"},
          QStringList{"combine", "@/fr.png", "@/fl.png", "--align", "auto", "-o", "@/fc.png"}}) {
        const Run r = run(args);
        QCOMPARE(r.status, ExitFileProblem);
        QCOMPARE(
            r.err,
            QString(
                "duoscope-cli: Cannot align the pictures: the pictures have too little detail in common to align.\n"));
    }
    // Nothing was written.
    QCOMPARE(QDir(dir_.path()).entryList({"fa*.png", "fc.png"}), QStringList());
}

// Each message is a fragment to be found in the error text, not the whole of it. Every row names
// x.png as an output, which badArguments() relies on.
void tst_CliAlign::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("one output") << QStringList{"align", "@/r.png", "@/l.png", "-o", "@/x.png"} << "give two outputs";
    QTest::newRow("same output twice") << QStringList{"align", "@/r.png", "@/l.png", "-o", "@/x.png", "-o", "@/x.png"}
                                       << "are the same file";
    QTest::newRow("unknown window") << QStringList{"align", "@/r.png", "@/l.png",  "-o", "@/x.png",
                                                   "-o",    "@/y.png", "--window", "far"}
                                    << "--window must be near, plane or none, not 'far'";
    QTest::newRow("unknown align") << QStringList{"anaglyph", "@/r.png", "@/l.png", "--align", "yes", "-o", "@/x.png"}
                                   << "--align must be auto or none, not 'yes'";
    QTest::newRow("window without align")
        << QStringList{"combine", "@/r.png", "@/l.png", "--window", "plane", "-o", "@/x.png"}
        << "--window places aligned eyes: give --align auto with it";
    QTest::newRow("align with offset auto")
        << QStringList{"anaglyph", "@/r.png", "@/l.png", "--align", "auto", "--offset", "auto", "-o", "@/x.png"}
        << "--offset auto";
}

// Bad arguments must be caught before anything is written. As the folder is shared, no other slot
// may create x.png.
void tst_CliAlign::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = run(args);
    QCOMPARE(r.status, ExitBadArgument);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(!QFile::exists(path("x.png")));
}

void tst_CliAlign::sameEyesEverywhere()
{
    // The eyes align writes are those the other commands use with --align auto.
    QCOMPARE(run({"align", "@/r.png", "@/l.png", "-o", "@/ar.png", "-o", "@/al.png", "--window", "plane"}).status,
             ExitOk);
    // Kept in memory as the reference for the split check further down.
    const QImage ar(path("ar.png")), al(path("al.png"));
    // These eyes are already aligned, so this run goes without --align; the next one aligns the
    // raw pair itself. PNG is lossless, so the two results can be compared pixel for pixel.
    QCOMPARE(run({"anaglyph", "@/ar.png", "@/al.png", "-o", "@/a1.png"}).status, ExitOk);
    QCOMPARE(run({"anaglyph", "@/r.png", "@/l.png", "--align", "auto", "--window", "plane", "-o", "@/a2.png"}).status,
             ExitOk);
    QCOMPARE(QImage(path("a2.png")), QImage(path("a1.png")));
    QCOMPARE(run({"combine", "@/ar.png", "@/al.png", "-o", "@/c1.png"}).status, ExitOk);
    QCOMPARE(run({"combine", "@/r.png", "@/l.png", "--align", "auto", "--window", "plane", "-o", "@/c2.png"}).status,
             ExitOk);
    QCOMPARE(QImage(path("c2.png")), QImage(path("c1.png")));

    // A side-by-side file (left eye on the left) split and aligned.
    const QImage r(path("r.png")), l(path("l.png"));
    // Twice as wide as one eye: left eye pixels go to columns 0 to width - 1, right eye pixels
    // start at column width.
    QImage sbs(2 * r.width(), r.height(), QImage::Format_RGB32);
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) {
            sbs.setPixel(x, y, l.pixel(x, y));
            sbs.setPixel(r.width() + x, y, r.pixel(x, y));
        }
    QVERIFY(sbs.save(path("sbs.png")));
    QCOMPARE(
        run({"split", "@/sbs.png", "--align", "auto", "--window", "plane", "-o", "@/sr.png", "-o", "@/sl.png"}).status,
        ExitOk);
    // The right eye comes out first although it is the right half of the file.
    QCOMPARE(QImage(path("sr.png")), ar);
    QCOMPARE(QImage(path("sl.png")), al);

    // A folder of pairs.
    QVERIFY(QDir(dir_.path()).mkpath("in"));
    // The _R and _L endings mark the eyes of one pair; the rest of the name, p, becomes the
    // output's name, out/p.png.
    QVERIFY(QFile::copy(path("r.png"), path("in/p_R.png")) && QFile::copy(path("l.png"), path("in/p_L.png")));
    const Run b =
        run({"anaglyph", "--pairs", "@/in", "--align", "auto", "--window", "plane", "--format", "png", "-o", "@/out"});
    QCOMPARE(b.status, ExitOk);
    QCOMPARE(QImage(path("out/p.png")), QImage(path("a1.png")));
}

// Runs the slots without a GUI application, so no display is needed; QImage works without one.
QTEST_GUILESS_MAIN(tst_CliAlign)
#include "tst_cli_align.moc"
