// SPDX-License-Identifier: GPL-3.0-or-later
// Matching one eye's colours to the other's: two cameras, or one camera moved between the
// shots, rarely agree on brightness and white balance, and in an anaglyph the difference
// shows as rivalry between the eyes. Each channel's levels are mapped so that the
// histogram of the source over the area both eyes see becomes that of the reference over
// the same scene area; the areas outside it (seen by one eye only) would bias the match.
#pragma once

#include <array>
#include <cstdint>

#include <QImage>
#include <QRect>

namespace duo {

// The part of two pictures that shows the same scene when pixel (x, y) of the first goes
// with pixel (x + dx, y + dy) of the second: one rectangle in each picture's coordinates,
// of the same size; both empty when they do not overlap.
struct PairedAreas {
    QRect inFirst;
    QRect inSecond;
    [[nodiscard]] bool isEmpty() const { return inFirst.isEmpty(); }
};
[[nodiscard]] PairedAreas pairedAreas(QSize first, QSize second, int dx, int dy);

// A look-up table per channel (red, green, blue), source level to matched level.
struct LevelMaps {
    std::array<std::array<std::uint8_t, 256>, 3> channel{};
};

// The per-channel histogram matching of source's pixels in sourceArea to reference's in
// referenceArea (each clipped to its picture; the two need not be the same size). Each
// source level goes to the reference level at the same place in the distribution (the
// middle of the level's share of the pixels, interpolated between the reference's levels),
// so the tables never decrease. Levels the source area does not hold are interpolated
// between their neighbours that it holds, and beyond its darkest and brightest levels the
// table follows them at a slope of one, clamped to 0..255. An empty area gives identity
// tables.
[[nodiscard]] LevelMaps matchLevels(const QImage& source, const QRect& sourceArea, const QImage& reference,
                                    const QRect& referenceArea);

// The tables applied to every pixel of image (also those outside the areas they were made
// from), as Format_RGB32. Null when the copy cannot be allocated.
[[nodiscard]] QImage applyLevels(const QImage& image, const LevelMaps& maps);

// source with its colours matched to reference over the part both see, when source's pixel
// (x + dx, y + dy) goes with reference's pixel (x, y). source unchanged when they do not
// overlap; null when the copy cannot be allocated.
[[nodiscard]] QImage matchColours(const QImage& source, const QImage& reference, int dx, int dy);

} // namespace duo
