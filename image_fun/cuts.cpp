// SPDX-License-Identifier: GPL-3.0-or-later
// The cuts: a side-by-side picture into its halves, and the rectangle crop.
#include "image_fun/image_fun.h"

#include <algorithm>
#include <climits>

#include "image_fun/pixel_kernels.h"
#include "image_fun/raster_access.h"

namespace duo {

using namespace kernels;
using namespace raster;

namespace {

// A shrink of a channel view to its top-left part, or to the w x h part from column x of a
// view, as a view of the same raster: a half of a view costs nothing, and the raster is the
// viewed picture's own. False, changing nothing, for anything else (or a refused size).
bool shrinkToView(PictureSurface& s, const QImage& viewed, std::optional<Channel> c, int x, int outerWidth,
                  int outerHeight)
{
    const int w = innerExtent(outerWidth);
    const int h = innerExtent(outerHeight);
    if (!c || !isChannelView(viewed) || w <= 0 || h <= 0 || x + w > viewed.width() || h > viewed.height())
        return false;
    return s.viewChannel(outerWidth, outerHeight, partView(viewed, x, w, h), *c);
}

} // namespace

Status SplitHalves(const PictureSurface& source, PictureSurface& right, PictureSurface& left)
{
    const bool distinct = &source != &right && &source != &left && &right != &left;
    left.setPicture(source.picture());
    // Where the surfaces are three, the right output is cleared later and only when its
    // resize cannot be skipped (see below); otherwise the order of the steps matters.
    if (!distinct)
        right.Cls();

    const int outerHeight = source.Height();
    const int innerHeight = source.ScaleHeight();
    const int innerWidth = source.ScaleWidth();
    // The right half starts at ScaleWidth / 2, for an odd width a half pixel, read at its
    // floor: columns innerWidth / 2 onwards are copied to 0 onwards, innerWidth / 2 of them.
    const int half = innerWidth / 2;
    const int halfOuterWidth = source.Width() / 2;

    // Neither step makes the left output larger than the source, so neither is refused for
    // size; one that finds no memory leaves the output at its earlier size, as the surfaces'
    // own resize does, and the split goes on as a refused resize would have it.
    if (!shrinkToView(left, left.stored(), left.channel(), 0, left.Width(), outerHeight))
        (void)resizeKeeping(left, left.Width(), outerHeight);
    if (!shrinkToView(left, left.stored(), left.channel(), 0, halfOuterWidth, left.Height()))
        (void)resizeKeeping(left, halfOuterWidth, left.Height());

    if (distinct) {
        // The right output is cleared, resized (height, then width) and written all over:
        // when the copy covers its new raster and the first resize step would not be
        // refused, nothing of the clearing and resizing can show.
        const int w = innerExtent(halfOuterWidth);
        const int h = innerExtent(outerHeight);
        const QImage& kept = source.stored();
        const bool covers = w <= std::min(half, kept.width() - half) && h <= std::min(innerHeight, kept.height())
            && innerAreaAllowed(right.ScaleWidth(), h);
        // A channel surface's right half is a channel surface too: a view's a view of the
        // same raster, a plane's levels copied.
        if (covers && shrinkToView(right, kept, source.channel(), half, halfOuterWidth, outerHeight))
            return Status::Done;
        if (const std::optional<Channel> c = source.channel();
            c && covers && w > 0 && h > 0 && right.setSizeForOverwrite(halfOuterWidth, outerHeight, *c)) {
            const Source from(source);
            copyLevels(right.overwritePlane(*c), from, half, w, h);
            return Status::Done;
        }
        const Source src(source.raster());
        if (covers && right.setSizeForOverwrite(halfOuterWidth, outerHeight)) {
            copyBlock(Target(right.overwriteRaster()), src, half, 0);
            return Status::Done;
        }
        right.Cls();
    }
    right.setHeight(outerHeight);
    right.setWidth(halfOuterWidth);

    // Read after the resize: the source may be the right output itself. Its reads lie at
    // least half columns right of the writes, so they never meet a written pixel.
    const Source src(source.raster());
    const int cols = std::min(half, src.width() - half);
    const int rows = std::min(innerHeight, src.height());
    const Target t = targetFor(right, cols, rows);
    for (int y = 0; y < std::min(rows, t.height()); ++y) {
        const int n = std::min(cols, t.width());
        if (n > 0)
            copyRow(t.row(y), src.row(y) + half, n, Store::Cached);
    }
    return Status::Done;
}

Status CropCopy(const PictureSurface& source, PictureSurface& dest, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                std::int16_t y2)
{
    if (x1 >= x2 && y1 >= y2)
        return Status::Done;
    // A rectangle reversed by more than a pixel asks for a negative size, taken as 0.
    const int outerWidth = std::max(0, x2 - x1 + 1);
    const int outerHeight = std::max(0, y2 - y1 + 1);
    const int innerWidth = innerExtent(outerWidth);
    const int innerHeight = innerExtent(outerHeight);
    if (!innerAreaAllowed(innerWidth, innerHeight))
        return Status::Refused;

    if (&source == &dest) {
        dest.Cls();
        if (!dest.setSize(outerWidth, outerHeight))
            return Status::Refused;
        // (x, y) is read and written at (x - x1, y - y1) in the column-by-column scan; when
        // the rectangle starts left of the origin, or straight above it, a later read can
        // meet a pixel written before, so that case follows the scan literally.
        if (x1 < 0 || (x1 == 0 && y1 < 0)) {
            const Target t(dest.writableRaster());
            const int xEnd = std::min({dest.Width(), x2 + 1, t.width()});
            const int yEnd = std::min({dest.Height(), y2 + 1, t.height()});
            for (int x = std::max<int>(0, x1); x < xEnd; ++x)
                for (int y = std::max<int>(0, y1); y < yEnd; ++y)
                    if (t.has(x - x1, y - y1))
                        t.row(y - y1)[x - x1] = t.row(y)[x];
            return Status::Done;
        }
        const Source src(dest.raster());
        copyBlock(blockTarget(dest, src, x1, y1), src, x1, y1);
        return Status::Done;
    }

    const Source src(source.raster());
    // The destination's inner area shows source pixels x1 .. x1 + innerWidth - 1 (all left
    // of x2) and likewise for rows; when the source has all of them, clearing cannot show.
    if (x1 >= 0 && y1 >= 0 && x1 + innerWidth <= src.width() && y1 + innerHeight <= src.height()) {
        if (!dest.setSizeForOverwrite(outerWidth, outerHeight))
            return Status::Refused;
        copyBlock(Target(dest.overwriteRaster()), src, x1, y1);
        return Status::Done;
    }
    dest.Cls();
    if (!dest.setSize(outerWidth, outerHeight))
        return Status::Refused;
    copyBlock(blockTarget(dest, src, x1, y1), src, x1, y1);
    return Status::Done;
}

} // namespace duo
