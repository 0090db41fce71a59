// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/console.h"

#include <QCoreApplication>

#include "platform/base/licence.h"

namespace duo::cli {

// Builds the version text and writes one-line messages to standard error, handing the exit status
// back so that a caller can return report(...) directly.
QString versionText()
{
    return QStringLiteral("%1 %2\n").arg(Program, QCoreApplication::applicationVersion())
        + QLatin1String(LicenceNotice);
}

int report(Console& c, int status, QString message)
{
    message.replace(u'\n', u' ');
    c.err << Program << ": " << message << '\n' << Qt::flush;
    return status;
}

} // namespace duo::cli
