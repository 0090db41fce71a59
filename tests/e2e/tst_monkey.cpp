// SPDX-License-Identifier: GPL-3.0-or-later
// The monkey over the real program, with small pictures loaded: a seeded random sequence of
// user events over every visible control of every window. It passes when nothing crashed
// or hung, no sanitizer spoke, every event that did not wait for the user returned within
// the bound, nothing was written outside the folder it runs in, and the program then still
// loads, renders and saves a pair correctly.
//
// DUOSCOPE_MONKEY_STEPS (default 10000) and DUOSCOPE_MONKEY_SEED (default 13) choose the
// run; README.md says how to run the long one.

#include <QCheckBox>
#include <QDirIterator>
#include <QMap>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

#include "tests/e2e/monkey.h"
#include "tests/e2e/user_driver.h"
#include "tests/support/imagecompare.h"
#include "platform/base/timer.h"
#include "platform/ui/pictureview.h"
#include "workspace/fulscrn.h"

using namespace duo;
using namespace duo::test;

namespace {

// The bound on one event that does not wait for the user. The slowest measured are far
// below it (see the run's log line); it is loose so that a loaded machine does not trip it.
constexpr qint64 StepBoundMs = 5000;

qint64 envNumber(const char* name, qint64 fallback)
{
    bool ok = false;
    const qint64 v = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? v : fallback;
}

// A small picture with structure in every channel.
QImage pattern(int w, int h, quint32 seed)
{
    QRandomGenerator rng(seed);
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         qRgb((x * 13 + int(rng.bounded(40))) & 255, (y * 17 + int(rng.bounded(40))) & 255,
                              ((x + y) * 7 + int(rng.bounded(40))) & 255));
    return img;
}

// The files of a folder with their sizes and times, to see what a run wrote there.
QStringList listing(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        out << QStringLiteral("%1 %2 %3")
                   .arg(it.filePath())
                   .arg(it.fileInfo().size())
                   .arg(it.fileInfo().lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out;
}

// The offscreen platform cannot raise a window and says so every time one is brought
// up; thousands of those lines would bury what matters in the log.
QtMessageHandler g_testHandler = nullptr;
void dropRaiseWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message != QLatin1String("This plugin does not support raise()"))
        g_testHandler(type, context, message);
}

} // namespace

class tst_Monkey : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void monkey();

private:
    // Brings the window back to the normal button row with no playback or re-apply running,
    // through its controls, as a user who finds it in any state would.
    void backToStart(duoscope* w);

    QTemporaryDir top_;
    QString folder_;
    QString previous_;
    WorkspaceSession session_;
    UserDriver user_;
};

void tst_Monkey::initTestCase()
{
    g_testHandler = qInstallMessageHandler(dropRaiseWarnings);
    QVERIFY(top_.isValid());
    // The monkey's folder lies inside one more: the chooser shows the parent, but the
    // monkey never goes there, and anything written there would be seen.
    folder_ = top_.filePath(QStringLiteral("monkey"));
    QVERIFY(QDir().mkdir(folder_));
    const QImage right = pattern(40, 30, 1);
    const QImage left = pattern(40, 30, 2);
    QVERIFY(right.save(folder_ + QStringLiteral("/right.jpg"), "JPEG", 90));
    QVERIFY(left.save(folder_ + QStringLiteral("/left.jpg"), "JPEG", 90));
    QVERIFY(pattern(46, 28, 3).save(folder_ + QStringLiteral("/other.jpg"), "JPEG", 90));
    QVERIFY(pattern(90, 30, 4).save(folder_ + QStringLiteral("/pair.jps"), "JPEG", 90));
    QVERIFY(pattern(30, 20, 5).save(folder_ + QStringLiteral("/centre.bmp"), "BMP"));
    previous_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder_));
    session_.start();
}

void tst_Monkey::cleanupTestCase()
{
    session_.stop();
    QDir::setCurrent(previous_);
}

void tst_Monkey::backToStart(duoscope* w)
{
    if (w->fullScreen() && w->fullScreen()->isVisible())
        QTest::keyClick(w->fullScreen(), Qt::Key_Escape);
    // The tools row's "Image Tools" also ends colour spectrum mode.
    if (user_.find(w, "ColSpecB")->isVisible())
        user_.click(w, "tools");
    if (w->Timer2->Enabled())
        user_.click(w, "flickerfast");
    user_.pickGlasses(w, "Option2");
}

void tst_Monkey::monkey()
{
    const qint64 steps = envNumber("DUOSCOPE_MONKEY_STEPS", 10000);
    const auto seed = static_cast<std::uint32_t>(envNumber("DUOSCOPE_MONKEY_SEED", 13));
    duoscope* w = session_.window.get();
    QVERIFY(user_.load(w, "Label3", QStringLiteral("pair.jps")));
    QVERIFY(user_.load(w, "Label1", QStringLiteral("right.jpg")));
    QVERIFY(user_.load(w, "Label2", QStringLiteral("left.jpg")));
    DUO_USER_OK(user_);
    const QStringList outsideBefore = listing(top_.path());

    Monkey monkey(w, seed);
    monkey.forbidden = {QStringLiteral("Drive1"), QStringLiteral("Dir1")};
    monkey.unwind = [] {
        if (retrievefile::exists())
            QTest::mouseClick(retrievefile::instance()->findChild<QPushButton*>(QStringLiteral("Cancel")),
                              Qt::LeftButton);
    };
    const Monkey::Result r = monkey.run(steps);
    qInfo("monkey seed %u: %lld events, %lld waited for the user, %lld messages shown; slowest other event "
          "%lld ms (%s)",
          seed, static_cast<long long>(r.steps), static_cast<long long>(r.waits),
          static_cast<long long>(session_.messages.size()), static_cast<long long>(r.slowestStepMs),
          qPrintable(r.slowestStep));
    QStringList windows = r.windows.values();
    windows.sort();
    qInfo("events reached %lld controls of the windows %s; %lld lines printed on the main window",
          static_cast<long long>(r.controls.size()), qPrintable(windows.join(QLatin1String(", "))),
          static_cast<long long>(w->printedLines().size()));
    QStringList missed = (r.shown - r.controls).values();
    missed.sort();
    if (!missed.isEmpty())
        qInfo("seen but never acted on: %s", qPrintable(missed.join(QLatin1String(", "))));
    // What the program told the monkey, most frequent first: the refusals a user meets.
    QMap<QString, int> said;
    for (const QString& m : std::as_const(session_.messages))
        ++said[m.left(90)];
    QList<std::pair<int, QString>> byCount;
    for (auto it = said.cbegin(); it != said.cend(); ++it)
        byCount.append({-it.value(), it.key()});
    std::sort(byCount.begin(), byCount.end());
    for (const auto& [count, text] : std::as_const(byCount))
        qInfo("%6d x %s", -count, qPrintable(text));
    QCOMPARE(r.steps, steps);
    QVERIFY2(r.slowestStepMs < StepBoundMs,
             qPrintable(QStringLiteral("%1 took %2 ms").arg(r.slowestStep).arg(r.slowestStepMs)));
    QVERIFY(!retrievefile::exists() || !retrievefile::instance()->isVisible());
    QCOMPARE(QDir::currentPath(), folder_);
    QCOMPARE(listing(top_.path()), outsideBefore);
    // Files only, all of them directly in the folder: no folder made, none written below.
    const QStringList folders = QDir(folder_).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    QVERIFY2(folders.isEmpty(), qPrintable(folders.join(QLatin1Char(' '))));

    // Afterwards the program still does its job.
    backToStart(w);
    QVERIFY(user_.load(w, "Label1", QStringLiteral("right.jpg")));
    QVERIFY(user_.load(w, "Label2", QStringLiteral("left.jpg")));
    QVERIFY(user_.typeOffset(w, 3));
    QVERIFY(user_.click(w, "RenImagBut"));
    QVERIFY(user_.save(w, QStringLiteral("after the monkey")));
    DUO_USER_OK(user_);
    const QImage expected = expectedAnaglyph(readPicture(folder_ + QStringLiteral("/right.jpg")),
                                             readPicture(folder_ + QStringLiteral("/left.jpg")), true, 3);
    DUO_COMPARE_IMAGES(readPicture(folder_ + QStringLiteral("/after the monkey.bmp")), expected);
}

QTEST_MAIN(tst_Monkey)
#include "tst_monkey.moc"
