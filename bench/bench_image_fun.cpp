// Times each image operation on a 6000 x 4000 picture against a plain memcpy that moves as
// much memory: an operation that reads R bytes and writes W bytes is set against a memcpy
// of (R + W) / 2 bytes, which reads and writes as much in total. The ratio is the counter
// x_memcpy; the argument "threads" is 1, or 0 for the operations' default thread count.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "image_fun/image_fun.h"

namespace {

using namespace duo;

constexpr int W = 6000;
constexpr int H = 4000;
constexpr std::size_t PictureBytes = std::size_t{W} * H * 4;

using Clock = std::chrono::steady_clock;

// The mean time of a memcpy of n bytes between buffers that have been written before, so
// that page faults are not part of the figure (the operations reuse their rasters too).
double memcpySeconds(std::size_t bytes)
{
    static std::map<std::size_t, double> known;
    if (auto it = known.find(bytes); it != known.end())
        return it->second;
    std::unique_ptr<char[]> from(new char[bytes]), to(new char[bytes]);
    std::memset(from.get(), 1, bytes);
    std::memset(to.get(), 2, bytes);
    std::memcpy(to.get(), from.get(), bytes);
    constexpr int Runs = 10;
    const auto t0 = Clock::now();
    for (int i = 0; i < Runs; ++i) {
        std::memcpy(to.get(), from.get(), bytes);
        benchmark::ClobberMemory();
    }
    return known[bytes] = std::chrono::duration<double>(Clock::now() - t0).count() / Runs;
}

Picture photo(int seed)
{
    QImage img(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < W; ++x)
            line[x] = 0xff000000u | (static_cast<unsigned>(x * 7 + seed) & 0xffu) << 16
                      | (static_cast<unsigned>(y * 3 + x) & 0xffu) << 8 | (static_cast<unsigned>(x ^ y) & 0xffu);
    }
    return Picture(img);
}

PictureSurface surfaceWith(const Picture& p)
{
    PictureSurface s;
    s.setPicture(p);
    return s;
}

// Runs op under manual timing, prepare() untimed before each run, and reports the ratio.
template <class Prepare, class Op>
void measure(benchmark::State& state, std::size_t bytesMoved, Prepare prepare, Op op)
{
    SetPixelThreads(static_cast<int>(state.range(0)));
    // One untimed run first: the outputs' first rasters cost page faults that later runs,
    // like later clicks in the program, reuse.
    prepare();
    op();
    double total = 0;
    for (auto _ : state) {
        prepare();
        const auto t0 = Clock::now();
        op();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        total += s;
    }
    SetPixelThreads(0);
    state.counters["x_memcpy"] = total / static_cast<double>(state.iterations()) / memcpySeconds(bytesMoved);
    state.counters["threads_used"] = static_cast<double>(state.range(0) == 0 ? PixelThreads() : state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * bytesMoved * 2));
}

void BM_SplitChannels(benchmark::State& state)
{
    const PictureSurface source = surfaceWith(photo(1));
    PictureSurface red, green, blue;
    measure(state, (PictureBytes + 3 * PictureBytes) / 2, [] {},
            [&] { benchmark::DoNotOptimize(SplitChannels(source, red, green, blue)); });
}

// The render's second merge: a red channel plus the trimmed green and blue, at (0, 0).
void BM_MergeChannels(benchmark::State& state)
{
    const PictureSurface red = surfaceWith(photo(1));
    const PictureSurface center = surfaceWith(photo(2));
    PictureSurface target = surfaceWith(photo(3));
    measure(state, (2 * PictureBytes + PictureBytes) / 2, [] {},
            [&] { benchmark::DoNotOptimize(MergeChannels(target, &red, &center, nullptr, 0, 0)); });
}

// "Combine R/L"'s third merge: the target is also a source.
void BM_MergeChannelsIntoSource(benchmark::State& state)
{
    const PictureSurface main = surfaceWith(photo(1));
    PictureSurface center = surfaceWith(photo(2));
    (void)center.writableRaster();
    measure(state, (2 * PictureBytes + PictureBytes) / 2, [] {},
            [&] { benchmark::DoNotOptimize(MergeChannels(center, &main, &center, nullptr, 0, 0)); });
}

void BM_TrimByOffset(benchmark::State& state)
{
    const Picture full = photo(1);
    PictureSurface trimmed, main;
    const int dx = 6, dy = 4;
    const std::size_t kept = std::size_t{W - dx} * (H - dy) * 4;
    measure(state, kept, [&] { trimmed.setPicture(full); },
            [&] { benchmark::DoNotOptimize(TrimByOffset(trimmed, main, dx, dy)); });
}

void BM_ShiftColors(benchmark::State& state)
{
    const PictureSurface source = surfaceWith(photo(1));
    PictureSurface red, green, blue;
    (void)SplitChannels(source, red, green, blue);
    PictureSurface target = surfaceWith(photo(2));
    measure(state, (3 * PictureBytes + PictureBytes) / 2, [] {},
            [&] { benchmark::DoNotOptimize(ShiftColors(target, red, green, blue, 20, -30, 40)); });
}

void BM_SplitHalves(benchmark::State& state)
{
    const PictureSurface source = surfaceWith(photo(1));
    PictureSurface right, left;
    // Each output is (W / 2 - 2) x H of the source, read once and written once.
    const std::size_t half = std::size_t{W / 2 - 2} * H * 4;
    measure(state, 2 * half, [] {}, [&] { benchmark::DoNotOptimize(SplitHalves(source, right, left)); });
}

void BM_CropCopy(benchmark::State& state)
{
    const PictureSurface source = surfaceWith(photo(1));
    PictureSurface dest;
    const std::size_t kept = std::size_t{5000 - 4} * (3000 - 4) * 4;
    measure(state, kept, [] {},
            [&] { benchmark::DoNotOptimize(CropCopy(source, dest, 500, 400, 5499, 3399)); });
}

// The reference itself, for the record.
void BM_memcpy(benchmark::State& state)
{
    const auto bytes = static_cast<std::size_t>(state.range(0));
    std::vector<char> from(bytes, 1), to(bytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * bytes * 2));
}

void threadArgs(benchmark::internal::Benchmark* b)
{
    b->ArgName("threads")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_SplitChannels)->Apply(threadArgs);
BENCHMARK(BM_MergeChannels)->Apply(threadArgs);
BENCHMARK(BM_MergeChannelsIntoSource)->Apply(threadArgs);
BENCHMARK(BM_TrimByOffset)->Apply(threadArgs);
BENCHMARK(BM_ShiftColors)->Apply(threadArgs);
BENCHMARK(BM_SplitHalves)->Apply(threadArgs);
BENCHMARK(BM_CropCopy)->Apply(threadArgs);
BENCHMARK(BM_memcpy)->Arg(PictureBytes)->Arg(2 * PictureBytes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
