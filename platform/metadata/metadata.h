// SPDX-License-Identifier: GPL-3.0-or-later
// What a camera or an editor writes beside the pixels, carried from an eye's file into the
// outputs made of it: the EXIF block (camera, lens, date, GPS), the XMP packet and the ICC
// colour profile. Read from JPEG and PNG files, written into JPEG and PNG bytes already
// encoded, by the formats' own rules (JPEG: APP1 "Exif", APP1 XMP, APP2 "ICC_PROFILE" in
// chunks; PNG: eXIf, iTXt "XML:com.adobe.xmp", iCCP), so that no encoder needs to know.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include "platform/formats/jpegwrite.h"

namespace duo {

struct PictureMetadata {
    QByteArray exif; // the TIFF structure, from its byte-order mark ("II" or "MM") on
    QByteArray xmp;  // the XMP packet, as text
    QByteArray icc;  // the whole ICC profile
    [[nodiscard]] bool isEmpty() const { return exif.isEmpty() && xmp.isEmpty() && icc.isEmpty(); }
};

// What a JPEG, PNG or HEIF (HEIC, AVIF) file's bytes hold (a HEIF's nclx colour as a
// profile made of it: platform/formats/heiffile.h); empty for other formats and for parts that are
// damaged (an ICC profile with a chunk missing, a compressed chunk that does not inflate).
[[nodiscard]] PictureMetadata readMetadata(const QByteArray& file);
[[nodiscard]] PictureMetadata readMetadataFile(const QString& path);

// Whether each part is sound enough to be copied into an output, where other readers
// (viewers, exiftool, libraries that trust offsets) meet it:
// - EXIF: a TIFF structure ("II" or "MM" and 42) of at most one APP1 segment's size whose
//   directories (IFD0, IFD1 through the next offset, the Exif, GPS and Interoperability
//   directories) and every value they point at lie within the block, none visited twice, each
//   of a sane entry count (TiffBlock::soundDirectories), a thumbnail within the block too;
// - XMP: well-formed XML, read to its end without an error, of a bounded size;
// - ICC: a profile lcms2 opens, whose header states its own size, within a bounded size,
//   with a tag table inside it and at least the description every profile must have.
// An empty part is sound (there is nothing to copy).
[[nodiscard]] bool isSoundExif(const QByteArray& tiff);
[[nodiscard]] bool isSoundXmp(const QByteArray& xmp);
[[nodiscard]] bool isSoundIcc(const QByteArray& icc);

struct MetadataDamage {
    bool exif = false;
    bool xmp = false;
    bool icc = false;
    [[nodiscard]] bool any() const { return exif || xmp || icc; }
};

struct CheckedMetadata {
    PictureMetadata sound;  // the parts that passed, byte for byte as they were read
    MetadataDamage damaged; // the parts that were there and were left out
};

// The metadata with every part that is not sound left out, for every path that copies
// metadata into an output: what was left out is for the caller to tell.
[[nodiscard]] CheckedMetadata checkMetadata(PictureMetadata m);

// The metadata as it should go with pixels that are written upright: the EXIF orientation
// set to 1.
[[nodiscard]] PictureMetadata forUprightPixels(PictureMetadata m);

// An encoded JPEG or PNG with the metadata put in, replacing any of the same kinds it
// held (for PNG an sRGB chunk gives way to a profile too). A part that the format cannot
// hold is left out: an EXIF block or XMP packet larger than one JPEG segment (64 KiB), a
// profile larger than 255 segments. Bytes of any other format come back unchanged.
[[nodiscard]] QByteArray withMetadata(const QByteArray& encoded, const PictureMetadata& m);

// The JPEG segments that carry the metadata, in the order they go right after the start
// marker (and the JFIF segment, if any): APP1 EXIF, APP1 XMP, the APP2 profile chunks; for
// an encoder to write directly. Parts the format cannot hold are left out, as above.
[[nodiscard]] std::vector<JpegSegment> jpegMetadataSegments(const PictureMetadata& m);

// Whether the profile describes sRGB itself (or is absent), so that no conversion is due.
[[nodiscard]] bool isSrgbProfile(const QByteArray& icc);

// The picture's pixels converted from the profile's colours to sRGB (relative
// colorimetric, with black-point compensation), as Format_RGB32. The picture as it is when
// the profile is sRGB or absent, is damaged (isSoundIcc), or is not an RGB profile that can
// be used; null when the
// result cannot be allocated.
[[nodiscard]] QImage toSrgb(const QImage& picture, const QByteArray& icc);

} // namespace duo
