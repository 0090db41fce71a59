// SPDX-License-Identifier: GPL-3.0-or-later
// Times LoadPicture on a 6000 x 4000 JPEG file against libjpeg-turbo decoding the same bytes
// into a buffer written before. Both run in every repetition, in alternating order, so
// that the ratio x_libjpeg (of the medians) compares like with like. The argument "pooled" is 1 when the
// loaded pictures cycle through a surface, as in the program, so that each load decodes
// into a spare raster; 0 frees the spare rasters before each load (a fresh raster).
#include <algorithm>
#include <chrono>
#include <vector>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include "bench/bench_support.h"
#include "platform/formats/picturefile.h"
#include "platform/picture/surface.h"

namespace {

using namespace duo;
using namespace duo::bench;

// A photo-like picture: smooth gradients with some grain, so the JPEG is of a usual size.
QByteArray photoJpeg()
{
    QImage img(W, H, QImage::Format_RGB32);
    unsigned seed = 1;
    for (int y = 0; y < H; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < W; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int grain = int((seed >> 16) & 15);
            line[x] = qRgb((x / 24 + grain) & 0xff, (y / 16 + x / 40 + grain) & 0xff, ((x ^ y) / 32 + grain) & 0xff);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    if (!writer.write(img))
        qFatal("the benchmark's JPEG could not be made: %s", qPrintable(writer.errorString()));
    return bytes;
}

// libjpeg-turbo alone: the same bytes into a warm buffer, in the pixel layout the program
// keeps (BGRA, that is Format_RGB32).
void decodeReference(const QByteArray& bytes, QImage& into)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&d);
    const std::size_t stride = std::size_t(d.output_width) * 4;
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = into.bits() + std::size_t(d.output_scanline) * stride;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
}

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

void BM_LoadJpeg(benchmark::State& state)
{
    const bool pooled = state.range(0) != 0;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    const QByteArray bytes = photoJpeg();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            state.SkipWithError("cannot write the test file");
            return;
        }
    }
    // From the loads' own allocator, as their rasters are.
    QImage warm = warmRaster(PictureBytes, 1);
    if (warm.isNull()) {
        state.SkipWithError("no memory for the reference");
        return;
    }
    PictureSurface shown;
    auto loadOnce = [&] {
        if (!pooled)
            PictureSurface::releaseSpareRasters();
        PictureLoad load = LoadPicture(path);
        benchmark::DoNotOptimize(load.picture.image().constBits());
        return load;
    };
    // Untimed: the file's pages in the cache, and the picture shown plus one spare raster,
    // as after the first two loads in the program.
    shown.setPicture(loadOnce().picture);
    shown.setPicture(loadOnce().picture);
    decodeReference(bytes, warm);

    std::vector<double> loads, references;
    bool referenceFirst = false;
    for (auto _ : state) {
        double loadTime = 0;
        double referenceTime = 0;
        auto reference = [&] {
            const auto t0 = Clock::now();
            decodeReference(bytes, warm);
            benchmark::ClobberMemory();
            referenceTime = seconds(t0, Clock::now());
        };
        if (referenceFirst)
            reference();
        {
            const auto t0 = Clock::now();
            PictureLoad load = loadOnce();
            loadTime = seconds(t0, Clock::now());
            if (!load.ok()) {
                state.SkipWithError(qPrintable(load.message));
                return;
            }
            // The picture is shown in place of the last one, whose raster becomes spare.
            shown.setPicture(load.picture);
        }
        if (!referenceFirst)
            reference();
        referenceFirst = !referenceFirst;
        state.SetIterationTime(loadTime);
        loads.push_back(loadTime);
        references.push_back(referenceTime);
    }
    state.counters["ms"] = median(loads) * 1e3;
    state.counters["max_ms"] = *std::max_element(loads.begin(), loads.end()) * 1e3;
    state.counters["x_libjpeg"] = median(loads) / median(references);
    state.counters["libjpeg_ms"] = median(references) * 1e3;
}

} // namespace

BENCHMARK(BM_LoadJpeg)
    ->ArgName("pooled")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(Iterations)
    ->Unit(benchmark::kMillisecond);
