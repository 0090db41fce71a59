// SPDX-License-Identifier: GPL-3.0-or-later
// HEIF files through libheif: HEIC (HEVC) and AVIF (AV1) pictures, 8 to 12 bits, turned,
// mirrored and cropped as the file's own transformations say (irot, imir, clap: never
// an EXIF orientation on top), the ICC or nclx colour converted to sRGB, alpha over black.
#pragma once

#include <cstdint>

#include <QByteArray>
#include <QSize>

#include "platform/formats/bytes.h"
#include "platform/formats/loadresult.h"

namespace duo {

// Which of the two HEIF kinds the ftyp box's brands make a file: HEIC (HEVC pictures),
// AVIF (AV1 pictures), or neither (not a HEIF file, or one of a coding not read).
enum class HeifKind { None, Heic, Avif };

// The kind of a file that starts with head (its first bytes: the ftyp box is enough).
[[nodiscard]] HeifKind heifKind(ByteSpan head);

// Decodes a HEIF file's primary picture. Sizes above maxPixels are refused before anything
// is decoded; what libheif reports as an error of the file's structure or coded data is
// damage (with libheif's words), a coding it has no decoder for is unsupported.
[[nodiscard]] DecodeResult decodeHeif(ByteSpan file, std::int64_t maxPixels = MaxPicturePixels);

// The same for the picture of one item of the file (a view of a stereo pair, say), by its
// item ID; an ID that names no top-level picture of the file is a refusal as damage.
[[nodiscard]] DecodeResult decodeHeifItem(ByteSpan file, std::uint32_t itemId,
                                          std::int64_t maxPixels = MaxPicturePixels);

// The metadata the primary picture carries, for the outputs: the EXIF block's TIFF
// structure (from its "II" or "MM" on), the XMP packet, the ICC profile: the file's own, or
// one made from its nclx colour where that is not sRGB (so that the eyes are converted to
// sRGB as every other reader's are). Empty where the file has none; an nclx transfer of HDR
// (PQ, HLG) makes no profile, since decodeHeif refuses such pictures.
struct HeifMetadata {
    QByteArray exif;
    QByteArray xmp;
    QByteArray icc;
};
[[nodiscard]] HeifMetadata heifMetadata(ByteSpan file);

// The size of the primary picture as shown (after its transformations), without decoding
// it; invalid when the file does not tell.
[[nodiscard]] QSize heifHeaderSize(ByteSpan file);

} // namespace duo
