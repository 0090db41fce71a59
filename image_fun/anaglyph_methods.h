// SPDX-License-Identifier: GPL-3.0-or-later
// Anaglyphs of a stereo pair: the window's channel render and the colour-managed methods
// (half-colour, grey, the least-squares projection of Dubois, a user's own matrices) for
// three kinds of glasses, whole or a row at a time, their bands on the kept work pool.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QRect>
#include <QSize>
#include <QString>

#include "image_fun/row_range.h"
#include "platform/picture/picture.h"

namespace duo {

enum class AnaglyphMethod { Channels, HalfColour, Grey, Dubois };

// The colours of a pair of lenses: the first lens passes one or two primaries, the second
// the rest. (The window's glasses are its own numbers, duo::Glasses in
// platform/base/glasses.h: red/blue ones only, in two orders.)
enum class LensColours { RedCyan, GreenMagenta, AmberBlue };

struct LensPair {
    LensColours colours = LensColours::RedCyan;
    // Whether the first lens (red, green or amber) is over the left eye. The window's
    // "Red/Blue" has it there; its default "Blue/Red" has the red lens over the right eye.
    bool firstLensLeft = false;
};

// "blue-red", "red-blue" (also "cyan-red", "red-cyan"), "green-magenta", "magenta-green",
// "amber-blue", "blue-amber"; case does not matter.
[[nodiscard]] std::optional<LensPair> parseLensPair(const QString& name);
[[nodiscard]] std::optional<AnaglyphMethod> parseAnaglyphMethod(const QString& name);

// A user's own projection, as --matrix reads it: rows the anaglyph's red, green and blue;
// columns the left eye's red, green and blue, then the right eye's. It works as the built-in
// projections do: on levels 0-255 (in linear light with gammaCorrect), each output level
// rounded to the nearest whole level and clamped to 0-255.
using EyeMatrix = std::array<std::array<float, 6>, 3>;

struct AnaglyphOptions {
    AnaglyphMethod method = AnaglyphMethod::Channels;
    // When set, replaces the method's matrices (the glasses then only say which eye is shifted).
    std::optional<EyeMatrix> matrix;
    LensPair lenses;
    bool gammaCorrect = false; // project in linear light (no effect on the channel methods)
    // The second lens's eye is read at (x + dx, y + dy): with the window's default glasses,
    // the left picture.
    std::int16_t dx = 0;
    std::int16_t dy = 0;
};

// Why the offset cannot be used with a frame of this size; empty when it can. The frame
// is the right picture: the anaglyph has its size less each positive offset.
[[nodiscard]] QString offsetProblem(const Picture& right, int dx, int dy);

// The anaglyph. Its frame is the right picture's size cut by the positive offsets, as the
// window renders it; a position where the first lens's eye has no pixel is black, one where
// the other eye has none carries only the first eye's part. Empty when the output cannot
// be allocated.
[[nodiscard]] Picture renderAnaglyph(const Picture& right, const Picture& left, const AnaglyphOptions& options);

// Where both eyes have pixels in renderAnaglyph's frame: the band the offset leaves to one
// eye alone cut off, on whichever side and for either glasses order.
[[nodiscard]] QRect bothEyesArea(const Picture& right, const Picture& left, const AnaglyphOptions& options);
// The same for eyes of these sizes.
[[nodiscard]] QRect bothEyesArea(QSize right, QSize left, const AnaglyphOptions& options);

// The anaglyph as a projection of each eye's colours, which every method can be written
// as; renderAnaglyph uses it for all but the channel method.
[[nodiscard]] Picture renderByProjection(const Picture& right, const Picture& left, const AnaglyphOptions& options);

// The channel method in one pass over both eyes, writing only the output: for red/blue
// glasses the window's Render pixel for pixel (tests hold the three of them equal), without
// its channel surfaces and intermediate rasters.
[[nodiscard]] Picture renderChannelsFused(const Picture& right, const Picture& left, const AnaglyphOptions& options);

// The anaglyph a row at a time, for eyes of the sizes given: what renderChannelsFused and
// renderByProjection do for each row, so that a pipeline that has only some rows of the
// eyes at hand makes the same pixels.
class AnaglyphRows {
public:
    // asProjection: every method by its projection, the channel method too (as
    // renderByProjection does it); else the channel method by its masks (renderAnaglyph).
    AnaglyphRows(QSize right, QSize left, const AnaglyphOptions& options, bool asProjection = false);
    ~AnaglyphRows();
    AnaglyphRows(const AnaglyphRows&) = delete;
    AnaglyphRows& operator=(const AnaglyphRows&) = delete;

    // renderAnaglyph's frame: the right picture less the positive offsets; empty when
    // nothing is left.
    [[nodiscard]] QSize frame() const { return frame_; }
    // Whether the eye behind the first lens is the left one; its row y and the other eye's
    // row y + dy make the frame's row y.
    [[nodiscard]] bool firstIsLeft() const { return firstIsLeft_; }
    [[nodiscard]] int dy() const { return dy_; }
    // Row y of the frame (frame().width() pixels) from first, the first lens's eye's row y
    // (null where that eye has no row y), and second, the other's row y + dy (null where it
    // has none).
    void row(const QRgb* first, const QRgb* second, QRgb* out) const;
    // Rows [y0, y1) on the threads the pixel operations may use; firstRow(y), secondRow(y)
    // and outRow(y) give the rows row() takes for frame row y.
    void rows(int y0, int y1, const EyeRow& firstRow, const EyeRow& secondRow, const OutRow& outRow) const;

private:
    struct Kernel;
    std::unique_ptr<Kernel> kernel_;
    QSize frame_;
    bool firstIsLeft_ = false;
    int dy_ = 0;
};

// The window's Render for red/blue glasses, on surfaces prepared as the window prepares
// them: each eye split into channel surfaces, the right picture's surface as the frame.
// redFromLeft for the window's "Red/Blue", not for its default "Blue/Red".
[[nodiscard]] Picture renderChannelsAsWindow(const Picture& right, const Picture& left, bool redFromLeft,
                                             std::int16_t dx, std::int16_t dy);

} // namespace duo
