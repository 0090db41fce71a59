/*
 * Gathers an output's metadata from the left eye's file, with the decoded picture as fallback for
 * the profile; streamAnaglyph passes the result through forSrgbPixels.
 */
#include "cli/output_metadata.h"

#include <QColorSpace>

#include "platform/inputfile.h"

namespace duo::cli {

PictureMetadata carriedMetadata(const QString& leftFile, const Picture& left, bool strip)
{
    // The order matters: with strip or an empty path, the file is not even inspected.
    if (strip || leftFile.isEmpty() || !inputFileProblem(leftFile).isEmpty())
        return {};
    PictureMetadata m = forUprightPixels(readMetadataFile(leftFile));
    // A profile found in the file wins over the picture's.
    if (m.icc.isEmpty() && left.image().colorSpace().isValid())
        m.icc = left.image().colorSpace().iccProfile();
    return m;
}

PictureMetadata forSrgbPixels(PictureMetadata m)
{
    // Only the profile goes; EXIF and XMP stay.
    if (!isSrgbProfile(m.icc))
        m.icc.clear();
    return m;
}

} // namespace duo::cli
