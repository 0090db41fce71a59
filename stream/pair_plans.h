// SPDX-License-Identifier: GPL-3.0-or-later
// The plans (stream/pair_stream.h) of the two row kernels: the anaglyph's and the layouts'.
#pragma once

#include <QRect>

#include "image_fun/anaglyph_methods.h"
#include "image_fun/layout_rows.h"
#include "stream/pair_stream.h"

namespace duo {

// The anaglyph of eyes of one size, the part area of its frame written. The plan refers to
// rows, which must outlive it.
[[nodiscard]] PairPlan anaglyphPlan(const AnaglyphRows& rows, QSize eye, QRect area);

// The whole frame of a layout; the plan refers to rows, which must outlive it.
[[nodiscard]] PairPlan layoutPlan(const LayoutRows& rows);

} // namespace duo
