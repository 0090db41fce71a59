// SPDX-License-Identifier: GPL-3.0-or-later
// The multi-picture JPEG (MPO) that stereo cameras write: the first picture carries, in an
// APP2 "MPF" segment, an index of every picture in the file (its type, its size and its
// offset from the index's own header); each picture may carry its own attributes (its
// viewpoint number) in an MPF segment of its own. Parsed here with every offset and count
// checked against the file.
#pragma once

#include <cstdint>

#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/stereo/mpo_tags.h"

namespace duo {

// How much of a file's start sniffing reads: enough for the segments before the first
// picture's data in every camera file seen (the MPF segment follows EXIF, which may hold a
// thumbnail of up to 64 KB).
inline constexpr qsizetype MpoHeadBytes = 256 * 1024;

struct MpoPicture {
    qint64 offset = 0; // from the start of the file
    qint64 size = 0;
    std::uint32_t type = 0;      // its MP type
    std::uint32_t viewpoint = 0; // its individual viewpoint number; 0 when it gives none
    [[nodiscard]] bool isView() const { return type == mptype::Disparity || type == mptype::MultiAngle; }
    [[nodiscard]] bool isPreview() const
    {
        return type == mptype::LargeThumbnailVga || type == mptype::LargeThumbnailFullHd;
    }
};

struct MpoIndex {
    QList<MpoPicture> pictures; // every entry, in the index's order
    // The eyes, as positions in pictures: the stereo views in viewpoint order (the index's
    // order where the views do not all number themselves), the left eye's first; where a
    // base viewpoint is named, the pair starts at it.
    int left = -1;
    int right = -1;
    int views = 0; // how many stereo views the index lists
    // Empty when the index was read; else why the file is refused (the end of a sentence).
    QString reason;
    [[nodiscard]] bool ok() const { return reason.isEmpty(); }
};

// True when data starts as a JPEG whose header segments include an MPF index that is to be
// read as a stereo file: also a damaged or cut one (to be refused as such), but not a sound
// index whose entries after the first are all previews, which is a plain JPEG.
[[nodiscard]] bool isMpo(const QByteArray& data);

// Reads the index of the whole file data. Refused: no index, an index that is cut short or
// points outside the file, fewer than two pictures or stereo views, a picture that does not
// start as a JPEG.
[[nodiscard]] MpoIndex readMpoIndex(const QByteArray& data);

} // namespace duo
