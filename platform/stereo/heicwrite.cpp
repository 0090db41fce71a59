// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/stereo/heicwrite.h"

#include <cstring>
#include <memory>

#include "platform/formats/heif_boxes.h"
#include "platform/formats/libheif.h"
#include "platform/picture/image_convert.h"

namespace duo {

namespace {

// The deleters let unique_ptr release libheif objects through the loaded function table.
// unique_ptr skips them for a null pointer, so an object that was never made causes no call.
struct ContextFree {
    void operator()(heif_context* c) const { libheif().context_free(c); }
};
struct EncoderFree {
    void operator()(heif_encoder* e) const { libheif().encoder_release(e); }
};
struct ImageFree {
    void operator()(heif_image* i) const { libheif().image_release(i); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { libheif().image_handle_release(h); }
};

QString encoderError(const heif_error& e)
{
    return QStringLiteral("the HEIC encoder failed (%1)").arg(QString::fromUtf8(e.message));
}

// picture as libheif's 8-bit interleaved RGB; null when it finds no memory.
std::unique_ptr<heif_image, ImageFree> heifImageOf(const QImage& picture)
{
    // A tightly known layout, three bytes per pixel in R, G, B order, matches the interleaved
    // plane made below, so rows can be copied without touching single pixels.
    const QImage rgb = convertedImage(picture, QImage::Format_RGB888);
    heif_image* raw = nullptr;
    if (rgb.isNull()
        || libheif()
                .image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &raw)
                .code
            != heif_error_Ok)
        return nullptr;
    // Owned from here on, so the early return below releases the image.
    std::unique_ptr<heif_image, ImageFree> image(raw);
    if (libheif().image_add_plane(raw, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code != heif_error_Ok)
        return nullptr;
    int stride = 0;
    uint8_t* plane = libheif().image_get_plane(raw, heif_channel_interleaved, &stride);
    // Row by row, because the two strides may differ: a QImage pads rows to four bytes, so 5
    // pixels take 15 bytes in a 16-byte row, while libheif reports its own stride.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y), std::size_t(rgb.width()) * 3);
    return image;
}

// Write callback for context_write: userdata is the QByteArray given there, and appending keeps
// the output whole if it arrives in several pieces.
heif_error appendTo(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

} // namespace

// Returns an empty string on success, else the reason. out is cleared first and set only at the
// very end, so after a failure it is empty.
QString encodeStereoHeic(const QImage& left, const QImage& right, int quality, QByteArray& out)
{
    out.clear();
    if (!libheif().loaded)
        return QStringLiteral("libheif (libheif.so.1, version 1.15 or later) could not be opened");
    std::unique_ptr<heif_context, ContextFree> ctx(libheif().context_alloc());
    heif_encoder* rawEncoder = nullptr;
    if (!ctx
        || libheif().context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &rawEncoder).code
            != heif_error_Ok)
        return QStringLiteral("libheif has no HEVC encoder here");
    // Declared after ctx and therefore released before it.
    std::unique_ptr<heif_encoder, EncoderFree> encoder(rawEncoder);
    if (const heif_error e = libheif().encoder_set_lossy_quality(encoder.get(), quality); e.code != heif_error_Ok)
        return encoderError(e);
    // The left eye first: the primary picture, which a viewer without stereo shows.
    for (const QImage* eye : {&left, &right}) {
        // Lives for one pass of the loop, so the RGB copy of one eye is gone before the other
        // eye's is made.
        const auto image = heifImageOf(*eye);
        if (!image)
            return QStringLiteral("there is not enough memory for the picture");
        heif_image_handle* rawHandle = nullptr;
        if (const heif_error e =
                libheif().context_encode_image(ctx.get(), image.get(), encoder.get(), nullptr, &rawHandle);
            e.code != heif_error_Ok)
            return encoderError(e);
        const std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
        // Compares addresses, not pixels, so two eyes with equal content are still told apart.
        if (eye == &left)
            libheif().context_set_primary_image(ctx.get(), handle.get());
    }
    // libheif 1.15 tells no handle's item ID: the primary is the left eye, the other the right.
    heif_item_id ids[2] = {};
    heif_item_id leftId = 0;
    if (libheif().context_get_list_of_top_level_image_IDs(ctx.get(), ids, 2) != 2
        || libheif().context_get_primary_image_ID(ctx.get(), &leftId).code != heif_error_Ok)
        return QStringLiteral("the HEIC encoder gave no pair of pictures");
    // Works for either order of the list: with leftId 1, both {1, 2} and {2, 1} give 2.
    const heif_item_id rightId = ids[0] == leftId ? ids[1] : ids[0];
    QByteArray plain;
    // The 1 is the version of libheif's writer struct.
    heif_writer writer{1, appendTo};
    if (const heif_error e = libheif().context_write(ctx.get(), &writer, &plain); e.code != heif_error_Ok)
        return encoderError(e);
    // The span only views plain, which must stay alive and unchanged during the call.
    const HeifGroupInsert grouped = insertHeifStereoGroup(
        {reinterpret_cast<const unsigned char*>(plain.constData()), std::size_t(plain.size())}, leftId, rightId);
    if (!grouped.ok())
        return QStringLiteral("the stereo group could not be added (%1)").arg(grouped.problem);
    out = grouped.file;
    return {};
}

} // namespace duo
