// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel memory for large rasters: blocks backed by transparent huge pages where the system
// allows it, and a bounded pool of released blocks that new rasters reuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QImage>
#include <QSize>

namespace duo {

// Rasters of at least this many bytes get pooled, huge-page backed blocks; smaller ones are
// ordinary QImages (their first-touch cost is small).
inline constexpr std::size_t LargeRasterBytes = std::size_t{2} << 20;

// A Format_RGB32 raster of w x h with unspecified pixels and a new image's metadata, rows of
// exactly w pixels. A large one reuses a released block of about that size when the pool
// has one: a fresh 24-megapixel raster costs tens of milliseconds of page faults on its first
// write, a reused one none. Its block goes back to the pool when the last QImage sharing
// it goes, from whatever thread that happens on. Null when w or h is not positive, the area
// exceeds MaxPicturePixels (platform/picture/picturelimit.h), or the memory cannot be had.
// Decoders may fill it in place; writing it never copies while nothing else shares it.
[[nodiscard]] QImage takeSpareRaster(int w, int h);

// Frees the blocks the pool keeps.
void releaseSpareRasters();

// A raster that could not be had for want of memory (not one refused for its size) often
// shows only as a null QImage, which a display shows as black. Every such shortfall is
// counted here, by takeSpareRaster and by the few places that let Qt allocate pixels, so
// that a command can tell afterwards whether all its pictures were made.
[[nodiscard]] std::uint64_t rasterShortfalls();
void noteRasterShortfall();

// For tests: after `allowed` more rasters have been made, every further takeSpareRaster
// fails as an exhausted memory would; a negative value turns this off again.
void failRastersAfter(int allowed);

// The rasters (Format_RGB32, by size) that the program's next command will take, so that
// they are there before it asks:
//  - the pool keeps only blocks that serve them, one block each: what it holds beyond is
//    freed at once, and a released block is kept only while the kept bytes stay within
//    the plan's (the newest kept, the oldest dropped);
//  - a background thread prepares a block for each planned raster that no kept block
//    serves: it maps the block and writes every page, so that the command's first write
//    costs no page faults. It returns at once. takeSpareRaster never waits for it: a
//    raster asked for meanwhile gets a prepared block if one is ready, a new one if not.
// A later plan replaces the earlier one (the preparation follows it); an empty plan keeps
// nothing. Small rasters (below LargeRasterBytes) are never planned. Until a first plan,
// the pool keeps released blocks up to a fixed bound (eight blocks, 512 MB).
void planSpareRasters(const std::vector<QSize>& rasters);

// What a piece of work (one command) needs the pool to hold for it to map no new block:
// from beginSpareRasterCount() on, every large raster taken that no block released since
// then could serve counts, from any thread; endSpareRasterCount() gives how many there
// were. A count begun while one runs is part of it (its end gives -1).
void beginSpareRasterCount();
[[nodiscard]] int endSpareRasterCount();

// Back to the fixed bound, with no plan (blocks beyond that bound are freed).
void dropSpareRasterPlan();

// Stops the preparation and waits for its thread, which checks between pages: for a
// window that closes while it runs. A later plan starts it again.
void stopPreparingSpareRasters();

// Whether the preparation is still at work on the current plan.
[[nodiscard]] bool preparingSpareRasters();

struct SpareRasterStats {
    std::size_t keptBlocks = 0;
    std::size_t keptBytes = 0;
    std::uint64_t reused = 0;     // large rasters served from the pool so far
    std::uint64_t allocated = 0;  // large rasters that needed a new block so far
    std::uint64_t prepared = 0;   // blocks the preparation added to the pool so far
    std::size_t plannedBytes = 0; // the current plan's blocks; 0 without a plan
    bool planned = false;         // whether a plan binds the pool
};
[[nodiscard]] SpareRasterStats spareRasterStats();

} // namespace duo
