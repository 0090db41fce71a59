// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/outputfile.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace duo {

namespace {

std::atomic<bool> unnamedAllowed{true};

// Symbolic links followed before the name counts as a loop, as the kernel counts them.
constexpr int MaxLinks = 40;

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// path with every symbolic link of its last part followed; the folders above may be links
// too, which the kernel follows itself. Sets errno and gives an empty name on failure.
QByteArray followLinks(QByteArray path)
{
    for (int hops = 0; hops <= MaxLinks; ++hops) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0)
            return errno == ENOENT ? path : QByteArray();
        if (!S_ISLNK(st.st_mode))
            return path;
        QByteArray to(qsizetype(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.constData(), to.data(), std::size_t(to.size()));
        if (n < 0)
            return {};
        if (n >= to.size()) { // grew meanwhile: read it again
            --hops;
            continue;
        }
        to.truncate(n);
        path = to.startsWith('/') ? to : folderOf(path) + '/' + to;
    }
    errno = ELOOP;
    return {};
}

QByteArray hiddenName(const QByteArray& target)
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(6, 'x');
    for (char& c : suffix)
        c = Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
    return folderOf(target) + "/." + nameOf(target) + '.' + suffix;
}

// A folder's entries on the disk (the new name after a rename). Filesystems that cannot
// sync a folder say EINVAL; that is no failure of the write.
int syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error;
}

} // namespace

OutputFile::OutputFile(QString path) : path_(std::move(path)) {}

OutputFile::OutputFile(Descriptor descriptor) : given_(descriptor.fd), kind_(Kind::Direct) {}

OutputFile::~OutputFile()
{
    if (!committed_)
        cancel();
}

bool OutputFile::fail(int error)
{
    error_ = qt_error_string(error);
    return false;
}

bool OutputFile::open()
{
    if (given_ >= 0) {
        // A copy, so that the close that ends the write (and reports its error) leaves the
        // process's own descriptor open.
        fd_ = ::fcntl(given_, F_DUPFD_CLOEXEC, 3);
        return fd_ >= 0 || fail(errno);
    }
    target_ = followLinks(QFile::encodeName(path_));
    if (target_.isEmpty())
        return fail(errno);
    folder_ = folderOf(target_);

    struct stat st {};
    const bool exists = ::stat(target_.constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return fail(EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        // Without O_NONBLOCK, opening a pipe waits for a reader for ever; with it, no reader
        // is ENXIO at once. The writes then block as usual.
        kind_ = Kind::Direct;
        fd_ = ::open(target_.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            if (errno == ENXIO && S_ISFIFO(st.st_mode)) {
                error_ = QStringLiteral("it is a pipe that no program reads");
                return false;
            }
            return fail(errno);
        }
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0)
            return fail(errno);
        return true;
    }
    if (exists && ::access(target_.constData(), W_OK) != 0) {
        // The rename would replace a write-protected file; it is refused as an editor does.
        error_ = QStringLiteral("Existing file %1 is not writable").arg(QDir::toNativeSeparators(path_));
        return false;
    }
    // The mode of a new file is what the umask leaves of 0666, applied by open itself.
    kind_ = Kind::Unnamed;
    fd_ = unnamedAllowed ? ::open(folder_.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
    if (!unnamedAllowed)
        errno = EOPNOTSUPP;
    if (fd_ < 0) {
        // EISDIR: a kernel without unnamed files; EOPNOTSUPP: a filesystem without them.
        if (errno != EISDIR && errno != EOPNOTSUPP && errno != EINVAL)
            return fail(errno);
        if (!openNamed())
            return false;
    }
    // The picture replaces the file with the file's permissions.
    if (exists && ::fchmod(fd_, st.st_mode & 07777) != 0 && errno != EPERM && errno != EOPNOTSUPP)
        return fail(errno);
    return true;
}

bool OutputFile::openNamed()
{
    kind_ = Kind::Named;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = hiddenName(target_);
        fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temp_ = name;
            return true;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
}

bool OutputFile::write(const char* data, qint64 n)
{
    if (fd_ < 0)
        return fail(EBADF);
    while (n > 0) {
        const ssize_t done = ::write(fd_, data, std::size_t(n));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (done == 0) // nothing taken and no reason: never loop on it
            return fail(EIO);
        data += done;
        n -= done;
    }
    return true;
}

bool OutputFile::writeAt(qint64 offset, const char* data, qint64 n)
{
    if (!canWriteAt())
        return fail(EBADF);
    while (n > 0) {
        const ssize_t done = ::pwrite(fd_, data, std::size_t(n), off_t(offset));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (done == 0)
            return fail(EIO);
        data += done;
        n -= done;
        offset += done;
    }
    return true;
}

bool OutputFile::sync()
{
    if (fd_ < 0)
        return staged_ || fail(EBADF);
    // A device or a pipe has nothing to sync (EINVAL), and a terminal says so too.
    if (::fsync(fd_) != 0 && !(kind_ == Kind::Direct && (errno == EINVAL || errno == EROFS)))
        return fail(errno);
    return true;
}

bool OutputFile::closeFile()
{
    const int fd = fd_;
    fd_ = -1;
    // After close, even a failing one, the descriptor is gone (Linux): EINTR is not retried.
    if (::close(fd) != 0 && errno != EINTR)
        return fail(errno);
    return true;
}

bool OutputFile::stage()
{
    if (staged_)
        return true;
    if (fd_ < 0)
        return fail(EBADF);
    if (kind_ == Kind::Unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
        for (int attempt = 0;; ++attempt) {
            const QByteArray name = hiddenName(target_);
            int r = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW);
            // Without /proc the file can be linked by its descriptor (which needs a
            // privilege an ordinary user lacks).
            if (r != 0 && errno == ENOENT)
                r = ::linkat(fd_, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH);
            if (r == 0) {
                temp_ = name;
                break;
            }
            if (errno != EEXIST || attempt >= 100)
                return fail(errno);
        }
    }
    if (!closeFile())
        return false;
    staged_ = true;
    return true;
}

bool OutputFile::place()
{
    if (placed_)
        return true;
    if (!stage())
        return false;
    if (kind_ != Kind::Direct) {
        if (::rename(temp_.constData(), target_.constData()) != 0)
            return fail(errno);
        temp_.clear();
    }
    placed_ = true;
    return true;
}

bool OutputFile::commit()
{
    if (!place())
        return false;
    committed_ = true; // the file is in place; a failed sync leaves only its folder's entry unsure
    if (kind_ != Kind::Direct)
        if (const int e = syncFolder(folder_); e != 0)
            return fail(e);
    return true;
}

void OutputFile::cancel()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.isEmpty()) {
        ::unlink(temp_.constData());
        temp_.clear();
    }
}

void setUnnamedFilesAllowed(bool allowed)
{
    unnamedAllowed = allowed;
}

QString outputPathProblem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        return QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(info.absolutePath()));
    if (info.isDir())
        return QStringLiteral("a folder of that name exists");
    return {};
}

QString makeFolder(const QString& path)
{
    const QByteArray full = QFile::encodeName(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
    // Each folder from the top down; the ones that exist are passed.
    for (qsizetype at = 1; at <= full.size(); ++at) {
        if (at < full.size() && full[at] != '/')
            continue;
        const QByteArray part = full.left(at);
        if (::mkdir(part.constData(), 0777) == 0)
            continue;
        const int error = errno;
        struct stat st {};
        if (::stat(part.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            return qt_error_string(ENOTDIR);
        }
        return qt_error_string(error);
    }
    return {};
}

std::optional<FileIdentity> fileIdentity(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

} // namespace duo
