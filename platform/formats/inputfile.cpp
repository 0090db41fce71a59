// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/inputfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "platform/formats/loadresult.h"

namespace duo {

namespace {

// What a path that exists but is no regular file names, for the refusal.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("a special file");
}

// strerror answers in the locale's own encoding, so the text is converted from that and not taken
// as UTF-8.
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes the descriptor however the read ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would hold the same number, and the second destructor would close a descriptor that
    // may by then belong to another open file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    // Gives up ownership: fd_ becomes -1, so the destructor closes nothing.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

} // namespace

QString inputFileProblem(const QString& path)
{
    struct stat st {};
    // stat follows a link to what it names, as opening it would.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR
            ? QStringLiteral("the file was not found")
            : QStringLiteral("the file cannot be opened (%1)").arg(systemError(errno));
    if (!S_ISREG(st.st_mode))
        return reason::notAFile(kindOf(st.st_mode));
    return {};
}

InputDescriptor openInputFile(const QString& path, qint64 mostBytes)
{
    if (QString why = inputFileProblem(path); !why.isEmpty())
        return {-1, why};
    // O_NONBLOCK: should the name have become a pipe since the check, the open returns
    // at once instead of waiting for a writer; the descriptor is checked again below.
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return {-1, QStringLiteral("the file cannot be opened (%1)").arg(systemError(errno))};
    struct stat st {};
    // fstat asks about the file that is actually open, so a name exchanged since the check cannot
    // mislead the tests of type and size below.
    if (::fstat(fd.get(), &st) != 0)
        return {-1, readFailure(errno)};
    if (!S_ISREG(st.st_mode))
        return {-1, reason::notAFile(kindOf(st.st_mode))};
    if (st.st_size > mostBytes)
        return {-1, reason::fileTooLarge(st.st_size)};
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    // Every return above lets fd close the file; only here does it pass to the caller.
    return {fd.release(), {}};
}

QString readFailure(int error)
{
    return QStringLiteral("the file cannot be read (%1)").arg(systemError(error));
}

FileBytes readInputFile(const QString& path, qint64 mostBytes)
{
    const InputDescriptor opened = openInputFile(path, mostBytes);
    if (!opened.ok())
        return {{}, opened.reason};
    // Takes over the descriptor at once, so each return below closes it.
    const Descriptor fd(opened.fd);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return {{}, readFailure(errno)};

    QByteArray data;
    qint64 have = 0;
    // A file of 1000 bytes gets 1001: one read fills 1000, the next finds the end in the spare
    // byte without growing the buffer. A file that reports size 0 starts with 1 byte.
    const qint64 first = std::clamp<qint64>(st.st_size, 0, mostBytes) + 1;
    for (;;) {
        if (have == data.size()) {
            if (have > mostBytes)
                return {{}, reason::fileTooLarge(have)};
            // With first = 1 the sizes go 1, 2, 4, 8, up to mostBytes + 1. Since have is at most
            // mostBytes here, the buffer always gains room, so read is never asked for 0 bytes and
            // a result of 0 means the end of the file.
            data.resize(std::min(std::max(first, have * 2), mostBytes + 1));
        }
        const ssize_t n = ::read(fd.get(), data.data() + have, std::size_t(data.size() - have));
        if (n < 0) {
            // A signal came before any byte was read; have is unchanged, so the same read is
            // repeated.
            if (errno == EINTR)
                continue;
            return {{}, readFailure(errno)};
        }
        if (n == 0)
            break;
        have += n;
    }
    if (have == 0)
        return {{}, QStringLiteral("the file is empty")};
    // Cuts off the unused tail, at least the spare byte when the size was reported correctly.
    data.truncate(have);
    return {std::move(data), {}};
}

} // namespace duo
