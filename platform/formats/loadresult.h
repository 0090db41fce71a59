// SPDX-License-Identifier: GPL-3.0-or-later
// What a picture reader hands back, and the sentences that say why a picture file was
// refused, or could not be written. Every reader and writer builds its reasons from these,
// so a user reads one wording for one cause whichever format the file is in.
#pragma once

#include <cstdint>

#include <QDir>
#include <QImage>
#include <QString>

#include "platform/picture/picturelimit.h"

namespace duo {

// A decoded picture (Format_RGB32) or, when image is null, why there is none: the end of
// the sentence "Cannot load the picture <path>: <reason>."
struct DecodeResult {
    QImage image;
    QString reason;
};

namespace reason {

[[nodiscard]] inline bool tooManyPixels(std::int64_t w, std::int64_t h, std::int64_t most = MaxPicturePixels)
{
    return w <= 0 || h <= 0 || w > most || h > most || w * h > most;
}

// A header that claims more pixels than the program accepts: more than `most` or, where
// a side has a limit of its own (mostSide above 0), a side longer than that.
[[nodiscard]] inline QString tooLarge(std::int64_t w, std::int64_t h, std::int64_t most = MaxPicturePixels,
                                      std::int64_t mostSide = 0)
{
    const QString limit = mostSide > 0 && (w > mostSide || h > mostSide)
        ? QStringLiteral("at most %1 megapixels and %2 pixels a side are accepted").arg(most / 1'000'000).arg(mostSide)
        : QStringLiteral("at most %1 megapixels are accepted").arg(most / 1'000'000);
    return QStringLiteral("the picture is too large (%1 x %2 pixels; %3)").arg(w).arg(h).arg(limit);
}

// An allocation that failed on the way: the picture is within the limits, the memory
// available to the program is not.
[[nodiscard]] inline QString outOfMemory()
{
    return QStringLiteral("too large (there is not enough memory for it)");
}

// A file above the size any accepted picture can have.
[[nodiscard]] inline QString fileTooLarge(std::int64_t bytes)
{
    return QStringLiteral("the file is too large (%1 bytes)").arg(bytes);
}

// The file is of a known kind but broken: it ends early or holds what cannot be.
[[nodiscard]] inline QString damaged(const QString& what)
{
    return QStringLiteral("the file is damaged (%1)").arg(what);
}

// A path that names no file with bytes to read: a folder, or a device or a pipe (whose
// reading never ends or waits for ever). kind is what it is ("a folder", "a device").
[[nodiscard]] inline QString notAFile(const QString& kind)
{
    return QStringLiteral("it is %1, not a picture file").arg(kind);
}

// The whole refusal of a picture at path (or of a named picture held in memory), shown in
// native form: "Cannot load the picture <path>: <reason>."
[[nodiscard]] inline QString loadRefusal(const QString& path, const QString& why)
{
    return QStringLiteral("Cannot load the picture %1: %2.").arg(QDir::toNativeSeparators(path), why);
}

[[nodiscard]] inline QString notFound()
{
    return QStringLiteral("the file was not found");
}

[[nodiscard]] inline QString emptyFile()
{
    return QStringLiteral("the file is empty");
}

// The system's reason (an error string) why an existing file cannot be opened or read.
[[nodiscard]] inline QString cannotOpen(const QString& systemReason)
{
    return QStringLiteral("the file cannot be opened (%1)").arg(systemReason);
}

[[nodiscard]] inline QString cannotRead(const QString& systemReason)
{
    return QStringLiteral("the file cannot be read (%1)").arg(systemReason);
}

// Bytes that are no picture file of any kind known.
[[nodiscard]] inline QString notAPicture()
{
    return QStringLiteral("it is not a picture file");
}

// A picture file of a format that is known but not read (format as "PPM", "ICO"); the
// formats read are named from the format table (platform/formats/pictureformat.cpp).
[[nodiscard]] QString otherFormat(const QString& format);

// An intact file of a kind or variant the program does not read.
[[nodiscard]] inline QString unsupported(const QString& what)
{
    return QStringLiteral("this kind of picture file is not supported (%1)").arg(what);
}

// The whole refusal to write a picture to path (shown in native form, or a name such as
// "standard output"): "Cannot save the picture to <path>: <reason>."
[[nodiscard]] inline QString saveRefusal(const QString& path, const QString& why)
{
    return QStringLiteral("Cannot save the picture to %1: %2.").arg(QDir::toNativeSeparators(path), why);
}

// A writer given an empty picture, or a writer used before it was started.
[[nodiscard]] inline QString nothingToSave()
{
    return QStringLiteral("there is no picture to save");
}

// A picture the format cannot hold (format as "GIF"); detail, where given, says by how much.
[[nodiscard]] inline QString tooLargeForFile(const QString& format, const QString& detail = {})
{
    const QString sentence = QStringLiteral("the picture is too large for a %1 file").arg(format);
    return detail.isEmpty() ? sentence : QStringLiteral("%1 (%2)").arg(sentence, detail);
}

// The detail of tooLargeForFile for a format whose sides are limited.
[[nodiscard]] inline QString sideLimit(std::int64_t w, std::int64_t h, std::int64_t mostSide)
{
    return QStringLiteral("%1 x %2 pixels; at most %3 a side").arg(w).arg(h).arg(mostSide);
}

// An animation whose frames are not all of one size.
[[nodiscard]] inline QString framesDiffer()
{
    return QStringLiteral("the frames differ in size");
}

} // namespace reason

} // namespace duo
