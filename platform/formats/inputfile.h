// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a picture file for reading: what every reader of a named file checks first, for
// the window's loader and the command-line tool alike.
#pragma once

#include <QByteArray>
#include <QString>

namespace duo {

// Why path cannot be read as a picture file (the end of the sentence "Cannot load the
// picture <path>: <reason>."), or empty for a regular file. Checked by name, without opening
// it: opening a pipe that has no writer waits for ever, and a device such as /dev/zero never
// ends. A missing file is "the file was not found".
[[nodiscard]] QString inputFileProblem(const QString& path);

struct FileBytes {
    QByteArray data;
    QString reason; // empty when data holds the whole file
    [[nodiscard]] bool ok() const { return reason.isEmpty(); }
};

// The whole of a regular file of at most mostBytes bytes. The memory grows with what is
// read (first as much as the file says it holds, plus a byte that tells a file that grew),
// so nothing near the limit is reserved for a small file. Refused, with the reason: what
// inputFileProblem refuses, a larger file, an empty one, and a failed open or read. A path
// that turns into something else between the check and the opening is refused too: it is
// opened without waiting and checked again.
[[nodiscard]] FileBytes readInputFile(const QString& path, qint64 mostBytes);

struct InputDescriptor {
    int fd = -1;    // the caller's to close
    QString reason; // empty when fd is open
    [[nodiscard]] bool ok() const { return reason.isEmpty(); }
};

// The regular file at path opened for reading, for a reader that takes its bytes as it goes:
// refused as readInputFile refuses it before reading (no regular file, larger than
// mostBytes, a failed open). An empty file is the reader's to tell.
[[nodiscard]] InputDescriptor openInputFile(const QString& path, qint64 mostBytes);

// The reason for a read of an open file that failed with errno `error`.
[[nodiscard]] QString readFailure(int error);

} // namespace duo
