// SPDX-License-Identifier: GPL-3.0-or-later
// WebP files through libwebp: lossy and lossless, with and without alpha, the first frame
// of an animation on its canvas, alpha over black, turned upright by an EXIF orientation.
#pragma once

#include <cstdint>

#include <QSize>

#include "platform/formats/bytes.h"
#include "platform/formats/loadresult.h"

namespace duo {

// Decodes a WebP file's first frame. A file whose chunks run past its end or whose coded
// data is short or corrupt is damaged; a feature libwebp does not decode is unsupported.
[[nodiscard]] DecodeResult decodeWebp(ByteSpan file, std::int64_t maxPixels = MaxPicturePixels);

// The size (the canvas's) the header gives; invalid when it does not tell.
[[nodiscard]] QSize webpHeaderSize(ByteSpan head);

} // namespace duo
