// BMP files: the file header in front of a device-independent bitmap; read in all their
// variants, written as 24-bit files.
#pragma once

#include <cstdint>

#include <QImage>
#include <QString>

#include "platform/bytes.h"
#include "platform/loadresult.h"

namespace duo {

// Decodes a whole BMP file. Pictures above maxPixels are refused as too large.
[[nodiscard]] DecodeResult decodeBmp(ByteSpan file, std::int64_t maxPixels = MaxPicturePixels);

class PictureSink;

// Writes image (Format_RGB32 or ARGB32; alpha is left out) as a 24-bit BMP file with the
// Windows header, rows bottom-up, 96 dpi, into sink, which is open. Empty on success, else
// the reason: the picture is too large for a BMP file, or the sink's error. Allocation
// failures throw std::bad_alloc.
[[nodiscard]] QString encodeBmp(const QImage& image, PictureSink& sink);

} // namespace duo
