// SPDX-License-Identifier: GPL-3.0-or-later
// The eyes of a pair in sRGB, which the anaglyph methods' matrices are defined on: a
// picture whose file carries another ICC profile (a camera set to Adobe RGB, a picture
// from a wide-gamut editor) is converted before the anaglyph is made.
#pragma once

#include <QString>

#include "cli/stereo_pair.h"

namespace duo::cli {

// Converts each eye from the profile of the file it came from: rightPath and leftPath for a
// pair of files, leftPath empty for one stereo file (whose first picture's profile stands
// for both). The profile is the one the file's JPEG or PNG segments hold, else the one Qt's
// reader gave the picture (TIFF, WebP). Empty on success, else the reason (short memory).
[[nodiscard]] QString convertEyesToSrgb(EyePair& eyes, const QString& rightPath, const QString& leftPath);

// The profile an eye is converted from: the one its file's JPEG or PNG segments hold, else
// the one Qt's reader gave picture.
[[nodiscard]] QByteArray eyeProfile(const QString& path, const Picture& picture);

// The sentence when a converted eye cannot be allocated.
[[nodiscard]] QString srgbConversionShortOfMemory();

} // namespace duo::cli
