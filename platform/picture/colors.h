// SPDX-License-Identifier: GPL-3.0-or-later
// Colour numbers as the program speaks of them, and their one mapping to raster pixels.
#pragma once

#include <cstdint>

#include <QRgb>

namespace duo {

// Red + 256 x green + 65536 x blue, each component 0..255.
using ColorValue = std::int32_t;

// What a read outside a surface gives: there is no pixel there.
inline constexpr ColorValue NoColor = -1;

// Builds a colour number; a component above 255 counts as 255, one below 0 as 0.
[[nodiscard]] constexpr ColorValue RGB(int r, int g, int b)
{
    auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    return clamp(r) + 256 * clamp(g) + 65536 * clamp(b);
}

// Rasters are QImage::Format_RGB32 (0xffRRGGBB); colour numbers keep red in the low byte.
// These two are the only place where the byte orders meet.
[[nodiscard]] constexpr QRgb toPixel(ColorValue c)
{
    const auto u = static_cast<std::uint32_t>(c);
    return 0xff000000u | ((u & 0xffu) << 16) | (u & 0xff00u) | ((u >> 16) & 0xffu);
}

[[nodiscard]] constexpr ColorValue fromPixel(QRgb p)
{
    return static_cast<ColorValue>(((p >> 16) & 0xffu) | (p & 0xff00u) | ((p & 0xffu) << 16));
}

// The button-face grey that surfaces and the start screen use unless told otherwise.
inline constexpr ColorValue ButtonFace = RGB(240, 240, 240);

} // namespace duo
