#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTextStream>

#include "cli/commands.h"

namespace {

// The program's own stderr: a copy of descriptor 2, which stays the terminal or file that
// the caller gave while descriptor 2 itself is silenced around the image plugins' decoding.
FILE* ownStderr = stderr;

// Qt's image plugins warn about a damaged file as well; the tool says why a file failed in
// its own single line, so only Qt's critical and fatal messages pass.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(ownStderr, "duoscope-cli: %s\n", qPrintable(message));
}

} // namespace

int main(int argc, char* argv[])
{
    if (const int fd = ::dup(STDERR_FILENO); fd >= 0) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        if (FILE* f = ::fdopen(fd, "w")) {
            std::setvbuf(f, nullptr, _IOLBF, 0);
            ownStderr = f;
        }
    }
    qInstallMessageHandler(quietMessages);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("duoscope-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DUOSCOPE_VERSION));
    QTextStream out(stdout);
    QTextStream err(ownStderr);
    duo::cli::Console console{out, err, isatty(fileno(ownStderr)) == 1};
    const int status = duo::cli::runCli(QCoreApplication::arguments(), console);
    out.flush();
    err.flush();
    return status;
}
