// SPDX-License-Identifier: GPL-3.0-or-later
// A real, nearly full filesystem for the tests of failing writes: a small tmpfs mounted in
// a temporary folder (which needs the superuser), filled up to a few KiB, unmounted again
// when the object goes. Where it cannot be made, why() says so for the skip.
#pragma once

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace duo::test {

class FullFilesystem {
public:
    explicit FullFilesystem(qint64 sizeBytes = 2 << 20)
    {
        if (::geteuid() != 0) {
            why_ = QStringLiteral("mounting a small filesystem needs the superuser");
            return;
        }
        if (!dir_.isValid()) {
            why_ = QStringLiteral("no temporary folder");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(sizeBytes) + ",mode=1777";
        if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData())
            != 0) {
            why_ = QStringLiteral("tmpfs cannot be mounted here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        mounted_ = true;
    }
    ~FullFilesystem()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    FullFilesystem(const FullFilesystem&) = delete;
    FullFilesystem& operator=(const FullFilesystem&) = delete;

    [[nodiscard]] bool ok() const { return mounted_; }
    [[nodiscard]] const QString& why() const { return why_; }
    [[nodiscard]] QString path() const { return dir_.path(); }
    [[nodiscard]] QString filePath(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    // The bytes the filesystem still takes.
    [[nodiscard]] qint64 freeBytes() const
    {
        struct statvfs s {};
        if (::statvfs(QFile::encodeName(dir_.path()).constData(), &s) != 0)
            return -1;
        return qint64(s.f_bavail) * qint64(s.f_frsize);
    }

    // Fills the filesystem with a file of zeros until at most `leave` bytes are free. False
    // when that fails.
    bool fill(qint64 leave)
    {
        const int fd = ::open(QFile::encodeName(filePath(QStringLiteral("filler"))).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const QByteArray block(4096, '\0');
        bool ok = true;
        for (qint64 free = freeBytes(); ok && free > leave; free = freeBytes())
            ok = ::write(fd, block.constData(), std::size_t(std::min<qint64>(block.size(), free - leave))) > 0;
        return ::close(fd) == 0 && ok && freeBytes() <= leave;
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString why_;
};

} // namespace duo::test
