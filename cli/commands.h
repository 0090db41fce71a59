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
[[nodiscard]] int runCli(const QStringList& args, Console& console);

} // namespace duo::cli
