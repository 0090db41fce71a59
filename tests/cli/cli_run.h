// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line tool run in the test's own process, as a shell would call it.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include "cli/commands.h"

namespace duo::test {

struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs duoscope-cli with args; "@" in an argument stands for folder (where one is given).
inline CliRun runCliIn(const QString& folder, QStringList args)
{
    if (!folder.isEmpty())
        for (QString& a : args)
            a.replace("@", folder);
    CliRun r;
    QTextStream out(&r.out), err(&r.err);
    cli::Console c{out, err, false};
    r.status = cli::runCli(QStringList{"duoscope-cli"} + args, c);
    out.flush();
    err.flush();
    return r;
}

} // namespace duo::test
