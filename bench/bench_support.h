// What every benchmark here shares: the 6000 x 4000 test picture, the memcpy reference and
// the measuring loop. An operation that reads R bytes and writes W bytes is set against a
// memcpy of (R + W) / 2 bytes, which reads and writes as much in total. The memcpy runs in
// every iteration right after the operation, on exactly that byte count, so that both see
// the same machine state; the counter x_memcpy is the ratio of the two sums. The argument
// "threads" is 1, or 0 for the operations' default thread count; the memcpy always runs on
// one thread.
#pragma once

#include <chrono>
#include <cstring>
#include <memory>

#include <benchmark/benchmark.h>

#include <QImage>

#include "image_fun/image_fun.h"

namespace duo::bench {

inline constexpr int W = 6000;
inline constexpr int H = 4000;
// One picture's raster.
inline constexpr std::size_t PictureBytes = std::size_t{W} * H * 4;

using Clock = std::chrono::steady_clock;

inline double secondsOf(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A W x H picture whose channels all vary, so that no operation meets a constant.
inline QImage photo(int seed)
{
    QImage img(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < W; ++x)
            line[x] = 0xff000000u | (static_cast<unsigned>(x * 7 + seed) & 0xffu) << 16
                      | (static_cast<unsigned>(y * 3 + x) & 0xffu) << 8 | (static_cast<unsigned>(x ^ y) & 0xffu);
    }
    return img;
}

// Two buffers of exactly the bytes measured, written before they are timed so that page
// faults are not part of the figure (the operations reuse their rasters too).
class MemcpyReference {
public:
    explicit MemcpyReference(std::size_t bytes) : bytes_(bytes), from_(new char[bytes]), to_(new char[bytes])
    {
        std::memset(from_.get(), 1, bytes_);
        std::memset(to_.get(), 2, bytes_);
    }
    double run()
    {
        const auto t0 = Clock::now();
        std::memcpy(to_.get(), from_.get(), bytes_);
        benchmark::ClobberMemory();
        return secondsOf(t0);
    }

private:
    std::size_t bytes_;
    std::unique_ptr<char[]> from_, to_;
};

// Runs op under manual timing, prepare() untimed before each run, and after each run the
// memcpy of bytesMoved; reports the ratio of the sums.
template <class Prepare, class Op>
void measure(benchmark::State& state, std::size_t bytesMoved, Prepare prepare, Op op)
{
    SetPixelThreads(static_cast<int>(state.range(0)));
    MemcpyReference reference(bytesMoved);
    // One untimed run first: the outputs' first rasters cost page faults that later runs,
    // like later clicks in the program, reuse.
    prepare();
    op();
    reference.run();
    double opTotal = 0;
    double copyTotal = 0;
    for (auto _ : state) {
        prepare();
        const auto t0 = Clock::now();
        op();
        const double s = secondsOf(t0);
        state.SetIterationTime(s);
        opTotal += s;
        copyTotal += reference.run();
    }
    SetPixelThreads(0);
    const auto n = static_cast<double>(state.iterations());
    state.counters["x_memcpy"] = opTotal / copyTotal;
    state.counters["memcpy_ms"] = copyTotal / n * 1e3;
    state.counters["threads_used"] = state.range(0) == 0 ? PixelThreads() : state.range(0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytesMoved * 2));
}

inline void threadArgs(benchmark::internal::Benchmark* b)
{
    b->ArgName("threads")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace duo::bench
