// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on inputs that are no ordinary picture files: a named pipe that nobody
// writes to is refused by name in every command instead of waited on for ever; and on
// machines that say no: every command under an address-space limit ("ulimit -v") either
// works or is refused for want of memory, never aborted or stuck, and under a limit on the
// threads it may start ("ulimit -u") it makes the same files with the threads there are.

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "tests/cli/cli_fixtures.h"
#include "tests/support/stereo_scene.h"
#include "tests/support/sanitizer.h"

using namespace duo;

namespace {

struct Run {
    bool finished = false;
    int status = -1;
    bool crashed = false;
    QString err;
};

// The account a thread limit is tried on: root's own limit on processes is not enforced.
constexpr uid_t Nobody = 65534;

// The program with args (and, through sh, under `ulimit -v kb` when kb is above 0; with at
// most `threads` processes and threads of its user when that is above 0, as nobody when the
// test runs as root). A run that is not over after 20 s is killed and reported as not
// finished.
Run runProgram(const QStringList& args, long kb = 0, int threads = 0)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    if (threads > 0) {
        // LeakSanitizer's check at exit needs a thread of its own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
        p.setProcessEnvironment(env);
        p.setChildProcessModifier([threads] {
            if (::getuid() == 0) {
                const gid_t group = Nobody;
                if (::setgroups(1, &group) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
                    ::_exit(126);
            }
            const rlimit limit{rlim_t(threads), rlim_t(threads)};
            if (::setrlimit(RLIMIT_NPROC, &limit) != 0)
                ::_exit(126);
        });
    }
    if (kb > 0)
        p.start(QStringLiteral("/bin/sh"),
                QStringList{"-c", QStringLiteral("ulimit -v %1 && exec \"$0\" \"$@\"").arg(kb), DUOSCOPE_CLI} + args);
    else
        p.start(QStringLiteral(DUOSCOPE_CLI), args);
    Run r;
    if (!p.waitForStarted(10000))
        return r;
    r.finished = p.waitForFinished(20000);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.status = p.exitCode();
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

QImage gradient(int w, int h, int phase)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x + phase) & 255, (y * 3) & 255, (x * y + phase) & 255));
    return img;
}

} // namespace

class tst_CliInputs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pipeIsRefused_data();
    void pipeIsRefused();
    void batchPassesPipeBy();
    void memoryLimit_data();
    void memoryLimit();
    void threadLimit_data();
    void threadLimit();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

void tst_CliInputs::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY(::mkfifo(QFile::encodeName(path("pipe.jpg")).constData(), 0600) == 0);
    QVERIFY(::mkfifo(QFile::encodeName(path("pipe.mpo")).constData(), 0600) == 0);
    QVERIFY(gradient(40, 30, 0).save(path("r.png")));
    QVERIFY(gradient(40, 30, 9).save(path("l.png")));
    // The small two-picture MPO of the report, and one whose eyes take 36 MB each.
    test::writeFile(
        path("small.mpo"),
        test::buildMpo({test::encode(gradient(64, 48, 0), "jpeg"), test::encode(gradient(64, 48, 20), "jpeg")}));
    QImage big(3000, 3000, QImage::Format_RGB32);
    big.fill(qRgb(90, 120, 30));
    const QByteArray bigJpeg = test::encode(big, "jpeg", 50);
    big.fill(qRgb(80, 130, 40));
    test::writeFile(path("big.mpo"), test::buildMpo({bigJpeg, test::encode(big, "jpeg", 50)}));
    QDir().mkpath(path("batch"));
    for (int i = 0; i < 4; ++i)
        QVERIFY(QFile::copy(path("small.mpo"), path(QStringLiteral("batch/p%1.mpo").arg(i))));
    // A scene with depth seen by a rolled, scaled left eye: every command that starts threads
    // has work for them here (alignment, the offset's search, streamed eyes, animations).
    const test::StereoScene scene = test::enlarged(test::layeredScene({1.5, 1.02, 4, 9}), 1280, 960, 2);
    const QImage right = scene.right(), left = scene.left();
    QVERIFY(right.save(path("scene_r.jpg"), "JPEG", 92) && left.save(path("scene_l.jpg"), "JPEG", 92));
    QVERIFY(right.save(path("scene_r.png")));
    // The thread limit is tried as nobody when the test is root: the files must be theirs to
    // read, the folder theirs to write.
    QVERIFY(QFile::setPermissions(dir_.path(), QFileDevice::Permissions(0x7777)));
}

namespace {

// Every command that starts threads of its own or of a library's (decoders, the work pool,
// OpenCV's loops, Qt's conversions, the animations' encoders, a batch's workers).
void threadedCommands()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("output"); // compared between runs; empty where none is
    QTest::newRow("align with a report") << QStringList{"align", "@/scene_r.jpg", "@/scene_l.jpg", "-o", "@/out_ar.png",
                                                        "-o",    "@/out_al.png",  "--report"}
                                         << QString();
    QTest::newRow("anaglyph aligned") << QStringList{"anaglyph", "@/scene_r.jpg",    "@/scene_l.jpg", "--align", "auto",
                                                     "-o",       "@/out_aligned.png"}
                                      << QString();
    QTest::newRow("anaglyph at the estimated offset")
        << QStringList{"anaglyph", "@/scene_r.jpg", "@/scene_l.jpg", "--offset", "auto", "-o", "@/out_auto.png"}
        << "out_auto.png";
    QTest::newRow("anaglyph streamed from two JPEGs")
        << QStringList{"anaglyph", "@/scene_r.jpg", "@/scene_l.jpg", "--offset", "9,4", "-o", "@/out_stream.jpg"}
        << "out_stream.jpg";
    QTest::newRow("anaglyph with Dubois's colours")
        << QStringList{"anaglyph", "@/scene_r.jpg", "@/scene_l.jpg", "--method", "dubois", "-o", "@/out_dubois.bmp"}
        << "out_dubois.bmp";
    QTest::newRow("wiggle WebP") << QStringList{"combine", "@/scene_r.jpg",    "@/scene_l.jpg", "--layout", "wiggle",
                                                "-o",      "@/out_wiggle.webp"}
                                 << "out_wiggle.webp";
    QTest::newRow("wiggle GIF") << QStringList{"combine", "@/scene_r.jpg", "@/scene_l.jpg", "-o", "@/out_wiggle.gif"}
                                << "out_wiggle.gif";
    QTest::newRow("MPO of a pair") << QStringList{"combine", "@/scene_r.jpg", "@/scene_l.jpg", "-o", "@/out_pair.mpo"}
                                   << "out_pair.mpo";
    QTest::newRow("PNG converted to JPEG")
        << QStringList{"convert", "@/scene_r.png", "-o", "@/out_convert.jpg"} << "out_convert.jpg";
    QTest::newRow("a batch of MPOs, three at a time")
        << QStringList{"anaglyph", "--pairs", "@/batch", "-o", "@/batch-threads", "--format", "png", "--jobs", "3"}
        << "batch-threads/p3.png";
}

} // namespace

void tst_CliInputs::pipeIsRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("pipe");
    QTest::newRow("info") << QStringList{"info", "@/pipe.jpg"} << "pipe.jpg";
    QTest::newRow("info of an .mpo") << QStringList{"info", "@/pipe.mpo"} << "pipe.mpo";
    QTest::newRow("anaglyph of one file") << QStringList{"anaglyph", "@/pipe.mpo", "-o", "@/out.png"} << "pipe.mpo";
    QTest::newRow("anaglyph, the left eye")
        << QStringList{"anaglyph", "@/r.png", "@/pipe.jpg", "-o", "@/out.png"} << "pipe.jpg";
    QTest::newRow("split") << QStringList{"split", "@/pipe.jpg", "-o", "@/a.png", "-o", "@/b.png"} << "pipe.jpg";
    QTest::newRow("offset") << QStringList{"offset", "@/pipe.jpg"} << "pipe.jpg";
    QTest::newRow("offset of a pair") << QStringList{"offset", "@/pipe.jpg", "@/l.png"} << "pipe.jpg";
    QTest::newRow("convert") << QStringList{"convert", "@/pipe.jpg", "-o", "@/out.png"} << "pipe.jpg";
    QTest::newRow("combine") << QStringList{"combine", "@/r.png", "@/pipe.jpg", "-o", "@/out.png"} << "pipe.jpg";
}

void tst_CliInputs::pipeIsRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, pipe);
    for (QString& a : args)
        a.replace("@", dir_.path());
    const Run r = runProgram(args);
    QVERIFY2(r.finished, "the program waited on the pipe");
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains(QStringLiteral("Cannot load the picture %1: it is a pipe, not a picture file.")
                                .arg(QDir::toNativeSeparators(path(pipe)))),
             qPrintable(r.err));
    QVERIFY(!QFile::exists(path("out.png")) && !QFile::exists(path("a.png")));
}

void tst_CliInputs::batchPassesPipeBy()
{
    // A pipe named as an eye of a pair is no picture of the batch; the batch ends.
    QDir().mkpath(path("piped"));
    QVERIFY(::mkfifo(QFile::encodeName(path("piped/x_L.jpg")).constData(), 0600) == 0);
    QVERIFY(::mkfifo(QFile::encodeName(path("piped/y.mpo")).constData(), 0600) == 0);
    QVERIFY(QFile::copy(path("r.png"), path("piped/x_R.png")));
    QVERIFY(QFile::copy(path("small.mpo"), path("piped/z.mpo")));
    const Run r = runProgram({"anaglyph", "--pairs", path("piped"), "-o", path("piped-out"), "--format", "png"});
    QVERIFY2(r.finished, "the batch waited on a pipe");
    QVERIFY2(!r.crashed, qPrintable(r.err));
    QVERIFY2(QFile::exists(path("piped-out/z.png")), qPrintable(r.err));
    QCOMPARE(r.status, 2); // x_R.png has no left picture
}

void tst_CliInputs::memoryLimit_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<long>("mostKb");           // the loosest limit tried: here the command must work
    QTest::addColumn<long>("leastKb");          // the tightest
    QTest::addColumn<long>("stepKb");           // below 300 MB, the limit falls by this much a run
    QTest::addColumn<bool>("refusedSomewhere"); // some limit tried is too tight for the pictures
    QTest::newRow("info of a small MPO") << QStringList{"info", "@/small.mpo"} << 1000000L << 110000L << 10000L
                                         << false;
    QTest::newRow("anaglyph of a small MPO")
        << QStringList{"anaglyph", "@/small.mpo", "-o", "@/small.bmp"} << 1000000L << 110000L << 10000L << false;
    // Its eyes, the anaglyph and the output's buffers need about 150 MB.
    QTest::newRow("anaglyph of a large MPO")
        << QStringList{"anaglyph", "@/big.mpo", "-o", "@/big.bmp"} << 1000000L << 110000L << 10000L << true;
    QTest::newRow("a batch of MPOs, two at a time")
        << QStringList{"anaglyph", "--pairs", "@/batch", "-o", "@/batch-out", "--format", "bmp", "--jobs", "2"}
        << 2000000L << 110000L << 10000L << false;
    // Where threads cannot be had before memory runs out: a thread that cannot start is
    // never waited for (the wiggle hung), nor ends the process from inside a library
    // (OpenCV's pool aborted the alignment).
    QTest::newRow("wiggle WebP") << QStringList{"combine", "@/scene_r.jpg",    "@/scene_l.jpg", "--layout", "wiggle",
                                                "-o",      "@/lim_wiggle.webp"}
                                 << 2000000L << 110000L << 30000L << true;
    QTest::newRow("wiggle GIF") << QStringList{"combine", "@/scene_r.jpg", "@/scene_l.jpg", "-o", "@/lim_wiggle.gif"}
                                << 2000000L << 110000L << 30000L << true;
    QTest::newRow("align") << QStringList{"align", "@/scene_r.jpg", "@/scene_l.jpg", "-o", "@/lim_ar.png",
                                          "-o",    "@/lim_al.png"}
                           << 2000000L << 110000L << 30000L << true;
    QTest::newRow("anaglyph aligned") << QStringList{"anaglyph", "@/scene_r.jpg",    "@/scene_l.jpg", "--align", "auto",
                                                     "-o",       "@/lim_aligned.jpg"}
                                      << 2000000L << 110000L << 30000L << true;
    QTest::newRow("offset") << QStringList{"offset", "@/scene_r.jpg", "@/scene_l.jpg"} << 2000000L << 110000L << 30000L
                            << true;
    QTest::newRow("anaglyph streamed from two JPEGs")
        << QStringList{"anaglyph", "@/scene_r.jpg", "@/scene_l.jpg", "--offset", "9,4", "-o", "@/lim_stream.jpg"}
        << 2000000L << 110000L << 30000L << false;
    QTest::newRow("PNG converted to JPEG")
        << QStringList{"convert", "@/scene_r.png", "-o", "@/lim_convert.jpg"} << 2000000L << 110000L << 30000L << false;
}

void tst_CliInputs::memoryLimit()
{
#ifdef DUO_ASAN
    QSKIP("AddressSanitizer reserves terabytes of address space for its shadow memory, so the program cannot run "
          "under an address-space limit; the normal build runs these cases");
#endif
    QFETCH(QStringList, args);
    QFETCH(long, mostKb);
    QFETCH(long, leastKb);
    QFETCH(long, stepKb);
    QFETCH(bool, refusedSomewhere);
    for (QString& a : args)
        a.replace("@", dir_.path());
    int refused = 0;
    for (long kb = mostKb; kb >= leastKb; kb = kb > 300000 ? kb / 2 : kb - stepKb) {
        const Run r = runProgram(args, kb);
        QVERIFY2(r.finished, qPrintable(QStringLiteral("no end under %1 KB").arg(kb)));
        // The dynamic loader itself may find no room for the libraries (status 127).
        if (r.status == 127 && r.err.contains("error while loading shared libraries"))
            continue;
        QVERIFY2(!r.crashed && r.status != 134, qPrintable(QStringLiteral("under %1 KB: %2").arg(kb).arg(r.err)));
        if (kb == mostKb)
            QVERIFY2(r.status == 0, qPrintable(QStringLiteral("under %1 KB: %2").arg(kb).arg(r.err)));
        if (r.status != 0) {
            QVERIFY2(r.status == 2 && r.err.contains("not enough memory"),
                     qPrintable(QStringLiteral("under %1 KB: %2").arg(kb).arg(r.err)));
            ++refused;
        }
    }
    qInfo("%d of the limits tried refused the command for want of memory", refused);
    if (refusedSomewhere)
        QVERIFY2(refused > 0, "no limit tried was tight enough to refuse the command");
}

void tst_CliInputs::threadLimit_data()
{
    threadedCommands();
}

// With one thread (the process's own) and with a few: the command works as well as without
// a limit, and where its output does not depend on how the work was shared out, it is the
// same file to the byte.
void tst_CliInputs::threadLimit()
{
    QFETCH(QStringList, args);
    QFETCH(QString, output);
    for (QString& a : args)
        a.replace("@", dir_.path());
    if (const Run probe = runProgram({"--version"}, 0, 1);
        probe.status == 126 || probe.status == 127 || !probe.finished)
        QSKIP("the program cannot be run under another account here (a folder on its path is closed to others)");
    // Each run makes its outputs anew: files the test made as root are not nobody's to replace.
    auto clearOutputs = [&args] {
        for (qsizetype i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "-o" && !QFile::remove(args[i + 1]))
                QDir(args[i + 1]).removeRecursively();
    };
    clearOutputs();
    const Run free = runProgram(args);
    QVERIFY2(free.finished && free.status == 0, qPrintable(free.err));
    QByteArray expected;
    if (!output.isEmpty()) {
        QFile f(path(output));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(output));
        expected = f.readAll();
    }
    for (const int threads : {1, 2, 4}) {
        clearOutputs();
        const Run r = runProgram(args, 0, threads);
        const QString at = QStringLiteral("with %1 thread(s): %2").arg(threads).arg(r.err);
        QVERIFY2(r.finished, qPrintable(QStringLiteral("no end ") + at));
        QVERIFY2(!r.crashed && r.status == 0, qPrintable(at));
        QVERIFY2(!r.err.contains("Thread creation error"), qPrintable(at));
        if (output.isEmpty())
            continue;
        QFile f(path(output));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(at));
        QVERIFY2(f.readAll() == expected, qPrintable(QStringLiteral("%1 differs ").arg(output) + at));
    }
}

QTEST_GUILESS_MAIN(tst_CliInputs)
#include "tst_cli_inputs.moc"
