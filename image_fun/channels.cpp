// SPDX-License-Identifier: GPL-3.0-or-later
// The channel split: one surface into its red, green and blue channel surfaces.
#include "image_fun/image_fun.h"

#include <algorithm>
#include <climits>

#include "image_fun/pixel_kernels.h"
#include "image_fun/raster_access.h"

namespace duo {

using namespace kernels;
using namespace raster;

Status SplitChannels(const PictureSurface& source, PictureSurface& red, PictureSurface& green, PictureSurface& blue)
{
    red.setPicture(source.picture());
    blue.setPicture(source.picture());
    green.setPicture(source.picture());

    // A channel surface split again is read as whole pixels.
    const Source src(source.raster());
    const int cols = std::min(source.ScaleWidth(), src.width());
    const int rows = std::min(source.ScaleHeight(), src.height());
    if (cols <= 0 || rows <= 0)
        return Status::Done;

    // Red, green and blue are written in that order at each position, so where two of them
    // are one surface the later channel is what stays.
    PictureSurface* outs[3] = {&red, &green, &blue};
    if (&red == &green || &red == &blue)
        outs[0] = nullptr;
    if (&green == &blue)
        outs[1] = nullptr;
    // An output whose inner area is the scanned one is written all over: it becomes a
    // channel surface. Of a whole source raster of that size it is a view, which shares the
    // raster and costs no pixels of its own; else a plane, one byte a pixel. Any other output
    // keeps whole pixels outside that area.
    constexpr Channel channels[3] = {Channel::Red, Channel::Green, Channel::Blue};
    const bool viewable = !source.channel() && src.width() == cols && src.height() == rows;
    Target out[3];
    uchar* plane[3] = {nullptr, nullptr, nullptr};
    qsizetype planeStride[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        if (!outs[c])
            continue;
        if (viewable && outs[c]->viewChannel(src.image(), channels[c])) {
            outs[c] = nullptr;
            continue;
        }
        if (outs[c]->ScaleWidth() == cols && outs[c]->ScaleHeight() == rows) {
            QImage& p = outs[c]->overwritePlane(channels[c]);
            if (!p.isNull()) {
                plane[c] = p.bits();
                planeStride[c] = p.bytesPerLine();
            }
        } else
            out[c] = targetFor(*outs[c], cols, rows);
    }

    const Store store = storeFor(std::int64_t{cols} * rows * 3 * 4);
    forRowBands(rows, std::int64_t{cols} * rows, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            if (plane[0] || plane[1] || plane[2]) {
                auto at = [&](int c) { return plane[c] ? plane[c] + y * planeStride[c] : nullptr; };
                splitToPlanes(src.row(y), at(0), at(1), at(2), cols);
            }
            QRgb* row[3];
            int limit[3];
            for (int c = 0; c < 3; ++c) {
                const bool has = y < out[c].height();
                row[c] = has ? out[c].row(y) : nullptr;
                limit[c] = has ? std::min(cols, out[c].width()) : 0;
            }
            // The outputs may differ in size: cut the row where one of them ends.
            for (int x = 0;;) {
                int cut = INT_MAX;
                for (int c = 0; c < 3; ++c)
                    if (limit[c] > x)
                        cut = std::min(cut, limit[c]);
                if (cut == INT_MAX)
                    break;
                auto at = [&](int c) { return limit[c] > x ? row[c] + x : nullptr; };
                splitRow(src.row(y) + x, at(0), at(1), at(2), cut - x, store);
                x = cut;
            }
        }
    });
    return Status::Done;
}

} // namespace duo
