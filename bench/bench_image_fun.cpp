// SPDX-License-Identifier: GPL-3.0-or-later
// Times each image operation, and the render's whole sequence, on 6000 x 4000 pictures
// against a memcpy that moves as much memory and the minimal pass (bench_support.h says
// how), and what the first touch of a fresh raster costs.
#include <sys/mman.h>

#include "bench/bench_support.h"
#include "image_fun/anaglyph.h"
#include "image_fun/image_fun.h"
#include "platform/picture/raster_alloc.h"

namespace {

using namespace duo;
using namespace duo::bench;

PictureSurface surfaceWith(const QImage& img)
{
    PictureSurface s;
    s.setPicture(Picture(img));
    return s;
}

void BM_SplitChannels(benchmark::State& state)
{
    const PictureSurface source = surfaceWith(photo(1));
    PictureSurface red, green, blue;
    measure(
        state, (PictureBytes + 3 * PictureBytes) / 2, {1, 3, PictureBytes}, [] {},
        [&] { benchmark::DoNotOptimize(SplitChannels(source, red, green, blue)); });
}

// The render's second merge: a red channel plus the trimmed green and blue, at (0, 0).
void BM_MergeChannels(benchmark::State& state)
{
    const PictureSurface red = surfaceWith(photo(1));
    const PictureSurface center = surfaceWith(photo(2));
    PictureSurface target = surfaceWith(photo(3));
    measure(
        state, (2 * PictureBytes + PictureBytes) / 2, {2, 1, PictureBytes}, [] {},
        [&] { benchmark::DoNotOptimize(MergeChannels(target, &red, &center, nullptr, 0, 0)); });
}

// "Combine R/L"'s third merge: the target is also a source.
void BM_MergeChannelsIntoSource(benchmark::State& state)
{
    const PictureSurface main = surfaceWith(photo(1));
    PictureSurface center = surfaceWith(photo(2));
    (void)center.writableRaster();
    measure(
        state, (2 * PictureBytes + PictureBytes) / 2, {2, 1, PictureBytes}, [] {},
        [&] { benchmark::DoNotOptimize(MergeChannels(center, &main, &center, nullptr, 0, 0)); });
}

void BM_TrimByOffset(benchmark::State& state)
{
    const Picture full(photo(1));
    PictureSurface trimmed, main;
    const int dx = 6, dy = 4;
    const std::size_t kept = std::size_t{W - dx} * (H - dy) * 4;
    measure(
        state, kept, {1, 1, kept}, [&] { trimmed.setPicture(full); },
        [&] { benchmark::DoNotOptimize(TrimByOffset(trimmed, main, dx, dy)); });
}

void BM_ShiftColors(benchmark::State& state)
{
    const PictureSurface source = surfaceWith(photo(1));
    PictureSurface red, green, blue;
    (void)SplitChannels(source, red, green, blue);
    PictureSurface target = surfaceWith(photo(2));
    measure(
        state, (3 * PictureBytes + PictureBytes) / 2, {3, 1, PictureBytes}, [] {},
        [&] { benchmark::DoNotOptimize(ShiftColors(target, red, green, blue, 20, -30, 40)); });
}

void BM_SplitHalves(benchmark::State& state)
{
    const PictureSurface source = surfaceWith(photo(1));
    PictureSurface right, left;
    // Each output is (W / 2 - 2) x H of the source, read once and written once.
    const std::size_t half = std::size_t{W / 2 - 2} * H * 4;
    measure(
        state, 2 * half, {1, 1, 2 * half}, [] {}, [&] { benchmark::DoNotOptimize(SplitHalves(source, right, left)); });
}

void BM_CropCopy(benchmark::State& state)
{
    const PictureSurface source = surfaceWith(photo(1));
    PictureSurface dest;
    const std::size_t kept = std::size_t{5000 - 4} * (3000 - 4) * 4;
    measure(
        state, kept, {1, 1, kept}, [] {},
        [&] { benchmark::DoNotOptimize(CropCopy(source, dest, 500, 400, 5499, 3399)); });
}

// The render of a pair with "Blue/Red" glasses at offset (5, 3), from the channel surfaces
// that the loads made. Both references are the least a render must move: its three channel
// planes read and the anaglyph written, once each (a memcpy of 2 pictures, a minimal pass of
// three planes into one); what the sequence of merges and the trim move beyond that counts
// against it.
// BM_RenderFresh is the same render with no spare raster to reuse, as the first render after
// pictures of new sizes: there the first touch of every new raster's pages counts too.
void render(benchmark::State& state, bool fresh)
{
    constexpr std::int16_t dx = 5, dy = 3;
    PictureSurface right = surfaceWith(photo(1));
    const PictureSurface left = surfaceWith(photo(2));
    PictureSurface rightRed, rightGreen, rightBlue, leftRed, leftGreen, leftBlue;
    (void)SplitChannels(right, rightRed, rightGreen, rightBlue);
    (void)SplitChannels(left, leftRed, leftGreen, leftBlue);
    PictureSurface main, scratch;
    auto prepare = [&] {
        if (!fresh)
            return;
        main = PictureSurface();
        scratch = PictureSurface();
        PictureSurface::releaseSpareRasters();
    };
    measure(state, 2 * PictureBytes, {3, 1, PictureBytes}, prepare, [&] {
        composeAnaglyph(main, scratch, right, rightRed, leftGreen, leftBlue, dx, dy);
        benchmark::DoNotOptimize(main.raster().constBits());
    });
}

void BM_Render(benchmark::State& state)
{
    render(state, false);
}

void BM_RenderFresh(benchmark::State& state)
{
    render(state, true);
}

// What a fresh process pays for each picture it makes: a raster from a new block of the
// allocator (mapped, its pages not yet touched) written once, against the same write into
// a raster whose pages are there already, on as many threads as the operations use. The
// other cases leave this out (their untimed first run touches every raster); it is what
// the first render or command after a start or at a new picture size pays on top.
// Counters: fresh_ms and warm_ms (medians), x_warm their ratio; ordinary_ms and
// x_warm_ordinary the same for a fresh mapping of ordinary 4 KB pages, as a plain heap
// allocation of that size gets.
void BM_FirstTouch(benchmark::State& state)
{
    setOperationThreads(static_cast<int>(state.range(0)));
    const int threads = operationThreads();
    setOperationThreads(0);
    QImage warm = warmRaster(PictureBytes, 1);
    if (warm.isNull()) {
        state.SkipWithError("no memory for the raster");
        return;
    }
    auto write = [&](QImage& img) {
        uchar* bits = img.bits();
        const auto t0 = Clock::now();
        overBands(PictureBytes, threads, [&](std::size_t a, std::size_t b) { std::memset(bits + a, 3, b - a); });
        benchmark::ClobberMemory();
        return secondsOf(t0);
    };
    // The same on ordinary pages: a mapping the kernel fills 4 KB at a time.
    auto writeOrdinary = [&] {
        void* p = mmap(nullptr, PictureBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return 0.0;
#if defined(MADV_NOHUGEPAGE)
        (void)madvise(p, PictureBytes, MADV_NOHUGEPAGE);
#endif
        auto* bits = static_cast<uchar*>(p);
        const auto t0 = Clock::now();
        overBands(PictureBytes, threads, [&](std::size_t a, std::size_t b) { std::memset(bits + a, 3, b - a); });
        benchmark::ClobberMemory();
        const double s = secondsOf(t0);
        munmap(p, PictureBytes);
        return s;
    };
    std::vector<double> fresh, again, ordinary;
    for (auto _ : state) {
        // The last iteration's block back to the system, so that this one is new.
        releaseSpareRasters();
        const std::uint64_t allocated = spareRasterStats().allocated;
        QImage img = takeSpareRaster(W, H);
        if (img.isNull() || spareRasterStats().allocated == allocated) {
            state.SkipWithError("no new raster");
            return;
        }
        const double s = write(img);
        state.SetIterationTime(s);
        fresh.push_back(s);
        again.push_back(write(warm));
        ordinary.push_back(writeOrdinary());
    }
    releaseSpareRasters();
    state.counters["fresh_ms"] = median(fresh) * 1e3;
    state.counters["warm_ms"] = median(again) * 1e3;
    state.counters["x_warm"] = median(fresh) / median(again);
    state.counters["ordinary_ms"] = median(ordinary) * 1e3;
    state.counters["x_warm_ordinary"] = median(ordinary) / median(again);
    state.counters["threads_used"] = threads;
}

} // namespace

BENCHMARK(BM_SplitChannels)->Apply(threadArgs);
BENCHMARK(BM_MergeChannels)->Apply(threadArgs);
BENCHMARK(BM_MergeChannelsIntoSource)->Apply(threadArgs);
BENCHMARK(BM_TrimByOffset)->Apply(threadArgs);
BENCHMARK(BM_ShiftColors)->Apply(threadArgs);
BENCHMARK(BM_SplitHalves)->Apply(threadArgs);
BENCHMARK(BM_CropCopy)->Apply(threadArgs);
BENCHMARK(BM_Render)->Apply(threadArgs);
BENCHMARK(BM_RenderFresh)->Apply(threadArgs);
BENCHMARK(BM_FirstTouch)->Apply(threadArgs);

BENCHMARK_MAIN();
