#include "platform/picturefile.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

#include "platform/bmpfile.h"
#include "platform/bytes.h"
#include "platform/giffile.h"
#include "platform/jpegfile.h"
#include "platform/loadresult.h"
#include "platform/pictureformat.h"
#include "platform/pngfile.h"
#include "platform/picturesink.h"
#include "platform/tifffile.h"
#include "platform/webpfile.h"
#include "platform/wmf.h"

namespace duo {

namespace {

// A picture file larger than this is refused before it is read into memory: the largest
// picture allowed, as an uncompressed 32-bit BMP, plus room for headers.
constexpr qint64 MaxFileBytes = MaxPicturePixels * 4 + (1 << 20);

QString fail(const QString& path, const QString& reason)
{
    return reason::loadRefusal(path, reason);
}

// The file's bytes, read in steps no larger than the file says it is (plus one byte that
// tells a file that grew), so that nothing near the size limit is reserved for a small
// file. Null with the reason set when it cannot be read.
QByteArray readAll(QFile& file, qint64 sizeHint, QString& why)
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
    switch (sniffPictureFormat(data)) {
    case PictureFormat::Jpeg:
    case PictureFormat::Mpo: // its first picture is a plain JPEG
        return decodeJpeg(bytes);
    case PictureFormat::Bmp:
        return decodeBmp(bytes);
    case PictureFormat::Gif:
        return decodeGif(bytes);
    case PictureFormat::Png:
        return decodePng(bytes);
    case PictureFormat::Tiff:
        return decodeTiff(bytes);
    case PictureFormat::WebP:
        return decodeWebp(bytes);
    case PictureFormat::Wmf: {
        WmfRender w = renderWmf(data);
        if (!w.image.isNull() && reason::tooManyPixels(w.image.width(), w.image.height()))
            return {{}, reason::tooLarge(w.image.width(), w.image.height())};
        return {std::move(w.image), std::move(w.reason)};
    }
    case PictureFormat::Unknown:
        break;
    }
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
        return {{}, fail(name, r.reason.isEmpty() ? reason::damaged(QStringLiteral("no picture came out of it")) : r.reason)};
    return {Picture(std::move(r.image)), {}};
}

// What a path that exists but is no regular file names, for the refusal.
QString kindOf(const QString& path, const QFileInfo& info)
{
    if (info.isDir())
        return QStringLiteral("a folder");
    std::error_code error;
    switch (std::filesystem::status(std::filesystem::path(path.toStdU16String()), error).type()) {
    case std::filesystem::file_type::fifo: return QStringLiteral("a pipe");
    case std::filesystem::file_type::socket: return QStringLiteral("a socket");
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block: return QStringLiteral("a device");
    default: return QStringLiteral("a special file");
    }
}

PictureLoad load(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {{}, fail(path, reason::notFound())};
    // Only a regular file is opened: reading a pipe waits for a writer for ever, and a
    // device such as /dev/zero never ends.
    if (!info.isFile())
        return {{}, fail(path, reason::notAFile(kindOf(path, info)))};
    if (info.size() > MaxFileBytes)
        return {{}, fail(path, reason::fileTooLarge(info.size()))};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, fail(path, reason::cannotOpen(file.errorString()))};
    QString why;
    QByteArray data = readAll(file, info.size(), why);
    if (!why.isEmpty())
        return {{}, fail(path, why)};
    if (data.isEmpty())
        return {{}, fail(path, reason::emptyFile())};
    file.close();
    return decodeNamed(std::move(data), path);
}

// --- writing ---

class FileSink final : public PictureSink {
public:
    explicit FileSink(const QString& path) : file_(path) {}
    bool open() override { return file_.open(QIODevice::WriteOnly); }
    bool write(const char* data, qint64 n) override { return file_.write(data, n) == n; }
    bool commit() override { return file_.commit(); }
    void cancel() override { file_.cancelWriting(); }
    QString errorString() const override { return file_.errorString(); }

private:
    QSaveFile file_;
};

PictureSinkMaker& sinkMaker()
{
    static PictureSinkMaker maker;
    return maker;
}

void put16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v & 0xff);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (v >> (8 * i)) & 0xff;
}

} // namespace

std::unique_ptr<PictureSink> fileSink(const QString& path)
{
    return std::make_unique<FileSink>(path);
}

void setPictureSinkMaker(PictureSinkMaker maker)
{
    sinkMaker() = std::move(maker);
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

PictureLoad DecodePicture(QByteArray data, const QString& name)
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
    auto failed = [&](const QString& reason) {
        return QStringLiteral("Cannot save the picture to %1: %2.").arg(native, reason);
    };
    if (picture.isEmpty())
        return failed(QStringLiteral("there is no picture to save"));
    const QFileInfo info(path);
    if (!info.dir().exists())
        return failed(QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(info.absolutePath())));
    if (info.isDir())
        return failed(QStringLiteral("a folder of that name exists"));

    const QImage& img = picture.image();
    const int w = img.width();
    const int h = img.height();
    const qint64 rowBytes = (qint64(w) * 3 + 3) & ~qint64(3);
    const qint64 dataBytes = rowBytes * h;
    if (dataBytes + 54 > 0xffffffffLL)
        return failed(QStringLiteral("the picture is too large for a BMP file"));

    unsigned char header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, std::uint32_t(54 + dataBytes));
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, std::uint32_t(w));
    put32(header + 22, std::uint32_t(h));
    put16(header + 26, 1);
    put16(header + 28, 24);
    put32(header + 34, std::uint32_t(dataBytes));
    put32(header + 38, 3780); // 96 dpi
    put32(header + 42, 3780);

    try {
        std::unique_ptr<PictureSink> file = sinkMaker() ? sinkMaker()(path) : fileSink(path);
        if (!file->open())
            return failed(file->errorString());
        bool ok = file->write(reinterpret_cast<const char*>(header), sizeof header);

        // Rows go bottom-up; several rows are gathered per write.
        const int rowsPerChunk = int(std::max<qint64>(1, (1 << 20) / rowBytes));
        std::vector<unsigned char> chunk(std::size_t(rowBytes * rowsPerChunk), 0);
        for (int y = h - 1; ok && y >= 0;) {
            int rows = 0;
            for (; rows < rowsPerChunk && y >= 0; ++rows, --y) {
                const QRgb* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
                unsigned char* dst = chunk.data() + rows * rowBytes;
                for (int x = 0; x < w; ++x) {
                    const QRgb p = src[x];
                    dst[3 * x] = p & 0xff;
                    dst[3 * x + 1] = (p >> 8) & 0xff;
                    dst[3 * x + 2] = (p >> 16) & 0xff;
                }
            }
            ok = file->write(reinterpret_cast<const char*>(chunk.data()), rows * rowBytes);
        }
        if (!ok) {
            const QString reason = file->errorString();
            file->cancel();
            return failed(reason);
        }
        if (!file->commit())
            return failed(file->errorString());
    } catch (const std::bad_alloc&) {
        return failed(QStringLiteral("there is not enough memory"));
    }
    return {};
}

} // namespace duo
