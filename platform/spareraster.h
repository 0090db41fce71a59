// Rasters for decoders, served from the picture surfaces' pool of spare rasters: a raster
// that was written before costs no page faults, which for a 24-megapixel picture is tens
// of milliseconds.
#pragma once

#include <QImage>

namespace duo {

// A w x h Format_RGB32 raster with unspecified pixels: a spare one of that size when the
// pool holds one, else a new one; null when it cannot be allocated or w x h is refused.
[[nodiscard]] QImage takeSpareRaster(int w, int h);

// Hands img back to the pool (kept only if nothing else shares its pixels).
void giveSpareRaster(QImage&& img);

} // namespace duo
