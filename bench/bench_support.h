// SPDX-License-Identifier: GPL-3.0-or-later
// What every benchmark here shares: the 6000 x 4000 test picture, the two references and the
// measuring loop.
//  - memcpy: an operation that reads R bytes and writes W bytes is set against a memcpy of
//    (R + W) / 2 bytes, which reads and writes as much in total.
//  - minimal pass: one pass that reads the planes the result is made of and writes the
//    planes it consists of, each once: the least memory the operation could move at all.
// Both references run on rasters from the operations' own allocator (platform/picture/raster_alloc:
// huge-page blocks), written before they are timed, and with the operations' thread count,
// over as many row bands on the same work pool. Every iteration times the operation and
// then each reference, so that all see the same machine state; the counters are ratios of
// medians, so that one stalled iteration on a busy machine does not make the figure.
// The argument "threads" is 1, or 0 for the operations' default thread count.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <benchmark/benchmark.h>

#include <QImage>

#include "image_fun/image_fun.h"
#include "platform/picture/raster_alloc.h"
#include "platform/picture/work_pool.h"

namespace duo::bench {

inline constexpr int W = 6000;
inline constexpr int H = 4000;
// One picture's raster.
inline constexpr std::size_t PictureBytes = std::size_t{W} * H * 4;

// Iterations of every case; the figures are their medians.
inline constexpr int Iterations = 7;

using Clock = std::chrono::steady_clock;

inline double secondsOf(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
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

// A raster of at least `bytes` from the operations' allocator, every page already written.
inline QImage warmRaster(std::size_t bytes, int fill)
{
    const auto rowBytes = std::size_t{W} * 4;
    QImage img = takeSpareRaster(W, static_cast<int>((bytes + rowBytes - 1) / rowBytes));
    if (!img.isNull())
        std::memset(img.bits(), fill, static_cast<std::size_t>(img.sizeInBytes()));
    return img;
}

// Runs body(first, end) over `threads` bands of [0, bytes) at once on the work pool, as the
// operations run their row bands.
template <class Body>
void overBands(std::size_t bytes, int threads, Body body)
{
    const int bands = std::max(1, threads);
    // Bands of whole cache lines, so that no two threads write one line.
    auto edge = [&](int i) { return bytes * static_cast<std::size_t>(i) / static_cast<std::size_t>(bands) / 64 * 64; };
    if (bands == 1) {
        body(std::size_t{0}, bytes);
        return;
    }
    parallelFor(bands, [&](int i) { body(edge(i), i + 1 == bands ? bytes : edge(i + 1)); });
}

// A memcpy of exactly the bytes measured, over the operations' thread count. Held in
// rasters of at most one picture each (no raster may exceed the picture limit), copied one
// after the other, each over all the bands.
class MemcpyReference {
public:
    explicit MemcpyReference(std::size_t bytes)
    {
        for (std::size_t at = 0; at < bytes; at += PictureBytes) {
            const std::size_t n = std::min(PictureBytes, bytes - at);
            chunks_.push_back({n, warmRaster(n, 1), warmRaster(n, 2)});
        }
    }
    [[nodiscard]] bool ok() const
    {
        for (const Chunk& c : chunks_)
            if (c.from.isNull() || c.to.isNull())
                return false;
        return true;
    }
    double run(int threads)
    {
        const auto t0 = Clock::now();
        for (Chunk& c : chunks_) {
            const uchar* from = c.from.constBits();
            uchar* to = c.to.bits();
            overBands(c.bytes, threads, [&](std::size_t a, std::size_t b) { std::memcpy(to + a, from + a, b - a); });
        }
        benchmark::ClobberMemory();
        return secondsOf(t0);
    }

private:
    struct Chunk {
        std::size_t bytes;
        QImage from, to;
    };
    std::vector<Chunk> chunks_;
};

// What a result is made of at the least: `reads` planes read and `writes` planes written,
// each of `bytes` (at most a picture), in one pass (every written word depends on every
// plane read).
struct Planes {
    int reads;
    int writes;
    std::size_t bytes;
};

// The minimal pass over such planes. Its stores bypass the caches, as the operations' stores
// of whole pictures do; a store through the caches would cost a read of every line written.
class MinimalPass {
public:
    explicit MinimalPass(Planes p) : planes_(p)
    {
        for (int i = 0; i < p.reads; ++i)
            sources_.push_back(warmRaster(p.bytes, i + 1));
        for (int i = 0; i < p.writes; ++i)
            targets_.push_back(warmRaster(p.bytes, 0));
    }
    [[nodiscard]] bool ok() const
    {
        for (const QImage& i : sources_)
            if (i.isNull())
                return false;
        for (const QImage& i : targets_)
            if (i.isNull())
                return false;
        return true;
    }
    double run(int threads)
    {
        std::vector<const uchar*> from;
        std::vector<uchar*> to;
        for (const QImage& i : sources_)
            from.push_back(i.constBits());
        for (QImage& i : targets_)
            to.push_back(i.bits());
        const auto t0 = Clock::now();
        overBands(planes_.bytes / 64 * 64, threads, [&](std::size_t a, std::size_t b) { pass(from, to, a, b); });
        benchmark::ClobberMemory();
        return secondsOf(t0);
    }

private:
    static void pass(const std::vector<const uchar*>& from, const std::vector<uchar*>& to, std::size_t a, std::size_t b)
    {
#if defined(__SSE2__)
        // A cache line a step, so that the loop's own work stays far below the memory's.
        for (std::size_t at = a; at < b; at += 64) {
            __m128i v0 = _mm_setzero_si128(), v1 = v0, v2 = v0, v3 = v0;
            for (const uchar* s : from) {
                const auto* in = reinterpret_cast<const __m128i*>(s + at);
                v0 = _mm_or_si128(v0, _mm_load_si128(in));
                v1 = _mm_or_si128(v1, _mm_load_si128(in + 1));
                v2 = _mm_or_si128(v2, _mm_load_si128(in + 2));
                v3 = _mm_or_si128(v3, _mm_load_si128(in + 3));
            }
            for (uchar* d : to) {
                auto* out = reinterpret_cast<__m128i*>(d + at);
                _mm_stream_si128(out, v0);
                _mm_stream_si128(out + 1, v1);
                _mm_stream_si128(out + 2, v2);
                _mm_stream_si128(out + 3, v3);
                v0 = _mm_add_epi8(v0, _mm_set1_epi8(1));
            }
        }
        _mm_sfence();
#else
        for (std::size_t at = a; at < b; at += 8) {
            std::uint64_t v = 0;
            for (const uchar* s : from) {
                std::uint64_t w;
                std::memcpy(&w, s + at, 8);
                v |= w;
            }
            for (uchar* d : to) {
                std::memcpy(d + at, &v, 8);
                ++v;
            }
        }
#endif
    }

    Planes planes_;
    std::vector<QImage> sources_, targets_;
};

// Runs op under manual timing, prepare() untimed before each run, and after each run the
// memcpy of bytesMoved and the minimal pass over `least`, all with the same thread count.
// Counters: ms (the operation's median), first_ms (the run before them), x_memcpy and x_minimal (the operation's median
// over each reference's), their medians and the slowest run (max_ms) for a stall to show.
template <class Prepare, class Op>
void measure(benchmark::State& state, std::size_t bytesMoved, Planes least, Prepare prepare, Op op)
{
    setOperationThreads(static_cast<int>(state.range(0)));
    const int threads = operationThreads();
    MemcpyReference reference(bytesMoved);
    MinimalPass minimal(least);
    if (!reference.ok() || !minimal.ok()) {
        state.SkipWithError("no memory for the references");
        setOperationThreads(0);
        return;
    }
    // One run first, outside the median: the outputs' first rasters may cost page faults
    // that later runs, like later clicks in the program, reuse (BM_FirstTouch shows that
    // cost). Its time is reported as first_ms, so that a first click that waits shows.
    prepare();
    const auto first = Clock::now();
    op();
    const double firstRun = secondsOf(first);
    std::vector<double> ops, copies, passes;
    for (auto _ : state) {
        prepare();
        const auto t0 = Clock::now();
        op();
        const double s = secondsOf(t0);
        state.SetIterationTime(s);
        ops.push_back(s);
        copies.push_back(reference.run(threads));
        passes.push_back(minimal.run(threads));
    }
    setOperationThreads(0);
    const double opMedian = median(ops);
    state.counters["ms"] = opMedian * 1e3;
    state.counters["first_ms"] = firstRun * 1e3;
    state.counters["max_ms"] = *std::max_element(ops.begin(), ops.end()) * 1e3;
    state.counters["x_memcpy"] = opMedian / median(copies);
    state.counters["memcpy_ms"] = median(copies) * 1e3;
    state.counters["x_minimal"] = opMedian / median(passes);
    state.counters["minimal_ms"] = median(passes) * 1e3;
    state.counters["threads_used"] = threads;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytesMoved * 2));
}

inline void threadArgs(benchmark::internal::Benchmark* b)
{
    b->ArgName("threads")->Arg(1)->Arg(0)->UseManualTime()->Iterations(Iterations)->Unit(benchmark::kMillisecond);
}

} // namespace duo::bench
