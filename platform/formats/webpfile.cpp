// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/webpfile.h"

#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>

#include "platform/formats/orientation.h"
#include "platform/formats/overblack.h"
#include "platform/picture/raster_alloc.h"

namespace duo {

namespace {

// Decodes the first frame of a WebP file to an upright picture over black, and reads a picture's
// size from its header. The demuxer supplies the canvas size, the frame and the EXIF chunk; the
// frame is decoded straight into its place in the canvas, which is then composed and turned. The
// demuxer refers to the file's bytes without copying them, so they must stay in place until the
// decode ends.
struct DemuxDeleter {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

// Meant for a failed decode only: VP8_STATUS_OK is listed to complete the switch and would be
// reported as corrupt data.
QString statusReason(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA: return reason::damaged(QStringLiteral("it ends before the picture data does"));
    case VP8_STATUS_OUT_OF_MEMORY: return reason::outOfMemory();
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return reason::unsupported(QStringLiteral("a WebP feature libwebp does not decode"));
    case VP8_STATUS_INVALID_PARAM:
    case VP8_STATUS_BITSTREAM_ERROR:
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_USER_ABORT:
    case VP8_STATUS_OK: break;
    }
    return reason::damaged(QStringLiteral("its picture data is corrupt"));
}

// Gives 1, the orientation that turns nothing, when the file has no EXIF chunk.
int exifOf(const WebPDemuxer* demux)
{
    WebPChunkIterator chunk;
    if (!WebPDemuxGetChunk(demux, "EXIF", 1, &chunk))
        return 1;
    // Writers differ on whether the chunk starts with the "Exif\0\0" of a JPEG's APP1.
    QByteArray app1(reinterpret_cast<const char*>(chunk.chunk.bytes), qsizetype(chunk.chunk.size));
    WebPDemuxReleaseChunkIterator(&chunk);
    // The explicit length keeps the two zero bytes, which a plain C string would lose.
    if (!app1.startsWith(QByteArray("Exif\0\0", 6)))
        app1.prepend(QByteArray("Exif\0\0", 6));
    return exifOrientation(
        ByteSpan(reinterpret_cast<const unsigned char*>(app1.constData()), std::size_t(app1.size())));
}

} // namespace

DecodeResult decodeWebp(ByteSpan file, std::int64_t maxPixels)
{
    const WebPData data{file.data(), file.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemuxPartial(&data, &state));
    // A partial parse can return a demuxer for a file that is cut short, so the state must be
    // checked as well as the pointer.
    if (!demux || state != WEBP_DEMUX_DONE) {
        if (state == WEBP_DEMUX_PARSING_HEADER || state == WEBP_DEMUX_PARSED_HEADER)
            return {{}, reason::damaged(QStringLiteral("it ends before the picture data does"))};
        return {{}, reason::damaged(QStringLiteral("its chunks cannot be read"))};
    }
    const std::int64_t w = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    const std::int64_t h = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    if (w <= 0 || h <= 0)
        return {{}, reason::damaged(QStringLiteral("it holds a picture of 0 pixels"))};
    if (reason::tooManyPixels(w, h, maxPixels))
        return {{}, reason::tooLarge(w, h, maxPixels)};

    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux.get(), 1, &frame))
        return {{}, reason::damaged(QStringLiteral("it holds no picture"))};
    // Declared after the demuxer, so it is destroyed first and the iterator is released while its
    // demuxer still exists.
    struct FrameRelease {
        WebPIterator* it;
        ~FrameRelease() { WebPDemuxReleaseIterator(it); }
    } release{&frame};
    // The decoder writes directly into the canvas, so the frame must fit: at x offset 60, a frame
    // 50 wide ends at 110 and is refused on a canvas 100 wide. The sums are 64-bit so that they
    // cannot wrap.
    if (frame.x_offset < 0 || frame.y_offset < 0 || frame.width <= 0 || frame.height <= 0
        || std::int64_t(frame.x_offset) + frame.width > w || std::int64_t(frame.y_offset) + frame.height > h)
        return {{}, reason::damaged(QStringLiteral("its first frame lies outside its canvas"))};

    QImage canvas = takeSpareRaster(int(w), int(h));
    if (canvas.isNull())
        return {{}, reason::outOfMemory()};
    // The canvas around a smaller first frame is transparent, so black.
    canvas.fill(0u);

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return {{}, reason::unsupported(QStringLiteral("libwebp is of another version"))};
    // Straight (unpremultiplied) alpha in the byte order of a QRgb in memory.
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    const std::size_t stride = std::size_t(canvas.bytesPerLine());
    config.output.u.RGBA.rgba = canvas.scanLine(frame.y_offset) + std::size_t(frame.x_offset) * 4;
    config.output.u.RGBA.stride = int(stride);
    // The last row counts only its own pixels: with a stride of 400, a 50 by 20 frame has 400 * 19
    // + 200 = 7800 bytes. A full last stride would run past the canvas for an offset frame that
    // touches the bottom.
    config.output.u.RGBA.size = stride * std::size_t(frame.height - 1) + std::size_t(frame.width) * 4;
    const VP8StatusCode status = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
    // Leaves the pixels alone, because the buffer is marked as external memory and the canvas owns
    // it.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return {{}, statusReason(status)};
    composeOverBlack(canvas);
    QImage upright = applyOrientation(std::move(canvas), exifOf(demux.get()));
    if (upright.isNull())
        return {{}, reason::outOfMemory()};
    return {std::move(upright), {}};
}

// The size as stored, with no EXIF orientation applied: a 40 by 30 picture with a quarter turn
// decodes to 30 by 40.
QSize webpHeaderSize(ByteSpan head)
{
    int w = 0;
    int h = 0;
    if (!WebPGetInfo(head.data(), head.size(), &w, &h) || w <= 0 || h <= 0)
        return {};
    return QSize(w, h);
}

} // namespace duo
