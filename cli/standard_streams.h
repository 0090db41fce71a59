// SPDX-License-Identifier: GPL-3.0-or-later
// "-" as a file name: standard input where a command reads a picture, standard output where
// it writes one, as in other Unix tools. A file that is really called "-" is "./-".
#pragma once

#include <QByteArray>
#include <QString>

#include "platform/formats/picturefile.h"

namespace duo::cli {

[[nodiscard]] inline bool isStandardStream(const QString& name)
{
    return name == QLatin1String("-");
}

// An output that is standard output: "-", or a name the system gives descriptor 1
// (/dev/stdout, /dev/fd/1, /proc/self/fd/1). Those are written as "-" is, to the descriptor
// and by the same rules (the format from --format): opened as files they would be replaced
// by a complete file beside them, which /dev and /proc do not allow, and whatever the
// descriptor is (a pipe, a terminal) cannot be replaced anyway. As inputs they stay names.
[[nodiscard]] bool isStandardOutput(const QString& name);

// How messages name a file: the name as given, in native form, or "standard input" for an
// input "-" and "standard output" for an output isStandardOutput takes.
[[nodiscard]] QString inputName(const QString& path);
[[nodiscard]] QString outputName(const QString& path);

// Everything standard input holds, read once, at the first call, and kept for the later
// ones (a command looks at the kind before it decodes). message is the whole sentence,
// "Cannot load the picture standard input: REASON.", when it cannot be read, is empty, is
// too large or is a terminal (a picture is never typed; reading one would wait for ever).
struct StandardInput {
    QByteArray bytes;
    QString message;
};
[[nodiscard]] const StandardInput& standardInput();

// The picture on standard input (of an MPO, its first one).
[[nodiscard]] PictureLoad readStandardInput();

} // namespace duo::cli
