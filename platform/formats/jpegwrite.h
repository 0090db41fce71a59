// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG encoding through libjpeg-turbo, straight from Format_RGB32 rows into a byte sink:
// quality, chroma sampling and extra application segments chosen by the caller.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QString>

#include "platform/formats/pictureformat.h" // MaxJpegSide

namespace duo {

// How finely the two colour-difference channels are kept, horizontally x vertically
// against the brightness channel: 4:4:4 keeps every sample (what anaglyphs need, since
// their eyes live in different colour channels), 4:2:2 halves them across, 4:2:0 both ways.
enum class ChromaSampling { S444, S422, S420 };

struct JpegSegment {
    int marker = 0xE0;  // an APPn (0xE0 to 0xEF) or COM (0xFE) marker
    QByteArray payload; // at most 65533 bytes
};

struct JpegEncoding {
    int quality = 90; // 0 to 100; below 0: libjpeg's default, 75
    ChromaSampling sampling = ChromaSampling::S420;
    bool jfif = true; // a JFIF APP0 segment right after the start marker
    // Written in this order after the JFIF segment (if any), before the tables.
    std::vector<JpegSegment> segments;
};

// Receives the encoded bytes in order; false when they could not be taken (the encode then
// stops and reports it).
using ByteWriter = std::function<bool(const unsigned char* data, std::size_t size)>;

// The reason written by encodeJpeg when write refused bytes, for callers that know better.
[[nodiscard]] QString jpegWriteRefused();

// Encodes image (any format; converted to RGB32 first unless it is RGB32 or ARGB32, whose
// alpha is ignored) and hands its bytes to write. Empty on success, else the reason in a
// phrase ("the picture is too large for a JPEG file (...)", "there is not enough memory to
// encode the picture", libjpeg's own message). libjpeg's errors come back through the
// error manager's jump, never through C++ frames that own anything.
[[nodiscard]] QString encodeJpeg(const QImage& image, const JpegEncoding& how, const ByteWriter& write);

struct EncodeJob;

// A JPEG encoded a band of rows at a time as they are made: encodeJpeg is this writer run
// over the whole picture, so both give the same bytes for the same pixels. Each call gives
// an empty string on success, else the reason as encodeJpeg words it; after a failure no
// further call writes anything.
class JpegRowWriter {
public:
    JpegRowWriter();
    ~JpegRowWriter();
    JpegRowWriter(const JpegRowWriter&) = delete;
    JpegRowWriter& operator=(const JpegRowWriter&) = delete;

    // Writes the headers of a width x height picture; write must outlive the writer.
    [[nodiscard]] QString start(int width, int height, const JpegEncoding& how, const ByteWriter& write);
    // The next `rows` rows, Format_RGB32 pixels (alpha ignored) at first, first + stride, ...
    [[nodiscard]] QString write(const unsigned char* first, std::ptrdiff_t stride, int rows);
    // After the last row: the end of the file.
    [[nodiscard]] QString finish();

private:
    std::unique_ptr<EncodeJob> job_;
};

// The same into memory: out receives the whole file.
[[nodiscard]] QString encodeJpegBytes(const QImage& image, const JpegEncoding& how, QByteArray& out);

} // namespace duo
