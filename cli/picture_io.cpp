// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/picture_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "cli/standard_streams.h"
#include "platform/formats/bmpfile.h"
#include "platform/picture/image_convert.h"
#include "platform/formats/inputfile.h"
#include "platform/formats/jpegwrite.h"
#include "platform/formats/loadresult.h"
#include "platform/stereo/mpo.h"
#include "platform/formats/outputfile.h"
#include "platform/formats/picturewrite.h"
#include "platform/formats/picturesink.h"
#include "platform/picture/surface.h"
#include "platform/formats/wmf.h"

namespace duo::cli {

namespace {

QString noWritableFormat()
{
    return QStringLiteral("its extension names no format that can be written (%1)").arg(outputFormatsText());
}

QString saveFailure(const QString& path, const QString& why)
{
    return reason::saveRefusal(outputName(path), why);
}

QList<const FormatRow*> pictureRows()
{
    return formatRows([](const FormatRow& r) { return r.writes == FormatWrites::Picture; });
}

OutputFormat writtenAsPicture(const FormatRow* row)
{
    return row && row->writes == FormatWrites::Picture ? row->format : OutputFormat::Unknown;
}

// Why a picture of size cannot be a file of format at all; empty when it can. A BMP's limit,
// on the file's size, is its writer's to tell.
QString formatLimit(QSize size, OutputFormat format)
{
    const FormatRow* row = formatRow(format);
    return row ? writeLimitProblem(*row, size) : QString();
}

// The picture's bytes into sink, which is open, by its format's row. Empty on success, else
// the reason.
QString encodeInto(PictureSink& sink, const Picture& picture, OutputFormat format, int quality, ChromaSampling sampling,
                   const PictureMetadata& metadata)
{
    const FormatRow* row = formatRow(format);
    if (!row || !row->write)
        return noWritableFormat();
    return row->write(sink, picture.image(), PictureEncoding{quality, sampling, metadata});
}

// What can be told before anything is written, of a picture of size.
QString outputProblem(QSize size, const QString& path, OutputFormat format)
{
    if (format == OutputFormat::Unknown)
        return noWritableFormat();
    if (size.isEmpty())
        return reason::nothingToSave();
    if (QString problem = isStandardOutput(path) ? QString() : outputPathProblem(path); !problem.isEmpty())
        return problem;
    return formatLimit(size, format);
}

// The sink for path: standard output is written as it comes, since whatever the caller made
// of it cannot be replaced by a complete file.
std::unique_ptr<PictureSink> sinkFor(const QString& path)
{
    return isStandardOutput(path) ? descriptorSink(STDOUT_FILENO) : makePictureSink(path);
}

// An output written to its sink and on the disk, not yet in place.
struct Written {
    std::unique_ptr<PictureSink> sink;
    QString path;
};

// Writes one output up to its commit. Empty on success, else the sentence.
QString writeUncommitted(const PendingOutput& output, int quality, ChromaSampling sampling, std::vector<Written>& into)
{
    const Picture& picture = output.picture;
    const QString& path = output.path;
    const PictureMetadata& metadata = output.metadata;
    const OutputFormat format = output.format != OutputFormat::Unknown ? output.format : outputFormatFor(path);
    if (const QString problem = outputProblem(picture.size(), path, format); !problem.isEmpty())
        return saveFailure(path, problem);
    try {
        std::unique_ptr<PictureSink> sink = sinkFor(path);
        QString reason;
        if (!sink->open())
            reason = sink->errorString();
        else if (reason = encodeInto(*sink, picture, format, quality, sampling, metadata);
                 reason.isEmpty() && !sink->flush())
            reason = sink->errorString();
        if (!reason.isEmpty()) {
            sink->cancel();
            return saveFailure(path, reason);
        }
        into.push_back({std::move(sink), path});
    } catch (const std::bad_alloc&) {
        return saveFailure(path, reason::outOfMemory());
    }
    return {};
}

} // namespace

PictureFormat fileKind(const QString& path)
{
    if (isStandardStream(path))
        return sniffPictureFormat(standardInput().bytes.left(pictureHeadBytes()));
    return pictureFormatOfFile(path);
}

PictureLoad readPicture(const QString& path)
{
    if (isStandardStream(path))
        return readStandardInput();
    return LoadPicture(path);
}

PictureLoad readPictureBytes(const QByteArray& data, const QString& label)
{
    return decodePicture(data, label);
}

PictureLoad readJpegBytes(const QByteArray& jpeg, const QString& label)
{
    return decodePicture(jpeg, label);
}

OutputFormat outputFormatFor(const QString& path)
{
    return writtenAsPicture(formatRowForPath(path));
}

OutputFormat outputFormatNamed(const QString& name)
{
    return writtenAsPicture(formatRowForExtension(name));
}

QString outputFormatsText()
{
    QStringList dotted;
    for (const QString& e : formatExtensions(pictureRows()))
        dotted.append(QLatin1Char('.') + e);
    return listWithOr(dotted);
}

QString outputFormatValuesText()
{
    return listWithOr(formatValues(pictureRows()));
}

QString outputFormatNamesText()
{
    QStringList names;
    for (const FormatRow* r : pictureRows())
        names.append(QString::fromLatin1(r->name));
    return listWithOr(names);
}

QString readableFormatNamesText()
{
    // What decodePicture takes by content: every row with a reader of its own, in
    // alphabetical order; an MPO is read as its first picture.
    QStringList names;
    for (const FormatRow* r : formatRows([](const FormatRow& row) { return row.read && row.sniff && !row.holdsPair; }))
        names.append(QString::fromLatin1(r->name));
    names.sort(Qt::CaseInsensitive);
    return listWithAnd(names + QStringList{QStringLiteral("the first picture of an MPO")});
}

QString writePicture(const Picture& picture, const QString& path, int quality, ChromaSampling sampling,
                     OutputFormat format, const PictureMetadata& metadata)
{
    return writePictures({{picture, path, format, metadata}}, quality, sampling);
}

QString writePictures(const QList<PendingOutput>& outputs, int quality, ChromaSampling sampling)
{
    std::vector<Written> written;
    auto cancelFrom = [&](std::size_t first) {
        for (std::size_t i = first; i < written.size(); ++i)
            written[i].sink->cancel();
    };
    // Standard output, which nothing can take back, comes last: a file that cannot be written
    // stops the command before it.
    QList<PendingOutput> ordered = outputs;
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const PendingOutput& o) { return !isStandardOutput(o.path); });
    for (const PendingOutput& o : ordered) {
        if (QString e = writeUncommitted(o, quality, sampling, written); !e.isEmpty()) {
            cancelFrom(0);
            return e;
        }
    }
    // Every output is complete before any replaces its target; naming them all first leaves
    // only the renames, which do not fail for want of room, between the first and the last.
    for (const Written& w : written) {
        if (!w.sink->stage()) {
            const QString e = saveFailure(w.path, w.sink->errorString());
            cancelFrom(0);
            return e;
        }
    }
    // The renames one after the other, the folders' syncs after them: a command killed on
    // the way leaves a hidden name beside a target only for the time of a few renames.
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (!written[i].sink->place()) {
            const QString e = saveFailure(written[i].path, written[i].sink->errorString());
            cancelFrom(i);
            return e;
        }
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (!written[i].sink->commit()) {
            const QString e = saveFailure(written[i].path, written[i].sink->errorString());
            cancelFrom(i);
            return e;
        }
    }
    return {};
}

std::optional<BandTarget> bandTarget(const QString& path, OutputFormat format, int quality, ChromaSampling sampling,
                                     const PictureMetadata& metadata)
{
    if (format == OutputFormat::Unknown)
        format = outputFormatFor(path);
    const bool toStandardOutput = isStandardOutput(path);
    if (format != OutputFormat::Jpeg && (format != OutputFormat::Bmp || toStandardOutput))
        return std::nullopt;
    BandTarget t;
    t.format = format == OutputFormat::Jpeg ? BandFormat::Jpeg : BandFormat::Bmp;
    if (format == OutputFormat::Jpeg)
        t.encoding = jpegEncodingFor(PictureEncoding{quality, sampling, metadata});
    t.makeSink = [path] { return sinkFor(path); };
    t.holdUntilCommit = toStandardOutput;
    t.problem = [path, format](QSize size) { return outputProblem(size, path, format); };
    return t;
}

QString pictureSaveFailure(const QString& path, const QString& reason)
{
    return saveFailure(path, reason);
}

} // namespace duo::cli
