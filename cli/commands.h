// SPDX-License-Identifier: GPL-3.0-or-later
// duoscope-cli's subcommands: argument parsing, the work, messages and exit statuses.
#pragma once

#include <QStringList>
#include <QTextStream>

namespace duo::cli {

// Exit statuses.
inline constexpr int ExitOk = 0;
inline constexpr int ExitBadArgument = 1;
inline constexpr int ExitFileProblem = 2; // a file could not be read or written

struct Console {
    QTextStream& out;
    QTextStream& err;
    bool errIsTerminal = false;
};

// args as main() receives them (program name first). Needs a QCoreApplication.
// Before it returns, the text written to console (the results of info, offset and align
// --report, the help, the progress and the batch's summary) is flushed and checked: a
// write that failed ends a run that succeeded with ExitFileProblem, said on err as
// "Cannot write the text to standard output: REASON." (nothing is said when err itself
// failed).
[[nodiscard]] int runCli(const QStringList& args, Console& console);

} // namespace duo::cli
