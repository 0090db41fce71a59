// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/match_colours.h"

#include "image_fun/colour_match.h"

namespace duo::cli {

// Passes the eyes' images and the offset unchanged to matchColours and wraps its result.
Picture matchLeftToRight(const EyePair& eyes, int dx, int dy)
{
    return Picture(matchColours(eyes.left.image(), eyes.right.image(), dx, dy));
}

} // namespace duo::cli
