// SPDX-License-Identifier: GPL-3.0-or-later
// Kept worker threads for the program's data-parallel passes (pixel operations, decoding).
#pragma once

#include <functional>

namespace duo {

// The most threads one parallel pass uses, the calling thread included. Passes over whole
// photos are bound by memory bandwidth long before this many cores are busy.
inline constexpr int MaxWorkThreads = 8;

// Runs task(i) once for every i in [0, count) on the calling thread and on up to
// MaxWorkThreads - 1 workers that are started on first use and kept, and returns when every
// call has returned; what the calls wrote is then visible to the caller. A count above
// MaxWorkThreads is fine: the calls share the threads.
// When calls throw, the calls not yet started are skipped, the running ones finish, and the
// first exception is rethrown here; the workers stay usable.
// Safe to call from several threads at once and from inside a task: the calling thread
// itself takes calls until none is left, so a pass never waits for a busy worker.
void parallelFor(int count, const std::function<void(int)>& task);

// How many processors this process may run on: its CPU affinity (a `taskset`, a container's
// or a batch scheduler's cpuset), not the machine's count. At least 1.
[[nodiscard]] int usableCpus();

// How many workers have been started so far (never more than MaxWorkThreads - 1).
[[nodiscard]] int workersStarted();

// The threads one pass over a large picture may use, the caller included, at most
// MaxWorkThreads; n = 0 (the default) follows usableCpus() within that bound. A batch of
// pairs run side by side lowers it so that its jobs do not contend.
void setWorkThreads(int n);
[[nodiscard]] int workThreads();

// Under a limit on the process's address space (ulimit -v, as containers and batch systems
// set), makes each thread cost less of it: fewer malloc arenas, each of which reserves 64 MB,
// and thread stacks of a few megabytes instead of ulimit -s. Without such a limit it changes
// nothing. For main(), before any thread is started.
void fitThreadsToAddressSpace();

// The place of the calling thread in the pool: 0 for a thread the pool did not start (the
// caller of parallelFor), 1 to MaxWorkThreads - 1 for its workers.
[[nodiscard]] int workerIndex();

} // namespace duo
