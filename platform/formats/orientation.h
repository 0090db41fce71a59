// SPDX-License-Identifier: GPL-3.0-or-later
// The EXIF orientation of camera pictures: reading the tag and turning a raster upright.
#pragma once

#include <QByteArray>
#include <QImage>

#include "platform/formats/bytes.h"

namespace duo {

// The orientation tag (1 to 8) of the first picture directory of an EXIF block (the data of
// a JPEG APP1 segment, starting with "Exif\0\0"); 1 when there is none or it is invalid.
//   1 as stored     2 mirrored left-right     3 turned 180°     4 mirrored top-bottom
//   5 transposed    6 turned 90° clockwise    7 transversed     8 turned 90° anticlockwise
// (the turn or mirror that makes the stored picture upright).
[[nodiscard]] int exifOrientation(ByteSpan app1);

// The same EXIF block with its orientation tag set to 1, for pixels written upright; as it
// was when it has no such tag.
[[nodiscard]] QByteArray withUprightOrientation(QByteArray app1);

// The upright raster of a stored one with that orientation (Format_RGB32); the same raster
// for 1, a null image when the new raster cannot be allocated.
[[nodiscard]] QImage applyOrientation(QImage stored, int orientation);

} // namespace duo
