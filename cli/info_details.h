// SPDX-License-Identifier: GPL-3.0-or-later
// What `info` tells of a file beyond its kind and size: what a stereo or camera file holds
// (an MPO's pictures, a JPS's or PNS's layout, a GIF's frames, a multi-picture JPEG's
// parts) and whether an EXIF orientation was applied. One function per format.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/formats/pictureformat.h"
#include "platform/stereo/mpo.h"

namespace duo::cli {

// What a plain JPEG's multi-picture index holds, for the end of info's line:
// " (a multi-picture file: primary picture and gain map)"; empty for a JPEG without one.
[[nodiscard]] QString jpegSummary(const QByteArray& file);

// The lines info prints below a file's line, each indented by two spaces; none where there
// is nothing to tell. file is the whole file, name its name (its extension tells a JPS or
// PNS), kind its content format, index an MPO's index (read by the caller, as the pair was).
[[nodiscard]] QStringList infoDetails(const QByteArray& file, const QString& name, PictureFormat kind,
                                      const MpoIndex* index = nullptr);

// The parts, each a function of its own so that a format adds its lines in one place (a HEIF
// file's pictures and groups go beside these).
[[nodiscard]] QStringList mpoLines(const MpoIndex& index);
[[nodiscard]] QStringList jpsLines(const QByteArray& file);
[[nodiscard]] QStringList pnsLines(const QByteArray& file);
[[nodiscard]] QStringList gifLines(const QByteArray& file);
// The EXIF orientation of a JPEG or PNG that the reader applied; none for 1 or no tag.
[[nodiscard]] QStringList orientationLines(const QByteArray& file);

} // namespace duo::cli
