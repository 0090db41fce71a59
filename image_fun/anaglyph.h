// SPDX-License-Identifier: GPL-3.0-or-later
// The anaglyph of a stereo pair from the channel surfaces of its two eyes: the one sequence
// of merges and trim that the main window's Render and the command-line tool both run.
#pragma once

#include <cstdint>

#include "platform/picture/surface.h"

namespace duo {

// main := the image of frame (the right eye's picture: its size is the anaglyph's frame);
// then green and blue, read at (x + dx, y + dy), are merged into main; scratch takes main's
// image and is trimmed by the positive offsets, main taking the trimmed image; and red
// (unshifted) is added to it. Afterwards main holds the anaglyph and scratch the shifted,
// trimmed green and blue part. Where a source has no pixel the anaglyph is black. red, green
// and blue are channel surfaces (SplitChannels); none of them may be main or scratch.
void composeAnaglyph(PictureSurface& main, PictureSurface& scratch, const PictureSurface& frame,
                     const PictureSurface& red, const PictureSurface& green, const PictureSurface& blue,
                     std::int16_t dx, std::int16_t dy);

} // namespace duo
