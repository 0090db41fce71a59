// SPDX-License-Identifier: GPL-3.0-or-later
// The glasses types, by the numbers that the main window's GlassTyp holds.
#pragma once

#include <cstdint>

#include "platform/picture/colors.h"

namespace duo::Glasses {

inline constexpr std::int16_t RedBlue = 1;   // "Red/Blue": red from the left picture
inline constexpr std::int16_t BlueRed = 2;   // "Blue/Red", the default: red from the right picture
inline constexpr std::int16_t GreenGrey = 3; // "Green/Grey": no channel merge
inline constexpr std::int16_t Flicker = 4;   // "Flicker", shutter glasses: no channel work

// The glasses picker's check pattern, in its window's pixels: pairs of circles in the
// colours of each colour option's caption (the left one of each pair under "Right Eye"),
// and two greys level with "Flicker". The calibration card of duoscope-cli draws the same.
struct CheckShape {
    const char* name;
    int left, top, width, height;
    ColorValue fill;
    bool circle; // else a rounded square
};
// clang-format off
inline constexpr CheckShape CheckPattern[] = {
    {"Shape1", 48, 72, 33, 33, RGB(255, 0, 0), true},
    {"Shape2", 88, 72, 41, 33, RGB(0, 0, 255), true},
    {"Shape5", 48, 112, 33, 33, RGB(0, 0, 255), true},
    {"Shape6", 88, 112, 33, 33, RGB(255, 0, 0), true},
    {"Shape7", 48, 152, 33, 33, RGB(0, 192, 0), true},
    {"Shape8", 88, 152, 33, 33, RGB(224, 224, 224), true},
    {"Shape3", 376, 136, 33, 33, RGB(192, 192, 192), false},
    {"Shape4", 424, 136, 33, 33, RGB(128, 128, 128), false},
};
// clang-format on

} // namespace duo::Glasses
