// SPDX-License-Identifier: GPL-3.0-or-later
// The multi-picture JPEG (MPO) that stereo cameras write: the first picture carries, in an
// APP2 "MPF" segment, an index of every picture in the file (its type, its size and its
// offset from the index's own header); each picture may carry its own attributes (its
// viewpoint number) in an MPF segment of its own. Parsed here with every offset and count
// checked against the file.
#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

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

// Which multi-picture JPEGs are stereo files. A JPEG's index may list a stereo camera's
// views, or only a primary picture with what belongs to it: previews (Large Thumbnail),
// an Ultra HDR or iPhone gain map (Undefined), other pictures (Undefined). The rule:
// - an index that is damaged or cut short, or that lists any multi-frame entry (disparity
//   and multi-angle views, panorama frames) after the first entry, is a stereo file: its views make the pair, and
//   a file with fewer than two views is refused;
// - an index of exactly two pictures, typed Baseline MP Primary and Undefined, is the
//   stereo pair that Pillow (and the stereo tools built on it) writes, left eye first, when
//   the file is named ".mpo", both pictures have the same width and height, and neither
//   carries gain-map metadata;
// - every other index is one picture, its primary, read as a plain JPEG.
// Gain-map metadata is XMP (in an APP1 segment) that names Ultra HDR's namespace
// (http://ns.adobe.com/hdr-gain-map/1.0/, "hdrgm"), Apple's auxiliary-picture namespace
// (http://ns.apple.com/pixeldatainfo/1.0/, "apdi") or Apple's gain-map auxiliary type
// (urn:com:apple:photo:2020:aux:hdrgainmap). An Undefined picture of another size than the
// primary's is taken for a gain map too.

// True when data starts as a JPEG whose header segments include an MPF index that is to be
// read as a stereo file by its content alone: a damaged or cut one (to be refused as such)
// or one that lists multi-frame entries. Pillow's pair also needs its name and its second
// picture: see pillowSecondPicture.
[[nodiscard]] bool isMpo(const QByteArray& data);

// Where the second picture lies, when head (a file's start) holds a sound index shaped as
// Pillow writes a stereo pair and the primary carries no gain-map metadata; else nothing.
[[nodiscard]] std::optional<MpoPicture> pillowSecondPicture(const QByteArray& head);
// The rest of Pillow's rule, given the start of the second picture: the same size as the
// primary's, no gain-map metadata.
[[nodiscard]] bool isPillowPair(const QByteArray& head, const QByteArray& secondStart);
// True for a name whose extension is ".mpo", in any case.
[[nodiscard]] bool hasMpoName(const QString& name);

// Reads the index of the whole file data. Refused: no index, an index that is cut short or
// points outside the file, fewer than two pictures or stereo views, a picture that does not
// start as a JPEG. Pillow's pair (see above) gives its two pictures as the eyes; whether a
// file is read as one at all is the caller's (by its name).
[[nodiscard]] MpoIndex readMpoIndex(const QByteArray& data);

// What the index of a JPEG read as one picture lists besides its primary, for info:
// "primary picture and gain map", "primary picture and 2 previews"; empty when data holds
// no sound index.
[[nodiscard]] QString mpfContents(const QByteArray& data);

// The name of an MP type, as info tells it: "disparity view", "Baseline MP Primary".
[[nodiscard]] QString mpTypeName(std::uint32_t type);

} // namespace duo
