// SPDX-License-Identifier: GPL-3.0-or-later
// Picture files for the command-line tool: reading through the platform's loader (every
// format of platform/formats/pictureformat.h, its messages and limits); writing the formats
// the table writes as one picture (BMP, PNG, JPEG) by the output's extension, always by
// replacing the file whole.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include "platform/formats/jpegwrite.h"
#include "platform/formats/pictureformat.h"
#include "platform/metadata/metadata.h"
#include "platform/formats/picturefile.h"
#include "stream/band_output.h"

namespace duo::cli {

// The kind of the file at path by its content ("-": what standard input holds); Unknown
// also when it cannot be read. Only a regular file is opened.
[[nodiscard]] PictureFormat fileKind(const QString& path);

// Reads one picture (of an MPO file, its first one) through the window's loader,
// LoadPicture: its sentences, "Cannot load the picture PATH: REASON.", and its limits; "-"
// is standard input (cli/standard_streams.h).
[[nodiscard]] PictureLoad readPicture(const QString& path);
// The same for a picture file's bytes in memory; label names them in messages.
[[nodiscard]] PictureLoad readPictureBytes(const QByteArray& data, const QString& label);

// Decodes a JPEG held in memory through the window's loader. label names it in messages.
[[nodiscard]] PictureLoad readJpegBytes(const QByteArray& jpeg, const QString& label);

// A format the table writes as one picture (Bmp, Png, Jpeg), or Unknown for none.
using OutputFormat = PictureFormat;
// The format path's extension names; Unknown where it names none written as one picture.
[[nodiscard]] OutputFormat outputFormatFor(const QString& path);
// The format a --format value ("jpg", "JPEG") names; Unknown for none.
[[nodiscard]] OutputFormat outputFormatNamed(const QString& name);
// The extensions that pick a format, ".bmp, .png, .jpg or .jpeg": for messages.
[[nodiscard]] QString outputFormatsText();
// The values --format takes, "bmp, png or jpg", and the formats' names, "BMP, PNG or JPEG".
[[nodiscard]] QString outputFormatValuesText();
[[nodiscard]] QString outputFormatNamesText();
// The formats a picture is read in, by name, for help texts: "BMP, GIF, ... and the first
// picture of an MPO".
[[nodiscard]] QString readableFormatNamesText();

// Writes picture to path in format, or where that is Unknown in the format its extension
// names (a checked one: see outputFormatFor). An existing file is replaced only once the new
// one is complete; "-" is standard output, written as it comes. quality (0-100, or -1 for
// the writer's default) and sampling apply to JPEG. metadata goes into a JPEG or PNG output
// and is all it carries of the kind (a colour space Qt's reader gave the picture is not
// written of its own accord); a BMP output carries none. Empty on success, else the sentence
// "Cannot save the picture to PATH: REASON."
[[nodiscard]] QString writePicture(const Picture& picture, const QString& path, int quality = -1,
                                   ChromaSampling sampling = ChromaSampling::S420,
                                   OutputFormat format = OutputFormat::Unknown, const PictureMetadata& metadata = {});

// Several outputs of one command: each is written beside its target as an unnamed file
// (platform/formats/outputfile.h) and only when all of them are complete and on the disk do they
// replace their targets, so a failure leaves every target as it was. Every step is
// checked; a reason is the system's ("No space left on device") or the format's limit.
struct PendingOutput {
    Picture picture;
    QString path;
    OutputFormat format = OutputFormat::Unknown; // Unknown: by the extension
    PictureMetadata metadata;
};
[[nodiscard]] QString writePictures(const QList<PendingOutput>& outputs, int quality = -1,
                                    ChromaSampling sampling = ChromaSampling::S420);

// What the stream library's band output (stream/band_output.h) is told of an output to path
// in format (Unknown: by the extension): the format, the encoding, the sink writePicture
// would write to, and its checks. nullopt where the output cannot go band by band: PNG
// cannot, and neither can a BMP to standard output, whose rows would have to come in the
// file's bottom-up order; those take the whole picture through writePicture.
[[nodiscard]] std::optional<BandTarget> bandTarget(const QString& path, OutputFormat format, int quality,
                                                   ChromaSampling sampling, const PictureMetadata& metadata);

// The sentence writePicture gives for a reason: "Cannot save the picture to PATH: REASON."
[[nodiscard]] QString pictureSaveFailure(const QString& path, const QString& reason);

} // namespace duo::cli
