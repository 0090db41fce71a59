// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/output_metadata.h"

#include <algorithm>

#include <QColorSpace>
#include <QDir>

#include "cli/console.h"
#include "platform/formats/inputfile.h"

namespace duo::cli {

// Gathers the metadata that outputs take over from the left eye's file and tells which parts were
// damaged. carriedMetadata reads and checks the parts, hands the damage to note and returns the
// sound ones fitted to upright pixels; forSrgbPixels may then drop the profile. note prints a line
// at once or stores it for tellHeld, and one mutex guards the set and list they share.
void MetadataNotes::note(const QString& file, const QString& picture, const MetadataDamage& damaged)
{
    if (!c_ || !damaged.any())
        return;
    const std::pair<bool, const char*> parts[] = {
        {damaged.exif, "EXIF"}, {damaged.xmp, "XMP"}, {damaged.icc, "colour profile"}};
    std::lock_guard lock(mutex_);
    // The damage test comes before the insert, so a sound part is not marked as told. The key is
    // file and part number: a second report of one file's XMP, {file, 1}, adds nothing, even under
    // another picture name.
    for (int i = 0; i < 3; ++i) {
        if (!parts[i].first || !told_.insert({file, i}).second)
            continue;
        const QString line = QStringLiteral("%1's %2 is damaged and was left out").arg(picture, parts[i].second);
        if (held_)
            heldLines_.append(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file), line));
        else
            c_->err << Program << ": " << line << '\n' << Qt::flush;
    }
}

void MetadataNotes::tellHeld()
{
    std::lock_guard lock(mutex_);
    if (!c_)
        return;
    // The workers noted them in the order they finished; the files' order does not change
    // from one run to the next.
    std::stable_sort(heldLines_.begin(), heldLines_.end());
    for (const QString& line : heldLines_)
        c_->err << Program << ": " << line << '\n';
    c_->err << Qt::flush;
    // told_ stays filled, so damage told here is not held again.
    heldLines_.clear();
}

PictureMetadata carriedMetadata(const QString& leftFile, const Picture& left, bool strip, MetadataNotes* notes,
                                const QString& picture)
{
    if (strip || leftFile.isEmpty() || !inputFileProblem(leftFile).isEmpty())
        return {};
    CheckedMetadata checked = checkMetadata(readMetadataFile(leftFile));
    // The picture's profile steps in only when the file gave none; a damaged one is not replaced.
    // An empty Picture has no valid colour space and adds nothing.
    if (checked.sound.icc.isEmpty() && !checked.damaged.icc && left.image().colorSpace().isValid()) {
        const QByteArray icc = left.image().colorSpace().iccProfile();
        if (isSoundIcc(icc))
            checked.sound.icc = icc;
        else
            checked.damaged.icc = true;
    }
    if (notes)
        notes->note(leftFile, picture, checked.damaged);
    return forUprightPixels(std::move(checked.sound));
}

PictureMetadata forSrgbPixels(PictureMetadata m)
{
    if (!isSoundIcc(m.icc) || !isSrgbProfile(m.icc))
        m.icc.clear();
    return m;
}

} // namespace duo::cli
