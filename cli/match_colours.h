// SPDX-License-Identifier: GPL-3.0-or-later
// --match-colours: the left eye's levels matched to the right eye's before anything else is
// done with a pair (image_fun/colour_match.h holds the arithmetic).
#pragma once

#include "platform/picture/picture.h"
#include "platform/stereo/stereopair.h"

namespace duo::cli {

// The left eye matched to the right one, when left(x + dx, y + dy) shows what right(x, y)
// does; empty when there is no memory for it.
[[nodiscard]] Picture matchLeftToRight(const EyePair& eyes, int dx, int dy);

} // namespace duo::cli
