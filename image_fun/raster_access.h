// SPDX-License-Identifier: GPL-3.0-or-later
// Raster access for the pixel operations: read and write views of surface rasters and the
// block copy, resize and target rules that several operation families share.
#pragma once

#if !defined(DUOSCOPE_IMAGE_FUN_INTERNALS)
#error "image_fun/raster_access.h is internal to the duoscope_image_fun target"
#endif

#include <optional>

#include <QImage>
#include <QRgb>

#include "image_fun/pixel_kernels.h"
#include "platform/picture/surface.h"

namespace duo::raster {

// Read access to a raster. Built from a QImage that the operation holds for the whole pass
// (a shared copy of a surface's persistent image), so that writes to any surface, the
// surface itself included, never show in what is read: the pass reads the pixels as they
// were before it started.
class Source {
public:
    Source() = default;
    // A Format_RGB32 raster.
    explicit Source(const QImage& img) : Source(img, std::nullopt) {}
    // A surface's persistent image as it keeps it: a whole raster or a channel plane.
    explicit Source(const PictureSurface& s) : Source(s.stored(), s.channel()) {}
    [[nodiscard]] int width() const { return w_; }
    [[nodiscard]] int height() const { return h_; }
    // Whole pixels of a row; only for a source that is no channel plane or view.
    [[nodiscard]] const QRgb* row(int y) const { return reinterpret_cast<const QRgb*>(bits_ + y * stride_); }
    // A row from column x on, however it is kept.
    [[nodiscard]] kernels::RowIn rowIn(int y, int x = 0) const
    {
        if (channel_ && view_)
            return {nullptr, nullptr, *channel_, row(y) + x};
        if (channel_)
            return {nullptr, bits_ + y * stride_ + x, *channel_};
        return {row(y) + x, nullptr, Channel::Red};
    }
    // Whether the source is a channel, kept as a plane or a view (not read by row()).
    [[nodiscard]] bool isPlane() const { return channel_.has_value(); }
    [[nodiscard]] bool isView() const { return channel_ && view_; }
    [[nodiscard]] std::optional<Channel> channel() const { return channel_; }
    [[nodiscard]] bool has(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    [[nodiscard]] const QImage& image() const { return image_; }

private:
    Source(const QImage& img, std::optional<Channel> channel)
        : image_(img), channel_(img.isNull() ? std::nullopt : channel), view_(isChannelView(image_)),
          bits_(image_.constBits()), stride_(image_.bytesPerLine()), w_(image_.width()), h_(image_.height())
    {
    }
    QImage image_;
    std::optional<Channel> channel_;
    bool view_ = false;
    const uchar* bits_ = nullptr;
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
          stride_(img.bytesPerLine() / qsizetype{sizeof(QRgb)}), w_(img.width()), h_(img.height())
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
[[nodiscard]] Target targetFor(PictureSurface& s, int x0, int y0, int x1, int y1);

// The same for a pass writing [0, cols) x [0, rows).
[[nodiscard]] Target targetFor(PictureSurface& s, int cols, int rows);

// plane(i, j) := the level of channel source src at (sx0 + i, j), for i < w and j < h (all
// within src): a view's levels taken out of its whole pixels, a plane's bytes copied.
void copyLevels(QImage& plane, const Source& src, int sx0, int w, int h);

// Copies src(sx0 + i, sy0 + j) to t(i, j) wherever both have the pixel.
void copyBlock(const Target& t, const Source& src, int sx0, int sy0);

// s.setSize(outerWidth, outerHeight), with a large shrink copied by the operations' own
// threads and stores: the same size, pixels and metadata.
[[nodiscard]] bool resizeKeeping(PictureSurface& s, int outerWidth, int outerHeight);

// The raster of s for copyBlock(it, src, sx0, sy0), which writes where src has the pixel.
[[nodiscard]] Target blockTarget(PictureSurface& s, const Source& src, int sx0, int sy0);

} // namespace duo::raster
