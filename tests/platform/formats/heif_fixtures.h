// SPDX-License-Identifier: GPL-3.0-or-later
// Small HEIC and AVIF files made for the tests and the fuzzers' seeds with libheif's own
// encoders (x265 for HEVC, aom for AV1), as a phone or an editor makes them: 8 or 10 bits,
// with alpha, turned or mirrored by irot/imir, with an ICC profile or an nclx colour, with
// EXIF. A null array when libheif cannot make the file.
#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QRgb>

#include <libheif/heif.h>

namespace duo::test {

struct HeifSpec {
    bool av1 = false;
    int bits = 8;          // 8, 10 or 12
    bool lossless = false; // x265's lossless mode, 4:4:4 with identity matrix
    bool alpha = false;
    int orientation = 1; // the EXIF numbering; libheif writes irot/imir for it
    QByteArray icc;      // a profile to carry, or none
    int primaries = 0;   // an nclx colour: its primaries and transfer (0: libheif's default)
    int transfer = 0;
    QByteArray exif; // a TIFF structure ("II" or "MM" on), or none
    QByteArray xmp;
};

// The stored picture of source (ARGB32, unpremultiplied) as a HEIF file.
inline QByteArray makeHeif(const QImage& source, const HeifSpec& spec = {})
{
    heif_init(nullptr);
    const QImage src = source.convertToFormat(QImage::Format_ARGB32);
    const int w = src.width(), h = src.height();
    const bool deep = spec.bits > 8;
    const heif_chroma chroma = deep
        ? (spec.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
        : (spec.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* image = nullptr;
    if (heif_image_create(w, h, heif_colorspace_RGB, chroma, &image).code != heif_error_Ok)
        return {};
    heif_image_add_plane(image, heif_channel_interleaved, w, h, spec.bits);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const int channels = spec.alpha ? 4 : 3;
    const unsigned max = (1u << spec.bits) - 1;
    for (int y = 0; y < h; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        std::uint8_t* row = plane + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < w; ++x) {
            const unsigned c[4] = {unsigned(qRed(in[x])), unsigned(qGreen(in[x])), unsigned(qBlue(in[x])),
                                   unsigned(qAlpha(in[x]))};
            for (int k = 0; k < channels; ++k) {
                if (!deep) {
                    row[x * channels + k] = std::uint8_t(c[k]);
                    continue;
                }
                // 8-bit levels spread over the deep range, so that rounding back gives them.
                const unsigned v = (c[k] * max + 127) / 255;
                row[(x * channels + k) * 2] = std::uint8_t(v & 0xff);
                row[(x * channels + k) * 2 + 1] = std::uint8_t(v >> 8);
            }
        }
    }
    if (!spec.icc.isEmpty())
        heif_image_set_raw_color_profile(image, "prof", spec.icc.constData(), std::size_t(spec.icc.size()));
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    if (spec.primaries)
        heif_nclx_color_profile_set_color_primaries(nclx, std::uint16_t(spec.primaries));
    if (spec.transfer)
        heif_nclx_color_profile_set_transfer_characteristics(nclx, std::uint16_t(spec.transfer));
    // Lossless only through an identity matrix: the RGB samples are coded as they are.
    if (spec.lossless)
        heif_nclx_color_profile_set_matrix_coefficients(nclx, 0);
    nclx->full_range_flag = 1;
    if (spec.primaries || spec.transfer)
        heif_image_set_nclx_color_profile(image, nclx);

    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    QByteArray out;
    if (heif_context_get_encoder_for_format(context, spec.av1 ? heif_compression_AV1 : heif_compression_HEVC, &encoder)
            .code
        == heif_error_Ok) {
        if (spec.lossless) {
            heif_encoder_set_lossless(encoder, 1);
            heif_encoder_set_parameter_string(encoder, "chroma", "444");
        } else {
            heif_encoder_set_lossy_quality(encoder, 92);
            // aom's 4:4:4 path of this version fails on small pictures; 4:2:0 is what cameras make.
            heif_encoder_set_parameter_string(encoder, "chroma", spec.av1 ? "420" : "444");
        }
        if (spec.av1)
            heif_encoder_set_parameter_integer(encoder, "speed", 8);
        heif_encoding_options* options = heif_encoding_options_alloc();
        options->image_orientation = heif_orientation(spec.orientation);
        options->output_nclx_profile = nclx;
        options->save_two_colr_boxes_when_ICC_and_nclx_available = 0;
        // By default libheif leaves the nclx box out, for an old viewer of macOS.
        options->macOS_compatibility_workaround_no_nclx_profile = 0;
        heif_image_handle* handle = nullptr;
        if (heif_context_encode_image(context, image, encoder, options, &handle).code == heif_error_Ok) {
            if (!spec.exif.isEmpty())
                heif_context_add_exif_metadata(context, handle, spec.exif.constData(), int(spec.exif.size()));
            if (!spec.xmp.isEmpty())
                heif_context_add_XMP_metadata(context, handle, spec.xmp.constData(), int(spec.xmp.size()));
            heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* userdata) {
                                   static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data),
                                                                              qsizetype(size));
                                   return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
                               }};
            if (heif_context_write(context, &writer, &out).code != heif_error_Ok)
                out.clear();
            heif_image_handle_release(handle);
        }
        heif_encoding_options_free(options);
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    heif_nclx_color_profile_free(nclx);
    heif_image_release(image);
    return out;
}

// A picture with detail in both directions and in every channel, so that a turn, a mirror
// or a swapped channel shows.
inline QImage heifTestPicture(int w = 64, int h = 48, bool alpha = false)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         qRgba(40 + x * 160 / w, 30 + y * 180 / h, 200 - (x + y) * 150 / (w + h),
                               alpha ? 255 - x * 255 / (w - 1) : 255));
    return img;
}

} // namespace duo::test
