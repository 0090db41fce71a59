#include "image_fun/image_fun.h"

#include <algorithm>
#include <climits>

#include <QRect>

#include "image_fun/pixel_kernels.h"

namespace duo {

namespace {

using namespace kernels;

// Read access to a raster. Built from a QImage that the operation holds for the whole pass
// (a shared copy of a surface's persistent image), so that writes to any surface, the
// surface itself included, never show in what is read: the pass reads the pixels as they
// were before it started.
class Source {
public:
    Source() = default;
    explicit Source(const QImage& img)
        : image_(img),
          bits_(reinterpret_cast<const QRgb*>(image_.constBits())),
          stride_(image_.bytesPerLine() / qsizetype{sizeof(QRgb)}),
          w_(image_.width()), h_(image_.height())
    {
    }
    [[nodiscard]] int width() const { return w_; }
    [[nodiscard]] int height() const { return h_; }
    [[nodiscard]] const QRgb* row(int y) const { return bits_ + y * stride_; }
    [[nodiscard]] bool has(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    [[nodiscard]] const QImage& image() const { return image_; }

private:
    QImage image_;
    const QRgb* bits_ = nullptr;
    qsizetype stride_ = 0;
    int w_ = 0;
    int h_ = 0;
};

// Write access to a surface's raster, taken after every source has been pinned.
class Target {
public:
    Target() = default;
    explicit Target(QImage& img)
        : bits_(img.isNull() ? nullptr : reinterpret_cast<QRgb*>(img.bits())),
          stride_(img.bytesPerLine() / qsizetype{sizeof(QRgb)}),
          w_(img.width()), h_(img.height())
    {
    }
    [[nodiscard]] int width() const { return w_; }
    [[nodiscard]] int height() const { return h_; }
    [[nodiscard]] QRgb* row(int y) const { return bits_ + y * stride_; }
    [[nodiscard]] bool has(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }

private:
    QRgb* bits_ = nullptr;
    qsizetype stride_ = 0;
    int w_ = 0;
    int h_ = 0;
};

// The raster of a surface for a pass that then writes every pixel of [x0, x1) x [y0, y1):
// where it shares its pixels, only those outside are copied into its own new raster.
Target targetFor(PictureSurface& s, int x0, int y0, int x1, int y1)
{
    return Target(s.overwriteRaster(QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1))));
}

// The same for a pass writing [0, cols) x [0, rows).
Target targetFor(PictureSurface& s, int cols, int rows)
{
    return targetFor(s, 0, 0, cols, rows);
}

} // namespace

void SetPixelThreads(int n)
{
    setPixelThreads(n);
}

int PixelThreads()
{
    return pixelThreads();
}

Status SplitChannels(const PictureSurface& source, PictureSurface& red, PictureSurface& green,
                     PictureSurface& blue)
{
    red.setPicture(source.picture());
    blue.setPicture(source.picture());
    green.setPicture(source.picture());

    const Source src(source.raster());
    const int cols = std::min(source.ScaleWidth(), src.width());
    const int rows = std::min(source.ScaleHeight(), src.height());
    if (cols <= 0 || rows <= 0)
        return Status::Done;

    // Red, green and blue are written in that order at each position, so where two of them
    // are one surface the later channel is what stays.
    PictureSurface* outs[3] = {&red, &green, &blue};
    if (&red == &green || &red == &blue)
        outs[0] = nullptr;
    if (&green == &blue)
        outs[1] = nullptr;
    Target out[3];
    for (int c = 0; c < 3; ++c)
        if (outs[c])
            out[c] = targetFor(*outs[c], cols, rows);

    const Store store = storeFor(std::int64_t{cols} * rows * 3 * 4);
    forRowBands(rows, std::int64_t{cols} * rows, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            QRgb* row[3];
            int limit[3];
            for (int c = 0; c < 3; ++c) {
                const bool has = y < out[c].height();
                row[c] = has ? out[c].row(y) : nullptr;
                limit[c] = has ? std::min(cols, out[c].width()) : 0;
            }
            // The outputs may differ in size: cut the row where one of them ends.
            for (int x = 0;;) {
                int cut = INT_MAX;
                for (int c = 0; c < 3; ++c)
                    if (limit[c] > x)
                        cut = std::min(cut, limit[c]);
                if (cut == INT_MAX)
                    break;
                auto at = [&](int c) { return limit[c] > x ? row[c] + x : nullptr; };
                splitRow(src.row(y) + x, at(0), at(1), at(2), cut - x, store);
                x = cut;
            }
        }
    });
    return Status::Done;
}

namespace {

// MergeChannels when the target is one of the sources and the offset points backwards in
// the column-by-column scan (left, or straight up): then a read can meet a pixel that the
// same call has already written, and this follows the scan literally so that it does.
// No caller of the program merges a surface into itself at such an offset.
void mergeInScanOrder(PictureSurface& target, const PictureSurface* const (&given)[3], int cols,
                      int rows, int dx, int dy)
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

Status MergeChannels(PictureSurface& target, const PictureSurface* first, const PictureSurface* second,
                     const PictureSurface* third, std::int16_t dx, std::int16_t dy)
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
            const bool inPlace = aliased && dx == 0 && dy == 0 && target.raster().isDetached()
                && std::count(std::begin(given), std::end(given), &target) == 1;
            Source src[3];
            for (int i = 0; i < 3; ++i)
                if (given[i] && !(inPlace && given[i] == &target))
                    src[i] = Source(given[i]->raster());
            const Target t = inPlace ? Target(target.writableRaster()) : targetFor(target, cols, rows);
            auto widthOf = [&](int i) { return inPlace && given[i] == &target ? t.width() : src[i].width(); };
            auto heightOf = [&](int i) { return inPlace && given[i] == &target ? t.height() : src[i].height(); };
            auto rowOf = [&](int i, int y) -> const QRgb* {
                return inPlace && given[i] == &target ? t.row(y) : src[i].row(y);
            };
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
                    auto at = [&](int i) { return given[i] ? rowOf(i, y + dy) + x0 + dx : nullptr; };
                    fillRow(d, Black, x0);
                    mergeRow(d + x0, at(0), at(1), at(2), x1 - x0, store);
                    fillRow(d + x1, Black, xEnd - x1);
                }
            });
        }
    }
    target.Refresh();
    return Status::Done;
}

namespace {

// Copies src(sx0 + i, sy0 + j) to t(i, j) wherever both have the pixel.
void copyBlock(const Target& t, const Source& src, int sx0, int sy0)
{
    const int i0 = std::max(0, -sx0);
    const int j0 = std::max(0, -sy0);
    const int i1 = std::min(t.width(), src.width() - sx0);
    const int j1 = std::min(t.height(), src.height() - sy0);
    if (i1 <= i0 || j1 <= j0)
        return;
    const std::int64_t area = std::int64_t{i1 - i0} * (j1 - j0);
    const Store store = storeFor(area * 4);
    forRowBands(j1 - j0, area, [&](int first, int end) {
        for (int j = j0 + first; j < j0 + end; ++j)
            copyRow(t.row(j) + i0, src.row(j + sy0) + i0 + sx0, i1 - i0, store);
    });
}

// s.setSize(outerWidth, outerHeight), with a large shrink copied by the operations' own
// threads and stores: the same size, pixels and metadata.
bool resizeKeeping(PictureSurface& s, int outerWidth, int outerHeight)
{
    const int w = innerExtent(outerWidth);
    const int h = innerExtent(outerHeight);
    const QImage old = s.raster();
    const bool shrinks = w > 0 && h > 0 && w <= old.width() && h <= old.height() && (w < old.width() || h < old.height());
    if (!shrinks || std::int64_t{w} * h < (std::int64_t{1} << 20))
        return s.setSize(outerWidth, outerHeight);
    if (!s.setSizeForOverwrite(outerWidth, outerHeight))
        return false;
    QImage& raster = s.overwriteRaster();
    copyImageMetadata(raster, old);
    copyBlock(Target(raster), Source(old), 0, 0);
    return true;
}

// The raster of s for copyBlock(it, src, sx0, sy0), which writes where src has the pixel.
Target blockTarget(PictureSurface& s, const Source& src, int sx0, int sy0)
{
    return targetFor(s, std::max(0, -sx0), std::max(0, -sy0), src.width() - sx0, src.height() - sy0);
}

} // namespace

Status TrimByOffset(PictureSurface& trimmed, PictureSurface& main, std::int16_t dx, std::int16_t dy)
{
    if (dx == 0 && dy == 0)
        return Status::Done;
    const int newWidth = trimmed.Width() - dx;
    const int newHeight = trimmed.Height() - dy;
    if (newHeight < 1 || newWidth <= 0)
        return Status::Refused;
    // One resize instead of width then height: shrinking keeps the top-left content either
    // way, and a shrink can fail only for want of memory.
    if (!resizeKeeping(trimmed, dx > 0 ? newWidth : trimmed.Width(), dy > 0 ? newHeight : trimmed.Height()))
        return Status::Refused;
    // The main surface first drops its picture; that shows only when it is the trimmed one,
    // since otherwise the next assignment replaces everything the first one did.
    if (&main == &trimmed)
        main.setPicture(Picture());
    main.setPicture(trimmed.Image());
    return Status::Done;
}

Status ShiftColors(PictureSurface& target, const PictureSurface& red, const PictureSurface& green,
                   const PictureSurface& blue, std::int16_t redLevel, std::int16_t greenLevel,
                   std::int16_t blueLevel)
{
    if (blueLevel >= 256 || greenLevel >= 256 || redLevel >= 256)
        return Status::Refused;
    if (redLevel < -255 || greenLevel < -255 || blueLevel < -255)
        return Status::Refused;
    const ShiftSteps steps{redLevel, 256 * greenLevel, 65536 * blueLevel};

    const Source ch[3] = {Source(red.raster()), Source(green.raster()), Source(blue.raster())};
    const int cols = target.ScaleWidth();
    const int rows = target.ScaleHeight();
    const Target t = Target(target.overwriteRaster());
    const int xEnd = std::min(cols, t.width());
    const int yEnd = std::min(rows, t.height());

    const std::int64_t area = std::int64_t{std::max(0, xEnd)} * std::max(0, yEnd);
    const Store store = storeFor(area * 4);
    forRowBands(yEnd, area, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            int limit[3];
            for (int c = 0; c < 3; ++c)
                limit[c] = y < ch[c].height() ? std::min(xEnd, ch[c].width()) : 0;
            // Beyond a channel surface's edge its pixel is missing and counts as 0.
            for (int x = 0; x < xEnd;) {
                int cut = xEnd;
                for (int c = 0; c < 3; ++c)
                    if (limit[c] > x)
                        cut = std::min(cut, limit[c]);
                auto at = [&](int c) { return limit[c] > x ? ch[c].row(y) + x : nullptr; };
                shiftRow(t.row(y) + x, at(0), at(1), at(2), cut - x, steps, store);
                x = cut;
            }
        }
    });
    return Status::Done;
}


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

    resizeKeeping(left, left.Width(), outerHeight);
    resizeKeeping(left, halfOuterWidth, left.Height());

    if (distinct) {
        // The right output is cleared, resized (height, then width) and written all over:
        // when the copy covers its new raster and the first resize step would not be
        // refused, nothing of the clearing and resizing can show.
        const Source src(source.raster());
        const int w = innerExtent(halfOuterWidth);
        const int h = innerExtent(outerHeight);
        if (w <= std::min(half, src.width() - half) && h <= std::min(innerHeight, src.height())
            && innerAreaAllowed(right.ScaleWidth(), h) && right.setSizeForOverwrite(halfOuterWidth, outerHeight)) {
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

Status CropCopy(const PictureSurface& source, PictureSurface& dest, std::int16_t x1, std::int16_t y1,
                std::int16_t x2, std::int16_t y2)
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
