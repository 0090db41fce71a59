// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/standard_streams.h"

#include <mutex>

#include <unistd.h>

#include <QDir>
#include <QFile>

#include "platform/formats/picturefile.h"

namespace duo::cli {

namespace {

const QString InputName = QStringLiteral("standard input");

StandardInput readAllOfStandardInput()
{
    StandardInput in;
    auto fail = [&](const QString& reason) {
        in.message = QStringLiteral("Cannot load the picture %1: %2.").arg(InputName, reason);
        in.bytes = QByteArray();
    };
    if (::isatty(STDIN_FILENO) == 1) {
        fail(QStringLiteral("it is a terminal; pipe a picture in or redirect a file to it"));
        return in;
    }
    QFile stream;
    if (!stream.open(STDIN_FILENO, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        fail(QStringLiteral("it cannot be opened (%1)").arg(stream.errorString()));
        return in;
    }
    QString why;
    in.bytes = readPictureStream(stream, why);
    if (!why.isEmpty())
        fail(why);
    else if (in.bytes.isEmpty())
        fail(QStringLiteral("it is empty (nothing was piped in)"));
    return in;
}

} // namespace

QString inputName(const QString& path)
{
    return isStandardStream(path) ? InputName : QDir::toNativeSeparators(path);
}

bool isStandardOutput(const QString& name)
{
    if (isStandardStream(name))
        return true;
    // By the name alone, cleaned ("/dev//stdout"): a link elsewhere to one of them is a file.
    const QString clean = QDir::cleanPath(name);
    return clean == QLatin1String("/dev/stdout") || clean == QLatin1String("/dev/fd/1")
        || clean == QLatin1String("/proc/self/fd/1");
}

QString outputName(const QString& path)
{
    return isStandardOutput(path) ? QStringLiteral("standard output") : QDir::toNativeSeparators(path);
}

const StandardInput& standardInput()
{
    // The two eyes are decoded at the same time; only one of them may be standard input,
    // but the read is guarded all the same.
    static std::once_flag once;
    static StandardInput in;
    // A second caller waits here until the first has filled the object, then shares it.
    std::call_once(once, [] { in = readAllOfStandardInput(); });
    return in;
}

PictureLoad readStandardInput()
{
    const StandardInput& in = standardInput();
    if (!in.message.isEmpty())
        return {{}, in.message};
    return decodePicture(in.bytes, InputName);
}

} // namespace duo::cli
