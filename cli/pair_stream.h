// SPDX-License-Identifier: GPL-3.0-or-later
// When a command streams a pair of files (stream/pair_stream.h) rather than reading both
// whole: what each input and the output are is decided here once, and the stream library is
// handed the plain facts; wherever it declines, the command takes the whole-picture path.
#pragma once

#include <optional>

#include <QString>

#include "cli/picture_io.h"
#include "image_fun/anaglyph_methods.h"
#include "platform/formats/jpegwrite.h"
#include "platform/metadata/metadata.h"
#include "stream/pair_stream.h"

namespace duo::cli {

class MetadataNotes;

// A pair of files to one output, as a command names them.
struct PairJob {
    QString rightPath;
    QString leftPath;
    bool toSrgb = false; // each eye converted from its file's profile, band by band
    QString outPath;
    OutputFormat format = OutputFormat::Unknown; // Unknown: by the extension
    int quality = 90;
    ChromaSampling sampling = ChromaSampling::S444;
    PictureMetadata metadata;
    QString shortOfMemory; // the sentence when memory runs out on the way
};

// A streamed job's end: the exit status, and the sentence of a failure.
struct StreamedPair {
    int status = 0;
    QString message;
};

// Streams what can be streamed: two regular JPEG files (an MPO's first picture too, not
// standard input) of one size stored upright, to a JPEG output (also standard output, held
// until complete) or a BMP file. nullopt where the job takes the whole-picture path, which
// also tells every refusal a header gives.
[[nodiscard]] std::optional<StreamedPair> streamJob(const PairJob& job, const PlanMaker& plan);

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

// The anaglyph streamed: eyes converted to sRGB from their profiles band by band, the cut to
// both eyes' area or the whole frame (keepFrame).
[[nodiscard]] std::optional<StreamedPair> streamAnaglyph(const StreamedAnaglyph& job);

// Tests turn streaming off to make the whole-picture path's output to compare with; the
// program never turns it off. (The pipeline's own test hooks: stream/pair_stream.h.)
void setPairStreaming(bool allowed);

} // namespace duo::cli
