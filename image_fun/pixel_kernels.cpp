// SPDX-License-Identifier: GPL-3.0-or-later

#include "image_fun/pixel_kernels.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "platform/picture/work_pool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define DUO_KERNEL_NAMESPACE duo::kernels::base
#include "image_fun/pixel_kernels_impl.h"

#if defined(DUO_HAVE_AVX2_KERNELS)
namespace duo::kernels::avx2 {
void split(const QRgb* s, QRgb* r, QRgb* g, QRgb* b, int n);
void splitPlanes(const QRgb* s, uchar* r, uchar* g, uchar* b, int n);
void mergePlanes(QRgb* d, const QRgb* w, const uchar* r, const uchar* g, const uchar* b, int n);
void mergeViews(QRgb* d, const QRgb* w, const QRgb* r, const QRgb* g, const QRgb* b, int n);
void merge(QRgb* d, const QRgb* const* given, int count, int n);
void shift(QRgb* d, const QRgb* r, const QRgb* g, const QRgb* b, int n, ShiftSteps steps);
} // namespace duo::kernels::avx2
#endif

namespace duo::kernels {

namespace {

struct Impl {
    decltype(&base::split) split;
    decltype(&base::splitPlanes) splitPlanes;
    decltype(&base::mergePlanes) mergePlanes;
    decltype(&base::mergeViews) mergeViews;
    decltype(&base::merge) merge;
    decltype(&base::shift) shift;
};

const Impl& impl()
{
    static const Impl chosen = [] {
#if defined(DUO_HAVE_AVX2_KERNELS)
        if (__builtin_cpu_supports("avx2"))
            return Impl{&avx2::split,      &avx2::splitPlanes, &avx2::mergePlanes,
                        &avx2::mergeViews, &avx2::merge,       &avx2::shift};
#endif
        return Impl{&base::split,      &base::splitPlanes, &base::mergePlanes,
                    &base::mergeViews, &base::merge,       &base::shift};
    }();
    return chosen;
}

// Copies with stores that bypass the caches (where the processor has them).
void streamCopy(QRgb* d, const QRgb* s, int n)
{
#if defined(__SSE2__)
    int i = 0;
    for (; i < n && (reinterpret_cast<std::uintptr_t>(d + i) & 15) != 0; ++i)
        d[i] = s[i];
    for (; i + 16 <= n; i += 16) {
        // Reading well ahead keeps the loads from waiting on memory behind the stores.
        _mm_prefetch(reinterpret_cast<const char*>(s + i) + 1024, _MM_HINT_T0);
        const auto* from = reinterpret_cast<const __m128i*>(s + i);
        auto* to = reinterpret_cast<__m128i*>(d + i);
        const __m128i v0 = _mm_loadu_si128(from);
        const __m128i v1 = _mm_loadu_si128(from + 1);
        const __m128i v2 = _mm_loadu_si128(from + 2);
        const __m128i v3 = _mm_loadu_si128(from + 3);
        _mm_stream_si128(to, v0);
        _mm_stream_si128(to + 1, v1);
        _mm_stream_si128(to + 2, v2);
        _mm_stream_si128(to + 3, v3);
    }
    for (; i + 4 <= n; i += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    for (; i < n; ++i)
        d[i] = s[i];
#else
    std::memcpy(d, s, static_cast<std::size_t>(n) * sizeof(QRgb));
#endif
}

void fence()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// Streamed results are computed a chunk at a time into a buffer that stays in the first-level
// cache and then streamed out.
constexpr int Chunk = 1024;
struct Staging {
    alignas(64) QRgb row[3][Chunk];
};
thread_local Staging staging;

// Channel planes read as pixels are expanded a chunk at a time into a buffer that stays in
// the first-level cache, apart from the staging of the results.
struct Expanded {
    alignas(64) QRgb row[3][Chunk];
};
thread_local Expanded expanded;

// Calls body(at, k, rows) for the chunks of [0, n), rows holding the given sources' pixels
// from at on (a plane's expanded, null for an absent source).
template <typename Body>
void byExpandedChunks(const RowIn (&in)[3], int n, Body&& body)
{
    for (int at = 0; at < n; at += Chunk) {
        const int k = std::min(Chunk, n - at);
        const QRgb* rows[3];
        for (int i = 0; i < 3; ++i) {
            if (in[i].plane) {
                expandChannelRow(in[i].plane + at, expanded.row[i], k, in[i].channel);
                rows[i] = expanded.row[i];
            } else if (in[i].view) {
                expandViewRow(in[i].view + at, expanded.row[i], k, in[i].channel);
                rows[i] = expanded.row[i];
            } else
                rows[i] = in[i].rgb ? in[i].rgb + at : nullptr;
        }
        body(at, k, rows);
    }
}

bool anyPlane(const RowIn (&in)[3])
{
    return in[0].plane || in[1].plane || in[2].plane || in[0].view || in[1].view || in[2].view;
}

} // namespace

Store storeFor(std::int64_t bytesWritten)
{
    // Well beyond what the caches hold, a written line is never read from them again.
    return bytesWritten >= (std::int64_t{32} << 20) ? Store::Streamed : Store::Cached;
}

void splitRow(const QRgb* s, QRgb* r, QRgb* g, QRgb* b, int n, Store store)
{
    if (store == Store::Cached) {
        impl().split(s, r, g, b, n);
        return;
    }
    QRgb* out[3] = {r, g, b};
    for (int at = 0; at < n; at += Chunk) {
        const int k = std::min(Chunk, n - at);
        impl().split(s + at, r ? staging.row[0] : nullptr, g ? staging.row[1] : nullptr, b ? staging.row[2] : nullptr,
                     k);
        for (int c = 0; c < 3; ++c)
            if (out[c])
                streamCopy(out[c] + at, staging.row[c], k);
    }
}

void mergeRow(QRgb* d, const QRgb* a, const QRgb* b, const QRgb* c, int n, Store store)
{
    // The kernels take the sources packed, the one that is d (if any) first.
    const QRgb* given[3];
    int count = 0;
    for (const QRgb* s : {a, b, c})
        if (s == d)
            given[count++] = s;
    for (const QRgb* s : {a, b, c})
        if (s && s != d)
            given[count++] = s;
    if (count == 0)
        return;
    if (store == Store::Cached) {
        impl().merge(d, given, count, n);
        return;
    }
    for (int at = 0; at < n; at += Chunk) {
        const int k = std::min(Chunk, n - at);
        const QRgb* part[3];
        for (int i = 0; i < count; ++i)
            part[i] = given[i] + at;
        impl().merge(staging.row[0], part, count, k);
        streamCopy(d + at, staging.row[0], k);
    }
}

void shiftRow(QRgb* d, const QRgb* r, const QRgb* g, const QRgb* b, int n, ShiftSteps steps, Store store)
{
    if (store == Store::Cached) {
        impl().shift(d, r, g, b, n, steps);
        return;
    }
    for (int at = 0; at < n; at += Chunk) {
        const int k = std::min(Chunk, n - at);
        impl().shift(staging.row[0], r ? r + at : nullptr, g ? g + at : nullptr, b ? b + at : nullptr, k, steps);
        streamCopy(d + at, staging.row[0], k);
    }
}

void mergeRowFrom(QRgb* d, RowIn a, RowIn b, RowIn c, int n, Store store)
{
    const RowIn in[3] = {a, b, c};
    if (!anyPlane(in)) {
        mergeRow(d, a.rgb, b.rgb, c.rgb, n, store);
        return;
    }
    // Planes of distinct channels and at most one whole row, the render's two merges: one
    // pass that reads each plane's bytes once, with no expansion in between.
    // The same for views of distinct channels, all of them views: each reads its channel's
    // bits of the whole pixels.
    const uchar* planeOf[3] = {nullptr, nullptr, nullptr};
    const QRgb* viewOf[3] = {nullptr, nullptr, nullptr};
    const QRgb* whole = nullptr;
    bool fused = true;
    bool planes = false;
    bool views = false;
    for (const RowIn& r : in) {
        const auto k = static_cast<std::size_t>(r.channel);
        if (r.plane) {
            fused = fused && !planeOf[k];
            planeOf[k] = r.plane;
            planes = true;
        } else if (r.view) {
            fused = fused && !viewOf[k];
            viewOf[k] = r.view;
            views = true;
        } else if (r.rgb) {
            fused = fused && !whole;
            whole = r.rgb;
        }
    }
    if (fused && views && !planes) {
        if (store == Store::Cached) {
            impl().mergeViews(d, whole, viewOf[0], viewOf[1], viewOf[2], n);
            return;
        }
        for (int at = 0; at < n; at += Chunk) {
            const int k = std::min(Chunk, n - at);
            auto from = [at](const QRgb* p) { return p ? p + at : nullptr; };
            impl().mergeViews(staging.row[0], whole ? whole + at : nullptr, from(viewOf[0]), from(viewOf[1]),
                              from(viewOf[2]), k);
            streamCopy(d + at, staging.row[0], k);
        }
        return;
    }
    if (fused && !views) {
        if (store == Store::Cached) {
            impl().mergePlanes(d, whole, planeOf[0], planeOf[1], planeOf[2], n);
            return;
        }
        for (int at = 0; at < n; at += Chunk) {
            const int k = std::min(Chunk, n - at);
            auto from = [at](const uchar* p) { return p ? p + at : nullptr; };
            impl().mergePlanes(staging.row[0], whole ? whole + at : nullptr, from(planeOf[0]), from(planeOf[1]),
                               from(planeOf[2]), k);
            streamCopy(d + at, staging.row[0], k);
        }
        return;
    }
    byExpandedChunks(
        in, n, [&](int at, int k, const QRgb* const* rows) { mergeRow(d + at, rows[0], rows[1], rows[2], k, store); });
}

void shiftRowFrom(QRgb* d, RowIn r, RowIn g, RowIn b, int n, ShiftSteps steps, Store store)
{
    const RowIn in[3] = {r, g, b};
    if (!anyPlane(in)) {
        shiftRow(d, r.rgb, g.rgb, b.rgb, n, steps, store);
        return;
    }
    byExpandedChunks(in, n, [&](int at, int k, const QRgb* const* rows) {
        shiftRow(d + at, rows[0], rows[1], rows[2], k, steps, store);
    });
}

void splitToPlanes(const QRgb* s, uchar* r, uchar* g, uchar* b, int n)
{
    impl().splitPlanes(s, r, g, b, n);
}

void fillRow(QRgb* d, QRgb value, int n)
{
    std::fill_n(d, n, value);
}

void copyRow(QRgb* d, const QRgb* s, int n, Store store)
{
    if (store == Store::Streamed)
        streamCopy(d, s, n);
    else
        std::memcpy(d, s, static_cast<std::size_t>(n) * sizeof(QRgb));
}

int pixelThreads()
{
    return workThreads();
}

void setPixelThreads(int n)
{
    setWorkThreads(n);
}

void forRowBands(int rows, std::int64_t pixels, const std::function<void(int, int)>& body)
{
    if (rows <= 0)
        return;
    // Below about a megabyte per band, handing it to a worker costs more than it saves.
    constexpr std::int64_t MinPixelsPerBand = std::int64_t{1} << 18;
    const auto byWork = static_cast<int>(std::min<std::int64_t>(pixels / MinPixelsPerBand, rows));
    const int bands = std::max(1, std::min(pixelThreads(), byWork));
    // Streamed stores are weakly ordered: each band fences its own before it counts as done.
    auto run = [&body](int first, int end) {
        body(first, end);
        fence();
    };
    if (bands == 1) {
        run(0, rows);
        return;
    }
    parallelFor(bands, [&](int i) {
        run(static_cast<int>(std::int64_t{rows} * i / bands), static_cast<int>(std::int64_t{rows} * (i + 1) / bands));
    });
}

} // namespace duo::kernels
