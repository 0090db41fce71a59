// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/formats/picturewrite.h"

#include <QBuffer>
#include <QImageWriter>
#include <QIODevice>

#include "platform/formats/bmpfile.h"
#include "platform/formats/loadresult.h"
#include "platform/formats/picturesink.h"
#include "platform/picture/image_convert.h"

namespace duo {

namespace {

// Qt's writers put their bytes into a PictureSink through this device. It takes every byte
// it is given, also after the sink failed: the encoders then end without a complaint of their
// own (libpng prints "libpng error" past Qt to stderr on a failed write, and both writers
// say only "Unknown error"), and the sink's own reason is the one told.
class SinkDevice final : public QIODevice {
public:
    explicit SinkDevice(PictureSink& sink) : sink_(sink) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    [[nodiscard]] bool failed() const { return failed_; }
    [[nodiscard]] bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 n) override
    {
        if (!failed_ && !sink_.write(data, n))
            failed_ = true;
        return n;
    }

private:
    PictureSink& sink_;
    bool failed_ = false;
};

// The picture's pixels alone, sharing its memory: what Qt's PNG writer would add of its own
// accord from the picture's colour space and text keys (a profile, the XMP of a PNG read)
// is left out, since the metadata says what an output carries. Indexed pictures, small,
// are converted.
QImage barePixels(const QImage& image)
{
    if (image.colorCount() > 0)
        return convertedImage(image, image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(), image.format());
}

QString pngWriterFailure(const QImageWriter& writer)
{
    const QString why = writer.errorString();
    return why.isEmpty() || why == QLatin1String("Unknown error") ? QStringLiteral("the encoder failed") : why;
}

// A PNG with metadata: encoded in memory, the metadata put in by the format's rules, then
// handed to sink.
QString encodePngWithMetadata(PictureSink& sink, const QImage& pixels, const PictureMetadata& metadata)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(pixels))
        return pngWriterFailure(writer);
    buffer.close();
    png = withMetadata(png, metadata);
    return sink.write(png.constData(), png.size()) ? QString() : sink.errorString();
}

} // namespace

JpegEncoding jpegEncodingFor(const PictureEncoding& how)
{
    JpegEncoding jpeg;
    jpeg.quality = how.quality;
    jpeg.sampling = how.sampling;
    jpeg.segments = jpegMetadataSegments(how.metadata);
    return jpeg;
}

QString writeBmpPicture(PictureSink& sink, const QImage& image, const PictureEncoding&)
{
    return encodeBmp(image, sink);
}

QString writeJpegPicture(PictureSink& sink, const QImage& image, const PictureEncoding& how)
{
    const QString error = encodeJpeg(image, jpegEncodingFor(how), [&](const unsigned char* data, std::size_t n) {
        return sink.write(reinterpret_cast<const char*>(data), qint64(n));
    });
    return error == jpegWriteRefused() ? sink.errorString() : error;
}

QString writePngPicture(PictureSink& sink, const QImage& image, const PictureEncoding& how)
{
    const QImage pixels = barePixels(image);
    if (pixels.isNull())
        return reason::outOfMemory();
    if (!how.metadata.isEmpty())
        return encodePngWithMetadata(sink, pixels, how.metadata);
    SinkDevice device(sink);
    QImageWriter writer(&device, "png");
    const bool written = writer.write(pixels);
    if (device.failed())
        return sink.errorString();
    if (!written)
        return pngWriterFailure(writer);
    return {};
}

} // namespace duo
