// SPDX-License-Identifier: GPL-3.0-or-later
// The loops of the row kernels, compiled once per instruction set (pixel_kernels.cpp for the
// baseline, pixel_kernels_avx2.cpp with AVX2); each including file puts them in a namespace
// of its own. Pointers marked __restrict never overlap.
#pragma once

#if !defined(DUOSCOPE_IMAGE_FUN_INTERNALS)
#error "image_fun/pixel_kernels_impl.h is internal to the duoscope_image_fun target"
#endif

#include <algorithm>
#include <cstdint>

#include <QRgb>

#include "image_fun/pixel_kernels.h"
#include "platform/picture/colors.h"

namespace DUO_KERNEL_NAMESPACE {

using namespace duo::kernels;

namespace {

template <bool R, bool G, bool B>
void splitT(const QRgb* __restrict s, QRgb* __restrict r, QRgb* __restrict g, QRgb* __restrict b, int n)
{
    for (int i = 0; i < n; ++i) {
        const QRgb p = s[i];
        if constexpr (R)
            r[i] = p & RedMask;
        if constexpr (G)
            g[i] = p & GreenMask;
        if constexpr (B)
            b[i] = p & BlueMask;
    }
}

template <bool R, bool G, bool B>
void splitPlanesT(const QRgb* __restrict s, uchar* __restrict r, uchar* __restrict g, uchar* __restrict b, int n)
{
    for (int i = 0; i < n; ++i) {
        const QRgb p = s[i];
        if constexpr (R)
            r[i] = static_cast<uchar>(p >> 16);
        if constexpr (G)
            g[i] = static_cast<uchar>(p >> 8);
        if constexpr (B)
            b[i] = static_cast<uchar>(p);
    }
}

// Per-byte a + b, each byte saturating at 255, in plain 32-bit operations that vectorise:
// the low seven bits of every byte add without crossing into the next byte; the top bit and
// the carry out of it are worked out on their own, and a carry turns its byte to 255.
inline std::uint32_t addSaturated(std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t low = (a & 0x7f7f7f7fu) + (b & 0x7f7f7f7fu);
    const std::uint32_t sum = low ^ ((a ^ b) & 0x80808080u);
    const std::uint32_t carry = ((a & b) | (low & (a | b))) & 0x80808080u;
    const std::uint32_t ones = carry >> 7;
    return sum | ((ones << 8) - ones);
}

void merge2(QRgb* __restrict d, const QRgb* __restrict a, const QRgb* __restrict b, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = addSaturated(a[i], b[i]);
}

void merge3(QRgb* __restrict d, const QRgb* __restrict a, const QRgb* __restrict b, const QRgb* __restrict c, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = addSaturated(addSaturated(a[i], b[i]), c[i]);
}

// d is one of the sources: each pixel is read before it is replaced.
void mergeInto1(QRgb* __restrict d, const QRgb* __restrict b, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = addSaturated(d[i], b[i]);
}

void mergeInto2(QRgb* __restrict d, const QRgb* __restrict b, const QRgb* __restrict c, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = addSaturated(addSaturated(d[i], b[i]), c[i]);
}

// d := the pixel of the given channel levels (distinct channels: they never meet), added
// with saturation to w when it is given. d may be w itself.
template <bool W, bool R, bool G, bool B>
void mergePlanesT(QRgb* d, const QRgb* w, const uchar* __restrict r, const uchar* __restrict g,
                  const uchar* __restrict b, int n)
{
    for (int i = 0; i < n; ++i) {
        QRgb v = 0xff000000u;
        if constexpr (R)
            v |= QRgb{r[i]} << 16;
        if constexpr (G)
            v |= QRgb{g[i]} << 8;
        if constexpr (B)
            v |= QRgb{b[i]};
        if constexpr (W)
            v = addSaturated(w[i], v);
        d[i] = v;
    }
}

// mergePlanesT of channel views: r, g and b are whole pixels of which only their own
// channel is read. d may be w itself.
template <bool W, bool R, bool G, bool B>
void mergeViewsT(QRgb* d, const QRgb* w, const QRgb* __restrict r, const QRgb* __restrict g, const QRgb* __restrict b,
                 int n)
{
    for (int i = 0; i < n; ++i) {
        QRgb v = 0xff000000u;
        if constexpr (R)
            v |= r[i] & 0x00ff0000u;
        if constexpr (G)
            v |= g[i] & 0x0000ff00u;
        if constexpr (B)
            v |= b[i] & 0x000000ffu;
        if constexpr (W)
            v = addSaturated(w[i], v);
        d[i] = v;
    }
}

inline std::int32_t clampTo(std::int32_t v, std::int32_t hi)
{
    return std::min(std::max(v, 0), hi);
}

template <bool R, bool G, bool B>
void shiftT(QRgb* __restrict d, const QRgb* __restrict r, const QRgb* __restrict g, const QRgb* __restrict b, int n,
            ShiftSteps steps)
{
    // A missing channel pixel counts as 0, so its shifted value is the same everywhere.
    const std::int32_t r0 = clampTo(steps.red, 255);
    const std::int32_t g0 = clampTo(steps.green, 65280);
    const std::int32_t b0 = clampTo(steps.blue, 16711680);
    for (int i = 0; i < n; ++i) {
        std::int32_t vr = r0, vg = g0, vb = b0;
        if constexpr (R)
            vr = clampTo(duo::fromPixel(r[i]) + steps.red, 255);
        if constexpr (G)
            vg = clampTo(duo::fromPixel(g[i]) + steps.green, 65280);
        if constexpr (B)
            vb = clampTo(duo::fromPixel(b[i]) + steps.blue, 16711680);
        // At most 255 + 65280 + 16711680 = 0xffffff: the sum always fits a colour number.
        d[i] = duo::toPixel(vr + vg + vb);
    }
}

} // namespace

void split(const QRgb* s, QRgb* r, QRgb* g, QRgb* b, int n)
{
    switch ((r ? 4 : 0) | (g ? 2 : 0) | (b ? 1 : 0)) {
    case 7: splitT<true, true, true>(s, r, g, b, n); break;
    case 6: splitT<true, true, false>(s, r, g, b, n); break;
    case 5: splitT<true, false, true>(s, r, g, b, n); break;
    case 4: splitT<true, false, false>(s, r, g, b, n); break;
    case 3: splitT<false, true, true>(s, r, g, b, n); break;
    case 2: splitT<false, true, false>(s, r, g, b, n); break;
    case 1: splitT<false, false, true>(s, r, g, b, n); break;
    default: break;
    }
}

void splitPlanes(const QRgb* s, uchar* r, uchar* g, uchar* b, int n)
{
    switch ((r ? 4 : 0) | (g ? 2 : 0) | (b ? 1 : 0)) {
    case 7: splitPlanesT<true, true, true>(s, r, g, b, n); break;
    case 6: splitPlanesT<true, true, false>(s, r, g, b, n); break;
    case 5: splitPlanesT<true, false, true>(s, r, g, b, n); break;
    case 4: splitPlanesT<true, false, false>(s, r, g, b, n); break;
    case 3: splitPlanesT<false, true, true>(s, r, g, b, n); break;
    case 2: splitPlanesT<false, true, false>(s, r, g, b, n); break;
    case 1: splitPlanesT<false, false, true>(s, r, g, b, n); break;
    default: break;
    }
}

void mergePlanes(QRgb* d, const QRgb* w, const uchar* r, const uchar* g, const uchar* b, int n)
{
    switch ((w ? 8 : 0) | (r ? 4 : 0) | (g ? 2 : 0) | (b ? 1 : 0)) {
    case 15: mergePlanesT<true, true, true, true>(d, w, r, g, b, n); break;
    case 14: mergePlanesT<true, true, true, false>(d, w, r, g, b, n); break;
    case 13: mergePlanesT<true, true, false, true>(d, w, r, g, b, n); break;
    case 12: mergePlanesT<true, true, false, false>(d, w, r, g, b, n); break;
    case 11: mergePlanesT<true, false, true, true>(d, w, r, g, b, n); break;
    case 10: mergePlanesT<true, false, true, false>(d, w, r, g, b, n); break;
    case 9: mergePlanesT<true, false, false, true>(d, w, r, g, b, n); break;
    case 7: mergePlanesT<false, true, true, true>(d, w, r, g, b, n); break;
    case 6: mergePlanesT<false, true, true, false>(d, w, r, g, b, n); break;
    case 5: mergePlanesT<false, true, false, true>(d, w, r, g, b, n); break;
    case 4: mergePlanesT<false, true, false, false>(d, w, r, g, b, n); break;
    case 3: mergePlanesT<false, false, true, true>(d, w, r, g, b, n); break;
    case 2: mergePlanesT<false, false, true, false>(d, w, r, g, b, n); break;
    case 1: mergePlanesT<false, false, false, true>(d, w, r, g, b, n); break;
    default: break;
    }
}

void mergeViews(QRgb* d, const QRgb* w, const QRgb* r, const QRgb* g, const QRgb* b, int n)
{
    switch ((w ? 8 : 0) | (r ? 4 : 0) | (g ? 2 : 0) | (b ? 1 : 0)) {
    case 15: mergeViewsT<true, true, true, true>(d, w, r, g, b, n); break;
    case 14: mergeViewsT<true, true, true, false>(d, w, r, g, b, n); break;
    case 13: mergeViewsT<true, true, false, true>(d, w, r, g, b, n); break;
    case 12: mergeViewsT<true, true, false, false>(d, w, r, g, b, n); break;
    case 11: mergeViewsT<true, false, true, true>(d, w, r, g, b, n); break;
    case 10: mergeViewsT<true, false, true, false>(d, w, r, g, b, n); break;
    case 9: mergeViewsT<true, false, false, true>(d, w, r, g, b, n); break;
    case 7: mergeViewsT<false, true, true, true>(d, w, r, g, b, n); break;
    case 6: mergeViewsT<false, true, true, false>(d, w, r, g, b, n); break;
    case 5: mergeViewsT<false, true, false, true>(d, w, r, g, b, n); break;
    case 4: mergeViewsT<false, true, false, false>(d, w, r, g, b, n); break;
    case 3: mergeViewsT<false, false, true, true>(d, w, r, g, b, n); break;
    case 2: mergeViewsT<false, false, true, false>(d, w, r, g, b, n); break;
    case 1: mergeViewsT<false, false, false, true>(d, w, r, g, b, n); break;
    default: break;
    }
}

// given: the non-null sources, count 1 to 3; d may equal given[0] only (in place).
void merge(QRgb* d, const QRgb* const* given, int count, int n)
{
    if (d == given[0]) {
        if (count == 2)
            mergeInto1(d, given[1], n);
        else if (count == 3)
            mergeInto2(d, given[1], given[2], n);
        return;
    }
    switch (count) {
    case 1: std::copy_n(given[0], n, d); break;
    case 2: merge2(d, given[0], given[1], n); break;
    case 3: merge3(d, given[0], given[1], given[2], n); break;
    default: break;
    }
}

void shift(QRgb* d, const QRgb* r, const QRgb* g, const QRgb* b, int n, ShiftSteps steps)
{
    switch ((r ? 4 : 0) | (g ? 2 : 0) | (b ? 1 : 0)) {
    case 7: shiftT<true, true, true>(d, r, g, b, n, steps); break;
    case 6: shiftT<true, true, false>(d, r, g, b, n, steps); break;
    case 5: shiftT<true, false, true>(d, r, g, b, n, steps); break;
    case 4: shiftT<true, false, false>(d, r, g, b, n, steps); break;
    case 3: shiftT<false, true, true>(d, r, g, b, n, steps); break;
    case 2: shiftT<false, true, false>(d, r, g, b, n, steps); break;
    case 1: shiftT<false, false, true>(d, r, g, b, n, steps); break;
    default: shiftT<false, false, false>(d, r, g, b, n, steps); break;
    }
}

} // namespace DUO_KERNEL_NAMESPACE
