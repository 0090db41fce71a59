// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/webpanim.h"

#include <algorithm>
#include <memory>

#include <QRegularExpression>

#include <webp/encode.h>
#include <webp/mux.h>

#include "platform/formats/loadresult.h"
#include "platform/formats/pictureformat.h"
#include "platform/picture/image_convert.h"

namespace duo {

namespace {

// Turns equally sized images into one looping, lossy WebP animation in memory. After a check of
// the whole list, each frame becomes RGBX bytes, then a libwebp picture, and is added to the
// encoder with its start time. A final add without a picture closes the timeline, and only then
// can the file be assembled and copied out. The encoder and the pictures belong to scoped objects,
// so an early return frees them.
struct EncoderDeleter {
    void operator()(WebPAnimEncoder* e) const { WebPAnimEncoderDelete(e); }
};

// A WebPPicture that frees its buffers however the encode ends.
struct FramePicture {
    WebPPicture pic;
    FramePicture() { WebPPictureInit(&pic); }
    ~FramePicture() { WebPPictureFree(&pic); }
    FramePicture(const FramePicture&) = delete;
    FramePicture& operator=(const FramePicture&) = delete;
};

// The text belongs to the encoder, so this must run while the encoder still exists; the QString
// keeps a copy.
QString encoderReason(WebPAnimEncoder* e)
{
    const char* text = e ? WebPAnimEncoderGetError(e) : nullptr;
    const QString said = QString::fromLatin1(text && *text ? text : "");
    // The animation encoder passes a frame's error on only as text ("... WebPEncodingError:
    // N."): the codes of memory that ran out, for the picture or for its bitstream, are the
    // machine's refusal, said as such.
    static const QRegularExpression code(QStringLiteral("WebPEncodingError: (\\d+)"));
    const QRegularExpressionMatch m = code.match(said);
    const int error = m.hasMatch() ? m.captured(1).toInt() : 0;
    // A failure without any text is taken as short memory too. A text with "WebPEncodingError: 1"
    // gives 1, the out-of-memory code; one without a code gives 0, matches neither constant and is
    // passed on as it stands.
    if (said.isEmpty() || error == VP8_ENC_ERROR_OUT_OF_MEMORY || error == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY)
        return QStringLiteral("there is not enough memory to encode the animation");
    return QStringLiteral("the WebP encoder failed (%1)").arg(said);
}

} // namespace

QString encodeAnimatedWebp(const QList<QImage>& frames, int delayMs, int quality, QByteArray& out)
{
    out.clear();
    if (QString problem = animationFramesProblem(*formatRow(PictureFormat::WebP), frames); !problem.isEmpty())
        return problem;
    const int w = frames[0].width(), h = frames[0].height();
    WebPAnimEncoderOptions options;
    WebPConfig config;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config))
        return QStringLiteral("the WebP library on this system does not match the one the program was built with");
    options.anim_params.loop_count = 0; // for ever
    config.quality = float(std::clamp(quality, 0, 100));
    const std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder(WebPAnimEncoderNew(w, h, &options));
    if (!encoder)
        return QStringLiteral("there is not enough memory to encode the animation");
    // Start times, not durations: three frames at 100 ms are added at 0, 100 and 200, and the
    // closing add at 300 gives the last one its 100 ms.
    int timestamp = 0;
    for (const QImage& frame : frames) {
        // R, G, B, X in memory whatever the machine's byte order.
        const QImage rgbx = convertedImage(frame, QImage::Format_RGBX8888);
        if (rgbx.isNull())
            return QStringLiteral("there is not enough memory to encode the animation");
        FramePicture p;
        p.pic.width = w;
        p.pic.height = h;
        // Must be set before the import, which fills the ARGB buffer or the YUV planes according
        // to it.
        p.pic.use_argb = 1;
        if (!WebPPictureImportRGBX(&p.pic, rgbx.constBits(), int(rgbx.bytesPerLine())))
            return QStringLiteral("there is not enough memory to encode the animation");
        if (!WebPAnimEncoderAdd(encoder.get(), &p.pic, timestamp, &config))
            return encoderReason(encoder.get());
        timestamp += delayMs;
    }
    // The last frame's end.
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr))
        return encoderReason(encoder.get());
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder.get(), &data))
        return encoderReason(encoder.get());
    // Copies the bytes, since the clear below frees libwebp's buffer.
    out = QByteArray(reinterpret_cast<const char*>(data.bytes), qsizetype(data.size));
    WebPDataClear(&data);
    return {};
}

} // namespace duo
