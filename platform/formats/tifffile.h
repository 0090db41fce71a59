// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF files through libtiff: the first page, every photometric kind libtiff turns into RGB
// (grey, palette, RGB, CMYK, YCbCr, 1 to 16 bits, fax, LZW, Deflate, JPEG, PackBits...),
// alpha over black, turned upright by its orientation tag.
#pragma once

#include <cstdint>

#include <QSize>

#include "platform/formats/bytes.h"
#include "platform/formats/loadresult.h"

namespace duo {

// Decodes the first page of a TIFF file. Every error libtiff reports is damage, and so is
// every warning it gives while decoding the pixels (a fax line of the wrong length, JPEG
// data that ends early, a strip or tile whose byte count is wrong): those lose picture data.
// Of the warnings while reading the directory, those about where the strips or tiles lie
// (a byte count libtiff would replace by a guess) are damage as well; the others (an unknown
// tag, a badly terminated text) change no pixel and are not. Nothing is printed.
[[nodiscard]] DecodeResult decodeTiff(ByteSpan file, std::int64_t maxPixels = MaxPicturePixels);

// The size of the first page as its directory gives it; invalid when the directory is not
// within the bytes given (libtiff writes it after the pixels) or cannot be read.
[[nodiscard]] QSize tiffHeaderSize(ByteSpan file);

} // namespace duo
