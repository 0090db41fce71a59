// SPDX-License-Identifier: GPL-3.0-or-later
// What the programs that write the fuzzers' seeds share: the folders they write into under
// the data folder named on their command line, and one file written or said why not.
#pragma once

#include <cstdio>
#include <optional>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace duo::test {

// The data folder of a corpus maker's command line ("make_x_corpus DATA-FOLDER") with each
// of the corpora's folders made in it; none, having said why, when the line or a folder fails.
inline std::optional<QDir> corpusRoot(int argc, char** argv, const QStringList& corpora)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATA-FOLDER\n", argv[0]);
        return std::nullopt;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (const QString& sub : corpora)
        if (!root.mkpath(sub)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(root.filePath(sub)));
            return std::nullopt;
        }
    return root;
}

// Writes bytes as name in dir; false, having said so, when the file cannot be written whole.
inline bool put(const QDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        return false;
    }
    return true;
}

} // namespace duo::test
