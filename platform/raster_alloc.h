// Pixel memory for large rasters: blocks backed by transparent huge pages where the system
// allows it, and a bounded pool of released blocks that new rasters reuse.
#pragma once

#include <cstddef>
#include <cstdint>

#include <QImage>

namespace duo {

// Rasters of at least this many bytes get pooled, huge-page backed blocks; smaller ones are
// ordinary QImages (their first-touch cost is small).
inline constexpr std::size_t LargeRasterBytes = std::size_t{2} << 20;

// A Format_RGB32 raster of w x h with unspecified pixels and a new image's metadata, rows of
// exactly w pixels. A large one reuses a released block of about that size when the pool
// has one: a fresh 24-megapixel raster costs tens of milliseconds of page faults on its first
// write, a reused one none. Its block goes back to the pool when the last QImage sharing
// it goes, from whatever thread that happens on. Null when w or h is not positive, the area
// exceeds MaxPicturePixels (platform/picturelimit.h), or the memory cannot be had.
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

struct SpareRasterStats {
    std::size_t keptBlocks = 0;
    std::size_t keptBytes = 0;
    std::uint64_t reused = 0;    // large rasters served from the pool so far
    std::uint64_t allocated = 0; // large rasters that needed a new block so far
};
[[nodiscard]] SpareRasterStats spareRasterStats();

} // namespace duo
