// SPDX-License-Identifier: GPL-3.0-or-later
// The window's anaglyph as a user of coloured glasses expects it, pixel by pixel, for tests
// to hold the Render against.
#pragma once

#include <algorithm>
#include <cstdint>

#include <QImage>

#include "platform/base/glasses.h"

namespace duo::test {

inline bool hasPixel(const QImage& img, int x, int y)
{
    return x >= 0 && y >= 0 && x < img.width() && y < img.height();
}

// In the right picture's frame, cut by each positive offset, the red of one eye at (x, y)
// plus the green and blue of the other eye at (x + dx, y + dy). No green and blue where the
// other eye has no pixel there; black where the red eye has none. type: Red/Blue takes red
// from the left picture, Blue/Red from the right one.
inline QImage expectedAnaglyph(const QImage& right, const QImage& left, std::int16_t type, int dx, int dy)
{
    const QImage& redEye = type == Glasses::RedBlue ? left : right;
    const QImage& otherEye = type == Glasses::RedBlue ? right : left;
    QImage out(right.width() - std::max(dx, 0), right.height() - std::max(dy, 0), QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            if (!hasPixel(redEye, x, y)) {
                out.setPixel(x, y, qRgb(0, 0, 0));
                continue;
            }
            int g = 0, b = 0;
            if (hasPixel(otherEye, x + dx, y + dy)) {
                g = qGreen(otherEye.pixel(x + dx, y + dy));
                b = qBlue(otherEye.pixel(x + dx, y + dy));
            }
            out.setPixel(x, y, qRgb(qRed(redEye.pixel(x, y)), g, b));
        }
    return out;
}

} // namespace duo::test
