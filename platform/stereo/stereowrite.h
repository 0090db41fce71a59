// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of the stereo files that carry both eyes: the multi-picture JPEG (MPO) of stereo
// cameras, and the markers that name a side-by-side JPEG (JPS) or PNG (PNS) as a pair.
#pragma once

#include <QByteArray>
#include <QString>

namespace duo {

// The payload of the JPS convention's APP3 segment for a full-size side-by-side pair in
// cross-eyed order (the right eye's picture in the left half), the order a .jps without one
// is taken in: "_JPSJPS_", the descriptor block's length (4), the descriptor (stereoscopic,
// side by side, right field first, no separation) and an empty comment.
[[nodiscard]] QByteArray jpsCrossedDescriptor();
inline constexpr int JpsMarker = 0xE3; // APP3

// png with the registered "sTER" chunk (mode 0: cross-fuse, the right eye in the left half)
// put in before its first IDAT. Empty when png is not a PNG file that can take it.
[[nodiscard]] QByteArray withCrossedStereoChunk(const QByteArray& png);

// A multi-picture file of two views, each a complete JPEG: left first, then right, as stereo
// cameras write them. The first carries an APP2 "MPF" segment with the index (version
// "0100", two pictures, each a "disparity" picture, the first marked representative) and
// its own attribute directory; the second an attribute directory. MPIndividualNum counts
// the views from the left (1, 2); the base viewpoint is the left one (1). Convergence angle
// and baseline are unknown here and left out, as the format allows. The segments go after
// the leading APP0/APP1 segments (JFIF, Exif) of each picture. Empty on failure, with the
// reason in error (a picture that is no JPEG, a file past the index's 4 GB reach).
[[nodiscard]] QByteArray assembleMpo(const QByteArray& leftJpeg, const QByteArray& rightJpeg, QString& error);

} // namespace duo
