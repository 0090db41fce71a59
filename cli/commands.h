// SPDX-License-Identifier: GPL-3.0-or-later
// duoscope-cli's front door: the table of its commands, run from main() (and the tests).
// Nothing in cli/ includes this header; a command's file includes what it uses.
#pragma once

#include <QStringList>

#include "cli/console.h"

namespace duo::cli {

// args as main() receives them (program name first). Needs a QCoreApplication.
// Before it returns, the text written to console (the results of info, offset and align
// --report, the help, the progress and the batch's summary) is flushed and checked: a
// write that failed ends a run that succeeded with ExitFileProblem, said on err as
// "Cannot write the text to standard output: REASON." (nothing is said when err itself
// failed).
[[nodiscard]] int runCli(const QStringList& args, Console& console);

} // namespace duo::cli
