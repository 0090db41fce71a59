// Times each image operation, and the render's whole sequence, on 6000 x 4000 pictures
// against a plain memcpy that moves as much memory (bench_support.h says how).
#include "bench/bench_support.h"
#include "image_fun/anaglyph.h"
#include "image_fun/image_fun.h"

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
    const Picture full(photo(1));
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

// The render of a pair with "Blue/Red" glasses at offset (5, 3), from the channel surfaces
// that the loads made. The bytes its steps must move, with A = (W - 5) x (H - 3) pixels of
// 4 bytes and M = the W x H - A pixels of the margin the first merge does not write:
//  - the right picture into the main surface: shared, none;
//  - the shifted merge of green and blue: reads 2 A, writes A, and keeps the margin as the
//    right picture shows it (reads and writes M);
//  - the main image into the scratch surface: shared, none;
//  - the trim: the kept A read and written once; main takes the result shared;
//  - the merge of red and the trimmed part: reads 2 A, writes A.
// That is 8 A + 2 M read or written, set against a memcpy of 4 A + M bytes.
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
    constexpr std::size_t A = std::size_t{W - dx} * (H - dy) * 4;
    constexpr std::size_t M = PictureBytes - A;
    auto prepare = [&] {
        if (!fresh)
            return;
        main = PictureSurface();
        scratch = PictureSurface();
        PictureSurface::releaseSpareRasters();
    };
    measure(state, 4 * A + M, prepare, [&] {
        ComposeAnaglyph(main, scratch, right, rightRed, leftGreen, leftBlue, dx, dy);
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

BENCHMARK_MAIN();
