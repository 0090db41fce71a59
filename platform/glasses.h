// The glasses types, by the numbers that the main window's GlassTyp holds.
#pragma once

#include <cstdint>

namespace duo::Glasses {

inline constexpr std::int16_t RedBlue = 1;   // "Red/Blue": red from the left picture
inline constexpr std::int16_t BlueRed = 2;   // "Blue/Red", the default: red from the right picture
inline constexpr std::int16_t GreenGrey = 3; // "Green/Grey": no channel merge
inline constexpr std::int16_t Flicker = 4;   // "Flicker", shutter glasses: no channel work

} // namespace duo::Glasses
