// SPDX-License-Identifier: GPL-3.0-or-later

#include "image_fun/layout_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/picture/picturelimit.h"

namespace duo {

namespace {

constexpr QRgb Black = 0xff000000u;

LayoutRows::Rows one(int r, int h)
{
    return r >= 0 && r < h ? LayoutRows::Rows{r, r + 1} : LayoutRows::Rows{};
}

LayoutRows::Rows pairOf(int y, int h)
{
    return y >= 0 && 2 * y < h ? LayoutRows::Rows{2 * y, std::min(h, 2 * y + 2)} : LayoutRows::Rows{};
}

} // namespace

LayoutRows::LayoutRows(QSize eye, StereoLayout layout, int dx, int dy) : eye_(eye), layout_(layout), dx_(dx), dy_(dy)
{
    const std::int64_t w = eye.width(), h = eye.height();
    // The placed layouts lower one eye only; the interleaved ones read the left eye dy rows
    // on, either way.
    if (w <= 0 || h <= 0 || (dy < 0 && !isInterleaved(layout)))
        return;
    std::int64_t fw = 0, fh = 0;
    switch (layout) {
    case StereoLayout::SideBySide:
    case StereoLayout::Cross:
        fw = 2 * w;
        fh = h + dy;
        break;
    case StereoLayout::OverUnder:
    case StereoLayout::UnderOver:
        if (dy != 0)
            return;
        fw = w;
        fh = 2 * h;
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
        // dy here is the aligned eyes' offset, of either sign.
        break;
    }
    if (isInterleaved(layout)) {
        fw = w - std::max(0, dx);
        fh = h - std::max(0, dy);
    }
    if (fw > 0 && fh > 0 && pictureAreaAllowed(fw, fh))
        frame_ = QSize(int(fw), int(fh));
}

LayoutRows::Rows LayoutRows::rightRows(int y) const
{
    const int h = eye_.height();
    const int hh = (h + 1) / 2;
    switch (layout_) {
    case StereoLayout::SideBySide: return one(y - dy_, h);
    case StereoLayout::Cross: return one(y, h);
    case StereoLayout::OverUnder: return one(y - h, h);
    case StereoLayout::UnderOver: return one(y, h);
    case StereoLayout::HalfSideBySide: return one(y, h);
    case StereoLayout::HalfOverUnder: return y >= hh ? pairOf(y - hh, h) : Rows{};
    case StereoLayout::Rows:
    case StereoLayout::Columns:
    case StereoLayout::Checkerboard: return one(y, h);
    }
    return {};
}

LayoutRows::Rows LayoutRows::leftRows(int y) const
{
    const int h = eye_.height();
    const int hh = (h + 1) / 2;
    switch (layout_) {
    case StereoLayout::SideBySide: return one(y, h);
    case StereoLayout::Cross: return one(y - dy_, h);
    case StereoLayout::OverUnder: return one(y, h);
    case StereoLayout::UnderOver: return one(y - h, h);
    case StereoLayout::HalfSideBySide: return one(y, h);
    case StereoLayout::HalfOverUnder: return y < hh ? pairOf(y, h) : Rows{};
    case StereoLayout::Rows:
    case StereoLayout::Columns:
    case StereoLayout::Checkerboard: return one(y + dy_, h);
    }
    return {};
}

void LayoutRows::row(int y, const EyeRow& right, const EyeRow& left, QRgb* out) const
{
    const int w = eye_.width();
    const int fw = frame_.width();
    const Rows r = rightRows(y), l = leftRows(y);
    const QRgb* rr = r.empty() ? nullptr : right(r.first);
    const QRgb* lr = l.empty() ? nullptr : left(l.first);
    auto copyOrBlack = [w](const QRgb* src, QRgb* d) {
        if (src)
            std::memcpy(d, src, std::size_t(w) * 4);
        else
            std::fill(d, d + w, Black);
    };
    switch (layout_) {
    case StereoLayout::SideBySide:
        copyOrBlack(lr, out);
        copyOrBlack(rr, out + w);
        return;
    case StereoLayout::Cross:
        copyOrBlack(rr, out);
        copyOrBlack(lr, out + w);
        return;
    case StereoLayout::OverUnder:
    case StereoLayout::UnderOver: copyOrBlack(rr ? rr : lr, out); return;
    case StereoLayout::HalfSideBySide: {
        const int half = fw / 2;
        halveRow(lr, w, out);
        halveRow(rr, w, out + half);
        return;
    }
    case StereoLayout::HalfOverUnder: {
        const bool fromRight = !r.empty();
        const Rows rows = fromRight ? r : l;
        const EyeRow& eye = fromRight ? right : left;
        meanOfRows(eye(rows.first), rows.end - rows.first > 1 ? eye(rows.first + 1) : nullptr, w, out);
        return;
    }
    case StereoLayout::Rows:
    case StereoLayout::Columns:
    case StereoLayout::Checkerboard: break;
    }
    // The aligned left eye's pixel x is the left eye's x + dx, black where it has none.
    auto alignedLeft = [&](int x) {
        const int xs = x + dx_;
        return lr && xs >= 0 && xs < w ? lr[xs] : Black;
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

} // namespace duo
