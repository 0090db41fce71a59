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

// A header that claims more pixels than the program accepts.
[[nodiscard]] inline QString tooLarge(std::int64_t w, std::int64_t h)
{
    return QStringLiteral("the picture is too large (%1 x %2 pixels; at most %3 megapixels are accepted)")
        .arg(w)
        .arg(h)
        .arg(MaxPicturePixels / 1'000'000);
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

// An intact file of a kind or variant the program does not read.
[[nodiscard]] inline QString unsupported(const QString& what)
{
    return QStringLiteral("this kind of picture file is not supported (%1)").arg(what);
}

} // namespace reason

} // namespace duo
