// A picture box used as a pixel work surface: outer and inner size, background picture,
// back colour and the persistent image that pixel reads and writes act on.
#pragma once

#include <cstdint>
#include <functional>

#include <QImage>

#include "platform/colors.h"
#include "platform/picture.h"

namespace duo {

// The largest raster the program makes or accepts, in pixels (a 100-megapixel picture
// at 32 bits is 400 MB).
inline constexpr std::int64_t MaxPicturePixels = 100'000'000;

// The model of a picture box with a 2-pixel frame on each side:
//  - outer size Width x Height; inner size ScaleWidth x ScaleHeight = outer - 4, never below 0;
//  - Picture: the background, maybe empty; BackColor: button-face grey unless set;
//  - the persistent image: an inner-size raster of BackColor, the Picture unscaled at (0, 0)
//    and whatever was drawn on top since.
// The persistent image shares pixels with the pictures it was built from and hands out
// (Image), and detaches only when it is written.
class PictureSurface {
public:
    explicit PictureSurface(int outerWidth = 25, int outerHeight = 17);

    [[nodiscard]] int Width() const { return outerW_; }
    [[nodiscard]] int Height() const { return outerH_; }
    [[nodiscard]] int ScaleWidth() const { return innerOf(outerW_); }
    [[nodiscard]] int ScaleHeight() const { return innerOf(outerH_); }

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
    [[nodiscard]] Picture Image() const { return Picture(image_); }

    // Tells the surface's face (if any) to repaint.
    void Refresh() const;

    // Raster access for pixel operations. The persistent image, Format_RGB32, inner size
    // (a null image when the inner area is 0).
    [[nodiscard]] const QImage& raster() const { return image_; }
    // Writable; detaches from every picture that shares its pixels.
    [[nodiscard]] QImage& writableRaster();
    // Writable with unspecified content, for an operation that writes every pixel: it
    // skips the copy that detaching would make.
    [[nodiscard]] QImage& overwriteRaster();
    // setSize for an operation that then writes every pixel of the new inner area: refused
    // in the same cases, but the persistent image's content is left unspecified, which
    // skips painting and copying that would be overwritten anyway.
    bool setSizeForOverwrite(int outerWidth, int outerHeight);

    // Rasters that surfaces let go of while nothing else shared them are kept (a few, of
    // bounded total size) and handed out again for new persistent images of the same size:
    // a fresh 24-megapixel raster costs tens of milliseconds of page faults on first write.
    // This frees the ones kept.
    static void releaseSpareRasters();

    // Called after every change of size, picture, back colour, Cls and Refresh.
    void setChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }

private:
    static int innerOf(int outer) { return outer > 4 ? outer - 4 : 0; }
    // The persistent image as Cls makes it, at the given inner size.
    [[nodiscard]] QImage composeBackground(int innerW, int innerH) const;
    void changed() const;
    // Replaces the persistent image; the old one is kept for reuse when nothing shares it.
    void replaceImage(QImage next);

    int outerW_;
    int outerH_;
    ColorValue back_ = ButtonFace;
    Picture picture_;
    QImage image_;
    std::function<void()> listener_;
};

} // namespace duo
