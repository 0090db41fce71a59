// "-" as a file name: standard input where a command reads a picture, standard output where
// it writes one, as in other Unix tools. A file that is really called "-" is "./-".
#pragma once

#include <QByteArray>
#include <QString>

#include "platform/picturefile.h"

namespace duo::cli {

[[nodiscard]] inline bool isStandardStream(const QString& name)
{
    return name == QLatin1String("-");
}

// How messages name a file: the name as given, in native form, or "standard input" /
// "standard output" for "-".
[[nodiscard]] QString inputName(const QString& path);
[[nodiscard]] QString outputName(const QString& path);

// Everything standard input holds, read once, at the first call, and kept for the later
// ones (a command looks at the kind before it decodes). error is the whole sentence,
// "Cannot load the picture standard input: REASON.", when it cannot be read, is empty, is
// too large or is a terminal (a picture is never typed; reading one would wait for ever).
struct StandardInput {
    QByteArray bytes;
    QString error;
};
[[nodiscard]] const StandardInput& standardInput();

// The picture on standard input (of an MPO, its first one).
[[nodiscard]] PictureLoad readStandardInput();

} // namespace duo::cli
