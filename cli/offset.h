// SPDX-License-Identifier: GPL-3.0-or-later
// A suggested offset between the eyes: the translation that best aligns the left picture
// with the right one, by phase correlation of reduced grey versions of both.
#pragma once

#include <QString>

#include "platform/picture/picture.h"

namespace duo::cli {

struct OffsetEstimate {
    int dx = 0;
    int dy = 0;
    QString reason; // empty when there is an estimate; else why not (the end of a sentence)
    [[nodiscard]] bool ok() const { return reason.isEmpty(); }
};

// The offset (dx, dy) for which left(x + dx, y + dy) best matches right(x, y): the offset
// the anaglyph reads the left picture at (with the window's default glasses).
[[nodiscard]] OffsetEstimate estimateOffset(const Picture& right, const Picture& left);

// The longest side of the grey versions that are correlated.
inline constexpr int OffsetWorkingSize = 1024;

} // namespace duo::cli
