// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/picture/image_convert.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/picture/picture.h"
#include "platform/picture/work_pool.h"

namespace duo {

namespace {

// Qt keeps a conversion or a smooth scaling on the calling thread while the source holds
// fewer than twice 65536 pixels (it cuts the work in parts of 65536 and runs one part alone):
// bands of at most this many pixels never reach its pool.
constexpr qsizetype QtSerialPixels = qsizetype{1} << 16;

// A conversion to a palette or to one bit a pixel looks at the whole picture to choose its
// colours, so it cannot be cut in bands; Qt runs those on the calling thread.
bool perPixel(QImage::Format from, QImage::Format to)
{
    auto whole = [](QImage::Format f) {
        return f == QImage::Format_Indexed8 || f == QImage::Format_Mono || f == QImage::Format_MonoLSB;
    };
    return !whole(to) && !whole(from);
}

// Runs rows(first, end) over bands of [0, rows) on the work pool, bands of about a
// megapixel at the least.
template <typename Rows>
void overBands(int rows, qsizetype pixels, const Rows& body)
{
    constexpr qsizetype MinPixelsPerBand = qsizetype{1} << 20;
    const int bands = int(std::clamp<qsizetype>(pixels / MinPixelsPerBand, 1, std::min(workThreads(), rows)));
    if (bands <= 1) {
        body(0, rows);
        return;
    }
    parallelFor(bands,
                [&](int i) { body(int(std::int64_t{rows} * i / bands), int(std::int64_t{rows} * (i + 1) / bands)); });
}

// Which source pixels, with which weights, make each of `to` target pixels along one axis of
// `from` pixels.
struct AxisTaps {
    std::vector<int> first; // per target pixel, its first source pixel
    std::vector<int> count; // and how many it takes
    std::vector<int> start; // where its weights begin in weight
    std::vector<float> weight;
};

AxisTaps tapsFor(int from, int to)
{
    AxisTaps t;
    t.first.resize(std::size_t(to));
    t.count.resize(std::size_t(to));
    t.start.resize(std::size_t(to));
    const double step = double(from) / to;
    for (int d = 0; d < to; ++d) {
        t.start[std::size_t(d)] = int(t.weight.size());
        if (to <= from) {
            // The target pixel covers [d * step, (d + 1) * step) of the source.
            const double a = d * step, b = std::min<double>(from, (d + 1) * step);
            const int i0 = int(std::floor(a)), i1 = std::min(from, int(std::ceil(b)));
            t.first[std::size_t(d)] = i0;
            t.count[std::size_t(d)] = i1 - i0;
            for (int i = i0; i < i1; ++i) {
                const double cover = std::min<double>(i + 1, b) - std::max<double>(i, a);
                t.weight.push_back(float(cover / step));
            }
        } else {
            // Linear between the centres of the two source pixels nearest the target's centre.
            const double pos = std::clamp((d + 0.5) * step - 0.5, 0.0, double(from - 1));
            const int i0 = std::min(int(std::floor(pos)), from - 1);
            const int i1 = std::min(i0 + 1, from - 1);
            const float f = float(pos - i0);
            t.first[std::size_t(d)] = i0;
            t.count[std::size_t(d)] = i1 - i0 + 1;
            if (i1 == i0)
                t.weight.push_back(1.0f);
            else {
                t.weight.push_back(1.0f - f);
                t.weight.push_back(f);
            }
        }
    }
    return t;
}

int level(float v)
{
    return int(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

bool qtKeepsItSerial(const QImage& image, QImage::Format format)
{
    return !perPixel(image.format(), format) || qsizetype(image.width()) * image.height() < 2 * QtSerialPixels;
}

// Converts source's rows band by band into the rows at `to` (which may be source's own
// memory: each band is read whole before its rows are written). False when a band's
// conversion cannot be allocated.
bool convertBands(const QImage& source, QImage::Format format, uchar* to, qsizetype toLine)
{
    const int w = source.width(), h = source.height();
    const int bandRows = int(std::max<qsizetype>(1, QtSerialPixels / w));
    const QList<QRgb> table = source.colorTable();
    std::atomic<bool> failed{false};
    overBands(h, qsizetype(w) * h, [&](int first, int end) {
        for (int y = first; y < end && !failed.load(std::memory_order_relaxed); y += bandRows) {
            const int rows = std::min(bandRows, end - y);
            QImage band(source.constScanLine(y), w, rows, source.bytesPerLine(), source.format());
            if (!table.isEmpty())
                band.setColorTable(table);
            const QImage done = band.convertToFormat(format);
            if (done.isNull()) {
                failed = true;
                return;
            }
            const auto bytes = std::size_t(std::min(done.bytesPerLine(), toLine));
            for (int r = 0; r < rows; ++r)
                std::memcpy(to + qsizetype(y + r) * toLine, done.constScanLine(r), bytes);
        }
    });
    return !failed;
}

} // namespace

QImage convertedImage(const QImage& image, QImage::Format format)
{
    if (image.isNull() || image.format() == format)
        return image;
    if (qtKeepsItSerial(image, format))
        return image.convertToFormat(format);
    QImage out(image.size(), format);
    if (out.isNull())
        return out;
    copyImageMetadata(out, image);
    return convertBands(image, format, out.bits(), out.bytesPerLine()) ? out : QImage();
}

QImage convertedImage(QImage&& image, QImage::Format format)
{
    if (image.isNull() || image.format() == format)
        return std::move(image);
    if (qtKeepsItSerial(image, format))
        return std::move(image).convertToFormat(format);
    if (!image.isDetached() || QImage(1, 1, format).depth() != image.depth() || !image.colorTable().isEmpty())
        return convertedImage(std::as_const(image), format);
    // The converted rows overwrite the rows they came from; the picture is then relabelled
    // in the new format over the same memory.
    uchar* bits = image.bits();
    const QImage source(static_cast<const uchar*>(bits), image.width(), image.height(), image.bytesPerLine(),
                        image.format());
    if (!convertBands(source, format, bits, image.bytesPerLine()) || !image.reinterpretAsFormat(format))
        return {};
    return std::move(image);
}

QImage smoothScaled(const QImage& image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    const bool alpha = image.hasAlphaChannel();
    const QImage src = convertedImage(image, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (src.isNull())
        return {};
    if (src.size() == size)
        return src;
    QImage out(size, src.format());
    if (out.isNull())
        return out;
    copyImageMetadata(out, image);
    const int sw = src.width(), dw = size.width(), dh = size.height();
    const AxisTaps xs = tapsFor(sw, dw), ys = tapsFor(src.height(), dh);
    // Written through the raw rows: scanLine() on a shared QImage is not for several threads.
    uchar* const outBits = out.bits();
    const qsizetype outLine = out.bytesPerLine();
    std::atomic<bool> failed{false};
    overBands(dh, qsizetype(sw) * src.height(), [&](int first, int end) {
        std::vector<float> line;
        try {
            line.resize(std::size_t(sw) * 4);
        } catch (const std::bad_alloc&) {
            failed = true;
            return;
        }
        if (failed.load(std::memory_order_relaxed))
            return;
        for (int y = first; y < end; ++y) {
            // The source rows this target row covers, weighted, summed into one line.
            std::fill(line.begin(), line.end(), 0.0f);
            const int y0 = ys.first[std::size_t(y)], ny = ys.count[std::size_t(y)];
            const float* wy = ys.weight.data() + ys.start[std::size_t(y)];
            for (int j = 0; j < ny; ++j) {
                const auto* row = reinterpret_cast<const QRgb*>(src.constScanLine(y0 + j));
                const float k = wy[j];
                float* acc = line.data();
                for (int x = 0; x < sw; ++x, acc += 4) {
                    const QRgb p = row[x];
                    acc[0] += k * float(qAlpha(p));
                    acc[1] += k * float(qRed(p));
                    acc[2] += k * float(qGreen(p));
                    acc[3] += k * float(qBlue(p));
                }
            }
            auto* to = reinterpret_cast<QRgb*>(outBits + qsizetype(y) * outLine);
            for (int x = 0; x < dw; ++x) {
                const int x0 = xs.first[std::size_t(x)], nx = xs.count[std::size_t(x)];
                const float* wx = xs.weight.data() + xs.start[std::size_t(x)];
                float c[4] = {0, 0, 0, 0};
                for (int i = 0; i < nx; ++i) {
                    const float* p = line.data() + std::size_t(x0 + i) * 4;
                    for (int n = 0; n < 4; ++n)
                        c[n] += wx[i] * p[n];
                }
                // Premultiplied levels never exceed their alpha, whatever the rounding.
                const int a = alpha ? level(c[0]) : 255;
                to[x] = qRgba(std::min(level(c[1]), a), std::min(level(c[2]), a), std::min(level(c[3]), a), a);
            }
        }
    });
    return failed ? QImage() : out;
}

} // namespace duo
