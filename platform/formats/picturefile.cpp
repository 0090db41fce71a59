// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/picturefile.h"

#include <algorithm>
#include <new>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "platform/formats/bmpfile.h"
#include "platform/formats/bytes.h"
#include "platform/formats/giffile.h"
#include "platform/formats/heiffile.h"
#include "platform/formats/inputfile.h"
#include "platform/formats/jpegfile.h"
#include "platform/formats/loadresult.h"
#include "platform/formats/outputfile.h"
#include "platform/formats/pictureformat.h"
#include "platform/formats/pngfile.h"
#include "platform/formats/picturesink.h"
#include "platform/formats/tifffile.h"
#include "platform/formats/webpfile.h"
#include "platform/formats/wmf.h"

namespace duo {

namespace {

constexpr qint64 MaxFileBytes = MaxPictureFileBytes;

QString fail(const QString& path, const QString& reason)
{
    return reason::loadRefusal(path, reason);
}

// The file's bytes, read in steps no larger than the file says it is (plus one byte that
// tells a file that grew), so that nothing near the size limit is reserved for a small
// file. Null with the reason set when it cannot be read.
QByteArray readAll(QIODevice& file, qint64 sizeHint, QString& why)
{
    QByteArray data;
    qint64 have = 0;
    const qint64 first = std::clamp<qint64>(sizeHint, 0, MaxFileBytes) + 1;
    for (;;) {
        if (have == data.size()) {
            if (have > MaxFileBytes) {
                why = reason::fileTooLarge(have);
                return {};
            }
            data.resize(std::min(std::max(first, have * 2), MaxFileBytes + 1));
        }
        const qint64 n = file.read(data.data() + have, data.size() - have);
        if (n < 0) {
            why = reason::cannotRead(file.errorString());
            return {};
        }
        if (n == 0)
            break;
        have += n;
    }
    data.truncate(have);
    return data;
}

DecodeResult decode(const QByteArray& data)
{
    const ByteSpan bytes(reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size()));
    if (const FormatRow* row = formatRow(sniffPictureFormat(data)))
        return row->read(bytes);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray other = QImageReader::imageFormat(&buffer);
    if (!other.isEmpty())
        return {{}, reason::otherFormat(QString::fromLatin1(other.toUpper()))};
    return {{}, reason::notAPicture()};
}

// The picture in data, or the refusal naming name. The bytes are let go before the picture
// is wrapped, so that a large file and its picture are not both held for long.
PictureLoad decodeNamed(QByteArray data, const QString& name)
{
    DecodeResult r = decode(data);
    data = QByteArray();
    if (r.image.isNull())
        return {
            {},
            fail(name, r.reason.isEmpty() ? reason::damaged(QStringLiteral("no picture came out of it")) : r.reason)};
    return {Picture(std::move(r.image)), {}};
}

PictureLoad load(const QString& path)
{
    FileBytes file = readInputFile(path, MaxFileBytes);
    if (!file.ok())
        return {{}, fail(path, file.reason)};
    return decodeNamed(std::move(file.data), path);
}

// --- writing ---

class FileSink final : public PictureSink {
public:
    explicit FileSink(const QString& path) : file_(path) {}
    explicit FileSink(OutputFile::Descriptor fd) : file_(fd) {}
    bool open() override { return file_.open(); }
    bool write(const char* data, qint64 n) override { return file_.write(data, n); }
    bool canWriteAt() const override { return file_.canWriteAt(); }
    bool writeAt(qint64 offset, const char* data, qint64 n) override { return file_.writeAt(offset, data, n); }
    bool flush() override { return file_.sync(); }
    bool stage() override { return file_.stage(); }
    bool place() override { return file_.place(); }
    bool commit() override { return file_.commit(); }
    void cancel() override { file_.cancel(); }
    QString errorString() const override { return file_.errorString(); }

private:
    OutputFile file_;
};

PictureSinkMaker& sinkMaker()
{
    static PictureSinkMaker maker;
    return maker;
}

} // namespace

std::unique_ptr<PictureSink> fileSink(const QString& path)
{
    return std::make_unique<FileSink>(path);
}

std::unique_ptr<PictureSink> descriptorSink(int fd)
{
    return std::make_unique<FileSink>(OutputFile::Descriptor{fd});
}

void setPictureSinkMaker(PictureSinkMaker maker)
{
    sinkMaker() = std::move(maker);
}

std::unique_ptr<PictureSink> makePictureSink(const QString& path)
{
    return sinkMaker() ? sinkMaker()(path) : fileSink(path);
}

QByteArray readPictureStream(QIODevice& stream, QString& why)
{
    // A stream tells no size: the first step is one that most compressed pictures fit in,
    // and each further step doubles what is held.
    constexpr qint64 FirstStep = (qint64(1) << 16) - 1;
    try {
        return readAll(stream, FirstStep, why);
    } catch (const std::bad_alloc&) {
        why = reason::outOfMemory();
        return {};
    }
}

PictureLoad LoadPicture(const QString& path)
{
    if (path.isEmpty())
        return {};
    // Allocations are checked where they are made; one that throws anyway (a container
    // deep in a reader) is the same refusal and changes nothing.
    try {
        return load(path);
    } catch (const std::bad_alloc&) {
        return {{}, fail(path, reason::outOfMemory())};
    }
}

QSize pictureSizeOfFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(pictureHeadBytes());
    const ByteSpan bytes(reinterpret_cast<const unsigned char*>(head.constData()), std::size_t(head.size()));
    switch (sniffPictureFormat(head)) {
    case PictureFormat::Png: return pngHeaderSize(bytes);
    case PictureFormat::Tiff: return tiffHeaderSize(bytes);
    case PictureFormat::WebP: return webpHeaderSize(bytes);
    case PictureFormat::Heic:
    case PictureFormat::Avif: return heifHeaderSize(bytes);
    case PictureFormat::Bmp:
    case PictureFormat::Gif:
    case PictureFormat::Jpeg:
    case PictureFormat::Mpo: {
        // Qt's own readers of these print nothing when they only read the header.
        QBuffer buffer;
        buffer.setData(head);
        buffer.open(QIODevice::ReadOnly);
        return QImageReader(&buffer).size();
    }
    case PictureFormat::Wmf:
    case PictureFormat::Unknown: break;
    }
    return {};
}

PictureLoad decodePicture(QByteArray data, const QString& name)
{
    if (data.isEmpty())
        return {{}, fail(name, reason::emptyFile())};
    try {
        return decodeNamed(std::move(data), name);
    } catch (const std::bad_alloc&) {
        return {{}, fail(name, reason::outOfMemory())};
    }
}

QString SavePicture(const Picture& picture, const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    auto failed = [&](const QString& why) { return reason::saveRefusal(native, why); };
    if (picture.isEmpty())
        return failed(reason::nothingToSave());
    if (const QString problem = outputPathProblem(path); !problem.isEmpty())
        return failed(problem);

    try {
        const std::unique_ptr<PictureSink> file = makePictureSink(path);
        if (!file->open()) {
            const QString reason = file->errorString();
            file->cancel();
            return failed(reason);
        }
        QString reason = encodeBmp(expandedRaster(picture.stored(), picture.channel()), *file);
        if (reason.isEmpty() && !(file->flush() && file->commit()))
            reason = file->errorString();
        if (!reason.isEmpty()) {
            file->cancel();
            return failed(reason);
        }
    } catch (const std::bad_alloc&) {
        return failed(QStringLiteral("there is not enough memory"));
    }
    return {};
}

} // namespace duo
