// SPDX-License-Identifier: GPL-3.0-or-later
// The colour shift: each channel moved by its level.
#include "image_fun/image_fun.h"

#include <algorithm>
#include <climits>

#include "image_fun/pixel_kernels.h"
#include "image_fun/raster_access.h"

namespace duo {

using namespace kernels;
using namespace raster;

Status ShiftColors(PictureSurface& target, const PictureSurface& red, const PictureSurface& green,
                   const PictureSurface& blue, std::int16_t redLevel, std::int16_t greenLevel, std::int16_t blueLevel)
{
    // The levels are checked before the target's raster is touched, so a refused call leaves the
    // picture as it was.
    if (blueLevel >= 256 || greenLevel >= 256 || redLevel >= 256)
        return Status::Refused;
    if (redLevel < -255 || greenLevel < -255 || blueLevel < -255)
        return Status::Refused;
    // Each level is scaled to its channel's place in the colour number: a level of -3 is -3 for
    // red, -768 for green and -196608 for blue.
    const ShiftSteps steps{redLevel, 256 * greenLevel, 65536 * blueLevel};

    const Source ch[3] = {Source(red), Source(green), Source(blue)};
    const int cols = target.ScaleWidth();
    const int rows = target.ScaleHeight();
    const Target t = Target(target.overwriteRaster());
    const int xEnd = std::min(cols, t.width());
    const int yEnd = std::min(rows, t.height());

    const std::int64_t area = std::int64_t{std::max(0, xEnd)} * std::max(0, yEnd);
    const Store store = storeFor(area * 4);
    // Each band writes only its own target rows and reads the channel surfaces through the shared
    // Source objects.
    forRowBands(yEnd, area, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            int limit[3];
            for (int c = 0; c < 3; ++c)
                limit[c] = y < ch[c].height() ? std::min(xEnd, ch[c].width()) : 0;
            // Beyond a channel surface's edge its pixel is missing and counts as 0.
            for (int x = 0; x < xEnd;) {
                // The row is cut where a channel surface ends, so one run has the same channels
                // present throughout. With xEnd 100 and widths 100, 80 and 60 the runs are 0..59,
                // 60..79 and 80..99. The cut always lies beyond x, so the loop advances.
                int cut = xEnd;
                for (int c = 0; c < 3; ++c)
                    if (limit[c] > x)
                        cut = std::min(cut, limit[c]);
                auto at = [&](int c) { return limit[c] > x ? ch[c].rowIn(y, x) : RowIn{}; };
                shiftRowFrom(t.row(y) + x, at(0), at(1), at(2), cut - x, steps, store);
                x = cut;
            }
        }
    });
    return Status::Done;
}

} // namespace duo
