// SPDX-License-Identifier: GPL-3.0-or-later
// The viewers' layouts (image_fun/layouts.h) a row at a time, for a pipeline that has only
// some rows of the eyes at hand: for eyes of one size, row y of composeLayout's frame, or of
// interleave's frame of the eyes aligned by eyesAtOffset, pixel for pixel.
#pragma once

#include <functional>

#include <QImage>
#include <QSize>

#include "image_fun/layouts.h"

namespace duo {

class LayoutRows {
public:
    // The placed layouts as composeLayout(right, left, layout, dy) places them (dx unused);
    // the interleaved ones as interleave(eyesAtOffset(right, left, dx, dy)) weaves them.
    LayoutRows(QSize eye, StereoLayout layout, int dx, int dy);

    // The frame; empty where composeLayout or eyesAtOffset gives none (a dy the layout does not
    // take, nothing left of the frame, more than MaxPicturePixels).
    [[nodiscard]] QSize frame() const { return frame_; }

    // The rows [first, end) of an eye that row y of the frame takes; none when first >= end.
    struct Rows {
        int first = 0;
        int end = 0;
        [[nodiscard]] bool empty() const { return end <= first; }
    };
    [[nodiscard]] Rows rightRows(int y) const;
    [[nodiscard]] Rows leftRows(int y) const;

    // Row y of the frame (frame().width() pixels) into out; right(r) and left(r) give the
    // eyes' rows r that rightRows(y) and leftRows(y) name.
    using EyeRow = std::function<const QRgb*(int)>;
    void row(int y, const EyeRow& right, const EyeRow& left, QRgb* out) const;

private:
    QSize eye_;
    StereoLayout layout_;
    int dx_;
    int dy_;
    QSize frame_;
};

} // namespace duo
