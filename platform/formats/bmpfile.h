// SPDX-License-Identifier: GPL-3.0-or-later
// BMP files: the file header in front of a device-independent bitmap; read in all their
// variants, written as 24-bit files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QImage>
#include <QString>

#include "platform/formats/bytes.h"
#include "platform/formats/loadresult.h"

namespace duo {

// Decodes a whole BMP file. Pictures above maxPixels are refused as too large.
[[nodiscard]] DecodeResult decodeBmp(ByteSpan file, std::int64_t maxPixels = MaxPicturePixels);

class PictureSink;

// Writes image (Format_RGB32 or ARGB32; alpha is left out) as a 24-bit BMP file with the
// Windows header, rows bottom-up, 96 dpi, into sink, which is open. Empty on success, else
// the reason: the picture is too large for a BMP file, or the sink's error. Allocation
// failures throw std::bad_alloc.
[[nodiscard]] QString encodeBmp(const QImage& image, PictureSink& sink);

// A 24-bit BMP file like encodeBmp's, byte for byte, written a band of rows at a time as
// they are made, top-down: each band goes to its place in the file (the rows are stored
// bottom-up), so the sink must be able to write at places (PictureSink::canWriteAt). Each
// call gives an empty string on success, else the reason as encodeBmp words it.
class BmpBandWriter {
public:
    // Writes the headers of a width x height picture into sink, which is open and must
    // outlive the writer.
    [[nodiscard]] QString start(int width, int height, PictureSink& sink);
    // The next `rows` rows, Format_RGB32 pixels (alpha left out) at first, first + stride, ...
    [[nodiscard]] QString write(const unsigned char* first, std::ptrdiff_t stride, int rows);

private:
    PictureSink* sink_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int next_ = 0; // the next row, from the top
    std::vector<unsigned char> band_;
};

} // namespace duo
