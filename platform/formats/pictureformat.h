// SPDX-License-Identifier: GPL-3.0-or-later
// The picture file formats the programs read, told apart by content: one table and one
// sniffer for the window's loader and the command-line tool alike.
#pragma once

#include <span>

#include <QByteArray>
#include <QString>

namespace duo {

enum class PictureFormat { Unknown, Bmp, Gif, Jpeg, Mpo, Wmf, Png, Tiff, WebP };

struct PictureFormatInfo {
    PictureFormat format;
    // As messages name it: "BMP", "JPEG", "WebP".
    const char* name;
};

// Every format read, in the order the sniffer tries them.
[[nodiscard]] std::span<const PictureFormatInfo> pictureFormats();

// "unknown" for Unknown.
[[nodiscard]] QString pictureFormatName(PictureFormat format);

// How much of a file's start sniffPictureFormat needs to tell every format apart (an MPO's
// index follows the EXIF segment, which may hold a thumbnail).
[[nodiscard]] qsizetype pictureHeadBytes();

// The format of a file that starts with head (its first pictureHeadBytes(), or all of it).
// An MPO is a JPEG that carries a multi-picture index.
[[nodiscard]] PictureFormat sniffPictureFormat(const QByteArray& head);

// The same for a file; Unknown also when it cannot be opened. Only a regular file is read
// (a pipe would wait for a writer for ever).
[[nodiscard]] PictureFormat pictureFormatOfFile(const QString& path);

} // namespace duo
