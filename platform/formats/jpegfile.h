// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG files through libjpeg-turbo: every process it decodes (baseline, progressive,
// arithmetic), grey, RGB, CMYK and YCCK, turned upright by the EXIF orientation.
#pragma once

#include <cstdint>
#include <memory>

#include <QString>

#include "platform/formats/bytes.h"
#include "platform/formats/loadresult.h"

namespace duo {

// Decodes a JPEG file. A file that lacks picture data (its coded data ends early or is
// corrupt, scans are missing) is damaged; stray bytes between segments and a missing end
// marker after complete data are not.
[[nodiscard]] DecodeResult decodeJpeg(ByteSpan file, std::int64_t maxPixels = MaxPicturePixels);

struct JpegJob;

// A JPEG decoded a band of rows at a time, as the file stores them (not turned by its
// orientation, which orientation() tells): decodeJpeg is this reader run over the whole
// picture, so both give the same pixels, refusals and limits. libjpeg holds the whole
// coefficient record of a progressive file itself; a sequential file costs a few rows.
// Each call that fails gives false and reason() the end of "Cannot load the picture PATH:
// REASON."; after a failure no further call decodes anything.
class JpegRows {
public:
    // Bytes in memory, which must outlive the reader.
    explicit JpegRows(ByteSpan file, std::int64_t maxPixels = MaxPicturePixels);
    // The regular file at path, read as the decode goes (never held whole), refused as
    // LoadPicture refuses what it cannot open or read.
    explicit JpegRows(const QString& path, std::int64_t maxPixels = MaxPicturePixels);
    ~JpegRows();
    JpegRows(const JpegRows&) = delete;
    JpegRows& operator=(const JpegRows&) = delete;

    // Reads the header and prepares the decode: the size is known from then on.
    [[nodiscard]] bool start();
    [[nodiscard]] int width() const;
    [[nodiscard]] int height() const;
    // The EXIF orientation (1 upright, as the rows come, to 8).
    [[nodiscard]] int orientation() const;
    // The next `rows` rows as Format_RGB32 pixels into first, first + stride, ...
    [[nodiscard]] bool read(unsigned char* first, std::ptrdiff_t stride, int rows);
    // The rows read so far.
    [[nodiscard]] int rowsRead() const;
    // After the last row: false when picture data was missing or corrupt (a damaged file
    // still gives every row, with libjpeg's grey in its gaps).
    [[nodiscard]] bool finish();
    [[nodiscard]] QString reason() const;

private:
    std::unique_ptr<JpegJob> job_;
};

} // namespace duo
