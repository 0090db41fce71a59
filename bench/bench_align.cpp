// Times the stereo alignment of a 6000 x 4000 pair (features on the reduced copies, the
// refinement at full resolution, both eyes resampled; once with a keystone rectified) against OpenCV's own SIFT
// detection on the same reduced grey copies of both eyes, which is the floor of what the estimate costs. Counter
// x_sift: the alignment's time over that of the detection alone.
#include <algorithm>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_support.h"
#include "image_fun/stereo_align.h"
#include "tests/support/stereo_scene.h"

namespace {

using namespace duo;
using namespace duo::bench;

// The test scene at 24 megapixels, its layers and texture scaled up, the left eye rolled
// by a degree, 2 % larger and 14 pixels lower; keystoned, also one side 1.5 % taller than
// the other, which calls for the rectification.
const std::pair<QImage, QImage>& pair(bool keystoned)
{
    auto make = [](double gx) {
        const test::StereoScene s = test::enlarged(test::layeredScene({1, 1.02, 1, 1.5, gx, 0}), W, H, 4);
        return std::pair{s.right(), s.left()};
    };
    if (keystoned) {
        static const std::pair<QImage, QImage> eyes = make(0.015 / 640);
        return eyes;
    }
    static const std::pair<QImage, QImage> eyes = make(0);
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
    double align = 0, sift = 0;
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
        align += t;
        sift += siftOnReduced(right) + siftOnReduced(left);
    }
    state.counters["x_sift"] = align / sift;
}
BENCHMARK(BM_AlignPair)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
