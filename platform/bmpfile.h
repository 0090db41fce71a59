// BMP files: the file header in front of a device-independent bitmap.
#pragma once

#include <cstdint>

#include "platform/bytes.h"
#include "platform/loadresult.h"

namespace duo {

// Decodes a whole BMP file. Pictures above maxPixels are refused as too large.
[[nodiscard]] DecodeResult decodeBmp(ByteSpan file, std::int64_t maxPixels = MaxPicturePixels);

} // namespace duo
