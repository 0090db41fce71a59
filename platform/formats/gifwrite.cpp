// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/gifwrite.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include <gif_lib.h>

#include "platform/formats/loadresult.h"
#include "platform/formats/pictureformat.h"
#include "platform/picture/image_convert.h"

namespace duo {

namespace {

// Encodes frames into an animated GIF in memory. The checked frames are stacked into red, green
// and blue planes, quantised together into one palette and an index per pixel, then written
// through giflib in the order the format needs: screen, loop block, then a control block and
// picture for each frame. giflib hands its output to the callback here, which appends it to the
// caller's array through UserData. Once writing starts, a failure leaves that array empty and
// comes back as a phrase.
int appendBytes(GifFileType* gif, const GifByteType* data, int n)
{
    auto* out = static_cast<QByteArray*>(gif->UserData);
    try {
        out->append(reinterpret_cast<const char*>(data), n);
    } catch (const std::bad_alloc&) {
        // An exception must not pass through giflib's C code. A count of 0 is a short write to
        // giflib, which gifReason then reports as lack of memory.
        return 0;
    }
    return n;
}

QString gifReason(int code)
{
    // The encoder writes into memory (appendBytes): a write that fails is memory that ran out.
    if (code == E_GIF_ERR_WRITE_FAILED || code == E_GIF_ERR_NOT_ENOUGH_MEM)
        return QStringLiteral("there is not enough memory to encode the animation");
    const char* text = GifErrorString(code);
    return QStringLiteral("the GIF encoder failed (%1)").arg(QString::fromLatin1(text ? text : "unknown error"));
}

} // namespace

QString encodeAnimatedGif(const QList<QImage>& frames, int delayMs, QByteArray& out)
{
    out.clear();
    // The rest relies on this check: frames[0] exists and its size serves for all frames.
    if (QString problem = animationFramesProblem(*formatRow(PictureFormat::Gif), frames); !problem.isEmpty())
        return problem;
    const int w = frames[0].width(), h = frames[0].height();
    const std::uint64_t area = std::uint64_t(w) * std::uint64_t(h);
    // The quantiser takes its sizes as unsigned int, so the pixel count of all frames together is
    // held within 32 bits.
    const std::uint64_t all = area * std::uint64_t(frames.size());
    if (all > UINT32_MAX)
        return QStringLiteral("the animation is too large to encode");

    // All frames stacked, one channel to a plane, as the quantiser takes them.
    std::vector<GifByteType> red, green, blue, indices;
    try {
        red.resize(all);
        green.resize(all);
        blue.resize(all);
        indices.resize(all);
    } catch (const std::bad_alloc&) {
        return QStringLiteral("there is not enough memory to encode the animation");
    }
    std::size_t at = 0;
    for (const QImage& frame : frames) {
        // The rows are read below as QRgb, which needs 32-bit pixels whatever format the frame
        // came in.
        const QImage f = convertedImage(frame, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(f.constScanLine(y));
            for (int x = 0; x < w; ++x, ++at) {
                red[at] = GifByteType(qRed(row[x]));
                green[at] = GifByteType(qGreen(row[x]));
                blue[at] = GifByteType(qBlue(row[x]));
            }
        }
    }
    int colours = 256;
    GifColorType palette[256] = {};
    // giflib's quantiser sorts through a file-static axis (SortRGBAxis in quantize.c): two at
    // once, as a batch's pairs run, would mix each other's palettes.
    static std::mutex quantiser;
    std::unique_lock lock(quantiser);
    // The stack passes as one tall picture: 3 frames of 100 x 50 are 15000 pixels, so the height
    // is 15000 / 100 = 150. Early returns release the lock as well.
    if (GifQuantizeBuffer(unsigned(w), unsigned(all / std::uint64_t(w)), &colours, red.data(), green.data(),
                          blue.data(), indices.data(), palette)
        == GIF_ERROR)
        return QStringLiteral("there is not enough memory to encode the animation");
    lock.unlock();
    red = {};
    green = {};
    blue = {};
    // giflib wants a palette of a power of two; the colours past the quantiser's are unused.
    ColorMapObject* map = GifMakeMapObject(256, palette);
    if (!map)
        return QStringLiteral("there is not enough memory to encode the animation");

    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendBytes, &error);
    if (!gif) {
        GifFreeMapObject(map);
        return gifReason(error);
    }
    // The extensions below belong to GIF89a, and the version goes out with the screen descriptor,
    // so it is set first.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map); // the file keeps a copy
    if (ok) {
        static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        const GifByteType loop[] = {1, 0, 0}; // sub-block 1: loop count 0, for ever
        // The chain stops at the first failure, so gif->Error still tells of that one.
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK
            && EGifPutExtensionBlock(gif, sizeof app, app) == GIF_OK
            && EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    // Rounds to the nearest hundredth: 44 ms gives 4, 45 ms gives 5. Negative delays count as 0
    // and long ones stop at 65535, the most the 16-bit field holds.
    gcb.DelayTime = std::min((std::max(delayMs, 0) + 5) / 10, 65535);
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType control[4];
    const std::size_t controlBytes = EGifGCBToExtension(&gcb, control);
    for (qsizetype i = 0; ok && i < frames.size(); ++i) {
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(controlBytes), control) == GIF_OK
            && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < h; ++y)
            ok =
                EGifPutLine(gif, indices.data() + std::size_t(i) * area + std::size_t(y) * std::size_t(w), w) == GIF_OK;
    }
    // Taken before the close, which frees gif. The close runs after a failure too, so that the
    // handle is released.
    const int failedWith = ok ? 0 : gif->Error;
    int closeError = 0;
    const bool closed = EGifCloseFile(gif, &closeError) == GIF_OK;
    if (!ok || !closed) {
        out.clear();
        return gifReason(ok ? closeError : failedWith);
    }
    return {};
}

} // namespace duo
