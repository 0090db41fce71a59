// SPDX-License-Identifier: GPL-3.0-or-later
// The picture file formats, one row each: names and extensions, the sniffer that tells the
// format by content, its reader, what the programs write as it, whether it holds a stereo
// pair, and its writer's limits. The window's loader and the command-line tool read from it;
// the lists that name formats (messages, help texts, --format values, pairing, completion,
// the desktop entry) are made from it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include "platform/formats/bytes.h"
#include "platform/formats/loadresult.h"

namespace duo {

class PictureSink;
struct PictureEncoding;

// The formats told apart by content. A JPS is a JPEG and a PNS a PNG to the sniffer: only
// their extensions say that they hold a pair.
enum class PictureFormat { Unknown, Bmp, Gif, Jpeg, Mpo, Wmf, Png, Tiff, WebP, Heic, Avif };

// The writers' limits, which the rows hold. A JPEG's sides are 16 bits, and libjpeg takes
// at most 65500; libpng's default limit on either side (png_set_user_limits), beyond which
// its writer fails; a GIF's sides are 16 bits; a BMP's file size is 32 bits. WebP's is
// libwebp's own (WEBP_MAX_DIMENSION).
inline constexpr int MaxJpegSide = 65500;
inline constexpr int MaxPngSide = 1'000'000;
inline constexpr int MaxGifSide = 65535;
inline constexpr std::int64_t MaxBmpFileBytes = 0xffffffffLL;

// What duoscope-cli writes as a format.
enum class FormatWrites {
    Nothing,
    Picture,   // one picture (convert, anaglyph, combine's layouts)
    Pair,      // the two eyes (combine)
    Animation, // the wiggle (combine)
};

struct FormatRow {
    PictureFormat format; // what sniffPictureFormat says of such a file
    // As messages name it: "BMP", "JPEG", "WebP", "JPS".
    const char* name;
    // Lower case, without the dot; the first is the one --format names it by.
    std::span<const char* const> extensions;
    // The shared MIME database's types, for the desktop entry (a JPS or MPO is image/jpeg
    // there, a PNS image/png); none where the desktop offers the window no such file.
    std::span<const char* const> mimeTypes;
    // True when the bytes are of this row's format; null where content cannot tell (a JPS,
    // a PNS). Each sniffer says its own format only: the JPEG one is false for an MPO.
    bool (*sniff)(const QByteArray& head) = nullptr;
    // Decodes a whole file; null where the row's content format's reader does (JPS, PNS).
    DecodeResult (*read)(ByteSpan file) = nullptr;
    FormatWrites writes = FormatWrites::Nothing;
    // An animation's writer (Animation rows); quality is WebP's, 0-100.
    QString (*animate)(const QList<QImage>& frames, int delayMs, int quality, QByteArray& out) = nullptr;
    bool holdsPair = false; // MPO, JPS, PNS
    // Loaded by the window into any picture by its content, whatever its name: not a
    // metafile, which loads only where the chooser's patterns take it.
    bool photo = false;
    // The writer's limits: the longest side, the most bytes of a file (0: none).
    int maxSide = 0;
    std::int64_t maxFileBytes = 0;
    // One picture's writer (Picture rows), into a sink that is open; empty on success, else
    // the reason (platform/formats/picturewrite.h).
    QString (*write)(PictureSink& sink, const QImage& image, const PictureEncoding& how) = nullptr;
};

// Every row, in the order the lists name them: the writable ones as --format lists them
// (pictures, pairs, animations), then the read-only ones.
[[nodiscard]] std::span<const FormatRow> formatTable();

// The row of a content format (Unknown: none).
[[nodiscard]] const FormatRow* formatRow(PictureFormat format);
// The row an extension ("jpeg", "JPG", without the dot) names, or of a name's extension.
[[nodiscard]] const FormatRow* formatRowForExtension(const QString& extension);
[[nodiscard]] const FormatRow* formatRowForPath(const QString& path);

// The rows that pass keep, in the table's order.
[[nodiscard]] QList<const FormatRow*> formatRows(const std::function<bool(const FormatRow&)>& keep);
// Their names ("BMP", "GIF"), in alphabetical order whatever the case.
[[nodiscard]] QStringList sortedFormatNames(const QList<const FormatRow*>& rows);
// Every extension of rows, in the table's order.
[[nodiscard]] QStringList formatExtensions(const QList<const FormatRow*>& rows);
// The first extension of each row: the names --format takes.
[[nodiscard]] QStringList formatValues(const QList<const FormatRow*>& rows);
// "a, b or c".
[[nodiscard]] QString listWithOr(const QStringList& items);
// "a, b and c".
[[nodiscard]] QString listWithAnd(const QStringList& items);

// Why a picture of size cannot be written as row's format; empty when it can.
[[nodiscard]] QString writeLimitProblem(const FormatRow& row, QSize size);

// The check both animation writers make of their frames before encoding: empty, else the
// reason (none, of different sizes, too large for row's format).
[[nodiscard]] QString animationFramesProblem(const FormatRow& row, const QList<QImage>& frames);

struct PictureFormatInfo {
    PictureFormat format;
    const char* name;
};

// Every format told apart by content, in the table's order (each sniffer says its own
// format only, so the order does not decide).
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
// (a pipe would wait for a writer for ever). Unlike the sniffer it knows the name, and
// reads the start of the second picture where that decides: a two-picture JPEG shaped as
// Pillow writes a stereo MPO is an MPO only under a ".mpo" name (platform/stereo/mpo.h).
[[nodiscard]] PictureFormat pictureFormatOfFile(const QString& path);
// The same for a whole file's bytes already in memory, named name.
[[nodiscard]] PictureFormat pictureFormatOfData(const QByteArray& data, const QString& name);

} // namespace duo
