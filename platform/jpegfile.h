// JPEG files through libjpeg-turbo: every process it decodes (baseline, progressive,
// arithmetic), grey, RGB, CMYK and YCCK, turned upright by the EXIF orientation.
#pragma once

#include <cstdint>

#include "platform/bytes.h"
#include "platform/loadresult.h"

namespace duo {

// Decodes a JPEG file. A file that lacks picture data (its coded data ends early or is
// corrupt, scans are missing) is damaged; stray bytes between segments and a missing end
// marker after complete data are not.
[[nodiscard]] DecodeResult decodeJpeg(ByteSpan file, std::int64_t maxPixels = MaxPicturePixels);

} // namespace duo
