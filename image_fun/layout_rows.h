// SPDX-License-Identifier: GPL-3.0-or-later
// The viewers' layouts (image_fun/layouts.h) a row at a time: the one implementation of
// them. composeLayout, interleave and eyesAtOffset run these kernels over all rows of whole
// pictures; the streaming pipeline (stream/) runs them over the rows its decoders have at
// hand, so both paths make the same pixels.
#pragma once

#include <QImage>
#include <QSize>

#include "image_fun/layouts.h"
#include "image_fun/row_range.h"

namespace duo {

class LayoutRows {
public:
    // The placed layouts as composeLayout(right, left, layout, dy) places them (dx unused);
    // the interleaved ones as interleave(eyesAtOffset(right, left, dx, dy)) weaves them.
    LayoutRows(QSize right, QSize left, StereoLayout layout, int dx, int dy);
    // Eyes of one size.
    LayoutRows(QSize eye, StereoLayout layout, int dx, int dy) : LayoutRows(eye, eye, layout, dx, dy) {}

    // The frame; empty where composeLayout or eyesAtOffset gives none (a dy the layout does not
    // take, nothing left of the frame, more than MaxPicturePixels).
    [[nodiscard]] QSize frame() const { return frame_; }

    // The rows of an eye that row y of the frame takes; from one row to the next, first
    // never goes back.
    [[nodiscard]] RowRange rightRows(int y) const;
    [[nodiscard]] RowRange leftRows(int y) const;

    // Row y of the frame (every one of its frame().width() pixels) into out; right(r) and
    // left(r) give the eyes' rows r that rightRows(y) and leftRows(y) name.
    void row(int y, const EyeRow& right, const EyeRow& left, QRgb* out) const;
    // Rows [y0, y1) of the frame into out(y).
    void rows(int y0, int y1, const EyeRow& right, const EyeRow& left, const OutRow& out) const;

private:
    void halfRow(const QRgb* src, int width, QRgb* out) const;
    void halfOfRows(int y, const EyeRow& eye, QSize size, QRgb* out) const;

    QSize right_;
    QSize left_;
    QSize padded_; // the half layouts' eyes padded to the larger width and height
    StereoLayout layout_;
    int dx_;
    int dy_;
    QSize frame_;
};

// One row of eyesAtOffset's frame: w pixels of out, pixel x being src's x + dx (as the picture
// has it), black (0xff000000) where src, of srcWidth pixels, has none or is null.
void alignedRow(const QRgb* src, int srcWidth, int dx, int w, QRgb* out);

} // namespace duo
