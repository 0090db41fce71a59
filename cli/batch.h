// SPDX-License-Identifier: GPL-3.0-or-later
// Running many pairs at once: as many at a time as the cores allow and the free memory
// holds, with a progress bar on a terminal (plain lines otherwise) and the failures kept.
#pragma once

#include <cstdint>
#include <functional>

#include <QList>
#include <QString>
#include <QTextStream>

#include "platform/stereo/pairing.h"

namespace duo::cli {

struct BatchFailure {
    QString name;
    QString reason;
};

struct BatchResult {
    int done = 0;
    QList<BatchFailure> failures; // in the order of the jobs
};

struct BatchLimits {
    int workers = 1;              // at most this many jobs at a time
    std::int64_t memoryBytes = 0; // what the running jobs may take together; 0: no bound
};

// The memory a job is expected to take at its peak, and the job itself (an empty string
// when it succeeded, else why not). Both are called from worker threads.
using JobCost = std::function<std::int64_t(const PairJob&)>;
using JobRun = std::function<QString(const PairJob&)>;

// What the batch says while it runs: nothing, its progress, or a line per job with its time.
enum class Verbosity { Quiet, Progress, Verbose };

// Lines to err: on a terminal one bar redrawn in place, else one line per finished job
// (with Verbose always a line per job, with its time; with Quiet nothing). A job whose cost
// alone exceeds the memory bound still runs, alone.
[[nodiscard]] BatchResult runBatch(const QList<PairJob>& jobs, const BatchLimits& limits, const JobCost& cost,
                                   const JobRun& run, QTextStream& err, bool terminal,
                                   Verbosity verbosity = Verbosity::Progress);

// The limits for this machine: the cores, and a share of the memory available now.
[[nodiscard]] BatchLimits machineLimits(int requestedWorkers);

} // namespace duo::cli
