// The anaglyph of two JPEG files made as they are read: both eyes decoded a band of rows at
// a time on two threads, each band of the anaglyph composed as soon as the rows of both eyes
// it takes (the offset's rows included) are there, and handed to the encoder. Its memory
// grows with the pictures' width, not their area, and its pixels and bytes are those of the
// whole-picture path (renderAnaglyph, then writePicture).
#pragma once

#include <QString>

#include "cli/anaglyph_methods.h"
#include "cli/picture_io.h"
#include "platform/jpegwrite.h"

namespace duo::cli {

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
};

struct StreamOutcome {
    // False when this pair cannot be streamed as it is and nothing was done: the caller
    // takes the whole-picture path, which also tells every refusal a header gives (a
    // damaged or too large file, eyes of different sizes, an offset too large).
    bool streamed = false;
    int status = 0;  // an exit status, when streamed
    QString message; // the sentence of a failure, when streamed
};

// Streams what can be streamed: two regular JPEG files (an MPO's first picture too) stored
// upright, to a JPEG output or a BMP file. Eyes converted to sRGB from their profiles band
// by band, the cut to both eyes' area or the whole frame (keepFrame). A failure part-way (a
// file damaged after its header, a failed write) leaves the target as it was.
[[nodiscard]] StreamOutcome streamAnaglyph(const StreamedAnaglyph& job);

// Tests turn streaming off to make the whole-picture path's output to compare with, and
// count the pairs that went the streaming way; the program never turns it off.
void setAnaglyphStreaming(bool allowed);
[[nodiscard]] int anaglyphsStreamed();
// Tests choose the rows of a band (0: by the width, about a million pixels a band) to run
// many bands through small pictures; the program never does.
void setStreamBandRows(int rows);

} // namespace duo::cli
