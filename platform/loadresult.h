// What a picture reader hands back, and the sentences that say why a picture file was
// refused. Every reader builds its reasons from these, so a user reads one wording for
// one cause whichever format the file is in.
#pragma once

#include <cstdint>

#include <QImage>
#include <QString>

#include "platform/surface.h"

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
                              ? QStringLiteral("at most %1 megapixels and %2 pixels a side are accepted")
                                    .arg(most / 1'000'000)
                                    .arg(mostSide)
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

// An intact file of a kind or variant the program does not read.
[[nodiscard]] inline QString unsupported(const QString& what)
{
    return QStringLiteral("this kind of picture file is not supported (%1)").arg(what);
}

} // namespace reason

} // namespace duo
