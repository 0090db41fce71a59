// The multi-picture JPEG (MPO) that stereo cameras write: the first picture carries, in an
// APP2 "MPF" segment, an index of every picture in the file (its size and its offset from
// the index's own header). Parsed here with every offset and count checked against the file.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace duo {

// How much of a file's start sniffing reads: enough for the segments before the first
// picture's data in every camera file seen (the MPF segment follows EXIF, which may hold a
// thumbnail of up to 64 KB).
inline constexpr qsizetype MpoHeadBytes = 256 * 1024;

struct MpoPicture {
    qint64 offset = 0; // from the start of the file
    qint64 size = 0;
};

struct MpoIndex {
    QList<MpoPicture> pictures;
    // Empty when the index was read; else why the file is refused.
    QString error;
    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

// True when data starts as a JPEG whose header segments include an MPF index (valid or not).
[[nodiscard]] bool isMpo(const QByteArray& data);

// Reads the index of the whole file data. Refused: no index, an index that is cut short or
// points outside the file, fewer than two pictures, a picture that does not start as a JPEG.
[[nodiscard]] MpoIndex readMpoIndex(const QByteArray& data);

} // namespace duo
