#include <cstdio>

#include <unistd.h>

#include <QCoreApplication>
#include <QTextStream>

#include "cli/commands.h"

namespace {

// Qt's image plugins (the PNG and JPEG writers) warn about a failing write as well; the tool
// says why a file failed in its own single line, so only Qt's critical and fatal messages pass.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "duoscope-cli: %s\n", qPrintable(message));
}

} // namespace

int main(int argc, char* argv[])
{
    qInstallMessageHandler(quietMessages);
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
