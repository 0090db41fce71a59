// SPDX-License-Identifier: GPL-3.0-or-later
// A picture box used as a pixel work surface: outer and inner size, background picture,
// back colour and the persistent image that pixel reads and writes act on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QImage>
#include <QRect>

#include "platform/picture/colors.h"
#include "platform/picture/picture.h"
#include "platform/picture/picturelimit.h"

namespace duo {

// The frame a picture box draws on each side of its inner area, in pixels.
inline constexpr int SurfaceFrame = 2;

// The inner width (height) of an outer one: the frame off both sides, never below 0.
[[nodiscard]] constexpr int innerExtent(int outer)
{
    return outer > 2 * SurfaceFrame ? outer - 2 * SurfaceFrame : 0;
}

// The outer width (height) around an inner one.
[[nodiscard]] constexpr int outerExtent(int inner)
{
    return inner + 2 * SurfaceFrame;
}

// Whether an inner area of w x h is one the program makes or accepts.
[[nodiscard]] constexpr bool innerAreaAllowed(std::int64_t w, std::int64_t h)
{
    return pictureAreaAllowed(w, h);
}

// The model of a picture box with a SurfaceFrame on each side:
//  - outer size Width x Height; inner size ScaleWidth x ScaleHeight (innerExtent);
//  - Picture: the background, maybe empty; BackColor: button-face grey unless set;
//  - the persistent image: an inner-size raster of BackColor, the Picture unscaled at (0, 0)
//    and whatever was drawn on top since.
// The persistent image shares pixels with the pictures it was built from and hands out
// (Image), and detaches only when it is written.
//
// A channel surface (what SplitChannels makes, or one given a channel picture of its inner
// size) keeps its persistent image as a channel plane, one byte a pixel, or as a view of the
// whole raster it was split from (Picture). It reads and hands out the same colour numbers
// as a whole raster would. A write of one of its channel's levels makes a view a plane of
// its own (the viewed raster is never written); a write of a colour that is not a level of
// its channel, or any change that brings in other colours, makes it whole.
class PictureSurface {
public:
    explicit PictureSurface(int outerWidth = 25, int outerHeight = 17);

    [[nodiscard]] int Width() const { return outerW_; }
    [[nodiscard]] int Height() const { return outerH_; }
    [[nodiscard]] int ScaleWidth() const { return innerExtent(outerW_); }
    [[nodiscard]] int ScaleHeight() const { return innerExtent(outerH_); }

    // New outer size; the persistent image keeps its top-left content and newly exposed
    // area is painted as Cls paints it. A negative size counts as 0. A size whose inner
    // area would exceed MaxPicturePixels, or that cannot be allocated, is refused and
    // changes nothing; the result says which happened.
    bool setWidth(int outerWidth) { return setSize(outerWidth, outerH_); }
    bool setHeight(int outerHeight) { return setSize(outerW_, outerHeight); }
    bool setSize(int outerWidth, int outerHeight);

    [[nodiscard]] const Picture& picture() const { return picture_; }
    // Background := p; a non-empty p sets the inner size to its size; the persistent
    // image is rebuilt from BackColor and p (drawing discarded).
    void setPicture(const Picture& p);

    [[nodiscard]] ColorValue BackColor() const { return back_; }
    // Also rebuilds the persistent image, as Cls does.
    void setBackColor(ColorValue c);

    // Rebuilds the persistent image from BackColor and Picture.
    void Cls();

    // The colour at that pixel of the persistent image; NoColor outside the inner area.
    [[nodiscard]] ColorValue Point(int x, int y) const;
    // Outside the inner area nothing happens. Only the low 24 bits of c are kept.
    void PSet(int x, int y, ColorValue c);

    // A new picture from the persistent image (inner size); empty when the inner area is.
    // A channel surface gives a channel picture, sharing its plane.
    [[nodiscard]] Picture Image() const;

    // Tells the surface's face (if any) to repaint.
    void Refresh() const;

    // Raster access for pixel operations. The persistent image, Format_RGB32, inner size
    // (a null image when the inner area is 0). A channel surface's plane is expanded into a
    // new raster on each call: operations that read many pixels read stored() instead.
    [[nodiscard]] QImage raster() const { return expandedRaster(img(), channel_); }
    // The persistent image as kept: raster() itself, or a channel surface's plane or the
    // raster it views (isChannelView).
    [[nodiscard]] const QImage& stored() const { return img(); }
    // The channel of a channel surface; nothing for a whole one.
    [[nodiscard]] std::optional<Channel> channel() const { return channel_; }

    // The doors to a writable persistent image. A pixel operation picks one by what it
    // writes and whether the size changes:
    //
    //   the operation ...                                         door
    //   writes some pixels, reads the others                      writableRaster()
    //   writes every pixel (same size)                            overwriteRaster()
    //   writes every pixel inside an area, keeps those outside    overwriteRaster(area)
    //   writes every pixel at a new size                          setSizeForOverwrite(w, h), then overwriteRaster()
    //   writes every level of one channel (same size)             overwritePlane(c)
    //   writes every level of one channel at a new size           setSizeForOverwrite(w, h, c), then overwritePlane(c)
    //   keeps the top-left part of the pixels (a shrink)          shrinkSharing(w, h), else setSize
    //   shows one channel of a raster it has (no write at all)    viewChannel(raster, c) / viewChannel(w, h, raster, c)
    //
    // Each skips what the operation would overwrite anyway: the copy of a detach, the
    // painting of the back colour, the expansion of a channel plane.

    // Writable; detaches from every picture that shares its pixels. A channel surface
    // becomes whole (Format_RGB32) first.
    [[nodiscard]] QImage& writableRaster();
    // Writable with unspecified content, for an operation that writes every pixel: it
    // skips the copy that detaching would make.
    [[nodiscard]] QImage& overwriteRaster();
    // Writable, for an operation that then writes every pixel inside area: those are
    // unspecified, the others keep their content. A raster that shares its pixels is
    // replaced by one into which only the pixels outside area are copied.
    [[nodiscard]] QImage& overwriteRaster(const QRect& area);
    // setSize for an operation that then writes every pixel of the new inner area: refused
    // in the same cases, but the persistent image's content is left unspecified, which
    // skips painting and copying that would be overwritten anyway. With a plane channel,
    // the surface then is a channel surface of that channel whose plane (overwritePlane)
    // the operation writes all over; refused also when the plane cannot be had. A refusal
    // changes nothing.
    bool setSizeForOverwrite(int outerWidth, int outerHeight, std::optional<Channel> plane = std::nullopt);
    // The surface becomes a channel surface of channel c, for an operation that then writes
    // every level of the returned plane (inner size; its content is unspecified). Null,
    // with the persistent image let go of and a shortfall noted, when the memory cannot
    // be had; null also when the inner area is 0.
    [[nodiscard]] QImage& overwritePlane(Channel c);
    // setSize for a shrink in both directions (neither side grows) that keeps the top-left
    // content without copying it: the new persistent image is a read-only view of the old
    // one's pixels, which Qt copies if it is ever written. False, changing nothing, when the
    // surface is a channel surface, the size grows on a side or the inner area would be 0
    // (setSize serves those).
    [[nodiscard]] bool shrinkSharing(int outerWidth, int outerHeight);
    // The surface becomes a channel surface of channel c that views raster (Format_RGB32,
    // of the inner size), sharing its pixels. False, changing nothing, for any other raster.
    bool viewChannel(const QImage& raster, Channel c);
    // setSize for an operation that makes the surface such a view of raster at the new inner
    // size (Format_RGB32 of that size). Refused in the same cases and for any other raster;
    // changes nothing then.
    bool viewChannel(int outerWidth, int outerHeight, const QImage& raster, Channel c);

    // New persistent images come from takeSpareRaster (platform/picture/raster_alloc.h), which
    // reuses the memory of large rasters let go of. This frees the memory kept for that.
    static void releaseSpareRasters();

    // Everything a command can change on a surface, to put back when the command cannot
    // finish. A state shares its pixels with the surface, so keeping one costs no copy.
    struct State {
        int outerW = 0;
        int outerH = 0;
        ColorValue back = ButtonFace;
        Picture picture;
        QImage image;
        std::optional<Channel> channel;
        bool blank = false;
    };
    [[nodiscard]] State state() const { return {outerW_, outerH_, back_, picture_, image_, channel_, blank_}; }
    void restore(const State& s);

    // Called after every change of size, picture, back colour, Cls and Refresh.
    void setChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }

private:
    // The persistent image as Cls makes it, at the given inner size; a channel plane (with
    // its channel) when it is the picture itself and that is a channel picture.
    // blank: the image is all back colour, not painted yet (image null).
    struct Stored {
        QImage image;
        std::optional<Channel> channel;
        bool blank = false;
    };
    [[nodiscard]] Stored composeBackground(int innerW, int innerH) const;
    void keep(Stored next);
    // The persistent image, painted first when it is blank (null, the surface left blank,
    // when that finds no memory).
    [[nodiscard]] const QImage& img() const;
    [[nodiscard]] QImage& img();
    // Makes a channel surface whole; false, changing nothing, without memory for it.
    bool makeWhole();
    // Makes a channel view a plane of its own; false, changing nothing (a shortfall noted),
    // without memory for it.
    bool makePlane();
    void changed() const;

    int outerW_;
    int outerH_;
    ColorValue back_ = ButtonFace;
    Picture picture_;
    // A surface of back colour alone (no picture) paints it only when its pixels are first
    // looked at or partly written (img()): one that is written all over, resized or given a
    // picture before that never paints it. Point answers without painting.
    mutable QImage image_;
    std::optional<Channel> channel_;
    mutable bool blank_ = false;
    std::function<void()> listener_;
};

} // namespace duo
