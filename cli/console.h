// SPDX-License-Identifier: GPL-3.0-or-later
// How duoscope-cli answers its caller: the exit statuses, the two text streams, and the
// one-line messages on standard error. The lowest header of the front end: every file of
// cli/ may include it, and it includes none of them.
#pragma once

#include <QString>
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

inline const QString Program = QStringLiteral("duoscope-cli");

// The text of --version: the program, its version and the licence notice.
[[nodiscard]] QString versionText();

// Tells message on stderr, on one line, and gives status back.
int report(Console& c, int status, QString message);

} // namespace duo::cli
