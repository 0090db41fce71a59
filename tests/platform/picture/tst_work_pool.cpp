// SPDX-License-Identifier: GPL-3.0-or-later
// The kept worker threads: every call runs once, the threads stay within their bound and
// are kept, exceptions reach the caller, and nested or concurrent passes finish.
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sched.h>

#include <QTest>

#include "platform/picture/work_pool.h"

using namespace duo;

// Runs index passes through parallelFor and checks the pool from outside, by counting calls,
// collecting thread ids and reading workersStarted. The pool outlives a single test, so the worker
// count seen in one slot can include threads that an earlier slot started. Results are gathered in
// locals captured by reference, which is sound because parallelFor returns, or throws, after its
// calls have ended. The last slot narrows the processor mask of the test's own thread and puts it
// back before it judges the result.
class tst_WorkPool : public QObject {
    Q_OBJECT
private slots:
    void everyCallRunsOnce_data();
    void everyCallRunsOnce();
    void threadsStayWithinTheBoundAndAreKept();
    void exceptionReachesTheCaller_data();
    void exceptionReachesTheCaller();
    void nestedPassesFinish();
    void concurrentCallersFinish();
    void cpusFollowTheAffinity();
};

void tst_WorkPool::everyCallRunsOnce_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("negative") << -3;
    QTest::newRow("one, on the caller") << 1;
    QTest::newRow("two") << 2;
    QTest::newRow("as many as the bound") << MaxWorkThreads;
    QTest::newRow("one beyond the bound") << MaxWorkThreads + 1;
    QTest::newRow("many") << 1000;
}

void tst_WorkPool::everyCallRunsOnce()
{
    QFETCH(int, count);
    // A negative count gives an empty vector, so a pass that made even one call for -3 would write
    // out of bounds.
    std::vector<int> runs(static_cast<std::size_t>(std::max(count, 0)), 0);
    // Plain writes: the pass must make them visible to the caller.
    parallelFor(count, [&](int i) { ++runs[static_cast<std::size_t>(i)]; });
    for (std::size_t i = 0; i < runs.size(); ++i)
        QCOMPARE(runs[i], 1);
}

void tst_WorkPool::threadsStayWithinTheBoundAndAreKept()
{
    std::mutex m;
    std::set<std::thread::id> seen;
    std::atomic<int> running{0};
    int mostAtOnce = 0;
    // The number running is taken before the lock, so waiting for the mutex counts as running; the
    // highest value is updated under it. The sleep holds a call open long enough for other threads
    // to overlap with it.
    auto task = [&](int) {
        const int now = ++running;
        {
            const std::lock_guard lock(m);
            seen.insert(std::this_thread::get_id());
            mostAtOnce = std::max(mostAtOnce, now);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --running;
    };
    parallelFor(4 * MaxWorkThreads, task);
    const int started = workersStarted();
    QVERIFY(started >= 1);
    // The calling thread works too, so the workers may number one less than the bound.
    QVERIFY(started <= MaxWorkThreads - 1);
    for (int i = 0; i < 5; ++i)
        parallelFor(4 * MaxWorkThreads, task);
    QCOMPARE(workersStarted(), started); // the same threads, no new ones
    // The set gathers ids over all six passes, so threads replaced between passes would push it
    // past the bound.
    QVERIFY(int(seen.size()) <= MaxWorkThreads);
    QVERIFY(mostAtOnce <= MaxWorkThreads);
    QVERIFY(seen.count(std::this_thread::get_id()) == 1); // the caller takes calls too
}

void tst_WorkPool::exceptionReachesTheCaller_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("throwing");
    QTest::newRow("one call") << 1 << 0;
    QTest::newRow("first of many") << 64 << 0;
    QTest::newRow("in the middle") << 64 << 31;
    QTest::newRow("last") << 64 << 63;
    // No index is negative, so -1 stands for a throw from every call.
    QTest::newRow("every call") << 64 << -1;
}

void tst_WorkPool::exceptionReachesTheCaller()
{
    QFETCH(int, count);
    QFETCH(int, throwing);
    std::atomic<int> running{0};
    // Starts at -1 so that the 0 expected below can come only from the catch block.
    std::atomic<int> leftRunning{-1};
    bool caught = false;
    try {
        parallelFor(count, [&](int i) {
            ++running;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            // Counted down before the throw; otherwise a throwing call would look as if it were
            // still running.
            --running;
            if (throwing < 0 || i == throwing)
                throw std::runtime_error("band failed");
        });
    } catch (const std::runtime_error& e) {
        caught = QByteArray(e.what()) == "band failed";
        leftRunning = running.load();
    }
    QVERIFY(caught);
    QCOMPARE(leftRunning.load(), 0); // no call was still running when the caller went on
    // The workers survive it.
    std::atomic<int> after{0};
    parallelFor(100, [&](int) { ++after; });
    QCOMPARE(after.load(), 100);
}

void tst_WorkPool::nestedPassesFinish()
{
    std::atomic<int> inner{0};
    // An inner pass may start on a worker while the others are busy in outer calls, so it must
    // finish without waiting for a free thread. With a bound of 8 this makes 16 * 16 = 256 inner
    // calls.
    parallelFor(2 * MaxWorkThreads, [&](int) { parallelFor(2 * MaxWorkThreads, [&](int) { ++inner; }); });
    QCOMPARE(inner.load(), 4 * MaxWorkThreads * MaxWorkThreads);
}

void tst_WorkPool::concurrentCallersFinish()
{
    constexpr int Callers = 4;
    constexpr int Passes = 50;
    std::atomic<int> total{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < Callers; ++c)
        callers.emplace_back([&] {
            for (int p = 0; p < Passes; ++p)
                parallelFor(MaxWorkThreads + 3, [&](int) { ++total; });
        });
    // The joins come before the total is read and before the locals the threads refer to go away.
    for (std::thread& t : callers)
        t.join();
    QCOMPARE(total.load(), Callers * Passes * (MaxWorkThreads + 3));
}

// A process confined to some processors (taskset, a cpuset) counts those, not the machine's.
void tst_WorkPool::cpusFollowTheAffinity()
{
    cpu_set_t all;
    CPU_ZERO(&all);
    QCOMPARE(::sched_getaffinity(0, sizeof all, &all), 0);
    QCOMPARE(usableCpus(), CPU_COUNT(&all));
    int first = 0;
    // Ends at the lowest allowed processor; a running thread's mask has at least one bit set.
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    QCOMPARE(::sched_setaffinity(0, sizeof one, &one), 0);
    const int confined = usableCpus();
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // the thread confined.
    QCOMPARE(::sched_setaffinity(0, sizeof all, &all), 0);
    QCOMPARE(confined, 1);
}

QTEST_APPLESS_MAIN(tst_WorkPool)
#include "tst_work_pool.moc"
