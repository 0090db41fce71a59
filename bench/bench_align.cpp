// SPDX-License-Identifier: GPL-3.0-or-later
// Times the stereo alignment of a 6000 x 4000 pair (features on the reduced copies, the
// refinement at full resolution, both eyes resampled; once with a keystone rectified) against OpenCV's own SIFT
// detection on the same reduced grey copies of both eyes, which is the floor of what the estimate costs. Counter
// x_sift: the alignment's median time over that of the detection alone.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <QPointF>
#include <QRectF>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_support.h"
#include "image_fun/stereo_align.h"
#include "platform/picture/work_pool.h"

namespace {

using namespace duo;
using namespace duo::bench;

// A textured stereo pair of W x H: value noise at three scales on a near box, a middle one
// and the background, each at its own horizontal parallax (right x minus left x: negative in
// front), both eyes sampling the same continuous texture. The left eye is then rolled by a
// degree about the centre, made 2 % larger and moved 9 pixels right and 14 lower; keystoned,
// it is also divided by (1 + gx x) about the centre, which makes one side taller than the
// other and calls for the rectification.
double lattice(int i, int j, unsigned seed)
{
    unsigned h = unsigned(i) * 73856093u ^ unsigned(j) * 19349663u ^ seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return double(h & 0xffff) / 65536.0;
}

double noise(double x, double y, unsigned seed)
{
    const double fx0 = std::floor(x), fy0 = std::floor(y);
    const int i = int(fx0), j = int(fy0);
    const double fx = (x - fx0) * (x - fx0) * (3 - 2 * (x - fx0));
    const double fy = (y - fy0) * (y - fy0) * (3 - 2 * (y - fy0));
    return (lattice(i, j, seed) * (1 - fx) + lattice(i + 1, j, seed) * fx) * (1 - fy)
        + (lattice(i, j + 1, seed) * (1 - fx) + lattice(i + 1, j + 1, seed) * fx) * fy;
}

QRgb texture(double x, double y, unsigned seed)
{
    // Detail about 20 pixels across, as a photo's at this size.
    x /= 4;
    y /= 4;
    const double v =
        0.5 * noise(x / 5, y / 5, seed) + 0.3 * noise(x / 11, y / 11, seed + 1) + 0.2 * noise(x / 29, y / 29, seed + 2);
    const int level = std::clamp(int(255 * (1.6 * v - 0.3)), 0, 255);
    return qRgb(level, std::clamp(int(level * (0.6 + 0.4 * noise(x / 40, y / 40, seed + 3))), 0, 255), 255 - level / 2);
}

struct Layer {
    QRectF area; // where the right eye sees it
    double parallax;
    unsigned seed;
};

QImage eye(bool leftEye, double gx)
{
    const double k = W / 640.0;
    const Layer layers[] = {{QRectF(80 * k, 90 * k, 170 * k, 150 * k), -12 * k, 11},
                            {QRectF(360 * k, 220 * k, 200 * k, 180 * k), 2 * k, 23},
                            {QRectF(-1e9, -1e9, 2e9, 2e9), 8 * k, 37}};
    const QPointF centre((W - 1) / 2.0, (H - 1) / 2.0);
    const double t = std::numbers::pi / 180, c = std::cos(t) / 1.02, s = std::sin(t) / 1.02;
    const QPointF move(1 * k, 1.5 * k);
    QImage img(W, H, QImage::Format_RGB32);
    if (img.isNull())
        qFatal("no memory for the benchmark's pair");
    uchar* const bits = img.bits();
    const auto stride = static_cast<std::size_t>(img.bytesPerLine());
    parallelFor(H, [&](int y) {
        auto* row = reinterpret_cast<QRgb*>(bits + stride * static_cast<std::size_t>(y));
        for (int x = 0; x < W; ++x) {
            QPointF q(x, y);
            if (leftEye) {
                // Where the left eye's pixel was before its move, in the right eye's terms.
                const QPointF kq = q - centre;
                const QPointF m = kq / (1 - gx * kq.x()) - move;
                q = centre + QPointF(c * m.x() + s * m.y(), -s * m.x() + c * m.y());
            }
            // The nearest layer that covers the point wins.
            const Layer* seen = &layers[2];
            for (const Layer& l : layers)
                if (l.area.contains(leftEye ? q + QPointF(l.parallax, 0) : q)) {
                    seen = &l;
                    break;
                }
            row[x] = texture(leftEye ? q.x() + seen->parallax : q.x(), q.y(), seen->seed);
        }
    });
    return img;
}

const std::pair<QImage, QImage>& pair(bool keystoned)
{
    if (keystoned) {
        static const std::pair<QImage, QImage> eyes{eye(false, 0), eye(true, 0.015 / W)};
        return eyes;
    }
    static const std::pair<QImage, QImage> eyes{eye(false, 0), eye(true, 0)};
    return eyes;
}

double siftOnReduced(const QImage& img)
{
    const auto t0 = Clock::now();
    const cv::Mat bgra(img.height(), img.width(), CV_8UC4, const_cast<uchar*>(img.constBits()),
                       size_t(img.bytesPerLine()));
    cv::Mat grey, small;
    cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
    const double f = double(std::max(img.width(), img.height())) / AlignWorkingSize;
    cv::resize(grey, small, cv::Size(int(img.width() / f), int(img.height() / f)), 0, 0, cv::INTER_AREA);
    std::vector<cv::KeyPoint> points;
    cv::SIFT::create()->detect(small, points);
    benchmark::DoNotOptimize(points.data());
    return secondsOf(t0);
}

// Argument 1: the keystoned pair.
void BM_AlignPair(benchmark::State& state)
{
    const bool keystoned = state.range(0) != 0;
    const auto& [right, left] = pair(keystoned);
    std::vector<double> aligns, sifts;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const StereoAlignment a = estimateStereoAlignment(right, left);
        const AlignedPair out = applyStereoAlignment(right, left, a);
        const double t = secondsOf(t0);
        if (!a.ok() || !out.ok() || a.rectified != keystoned) {
            state.SkipWithError("the pair was not aligned");
            return;
        }
        benchmark::DoNotOptimize(out.left.constBits());
        state.SetIterationTime(t);
        aligns.push_back(t);
        sifts.push_back(siftOnReduced(right) + siftOnReduced(left));
    }
    state.counters["ms"] = median(aligns) * 1e3;
    state.counters["x_sift"] = median(aligns) / median(sifts);
}
BENCHMARK(BM_AlignPair)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(Iterations);

} // namespace
