// SPDX-License-Identifier: GPL-3.0-or-later
// The one rule for transparency in every picture reader: a pixel's alpha composited over
// black, so a fully transparent pixel comes out black and a half transparent one at half its
// brightness.
#pragma once

#include <QImage>
#include <QRgb>

namespace duo {

// The opaque pixel that an unpremultiplied ARGB pixel gives over black, each component
// rounded to the nearest level.
[[nodiscard]] constexpr QRgb overBlack(QRgb argb)
{
    const unsigned a = argb >> 24;
    auto over = [a](unsigned c) { return (c * a + 127) / 255; };
    return 0xff000000u | (over((argb >> 16) & 0xff) << 16) | (over((argb >> 8) & 0xff) << 8) | over(argb & 0xff);
}

// Composites every pixel of a 32-bit raster that holds unpremultiplied ARGB (whatever its
// QImage format says) over black, in place, leaving it opaque.
inline void composeOverBlack(QImage& raster)
{
    for (int y = 0; y < raster.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(raster.scanLine(y));
        for (int x = 0; x < raster.width(); ++x)
            line[x] = overBlack(line[x]);
    }
}

} // namespace duo
