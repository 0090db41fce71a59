// SPDX-License-Identifier: GPL-3.0-or-later
// The channel merge and the offset trim.
#include "image_fun/image_fun.h"
#include "image_fun/merge_steps.h"

#include <algorithm>
#include <climits>

#include "image_fun/pixel_kernels.h"
#include "image_fun/raster_access.h"

namespace duo {

using namespace kernels;
using namespace raster;

namespace {

// MergeChannels when the target is one of the sources and the offset points backwards in
// the column-by-column scan (left, or straight up): then a read can meet a pixel that the
// same call has already written, and this follows the scan literally so that it does.
// No caller of the program merges a surface into itself at such an offset.
void mergeInScanOrder(PictureSurface& target, const PictureSurface* const (&given)[3], int cols, int rows, int dx,
                      int dy)
{
    QImage& live = target.writableRaster();
    const Target t(live);
    Source other[3];
    for (int i = 0; i < 3; ++i)
        if (given[i] && given[i] != &target)
            other[i] = Source(given[i]->raster());
    const int xEnd = std::min(cols, t.width());
    const int yEnd = std::min(rows, t.height());
    for (int x = 0; x < xEnd; ++x) {
        for (int y = 0; y < yEnd; ++y) {
            const int sx = x + dx;
            const int sy = y + dy;
            QRgb sum = Black;
            bool black = false;
            for (int i = 0; i < 3 && !black; ++i) {
                if (!given[i])
                    continue;
                QRgb p;
                if (given[i] == &target) {
                    if (!t.has(sx, sy)) {
                        black = true;
                        break;
                    }
                    p = t.row(sy)[sx];
                } else {
                    if (!other[i].has(sx, sy)) {
                        black = true;
                        break;
                    }
                    p = other[i].row(sy)[sx];
                }
                mergeRow(&sum, &sum, &p, nullptr, 1, Store::Cached);
            }
            t.row(y)[x] = black ? Black : sum;
        }
    }
}

} // namespace

namespace {

Status merge(PictureSurface& target, const PictureSurface* first, const PictureSurface* second,
             const PictureSurface* third, std::int16_t dx, std::int16_t dy, bool keepMargin)
{
    const int cols = target.ScaleWidth() - dx;
    const int rows = target.ScaleHeight() - dy;
    if (target.Width() < 1)
        return Status::NothingToDo;
    if (cols > 0 && rows > 0) {
        if (!first)
            return Status::Refused;
        const PictureSurface* const given[3] = {first, second, third};
        const bool aliased = std::find(std::begin(given), std::end(given), &target) != std::end(given);
        if (aliased && (dx < 0 || (dx == 0 && dy < 0))) {
            mergeInScanOrder(target, given, cols, rows, dx, dy);
        } else {
            // At (0, 0) every position is read only where it is then written, so a target
            // that is one of the sources can be worked in place when it owns its pixels.
            const bool inPlace = aliased && dx == 0 && dy == 0 && !target.channel() && target.stored().isDetached()
                && std::count(std::begin(given), std::end(given), &target) == 1;
            Source src[3];
            for (int i = 0; i < 3; ++i)
                if (given[i] && !(inPlace && given[i] == &target))
                    src[i] = Source(*given[i]);
            const Target t = inPlace ? Target(target.writableRaster())
                : keepMargin         ? targetFor(target, cols, rows)
                                     : Target(target.overwriteRaster());
            auto widthOf = [&](int i) { return inPlace && given[i] == &target ? t.width() : src[i].width(); };
            auto heightOf = [&](int i) { return inPlace && given[i] == &target ? t.height() : src[i].height(); };
            const int xEnd = std::min(cols, t.width());
            const int yEnd = std::min(rows, t.height());
            // Where every given source has a pixel, in target coordinates; black elsewhere.
            int x0 = std::max(0, -int{dx}), x1 = xEnd;
            int y0 = std::max(0, -int{dy}), y1 = yEnd;
            for (int i = 0; i < 3; ++i) {
                if (!given[i])
                    continue;
                x1 = std::min(x1, widthOf(i) - dx);
                y1 = std::min(y1, heightOf(i) - dy);
            }
            if (x1 <= x0 || y1 <= y0)
                x0 = x1 = y0 = y1 = 0;
            const std::int64_t area = std::int64_t{std::max(0, xEnd)} * std::max(0, yEnd);
            const Store store = storeFor(area * 4);
            forRowBands(yEnd, area, [&](int firstRow, int endRow) {
                for (int y = firstRow; y < endRow; ++y) {
                    QRgb* d = t.row(y);
                    if (y < y0 || y >= y1) {
                        fillRow(d, Black, xEnd);
                        continue;
                    }
                    fillRow(d, Black, x0);
                    if (inPlace) {
                        // The target's own row is whole pixels; the others may be planes.
                        auto at = [&](int i) -> const QRgb* {
                            if (!given[i])
                                return nullptr;
                            return given[i] == &target ? t.row(y) + x0 : src[i].row(y) + x0;
                        };
                        if (src[0].isPlane() || src[1].isPlane() || src[2].isPlane()) {
                            // Added one by one in place: the saturating sum does not depend on
                            // the grouping.
                            for (int i = 0; i < 3; ++i)
                                if (given[i] && given[i] != &target) {
                                    const kernels::RowIn own{d + x0, nullptr, Channel::Red};
                                    mergeRowFrom(d + x0, own, src[i].rowIn(y, x0), {}, x1 - x0, store);
                                }
                        } else
                            mergeRow(d + x0, at(0), at(1), at(2), x1 - x0, store);
                    } else {
                        auto at = [&](int i) { return given[i] ? src[i].rowIn(y + dy, x0 + dx) : kernels::RowIn{}; };
                        mergeRowFrom(d + x0, at(0), at(1), at(2), x1 - x0, store);
                    }
                    fillRow(d + x1, Black, xEnd - x1);
                }
            });
        }
    }
    target.Refresh();
    return Status::Done;
}

} // namespace

Status MergeChannels(PictureSurface& target, const PictureSurface* first, const PictureSurface* second,
                     const PictureSurface* third, std::int16_t dx, std::int16_t dy)
{
    return merge(target, first, second, third, dx, dy, true);
}

Status mergeChannelsDroppingMargin(PictureSurface& target, const PictureSurface* first, const PictureSurface* second,
                                   const PictureSurface* third, std::int16_t dx, std::int16_t dy)
{
    return merge(target, first, second, third, dx, dy, false);
}

bool trimSharesPixels(int outerWidth, int outerHeight, std::int16_t dx, std::int16_t dy)
{
    if ((dx <= 0 && dy <= 0) || outerHeight - dy < 1 || outerWidth - dx <= 0)
        return false;
    const std::int64_t kept = std::int64_t{innerExtent(dx > 0 ? outerWidth - dx : outerWidth)}
        * innerExtent(dy > 0 ? outerHeight - dy : outerHeight);
    const std::int64_t area = std::int64_t{innerExtent(outerWidth)} * innerExtent(outerHeight);
    return kept > 0 && kept * 4 >= area * 3;
}

Status TrimByOffset(PictureSurface& trimmed, PictureSurface& main, std::int16_t dx, std::int16_t dy)
{
    if (dx == 0 && dy == 0)
        return Status::Done;
    const int newWidth = trimmed.Width() - dx;
    const int newHeight = trimmed.Height() - dy;
    if (newHeight < 1 || newWidth <= 0)
        return Status::Refused;
    // One resize instead of width then height: shrinking keeps the top-left content either
    // way, and a shrink can fail only for want of memory. A trim that cuts little (the
    // margin of an offset) shares the pixels it keeps instead of copying them.
    const int outerW = dx > 0 ? newWidth : trimmed.Width();
    const int outerH = dy > 0 ? newHeight : trimmed.Height();
    const bool shares = trimSharesPixels(trimmed.Width(), trimmed.Height(), dx, dy) && !trimmed.channel()
        && trimmed.shrinkSharing(outerW, outerH);
    if (!shares && !resizeKeeping(trimmed, outerW, outerH))
        return Status::Refused;
    // The main surface first drops its picture; that shows only when it is the trimmed one,
    // since otherwise the next assignment replaces everything the first one did.
    if (&main == &trimmed)
        main.setPicture(Picture());
    main.setPicture(trimmed.Image());
    return Status::Done;
}

} // namespace duo
