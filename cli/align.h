// SPDX-License-Identifier: GPL-3.0-or-later
// --align and --window: the stereo alignment of a pair's eyes before anything else is done
// with them, and the figures align --report prints.
#pragma once

#include <optional>

#include <QString>

#include "cli/stereo_pair.h"
#include "image_fun/stereo_align.h"

namespace duo::cli {

// The eyes replaced by their aligned versions; an error message (and the eyes untouched)
// when the pair cannot be aligned. estimate, when given, receives the model.
[[nodiscard]] QString alignPair(EyePair& eyes, StereoWindow window, StereoAlignment* estimate = nullptr);

// One line each: rotation, scale, vertical shift, residual vertical parallax, disparity
// range, frame kept, whether the left eye was rectified (and its keystone).
[[nodiscard]] QString alignmentReport(const StereoAlignment& a);

} // namespace duo::cli
