#include "platform/picturefile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

#include <jpeglib.h>

#include "platform/surface.h"
#include "platform/wmf.h"

namespace duo {

namespace {

// A picture file larger than this is refused before it is read into memory: the largest
// picture allowed, as an uncompressed 32-bit BMP, plus room for headers.
constexpr qint64 MaxFileBytes = MaxPicturePixels * 4 + (1 << 20);

// Progressive JPEGs with thousands of scans are a known way to make decoders spin.
constexpr int MaxJpegScans = 1000;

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

QString tooLarge(qint64 w, qint64 h)
{
    return QStringLiteral("the picture is too large (%1 x %2 pixels; at most %3 megapixels are accepted)")
        .arg(w)
        .arg(h)
        .arg(MaxPicturePixels / 1'000'000);
}

bool tooManyPixels(qint64 w, qint64 h)
{
    return w <= 0 || h <= 0 || w * h > MaxPicturePixels;
}

std::uint32_t le32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

std::uint16_t le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

struct BmpLayout {
    qint64 width = 0;
    qint64 height = 0;
    qint64 bitsPerPixel = 0;
    qint64 compression = 0;
    qint64 dataOffset = 0;
    bool known = false; // a header this code understands
};

BmpLayout bmpLayout(const QByteArray& d)
{
    BmpLayout l;
    const auto b = reinterpret_cast<const unsigned char*>(d.constData());
    const qint64 n = d.size();
    if (n < 26)
        return l;
    l.dataOffset = le32(b + 10);
    const qint64 dibSize = le32(b + 14);
    if (dibSize == 12) {
        l.width = le16(b + 18);
        l.height = le16(b + 20);
        l.bitsPerPixel = le16(b + 24);
        l.known = true;
    } else if (dibSize >= 40 && n >= 34) {
        l.width = static_cast<std::int32_t>(le32(b + 18));
        l.height = static_cast<std::int32_t>(le32(b + 22));
        l.bitsPerPixel = le16(b + 28);
        l.compression = le32(b + 30);
        l.known = true;
    }
    if (l.height < 0)
        l.height = -l.height; // top-down rows
    return l;
}

// Qt's BMP reader paints the rows of a short file black and reports success; an
// uncompressed BMP says how many bytes its rows take, so a short one is found here.
bool bmpEndsEarly(const BmpLayout& l, qint64 fileSize)
{
    if (fileSize < 26)
        return true;
    if (!l.known || (l.compression != 0 && l.compression != 3))
        return false; // run-length data has no fixed size; the reader judges it
    if (l.width <= 0 || l.bitsPerPixel <= 0)
        return false;
    const qint64 rowBytes = ((l.bitsPerPixel * l.width + 31) / 32) * 4;
    return l.dataOffset + rowBytes * l.height > fileSize;
}

// --- JPEG through libjpeg, whose error manager tells a damaged file from a good one ---

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void jpegQuiet(j_common_ptr cinfo, int level)
{
    // Count warnings (level -1) as libjpeg does, but print nothing.
    if (level < 0)
        cinfo->err->num_warnings++;
}

void jpegProgress(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->is_decompressor && d->input_scan_number > MaxJpegScans) {
        auto* err = reinterpret_cast<JpegError*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "too many progressive scans");
        std::longjmp(err->jump, 1);
    }
}

struct JpegResult {
    QImage image;
    QString reason;
    bool fallBack = false; // colour space libjpeg cannot give as RGB (CMYK)
};

JpegResult decodeJpeg(const QByteArray& data)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpeg_progress_mgr progress;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegQuiet;
    err.message[0] = 0;
    // Declared before setjmp so that its value after a longjmp is well defined.
    JpegResult* volatile result = new JpegResult;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        JpegResult r = std::move(*result);
        delete result;
        r.image = QImage();
        if (r.reason.isEmpty())
            r.reason = QStringLiteral("the file is damaged (%1)").arg(QString::fromLatin1(err.message));
        return r;
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = jpegProgress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (tooManyPixels(cinfo.image_width, cinfo.image_height)) {
        result->reason = tooLarge(cinfo.image_width, cinfo.image_height);
        std::longjmp(err.jump, 1);
    }
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&cinfo);
        JpegResult r;
        r.fallBack = true;
        delete result;
        return r;
    }
    // BGRA in memory is 0xAARRGGBB on a little-endian machine: Format_RGB32 as it stands.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    cinfo.out_color_space = JCS_EXT_BGRA;
#else
    cinfo.out_color_space = JCS_EXT_ARGB;
#endif
    jpeg_start_decompress(&cinfo);
    result->image = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    if (result->image.isNull()) {
        result->reason = QStringLiteral("there is not enough memory for the picture");
        std::longjmp(err.jump, 1);
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = result->image.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    const long warnings = err.mgr.num_warnings;
    jpeg_destroy_decompress(&cinfo);
    JpegResult r = std::move(*result);
    delete result;
    if (warnings > 0) {
        // libjpeg fills what is missing and goes on; the picture is not what the file
        // was meant to hold.
        r.image = QImage();
        r.reason = QStringLiteral("the file is damaged (the picture data is incomplete or corrupt)");
    }
    return r;
}

// BMP and GIF (and CMYK JPEG) through Qt's readers, with the size checked first.
JpegResult decodeWithQt(const QByteArray& data, const char* format)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    reader.setAllocationLimit(int(MaxPicturePixels * 4 / (1024 * 1024)) + 1);
    JpegResult r;
    const QSize size = reader.size();
    if (size.isValid() && tooManyPixels(size.width(), size.height())) {
        r.reason = tooLarge(size.width(), size.height());
        return r;
    }
    QImage img;
    if (!reader.read(&img) || img.isNull()) {
        r.reason = QStringLiteral("the file is damaged (%1)").arg(reader.errorString());
        return r;
    }
    if (tooManyPixels(img.width(), img.height())) {
        r.reason = tooLarge(img.width(), img.height());
        return r;
    }
    r.image = std::move(img);
    return r;
}

qint64 g_saveFaultAfter = -1;

// Writes through f, failing once the injected fault's byte count is passed.
bool writeChunk(QSaveFile& f, const char* data, qint64 n, qint64& written)
{
    if (g_saveFaultAfter >= 0 && written + n > g_saveFaultAfter) {
        const qint64 part = g_saveFaultAfter - written;
        if (part > 0)
            f.write(data, part);
        written += part;
        return false;
    }
    if (f.write(data, n) != n)
        return false;
    written += n;
    return true;
}

void put16(unsigned char* p, std::uint16_t v)
{
    p[0] = v & 0xff;
    p[1] = v >> 8;
}

void put32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (v >> (8 * i)) & 0xff;
}

} // namespace

PictureLoad LoadPicture(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.exists())
        return {{}, fail(path, QStringLiteral("the file was not found"))};
    if (info.isDir())
        return {{}, fail(path, QStringLiteral("it is a folder, not a file"))};
    if (info.size() > MaxFileBytes)
        return {{}, fail(path, QStringLiteral("the file is too large (%1 bytes)").arg(info.size()))};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, fail(path, QStringLiteral("the file cannot be opened (%1)").arg(file.errorString()))};
    const QByteArray data = file.read(MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {{}, fail(path, QStringLiteral("the file cannot be read (%1)").arg(file.errorString()))};
    if (data.isEmpty())
        return {{}, fail(path, QStringLiteral("the file is empty"))};

    JpegResult r;
    switch (sniff(data)) {
    case Format::Jpeg:
        r = decodeJpeg(data);
        if (r.fallBack)
            r = decodeWithQt(data, "jpeg");
        break;
    case Format::Bmp: {
        const BmpLayout layout = bmpLayout(data);
        if (layout.known && layout.width > 0 && layout.height > 0 && tooManyPixels(layout.width, layout.height))
            return {{}, fail(path, tooLarge(layout.width, layout.height))};
        if (bmpEndsEarly(layout, data.size()))
            return {{}, fail(path, QStringLiteral("the file is damaged (it ends before the picture data does)"))};
        r = decodeWithQt(data, "bmp");
        break;
    }
    case Format::Gif: {
        // Qt paints every frame onto the logical screen, so that is the size to check.
        const auto b = reinterpret_cast<const unsigned char*>(data.constData());
        if (data.size() >= 10 && tooManyPixels(le16(b + 6), le16(b + 8)) && le16(b + 6) > 0 && le16(b + 8) > 0)
            return {{}, fail(path, tooLarge(le16(b + 6), le16(b + 8)))};
        r = decodeWithQt(data, "gif");
        break;
    }
    case Format::Wmf: {
        WmfRender w = renderWmf(data);
        r.image = std::move(w.image);
        r.reason = std::move(w.reason);
        if (!r.image.isNull() && tooManyPixels(r.image.width(), r.image.height())) {
            r.reason = tooLarge(r.image.width(), r.image.height());
            r.image = QImage();
        }
        break;
    }
    case Format::Unknown: {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        const QByteArray other = QImageReader::imageFormat(&buffer);
        if (!other.isEmpty())
            return {{}, fail(path, QStringLiteral("pictures in the %1 format are not supported (only BMP, GIF, JPEG and WMF)")
                                       .arg(QString::fromLatin1(other.toUpper())))};
        return {{}, fail(path, QStringLiteral("it is not a picture file"))};
    }
    }
    if (r.image.isNull())
        return {{}, fail(path, r.reason.isEmpty() ? QStringLiteral("the file is damaged") : r.reason)};
    return {Picture(std::move(r.image)), {}};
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

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    qint64 written = 0;
    bool ok = writeChunk(file, reinterpret_cast<const char*>(header), sizeof header, written);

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
        ok = writeChunk(file, reinterpret_cast<const char*>(chunk.data()), rows * rowBytes, written);
    }
    if (!ok) {
        const QString reason = g_saveFaultAfter >= 0 ? QStringLiteral("the data could not be written")
                                                     : file.errorString();
        file.cancelWriting();
        return failed(reason);
    }
    if (!file.commit())
        return failed(file.errorString());
    return {};
}

namespace testing {
void setSaveFaultAfterBytes(qint64 bytes)
{
    g_saveFaultAfter = bytes;
}
} // namespace testing

} // namespace duo
