// Picture files for the command-line tool: reading through the platform's loader (every
// format of platform/pictureformat.h, its messages and limits); writing BMP, PNG or JPEG by
// the output's extension, always by replacing the file whole.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include "platform/pictureformat.h"
#include "platform/picturefile.h"

namespace duo::cli {

// Reads one picture (of an MPO file, its first one) through the window's loader,
// LoadPicture: its sentences, "Cannot load the picture PATH: REASON.", and its limits.
[[nodiscard]] PictureLoad readPicture(const QString& path);

// Decodes a JPEG held in memory through the window's loader. label names it in messages.
[[nodiscard]] PictureLoad readJpegBytes(const QByteArray& jpeg, const QString& label);

enum class OutputFormat { Unknown, Bmp, Png, Jpeg };
[[nodiscard]] OutputFormat outputFormatFor(const QString& path);
// "bmp, png or jpg": for messages.
[[nodiscard]] QString outputFormatsText();

// Writes picture to path in the format its extension names (a checked one: see
// outputFormatFor). An existing file is replaced only once the new one is complete. quality
// (0-100, or -1 for the writer's default) applies to JPEG. Empty on success, else the
// sentence "Cannot save the picture to PATH: REASON."
[[nodiscard]] QString writePicture(const Picture& picture, const QString& path, int quality = -1);

// Several outputs of one command: each is written next to its target under a temporary
// name and only when all of them are complete do they replace their targets, so a failure
// leaves every target as it was.
struct PendingOutput {
    Picture picture;
    QString path;
};
[[nodiscard]] QString writePictures(const QList<PendingOutput>& outputs, int quality = -1);

} // namespace duo::cli
