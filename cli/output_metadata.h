// SPDX-License-Identifier: GPL-3.0-or-later
// What the outputs carry of the camera's file: the EXIF block, XMP packet and ICC profile of
// the file the left eye came from (of a camera stereo file, its first view, which is the left
// eye), each only where it is sound (platform/metadata/metadata.h, checkMetadata), made fit for pixels
// that are written upright.
#pragma once

#include <mutex>
#include <set>
#include <utility>

#include <QString>
#include <QStringList>

#include "cli/console.h"
#include "platform/metadata/metadata.h"
#include "platform/picture/picture.h"

namespace duo::cli {

// What a command says of the metadata it leaves out for being damaged: one line for each
// part of each picture, "the left picture's EXIF is damaged and was left out", however often
// the picture's metadata is read (a stream that falls back to whole pictures reads it twice)
// and from whichever thread. A batch's notes are held back (its workers' lines would cut
// through its progress) and told by tellHeld, each naming its file.
class MetadataNotes {
public:
    MetadataNotes() = default; // tells nothing
    explicit MetadataNotes(Console& c, bool held = false) : c_(&c), held_(held) {}

    // picture names the picture in the sentence: "the left picture", "the picture".
    void note(const QString& file, const QString& picture, const MetadataDamage& damaged);
    void tellHeld();

private:
    Console* c_ = nullptr;
    bool held_ = false;
    std::mutex mutex_;
    std::set<std::pair<QString, int>> told_;
    QStringList heldLines_;
};

// The metadata of leftFile, whose left eye picture was read as left, for the outputs; nothing
// with strip, or when the file is no regular one (a pipe is never opened here). The file's
// JPEG or PNG segments give it; a profile only Qt's reader found (TIFF, WebP) is taken from
// the picture. A part that is damaged is left out and noted in notes (when given) under
// picture's name.
[[nodiscard]] PictureMetadata carriedMetadata(const QString& leftFile, const Picture& left, bool strip,
                                              MetadataNotes* notes = nullptr,
                                              const QString& picture = QStringLiteral("the left picture"));

// The metadata for pixels converted to sRGB (an anaglyph's): only a sound sRGB profile is
// kept, since any other (of another colour space, or damaged) would misdescribe them, and an
// untagged picture is taken as sRGB.
[[nodiscard]] PictureMetadata forSrgbPixels(PictureMetadata m);

} // namespace duo::cli
