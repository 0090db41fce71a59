// SPDX-License-Identifier: GPL-3.0-or-later
// GIF files: the first picture of the file on its logical screen, transparent pixels and
// the area the picture leaves free black.
#pragma once

#include <cstdint>

#include "platform/formats/bytes.h"
#include "platform/formats/loadresult.h"

namespace duo {

// Decodes the first picture of a GIF file. A file whose first picture lacks pixel data is
// damaged; what follows that picture (further frames, the trailer) is not read.
[[nodiscard]] DecodeResult decodeGif(ByteSpan file, std::int64_t maxPixels = MaxPicturePixels);

} // namespace duo
