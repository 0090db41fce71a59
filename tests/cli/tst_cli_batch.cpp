// SPDX-License-Identifier: GPL-3.0-or-later
// The batch runner: never more jobs at a time than the workers and the memory bound allow,
// every job run once, failures kept in order, progress told on a terminal and off it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <QTest>

#include "cli/batch.h"

using namespace duo;
using namespace duo::cli;

namespace {

QList<PairJob> jobs(int n)
{
    QList<PairJob> out;
    for (int i = 0; i < n; ++i)
        out.append({QString("pair%1").arg(i), QString("pair%1_R.jpg").arg(i), QString("pair%1_L.jpg").arg(i)});
    return out;
}

// Counts the jobs running at once. A job waits (at most a few seconds) until `meet` jobs
// run together, so that a bound that allows them is seen to be reached.
class Overlap {
public:
    explicit Overlap(int meet) : meet_(meet) {}
    QString run(const PairJob& job)
    {
        std::unique_lock lock(mutex_);
        ++running_;
        most_ = std::max(most_, running_);
        ++ran_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return running_ >= meet_ || left_ > 0; });
        ++left_;
        --running_;
        changed_.notify_all();
        return job.name.endsWith('3') ? QString("cannot read %1").arg(job.right) : QString();
    }
    int most() const { return most_; }
    int ran() const { return ran_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int meet_;
    int running_ = 0;
    int most_ = 0;
    int ran_ = 0;
    int left_ = 0;
};

} // namespace

class tst_CliBatch : public QObject {
    Q_OBJECT
private slots:
    void bounds_data();
    void bounds();
    void progress_data();
    void progress();
};

void tst_CliBatch::bounds_data()
{
    QTest::addColumn<int>("workers");
    QTest::addColumn<qint64>("memory");
    QTest::addColumn<qint64>("cost");
    QTest::addColumn<int>("most");
    QTest::newRow("one worker") << 1 << qint64(0) << qint64(100) << 1;
    QTest::newRow("three workers, no memory bound") << 3 << qint64(0) << qint64(100) << 3;
    QTest::newRow("memory for two of four") << 4 << qint64(250) << qint64(100) << 2;
    QTest::newRow("memory for one") << 4 << qint64(150) << qint64(100) << 1;
    // A job larger than the whole bound still runs, alone.
    QTest::newRow("every job too large") << 4 << qint64(50) << qint64(100) << 1;
}

void tst_CliBatch::bounds()
{
    QFETCH(int, workers);
    QFETCH(qint64, memory);
    QFETCH(qint64, cost);
    QFETCH(int, most);
    Overlap overlap(most);
    QString log;
    QTextStream err(&log);
    const BatchResult r = runBatch(
        jobs(9), {workers, memory}, [&](const PairJob&) { return std::int64_t(cost); },
        [&](const PairJob& j) { return overlap.run(j); }, err, false);
    QCOMPARE(overlap.ran(), 9);
    QCOMPARE(overlap.most(), most);
    QCOMPARE(r.done, 8);
    QCOMPARE(r.failures.size(), 1);
    QCOMPARE(r.failures[0].name, QString("pair3"));
    QCOMPARE(r.failures[0].reason, QString("cannot read pair3_R.jpg"));
}

void tst_CliBatch::progress_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::newRow("terminal") << true;
    QTest::newRow("pipe or file") << false;
}

void tst_CliBatch::progress()
{
    QFETCH(bool, terminal);
    QString log;
    QTextStream err(&log);
    const BatchResult r = runBatch(
        jobs(4), {1, 0}, {}, [](const PairJob& j) { return j.name == "pair1" ? QString("bad") : QString(); }, err,
        terminal);
    err.flush();
    QCOMPARE(r.done, 3);
    if (terminal) {
        // One bar redrawn in place, ending full, then a new line.
        QVERIFY2(log.startsWith("[                              ] 0/4"), qPrintable(log));
        QCOMPARE(log.count('\r'), 4);
        QVERIFY2(log.contains("\r[##############################] 4/4 pair3"), qPrintable(log));
        QVERIFY(log.endsWith('\n'));
        QCOMPARE(log.count('\n'), 1);
    } else {
        QCOMPARE(log, QString("[1/4] pair0: done\n[2/4] pair1: failed\n[3/4] pair2: done\n[4/4] pair3: done\n"));
    }
}

QTEST_GUILESS_MAIN(tst_CliBatch)
#include "tst_cli_batch.moc"
