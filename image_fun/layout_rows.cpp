// SPDX-License-Identifier: GPL-3.0-or-later

#include "image_fun/layout_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/picture/picturelimit.h"

namespace duo {

namespace {

constexpr QRgb Black = 0xff000000u;

RowRange one(int r, int h)
{
    return r >= 0 && r < h ? RowRange{r, r + 1} : RowRange{};
}

// The rows 2y and 2y + 1 that halveHeight makes row y of, those the eye has.
RowRange pairOf(int y, int h)
{
    return y >= 0 && 2 * y < h ? RowRange{2 * y, std::min(h, 2 * y + 2)} : RowRange{};
}

// w pixels of src (black where it is null) into out, then black up to end.
void copyOrBlack(const QRgb* src, int w, QRgb* out, int end)
{
    if (src)
        std::memcpy(out, src, std::size_t(w) * 4);
    else
        std::fill(out, out + w, Black);
    std::fill(out + w, out + std::max(w, end), Black);
}

} // namespace

void alignedRow(const QRgb* src, int srcWidth, int dx, int w, QRgb* out)
{
    const int x0 = src ? std::clamp(-dx, 0, w) : w;
    const int x1 = src ? std::clamp(srcWidth - dx, x0, w) : w;
    std::fill(out, out + x0, Black);
    if (x1 > x0)
        std::memcpy(out + x0, src + (x0 + dx), std::size_t(x1 - x0) * 4);
    std::fill(out + x1, out + w, Black);
}

LayoutRows::LayoutRows(QSize right, QSize left, StereoLayout layout, int dx, int dy)
    : right_(right), left_(left), padded_(right.expandedTo(left)), layout_(layout), dx_(dx), dy_(dy)
{
    const std::int64_t wr = right.width(), hr = right.height(), wl = left.width(), hl = left.height();
    const std::int64_t w = padded_.width(), h = padded_.height();
    // The placed layouts lower one eye only; the interleaved ones read the left eye dy rows
    // on, either way.
    if (wr <= 0 || hr <= 0 || wl <= 0 || hl <= 0 || (dy < 0 && !isInterleaved(layout)))
        return;
    std::int64_t fw = 0, fh = 0;
    switch (layout) {
    case StereoLayout::SideBySide:
        fw = wl + wr;
        fh = std::max(hl, hr + dy);
        break;
    case StereoLayout::Cross:
        fw = wr + wl;
        fh = std::max(hr, hl + dy);
        break;
    case StereoLayout::OverUnder:
    case StereoLayout::UnderOver:
        if (dy != 0)
            return;
        fw = w;
        fh = hl + hr;
        break;
    case StereoLayout::HalfSideBySide:
        if (dy != 0)
            return;
        fw = 2 * ((w + 1) / 2);
        fh = h;
        break;
    case StereoLayout::HalfOverUnder:
        if (dy != 0)
            return;
        fw = w;
        fh = 2 * ((h + 1) / 2);
        break;
    case StereoLayout::Rows:
    case StereoLayout::Columns:
    case StereoLayout::Checkerboard:
        // The frame is the right eye's less the positive parts of the offset (of either sign).
        fw = wr - std::max(0, dx);
        fh = hr - std::max(0, dy);
        break;
    }
    if (fw > 0 && fh > 0 && pictureAreaAllowed(fw, fh))
        frame_ = QSize(int(fw), int(fh));
}

RowRange LayoutRows::rightRows(int y) const
{
    const int h = right_.height();
    switch (layout_) {
    case StereoLayout::SideBySide: return one(y - dy_, h);
    case StereoLayout::OverUnder: return one(y - left_.height(), h);
    case StereoLayout::HalfOverUnder: {
        const int hh = (padded_.height() + 1) / 2;
        return y >= hh ? pairOf(y - hh, h) : RowRange{};
    }
    case StereoLayout::Cross:
    case StereoLayout::UnderOver:
    case StereoLayout::HalfSideBySide:
    case StereoLayout::Rows:
    case StereoLayout::Columns:
    case StereoLayout::Checkerboard: return one(y, h);
    }
    return {};
}

RowRange LayoutRows::leftRows(int y) const
{
    const int h = left_.height();
    switch (layout_) {
    case StereoLayout::Cross: return one(y - dy_, h);
    case StereoLayout::UnderOver: return one(y - right_.height(), h);
    case StereoLayout::HalfOverUnder: return y < (padded_.height() + 1) / 2 ? pairOf(y, h) : RowRange{};
    case StereoLayout::Rows:
    case StereoLayout::Columns:
    case StereoLayout::Checkerboard: return one(y + dy_, h);
    case StereoLayout::SideBySide:
    case StereoLayout::OverUnder:
    case StereoLayout::HalfSideBySide: return one(y, h);
    }
    return {};
}

// A row of halveWidth's squeeze of the eye padded with black to padded_'s width.
void LayoutRows::halfRow(const QRgb* src, int width, QRgb* out) const
{
    const int w = padded_.width();
    if (!src) {
        std::fill(out, out + (w + 1) / 2, Black);
        return;
    }
    if (width == w) {
        halveRow(src, w, out);
        return;
    }
    std::vector<QRgb> padded(std::size_t(w), Black);
    std::copy_n(src, width, padded.begin());
    halveRow(padded.data(), w, out);
}

// Row y of halveHeight's squeeze of the eye padded with black to padded_'s size: the mean of
// its rows 2y and 2y + 1, or row 2y alone where the padded height ends there.
void LayoutRows::halfOfRows(int y, const EyeRow& eye, QSize size, QRgb* out) const
{
    const int w = padded_.width(), h = padded_.height();
    const bool hasSecond = 2 * y + 1 < h;
    if (size == padded_) {
        meanOfRows(eye(2 * y), hasSecond ? eye(2 * y + 1) : nullptr, w, out);
        return;
    }
    std::vector<QRgb> rows(std::size_t(w) * 2);
    QRgb* a = rows.data();
    QRgb* b = rows.data() + w;
    copyOrBlack(2 * y < size.height() ? eye(2 * y) : nullptr, 2 * y < size.height() ? size.width() : 0, a, w);
    copyOrBlack(2 * y + 1 < size.height() ? eye(2 * y + 1) : nullptr, 2 * y + 1 < size.height() ? size.width() : 0, b,
                w);
    meanOfRows(a, hasSecond ? b : nullptr, w, out);
}

void LayoutRows::row(int y, const EyeRow& right, const EyeRow& left, QRgb* out) const
{
    const int fw = frame_.width();
    const int wr = right_.width(), wl = left_.width();
    const RowRange r = rightRows(y), l = leftRows(y);
    const QRgb* rr = r.empty() ? nullptr : right(r.first);
    const QRgb* lr = l.empty() ? nullptr : left(l.first);
    switch (layout_) {
    case StereoLayout::SideBySide:
        copyOrBlack(lr, wl, out, wl);
        copyOrBlack(rr, wr, out + wl, wr);
        return;
    case StereoLayout::Cross:
        copyOrBlack(rr, wr, out, wr);
        copyOrBlack(lr, wl, out + wr, wl);
        return;
    case StereoLayout::OverUnder:
    case StereoLayout::UnderOver:
        if (rr)
            copyOrBlack(rr, wr, out, fw);
        else
            copyOrBlack(lr, wl, out, fw);
        return;
    case StereoLayout::HalfSideBySide:
        halfRow(lr, wl, out);
        halfRow(rr, wr, out + fw / 2);
        return;
    case StereoLayout::HalfOverUnder: {
        const int hh = (padded_.height() + 1) / 2;
        if (y >= hh)
            halfOfRows(y - hh, right, right_, out);
        else
            halfOfRows(y, left, left_, out);
        return;
    }
    case StereoLayout::Rows:
    case StereoLayout::Columns:
    case StereoLayout::Checkerboard: break;
    }
    // The aligned left eye's pixel x is the left eye's x + dx, black where it has none.
    auto alignedLeft = [&](int x) {
        const int xs = x + dx_;
        return lr && xs >= 0 && xs < wl ? lr[xs] : Black;
    };
    for (int x = 0; x < fw; ++x) {
        bool fromLeft = false;
        switch (layout_) {
        case StereoLayout::Rows: fromLeft = y % 2 == 0; break;
        case StereoLayout::Columns: fromLeft = x % 2 == 0; break;
        default: fromLeft = (x + y) % 2 == 0; break;
        }
        out[x] = (fromLeft ? alignedLeft(x) : rr[x]) | Black;
    }
}

void LayoutRows::rows(int y0, int y1, const EyeRow& right, const EyeRow& left, const OutRow& out) const
{
    for (int y = y0; y < y1; ++y)
        row(y, right, left, out(y));
}

} // namespace duo
