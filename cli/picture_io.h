// Picture files for the command-line tool: reading as the window does (its loader, messages
// and limits for BMP, GIF, JPEG and WMF) plus PNG, TIFF and WebP through Qt's image plugins;
// writing BMP, PNG or JPEG by the output's extension, always by replacing the file whole.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include "platform/jpegwrite.h"
#include "platform/metadata.h"
#include "platform/picturefile.h"

namespace duo::cli {

// What a file holds, by its first bytes.
enum class FileKind { Unknown, Bmp, Gif, Jpeg, Mpo, Wmf, Png, Tiff, WebP };

[[nodiscard]] FileKind sniffKind(const QByteArray& head);
// The file's kind by content; Unknown also when it cannot be read.
[[nodiscard]] FileKind fileKind(const QString& path);
[[nodiscard]] QString kindName(FileKind kind);

// Reads one picture (of an MPO file, its first one). Errors are the window's sentences,
// "Cannot load the picture PATH: REASON."
[[nodiscard]] PictureLoad readPicture(const QString& path);

// The size a picture file's header gives, without decoding it; invalid when it does not
// tell (or the file is none Qt reads).
[[nodiscard]] QSize pictureSize(const QString& path);

// Decodes a JPEG held in memory through the window's loader. label names it in messages.
[[nodiscard]] PictureLoad readJpegBytes(const QByteArray& jpeg, const QString& label);

enum class OutputFormat { Unknown, Bmp, Png, Jpeg };
[[nodiscard]] OutputFormat outputFormatFor(const QString& path);
// "bmp, png or jpg": for messages.
[[nodiscard]] QString outputFormatsText();

// Writes picture to path in the format its extension names (a checked one: see
// outputFormatFor). An existing file is replaced only once the new one is complete. quality
// (0-100, or -1 for the writer's default) and sampling apply to JPEG. metadata goes into a
// JPEG or PNG output and is all it carries of the kind (a colour space Qt's reader gave the
// picture is not written of its own accord); a BMP output carries none. Empty on success,
// else the sentence "Cannot save the picture to PATH: REASON."
[[nodiscard]] QString writePicture(const Picture& picture, const QString& path, int quality = -1,
                                   ChromaSampling sampling = ChromaSampling::S420,
                                   const PictureMetadata& metadata = {});

// Several outputs of one command: each is written beside its target as an unnamed file
// (platform/outputfile.h) and only when all of them are complete and on the disk do they
// replace their targets, so a failure leaves every target as it was. Every step is
// checked; a reason is the system's ("No space left on device") or the format's limit.
struct PendingOutput {
    Picture picture;
    QString path;
    PictureMetadata metadata;
};
[[nodiscard]] QString writePictures(const QList<PendingOutput>& outputs, int quality = -1,
                                    ChromaSampling sampling = ChromaSampling::S420);

} // namespace duo::cli
