// SPDX-License-Identifier: GPL-3.0-or-later
// What a row kernel (image_fun/layout_rows.h, image_fun/anaglyph_methods.h) is told of the
// rows it works on: the rows of an eye an output row takes, and how it gets them. The whole
// picture functions hand it the scanlines of their images; the streaming pipeline
// (stream/pair_stream.h) the rows its decoders have ready.
#pragma once

#include <functional>

#include <QRgb>

namespace duo {

// The rows [first, end) of a picture; none when first >= end.
struct RowRange {
    int first = 0;
    int end = 0;
    [[nodiscard]] bool empty() const { return end <= first; }
};

// Row r of an eye (Format_RGB32 pixels), asked only for rows a kernel named.
using EyeRow = std::function<const QRgb*(int r)>;
// Row y of the output, where a kernel writes it.
using OutRow = std::function<QRgb*(int y)>;

} // namespace duo
