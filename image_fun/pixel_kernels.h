// SPDX-License-Identifier: GPL-3.0-or-later
// Row kernels and the band runner behind the image operations (internal to image_fun).
// Rows are Format_RGB32 pixels (0xffRRGGBB). Outputs never overlap inputs or each other,
// except where a kernel says so.
#pragma once

#if !defined(DUOSCOPE_IMAGE_FUN_INTERNALS)
#error "image_fun/pixel_kernels.h is internal to the duoscope_image_fun target"
#endif

#include <cstdint>
#include <functional>

#include <QRgb>

#include "platform/picture/picture.h"

namespace duo::kernels {

// The parts of a pixel that make up each channel value, alpha kept.
inline constexpr QRgb RedMask = 0xffff0000u;
inline constexpr QRgb GreenMask = 0xff00ff00u;
inline constexpr QRgb BlueMask = 0xff0000ffu;
inline constexpr QRgb Black = 0xff000000u;

// How a pass stores its results: through the caches, or around them for passes far larger
// than the caches, where caching the output would only cost a read of every line written.
enum class Store { Cached, Streamed };
[[nodiscard]] Store storeFor(std::int64_t bytesWritten);

// r, g, b := the channel values of s; a null output is not written.
void splitRow(const QRgb* s, QRgb* r, QRgb* g, QRgb* b, int n, Store store);

// d := a + b + c per component, each component saturating at 255; a null source is absent
// (at least one is given). d may be one of the sources itself, exactly (in place).
void mergeRow(QRgb* d, const QRgb* a, const QRgb* b, const QRgb* c, int n, Store store);

// A source row: whole pixels, the levels of a channel plane, or whole pixels of which a
// channel view reads only its channel (platform/picture/picture.h); the last two read as the
// channel's pixels. No pointer set: no source.
struct RowIn {
    const QRgb* rgb = nullptr;
    const uchar* plane = nullptr;
    Channel channel = Channel::Red;
    const QRgb* view = nullptr;
    [[nodiscard]] bool given() const { return rgb || plane || view; }
};

// mergeRow of sources kept either way; d may be a's whole row itself (in place).
void mergeRowFrom(QRgb* d, RowIn a, RowIn b, RowIn c, int n, Store store);

// r, g, b := the levels of the red, green and blue channels of s; a null output is not
// written.
void splitToPlanes(const QRgb* s, uchar* r, uchar* g, uchar* b, int n);

// The colour shift of one row. Each source's pixel is read as a colour number (a null
// source reads 0), moved by its step and held within its channel's limits; d gets the sum.
struct ShiftSteps {
    std::int32_t red;   // L
    std::int32_t green; // 256 x L
    std::int32_t blue;  // 65536 x L
};
void shiftRow(QRgb* d, const QRgb* r, const QRgb* g, const QRgb* b, int n, ShiftSteps steps, Store store);
// shiftRow of sources kept either way; d is never one of them.
void shiftRowFrom(QRgb* d, RowIn r, RowIn g, RowIn b, int n, ShiftSteps steps, Store store);

void fillRow(QRgb* d, QRgb value, int n);
void copyRow(QRgb* d, const QRgb* s, int n, Store store);

// Threads one operation may use; see setOperationThreads.
[[nodiscard]] int pixelThreads();
void setPixelThreads(int n);

// Runs body(first, end) over bands of the rows [0, rows), in parallel on the kept workers
// (platform/picture/work_pool.h) when the work (pixels) is large enough to pay for the threads, and
// returns when every band is done and its stores are visible. An exception thrown by a band
// reaches the caller once the other bands have stopped.
void forRowBands(int rows, std::int64_t pixels, const std::function<void(int, int)>& body);

} // namespace duo::kernels
