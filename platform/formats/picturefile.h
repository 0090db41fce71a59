// SPDX-License-Identifier: GPL-3.0-or-later
// Picture files: reading every format of platform/formats/pictureformat.h, writing 24-bit BMP. Errors come back as
// data (a sentence naming the file in native form and the reason), never as a crash.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QSize>
#include <QString>

#include "platform/picture/picture.h"

namespace duo {

struct PictureLoad {
    Picture picture;
    // Empty when the read succeeded; else the whole sentence of the refusal.
    QString message;
    [[nodiscard]] bool ok() const { return message.isEmpty(); }
};

// Reads the picture at path, recognising the format by content (so a JPEG named ".jps"
// reads as JPEG). An empty path gives the empty picture. Transparent pixels come composited
// over black; a JPEG comes turned upright by its EXIF orientation. Refused, with the reason:
// a missing file, a file that is no picture, a picture format other than those of
// platform/formats/pictureformat.h or a variant of them that is not read, a picture above MaxPicturePixels or above the
// memory there is, and a damaged file (one that ends early or holds what cannot be).
[[nodiscard]] PictureLoad LoadPicture(const QString& path);

// The same for a picture file's bytes that are already in memory (one picture of a camera's
// stereo file, say); the refusal names name where LoadPicture names the path.
[[nodiscard]] PictureLoad decodePicture(QByteArray data, const QString& name);

// All the bytes of an open stream that tells no size (standard input, a pipe), read in
// growing steps under the size limit of LoadPicture's files, so that a small picture
// reserves little. Null, with why set to the reason, when they cannot be read or are too
// many.
[[nodiscard]] QByteArray readPictureStream(QIODevice& stream, QString& why);

// The size of the picture in the file at path as its header gives it, without decoding
// it; invalid when the header does not tell or the file is none of the formats read.
// Nothing is printed for a damaged file.
[[nodiscard]] QSize pictureSizeOfFile(const QString& path);

// Writes picture as a 24-bit BMP file. The data goes to an unnamed file in the same folder
// that replaces the target once it is complete and on the disk (platform/formats/outputfile.h), so
// an existing file is never left half-written and a failed write never reports success.
// Returns an empty string on success, else the sentence to show with the system's reason.
[[nodiscard]] QString SavePicture(const Picture& picture, const QString& path);

} // namespace duo
