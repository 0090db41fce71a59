// SPDX-License-Identifier: GPL-3.0-or-later

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include "cli/commands.h"
#include "platform/picture/work_pool.h"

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
    // A picture written to standard output whose reader went away (a pipe into "head", a
    // viewer closed early) is a failed write with its reason, "Broken pipe", and exit status
    // 2, not a death by signal with nothing said.
    std::signal(SIGPIPE, SIG_IGN);
    // A standard descriptor the caller closed stays taken, by /dev/null opened the other way
    // round: no file the program opens gets its number (reading "-" would read that file),
    // and using it fails as a closed one does ("Bad file descriptor").
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    duo::fitThreadsToAddressSpace();
    // Without an event loop of GLib's: GLib ends the process when an allocation fails, where
    // the tool would say so and leave the user's files as they were.
    qputenv("QT_NO_GLIB", "1");
    qInstallMessageHandler(quietMessages);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("duoscope-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DUOSCOPE_VERSION));
    // The text goes straight to the descriptors, as the pictures written to standard output
    // do: nothing waits in a C stream's buffer, and a write that fails leaves its reason
    // (errno's) with the file, where runCli finds it.
    QFile outFile;
    QFile errFile;
    outFile.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    errFile.open(STDERR_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    QTextStream out(&outFile);
    QTextStream err(&errFile);
    duo::cli::Console console{out, err, isatty(STDERR_FILENO) == 1};
    return duo::cli::runCli(QCoreApplication::arguments(), console);
}
