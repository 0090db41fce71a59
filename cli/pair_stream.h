// SPDX-License-Identifier: GPL-3.0-or-later
// A picture made of a pair of JPEG files as they are read: both eyes decoded a band of rows
// at a time on two threads, each band of the picture made as soon as the rows of both eyes it
// takes (an offset's rows included) are there, and handed to the encoder. Its memory grows
// with the pictures' width, not their area, and its pixels and bytes are those of the
// whole-picture path (renderAnaglyph or the layouts, then writePicture).
#pragma once

#include <functional>
#include <optional>

#include <QRect>
#include <QSize>
#include <QString>

#include "image_fun/anaglyph_methods.h"
#include "cli/picture_io.h"
#include "image_fun/row_range.h"
#include "platform/formats/jpegwrite.h"
#include "platform/metadata/metadata.h"

namespace duo::cli {

class MetadataNotes;

struct StreamedAnaglyph {
    QString rightPath;
    QString leftPath;
    QString outPath;
    // The renderer's options: dx and dy as renderAnaglyph takes them.
    AnaglyphOptions options;
    bool keepFrame = false;
    int quality = 90;
    ChromaSampling sampling = ChromaSampling::S444;
    OutputFormat format = OutputFormat::Unknown;
    bool strip = false;
    MetadataNotes* notes = nullptr; // where the left eye's damaged metadata is told
};

// What a streamed picture takes of the eyes and makes of them.
struct PairPlan {
    QSize frame; // the rows made are frame.width() pixels
    QRect area;  // the part of the frame written
    // The rows of an eye that row y of the frame takes; from one row to the next, first
    // never goes back.
    std::function<RowRange(int y)> rightRows;
    std::function<RowRange(int y)> leftRows;
    // Makes the frame's rows [y0, y1) into out(y); right(r) and left(r) give the eyes' rows
    // that rightRows and leftRows named for them.
    std::function<void(int y0, int y1, const EyeRow& right, const EyeRow& left, const std::function<QRgb*(int)>& out)>
        make;
};

struct PairSources {
    QString rightPath;
    QString leftPath;
    bool toSrgb = false; // each eye converted from its file's profile, band by band
};

struct PairOutput {
    QString path;
    OutputFormat format = OutputFormat::Unknown;
    int quality = 90;
    ChromaSampling sampling = ChromaSampling::S444;
    PictureMetadata metadata;
    QString shortOfMemory; // the sentence when memory runs out on the way
};

// The plan for eyes of this size (both have it); nullopt when it cannot be streamed.
using PlanMaker = std::function<std::optional<PairPlan>(QSize eye)>;

struct StreamOutcome {
    // False when this pair cannot be streamed as it is and nothing was done: the caller
    // takes the whole-picture path, which also tells every refusal a header gives (a
    // damaged or too large file, eyes of different sizes, an offset too large).
    bool streamed = false;
    int status = 0;  // an exit status, when streamed
    QString message; // the sentence of a failure, when streamed
};

// Streams what can be streamed: two regular JPEG files (an MPO's first picture too) of one
// size stored upright, to a JPEG output (also standard output, held until complete) or a
// BMP file. A failure part-way (a file damaged after its header, a failed write) leaves the
// target as it was.
[[nodiscard]] StreamOutcome streamPair(const PairSources& sources, const PlanMaker& plan, const PairOutput& output);

// The anaglyph streamed: eyes converted to sRGB from their profiles band by band, the cut to
// both eyes' area or the whole frame (keepFrame).
[[nodiscard]] StreamOutcome streamAnaglyph(const StreamedAnaglyph& job);

// Tests turn streaming off to make the whole-picture path's output to compare with, and
// count the pairs that went the streaming way; the program never turns it off.
void setPairStreaming(bool allowed);
[[nodiscard]] int pairsStreamed();
// Tests choose the rows of a band (0: by the width, about a million pixels a band) to run
// many bands through small pictures; the program never does.
void setStreamBandRows(int rows);

} // namespace duo::cli
