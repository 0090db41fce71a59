// SPDX-License-Identifier: GPL-3.0-or-later
// The writers of one picture into a file of a format (BMP, JPEG, PNG), as the format table's
// rows hold them: each takes the pixels, how to encode them and the metadata to carry, and
// writes into a sink that is open.
#pragma once

#include <QImage>
#include <QString>

#include "platform/formats/jpegwrite.h"
#include "platform/metadata/metadata.h"

namespace duo {

class PictureSink;

// What the writers take besides the pixels. Quality and sampling are JPEG's; the metadata
// goes where the format holds it (BMP holds none).
struct PictureEncoding {
    int quality = 90;
    ChromaSampling sampling = ChromaSampling::S420;
    PictureMetadata metadata;
};

// Each writes the whole file; empty on success, else the reason (the sink's own where it
// failed).
[[nodiscard]] QString writeBmpPicture(PictureSink& sink, const QImage& image, const PictureEncoding& how);
[[nodiscard]] QString writeJpegPicture(PictureSink& sink, const QImage& image, const PictureEncoding& how);
[[nodiscard]] QString writePngPicture(PictureSink& sink, const QImage& image, const PictureEncoding& how);

// The JPEG encoder's settings for how: its quality and sampling, the metadata's segments.
[[nodiscard]] JpegEncoding jpegEncodingFor(const PictureEncoding& how);

} // namespace duo
