// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <QFile>

#include "platform/picture/work_pool.h"
#include "platform/formats/loadresult.h"

namespace duo::cli {

namespace {

// What the jobs may take of the memory that is free when the batch starts; the rest is
// left to the system and to what else runs.
constexpr double MemoryShare = 0.7;

// Returns 0 when the file cannot be opened or has no such line; through machineLimits that 0
// becomes a memory bound of 0, with which runBatch does not hold jobs back.
std::int64_t availableMemory()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (line.startsWith("MemAvailable:")) {
            // simplified() folds the padding to single spaces, so "MemAvailable:   2048 kB" splits
            // into three parts and gives 2048 * 1024 = 2097152 bytes.
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2)
                return parts[1].toLongLong() * 1024;
        }
    }
    return 0;
}

QString bar(int finished, int total)
{
    constexpr int Width = 30;
    // Integer division rounds down: 7 of 20 fills 210 / 20 = 10 of the 30 places, and the bar is
    // full only when the last job has finished. A total of 0 shows a full bar instead of dividing
    // by zero.
    const int filled = total > 0 ? finished * Width / total : Width;
    return QStringLiteral("[%1%2] %3/%4")
        .arg(QString(filled, u'#'), QString(Width - filled, u' '))
        .arg(finished)
        .arg(total);
}

// The progress after a job: the bar redrawn on a terminal, else a line (with the job's time
// when verbose); nothing when quiet.
void tellFinished(QTextStream& err, bool terminal, Verbosity verbosity, int finished, int total, const QString& name,
                  bool done, double seconds)
{
    if (verbosity == Verbosity::Quiet) {
        // no progress
    } else if (terminal) {
        err << '\r' << bar(finished, total) << ' ' << name.left(40) << "\x1b[K" << Qt::flush;
    } else if (verbosity == Verbosity::Verbose) {
        err << QStringLiteral("[%1/%2] %3: %4 in %5 s\n")
                   .arg(finished)
                   .arg(total)
                   .arg(name, done ? "done" : "failed")
                   .arg(seconds, 0, 'f', 2)
            << Qt::flush;
    } else {
        err << QStringLiteral("[%1/%2] %3: %4\n").arg(finished).arg(total).arg(name, done ? "done" : "failed")
            << Qt::flush;
    }
}

// One job run, its time in seconds: empty when it succeeded, else why not.
QString runJob(const JobRun& run, const PairJob& job, double& seconds)
{
    const auto started = std::chrono::steady_clock::now();
    QString error;
    // An exception must not leave a worker thread (that ends the program); a pair
    // the memory cannot hold is that pair's failure, and the batch goes on.
    try {
        error = run(job);
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("Cannot finish the pair %1: %2.").arg(job.name, reason::outOfMemory());
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return error;
}

} // namespace

BatchLimits machineLimits(int requestedWorkers)
{
    BatchLimits l;
    const int cores = usableCpus();
    l.workers = requestedWorkers > 0 ? requestedWorkers : cores;
    l.memoryBytes = std::int64_t(double(availableMemory()) * MemoryShare);
    return l;
}

BatchResult runBatch(const QList<PairJob>& jobs, const BatchLimits& limits, const JobCost& cost, const JobRun& run,
                     QTextStream& err, bool terminalErr, Verbosity verbosity)
{
    const bool terminal = terminalErr && verbosity == Verbosity::Progress;
    std::mutex mutex;
    std::condition_variable freed;
    std::int64_t reserved = 0;
    int running = 0;
    qsizetype next = 0;
    int finished = 0;
    std::vector<QString> outcome(std::size_t(jobs.size()));
    std::vector<bool> failed(std::size_t(jobs.size()), false);

    const int total = int(jobs.size());
    if (terminal) {
        err << bar(0, total) << Qt::flush;
    }
    auto worker = [&] {
        for (;;) {
            qsizetype i;
            {
                std::lock_guard lock(mutex);
                if (next >= jobs.size())
                    return;
                i = next++;
            }
            const PairJob& job = jobs[i];
            const std::int64_t need = cost ? std::max<std::int64_t>(0, cost(job)) : 0;
            {
                // Wait for room; one job always runs, however large.
                std::unique_lock lock(mutex);
                freed.wait(lock, [&] {
                    return running == 0 || limits.memoryBytes <= 0 || reserved + need <= limits.memoryBytes;
                });
                reserved += need;
                ++running;
            }
            double seconds = 0;
            const QString error = runJob(run, job, seconds);
            std::lock_guard lock(mutex);
            reserved -= need;
            --running;
            ++finished;
            outcome[std::size_t(i)] = error;
            failed[std::size_t(i)] = !error.isEmpty();
            tellFinished(err, terminal, verbosity, finished, total, job.name, error.isEmpty(), seconds);
            freed.notify_all();
        }
    };
    const int workers = std::clamp(limits.workers, 1, std::max(1, total));
    {
        std::vector<std::jthread> threads;
        // A thread that cannot be started (its stack finds no address space) leaves its
        // share to those there are.
        try {
            for (int t = 1; t < workers; ++t)
                threads.emplace_back(worker);
        } catch (const std::system_error&) {
        }
        worker();
    }
    if (terminal)
        err << '\n' << Qt::flush;

    BatchResult r;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (failed[std::size_t(i)])
            r.failures.append({jobs[i].name, outcome[std::size_t(i)]});
        else
            ++r.done;
    }
    return r;
}

} // namespace duo::cli
