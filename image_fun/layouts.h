// SPDX-License-Identifier: GPL-3.0-or-later
// The layouts in which viewers take a stereo pair as one picture: side by side (full or
// squeezed to half), over and under, interleaved by rows, columns or a checkerboard, and the
// two aligned frames of a wiggle. Pure functions over Format_RGB32 rasters.
#pragma once

#include <QImage>

namespace duo {

enum class StereoLayout {
    SideBySide,     // parallel viewing: the left eye on the left
    Cross,          // cross-eyed viewing: the right eye on the left
    OverUnder,      // the left eye on top
    UnderOver,      // the right eye on top
    HalfSideBySide, // each eye squeezed to half its width, the left eye on the left
    HalfOverUnder,  // each eye squeezed to half its height, the left eye on top
    Rows,           // row 0 from the left eye, row 1 from the right, ...
    Columns,        // column 0 from the left eye, column 1 from the right, ...
    Checkerboard,   // (x + y) even from the left eye, odd from the right
};

// Whether the layout puts both eyes on one frame (pixel by pixel) rather than next to each
// other: those align the eyes by an offset (eyesAtOffset), the others place them whole.
[[nodiscard]] bool isInterleaved(StereoLayout layout);

// The eyes placed next to each other on black, each whole:
//  - SideBySide / Cross: the first picture (left eye, or right eye for Cross) at (0, 0), the
//    other at (first's width, dy); width the two widths added, height the taller of the
//    first's height and the other's height + dy. This is the main window's Combine R/L pixel
//    for pixel (without its last black column). dy >= 0.
//  - OverUnder / UnderOver: the top eye at (0, 0), the other at (0, top's height); width the
//    wider of the two. dy must be 0.
//  - HalfSideBySide / HalfOverUnder: both eyes first padded with black (below and to the
//    right) to the larger width and height of the two, W x H, then squeezed by halveWidth
//    (halveHeight) and placed left eye first: a frame of 2 * ceil(W / 2) x H
//    (W x 2 * ceil(H / 2)), one eye's size for even sizes. dy must be 0.
//  - Rows, Columns, Checkerboard: interleave(right, left) of eyes of the same size; eyes of
//    different sizes are first aligned by eyesAtOffset with no offset.
// Null when the result would exceed MaxPicturePixels or cannot be allocated.
[[nodiscard]] QImage composeLayout(const QImage& right, const QImage& left, StereoLayout layout, int dy = 0);

// The picture squeezed to ceil(width / 2) columns by exact area averaging: column i is the
// mean of columns 2i and 2i + 1, per channel, halves rounded up ((a + b + 1) / 2). Of an odd
// width the last column is the last column alone. Null for an empty picture.
[[nodiscard]] QImage halveWidth(const QImage& picture);
// The same across rows: ceil(height / 2) rows.
[[nodiscard]] QImage halveHeight(const QImage& picture);
// One row of halveWidth: w pixels of src into ceil(w / 2) of dst.
void halveRow(const QRgb* src, int w, QRgb* dst);
// One row of halveHeight: rows a and b (null for the last row of an odd height, which then
// stands alone), w pixels each, into dst.
void meanOfRows(const QRgb* a, const QRgb* b, int w, QRgb* dst);

// Both eyes on the anaglyph's frame (see AnaglyphOptions): the right picture's size less the
// positive parts of dx and dy; the right eye as it stands at (x, y), the left eye read at
// (x + dx, y + dy); black where an eye has no pixel. Null images when nothing is left of the
// frame or it cannot be allocated.
struct AlignedEyes {
    QImage right;
    QImage left;
};
[[nodiscard]] AlignedEyes eyesAtOffset(const QImage& right, const QImage& left, int dx, int dy);

// Two eyes of one size woven into one frame by the rule of Rows, Columns or Checkerboard.
// Null when the sizes differ, the layout is not an interleaved one, or memory is short.
[[nodiscard]] QImage interleave(const QImage& right, const QImage& left, StereoLayout layout);

} // namespace duo
