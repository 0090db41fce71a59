// SPDX-License-Identifier: GPL-3.0-or-later
// A picture made of a pair of JPEG files as they are read: both eyes decoded a band of rows
// at a time on two threads (stream/eye_stream.h), each band of the picture made by a row
// kernel as soon as the rows of both eyes it takes (an offset's rows included) are there,
// and handed to the encoder (stream/band_output.h). Its memory grows with the pictures'
// width, not their area, and its pixels and bytes are those of the whole-picture path (the
// same row kernels over whole pictures, then the whole-picture writers).
//
// The caller decides what streams: it hands over plain facts (two regular JPEG files, an
// output's target) and takes the whole-picture path wherever streamPair declines.
#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

#include "image_fun/row_range.h"
#include "stream/band_output.h"

namespace duo {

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
    std::function<void(int y0, int y1, const EyeRow& right, const EyeRow& left, const OutRow& out)> make;
};

// The plan for eyes of this size (both have it); nullopt when it cannot be streamed.
using PlanMaker = std::function<std::optional<PairPlan>(QSize eye)>;

// The eyes: regular JPEG files (an MPO's first picture too), not standard input.
struct PairSources {
    QString rightPath;
    QString leftPath;
    // The ICC profiles each eye's rows are converted to sRGB from, band by band; empty for
    // none (the pixels as decoded).
    QByteArray rightProfile;
    QByteArray leftProfile;
    // The sentence when a converted band cannot be had.
    QString conversionShortOfMemory;
};

struct StreamOutcome {
    // False when this pair cannot be streamed as it is and nothing was done: the caller
    // takes the whole-picture path, which also tells every refusal a header gives (a
    // damaged or too large file, eyes of different sizes, stored turned, an offset too large).
    bool streamed = false;
    // When streamed and it failed, one of these says why.
    QString eyeFailure;  // the whole sentence: an eye that cannot be read, as the loader says it
    QString writeReason; // the reason the output cannot be written (the caller names the output)
    bool shortOfMemory = false;
    [[nodiscard]] bool ok() const { return eyeFailure.isEmpty() && writeReason.isEmpty() && !shortOfMemory; }
};

// Streams the pair by the plan into the output where the files' headers allow (both of one
// size, stored upright). A failure part-way (a file damaged after its header, a failed
// write) leaves the target as it was.
[[nodiscard]] StreamOutcome streamPair(const PairSources& sources, const PlanMaker& plan, const BandTarget& output);

// Tests count the pairs that went the streaming way, and choose the rows of a band (0: by
// the width, about a million pixels a band) to run many bands through small pictures; the
// program never does.
[[nodiscard]] int pairsStreamed();
void setStreamBandRows(int rows);

} // namespace duo
