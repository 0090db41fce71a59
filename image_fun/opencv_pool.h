// SPDX-License-Identifier: GPL-3.0-or-later
// OpenCV's parallel loops run on the program's own work pool.
//
// Debian's OpenCV runs its loops on oneTBB, whose thread that cannot be started (no address
// space for its stack, a process limit reached) throws from inside a worker, which ends the
// process. On the work pool a thread that cannot start leaves its share to the threads there
// are, and OpenCV takes as many threads as a pixel operation may (setOperationThreads).
#pragma once

namespace duo {

// Puts OpenCV's loops on the work pool; idempotent and safe from several threads. Every
// function that calls OpenCV calls this first, before any of OpenCV's own work.
void useWorkPoolForOpenCv();

} // namespace duo
