// SPDX-License-Identifier: GPL-3.0-or-later
// PNG files through libpng: every colour type and depth (palette, grey, 16-bit, with and
// without alpha, interlaced), alpha over black, turned upright by an EXIF orientation.
#pragma once

#include <cstdint>

#include <QSize>

#include "platform/formats/bytes.h"
#include "platform/formats/loadresult.h"

namespace duo {

// Decodes a PNG file. Anything libpng reports as an error (a bad checksum of a critical
// chunk, image data that ends early or does not inflate, a file cut before its end chunk)
// is damage; its warnings about ancillary chunks (a colour profile, text) are not.
[[nodiscard]] DecodeResult decodePng(ByteSpan file, std::int64_t maxPixels = MaxPicturePixels);

// The size the header gives (the start of a file is enough); invalid when it does not tell.
[[nodiscard]] QSize pngHeaderSize(ByteSpan head);

} // namespace duo
