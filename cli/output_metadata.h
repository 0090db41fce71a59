// What the outputs carry of the camera's file: the EXIF block, XMP packet and ICC profile of
// the file the left eye came from (of a camera stereo file, its first view, which is the left
// eye), made fit for pixels that are written upright.
#pragma once

#include <QString>

#include "platform/metadata.h"
#include "platform/picture.h"

namespace duo::cli {

// The metadata of leftFile, whose left eye picture was read as left, for the outputs; nothing
// with strip, or when the file is no regular one (a pipe is never opened here). The file's
// JPEG or PNG segments give it; a profile only Qt's reader found (TIFF, WebP) is taken from
// the picture.
[[nodiscard]] PictureMetadata carriedMetadata(const QString& leftFile, const Picture& left, bool strip);

// The metadata for pixels converted to sRGB (an anaglyph's): a profile of another colour
// space would misdescribe them and is left out, and an untagged picture is taken as sRGB.
[[nodiscard]] PictureMetadata forSrgbPixels(PictureMetadata m);

} // namespace duo::cli
