// SPDX-License-Identifier: GPL-3.0-or-later
// The stereo HEIC file: both eyes coded with libheif's HEVC encoder, the left one the primary
// picture, and the `ster` entity group that makes them a pair (which libheif 1.15 cannot
// write: platform/formats/heif_boxes.h adds it).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace duo {

// The file's bytes in out; empty on success, else why it could not be made (no HEVC encoder,
// the encoder's own error, a layout the group could not be added to). quality is libheif's
// lossy quality, 0-100.
[[nodiscard]] QString encodeStereoHeic(const QImage& left, const QImage& right, int quality, QByteArray& out);

} // namespace duo
