#include <cstdio>

#include <unistd.h>

#include <QCoreApplication>
#include <QTextStream>

#include "cli/commands.h"

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("duoscope-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DUOSCOPE_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);
    duo::cli::Console console{out, err, isatty(fileno(stderr)) == 1};
    const int status = duo::cli::runCli(QCoreApplication::arguments(), console);
    out.flush();
    err.flush();
    return status;
}
