#include "platform/picturefile.h"

#include <algorithm>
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
#include "platform/inputfile.h"
#include "platform/jpegfile.h"
#include "platform/loadresult.h"
#include "platform/picturesink.h"
#include "platform/surface.h"
#include "platform/wmf.h"

namespace duo {

namespace {

// A picture file larger than this is refused before it is read into memory: the largest
// picture allowed, as an uncompressed 32-bit BMP, plus room for headers.
constexpr qint64 MaxFileBytes = MaxPicturePixels * 4 + (1 << 20);

enum class Format { Unknown, Bmp, Gif, Jpeg, Wmf };

Format sniff(const QByteArray& d)
{
    const auto b = reinterpret_cast<const unsigned char*>(d.constData());
    const auto n = d.size();
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return Format::Jpeg;
    if (n >= 2 && b[0] == 'B' && b[1] == 'M')
        return Format::Bmp;
    if (n >= 6 && (d.startsWith("GIF87a") || d.startsWith("GIF89a")))
        return Format::Gif;
    if (looksLikeWmf(d))
        return Format::Wmf;
    return Format::Unknown;
}

QString fail(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot load the picture %1: %2.").arg(QDir::toNativeSeparators(path), reason);
}

DecodeResult decode(const QByteArray& data)
{
    const ByteSpan bytes(reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size()));
    switch (sniff(data)) {
    case Format::Jpeg:
        return decodeJpeg(bytes);
    case Format::Bmp:
        return decodeBmp(bytes);
    case Format::Gif:
        return decodeGif(bytes);
    case Format::Wmf: {
        WmfRender w = renderWmf(data);
        if (!w.image.isNull() && reason::tooManyPixels(w.image.width(), w.image.height()))
            return {{}, reason::tooLarge(w.image.width(), w.image.height())};
        return {std::move(w.image), std::move(w.reason)};
    }
    case Format::Unknown:
        break;
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray other = QImageReader::imageFormat(&buffer);
    if (!other.isEmpty())
        return {{}, QStringLiteral("pictures in the %1 format are not supported (only BMP, GIF, JPEG and WMF)")
                        .arg(QString::fromLatin1(other.toUpper()))};
    return {{}, QStringLiteral("it is not a picture file")};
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

PictureLoad DecodePicture(QByteArray data, const QString& name)
{
    if (data.isEmpty())
        return {{}, fail(name, QStringLiteral("the file is empty"))};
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
