// SPDX-License-Identifier: GPL-3.0-or-later
// Small pictures and literal models shared by the image_fun tests.
#pragma once

#include <algorithm>
#include <cstdint>

#include <QImage>

#include "platform/picture/colors.h"
#include "platform/picture/picture.h"
#include "platform/picture/surface.h"

namespace duo::test {

// A picture whose pixels all differ (within 256 x 256) and differ from picture to picture
// by seed, so that a pixel taken from the wrong place or the wrong source shows.
inline Picture patterned(int w, int h, int seed = 0)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, toPixel(RGB(x & 255, y & 255, (x / 256 * 16 + y / 256 + seed * 37) & 255)));
    return Picture(img);
}

inline Picture filled(int w, int h, ColorValue c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(toPixel(c));
    return Picture(img);
}

inline PictureSurface surfaceWith(const Picture& p, ColorValue back = ButtonFace)
{
    PictureSurface s;
    s.setBackColor(back);
    s.setPicture(p);
    return s;
}

// Per component sum of two colour numbers, each component at most 255.
inline ColorValue addComponents(ColorValue a, ColorValue b)
{
    return RGB((a & 255) + (b & 255), ((a >> 8) & 255) + ((b >> 8) & 255), ((a >> 16) & 255) + ((b >> 16) & 255));
}

// MergeChannels exactly as it reads: the column-by-column scan through Point and PSet.
inline void modelMerge(PictureSurface& target, const PictureSurface* first, const PictureSurface* second,
                       const PictureSurface* third, int dx, int dy)
{
    const int w = target.ScaleWidth() - dx;
    const int h = target.ScaleHeight() - dy;
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            const ColorValue c3 = third ? third->Point(x + dx, y + dy) : 0;
            const ColorValue c2 = second ? second->Point(x + dx, y + dy) : 0;
            const ColorValue c1 = first->Point(x + dx, y + dy);
            if (c1 == NoColor || c2 == NoColor || c3 == NoColor)
                target.PSet(x, y, 0);
            else
                target.PSet(x, y, addComponents(addComponents(c1, c2), c3));
        }
    }
}

// CropCopy exactly as it reads (for rectangles whose size the surface accepts).
inline void modelCrop(const PictureSurface& source, PictureSurface& dest, int x1, int y1, int x2, int y2)
{
    if (x1 >= x2 && y1 >= y2)
        return;
    dest.Cls();
    dest.setWidth(x2 - x1 + 1);
    dest.setHeight(y2 - y1 + 1);
    for (int x = 0; x < source.Width(); ++x)
        for (int y = 0; y < source.Height(); ++y) {
            const ColorValue c = source.Point(x, y);
            if (x1 <= x && x <= x2 && y1 <= y && y <= y2 && c != NoColor)
                dest.PSet(x - x1, y - y1, c);
        }
}

} // namespace duo::test
