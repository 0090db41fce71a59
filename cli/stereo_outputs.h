// SPDX-License-Identifier: GPL-3.0-or-later
// What combine writes: a pair in one of the viewers' layouts, a wiggle animation, or a
// stereo file (MPO, JPS, PNS), chosen by --layout and the output's extension.
#pragma once

#include <optional>

#include <QString>

#include "cli/picture_io.h"
#include "cli/stereo_pair.h"
#include "image_fun/layouts.h"
#include "platform/formats/jpegwrite.h"
#include "platform/metadata/metadata.h"

namespace duo::cli {

// What combine makes of a format of the table: Plain for one written as a picture (BMP,
// PNG, JPEG), else the stereo file or the animation.
enum class StereoFile { Plain, Mpo, Jps, Pns, Heic, Gif, WebP }; // WebP: the wiggle only
// nullopt: a format combine does not write, or no format at all.
[[nodiscard]] std::optional<StereoFile> stereoFileOf(const FormatRow* row);
// The same by the output's extension.
[[nodiscard]] std::optional<StereoFile> stereoFileFor(const QString& path);
// ".mpo, .jps, .pns, .gif or .webp": for messages.
[[nodiscard]] QString stereoFormatsText();
// Every value combine's --format takes: "bmp, png, jpg, mpo, jps, pns, gif or webp"; and
// those beyond the pictures', "mpo, jps, pns, gif or webp".
[[nodiscard]] QString combineFormatValuesText();
[[nodiscard]] QString stereoFormatValuesText();
// The formats that hold a pair, "MPO, JPS or PNS".
[[nodiscard]] QString stereoPairNamesText();

// The names --layout takes, in the order --help lists them.
[[nodiscard]] QString layoutNamesText();
// A layout name; wiggle gives nullopt with isWiggle set. Case does not matter.
struct LayoutChoice {
    std::optional<StereoLayout> layout;
    bool wiggle = false;
};
[[nodiscard]] std::optional<LayoutChoice> parseLayoutName(const QString& name);

struct CombineSettings {
    LayoutChoice choice; // nothing chosen: by the output (side by side for pictures)
    int dy = 0;          // the side-by-side placements' move of the right half down
    int dx = 0;          // the offset of the interleaved layouts and the wiggle (the left
    int offsetY = 0;     // eye read at x + dx, y + offsetY)
    bool offsetGiven = false;
    bool dyGiven = false;
    int quality = 90;
    ChromaSampling sampling = ChromaSampling::S420;
    int delayMs = 150;
    // A plain picture's format where --format names it (standard output has no extension);
    // Unknown: by the output's extension.
    OutputFormat format = OutputFormat::Unknown;
    // What a JPEG, PNG, MPO (each view), JPS or PNS output carries; the wiggle none.
    PictureMetadata metadata;
};

// Why these settings cannot make the output path; empty when they can. Checked before any
// file is read.
[[nodiscard]] QString combineProblem(const CombineSettings& s, const QString& path);
// The same for an output of that kind, whatever its name.
[[nodiscard]] QString combineProblem(const CombineSettings& s, StereoFile file);

// Makes the output from the pair and writes it. Empty on success, else the sentence to tell.
// bad is set when the failure lies in the arguments (an offset too large for the eyes).
[[nodiscard]] QString writeCombined(const EyePair& eyes, const CombineSettings& s, const QString& path, bool& bad);

// writeCombined for two files read as they go (cli/pair_stream.h): where both are JPEG files
// of one size stored upright, the output a plain JPEG or BMP and the layout any but the
// wiggle, the same file band by band; nullopt where the pair takes the whole-picture path
// (readEyes, then writeCombined), which also tells every refusal of the arguments. Else
// empty on success, or the sentence of a failure to read or write.
[[nodiscard]] std::optional<QString> streamCombined(const QString& rightPath, const QString& leftPath,
                                                    const CombineSettings& s, const QString& path);

} // namespace duo::cli
