// SPDX-License-Identifier: GPL-3.0-or-later
// A main window set up for the commands that work on loaded pictures: eye and centre
// pictures put in place as their loads leave them (without the chooser), the tools row
// shown as "Image Tools" shows it, pictures with a distinct colour at every pixel, and the
// exact channel pictures and colour shifts computed straight from the pixels.
#pragma once

#include <algorithm>
#include <memory>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include "chooser_driver.h"
#include "workspace/duoscope.h"
#include "image_fun/image_fun.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/toolkit.h"

namespace duo::test {

// Every pixel different from its neighbours and from the same place in another seed.
inline QImage pattern(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(
                x, y,
                qRgb((x * 37 + seed * 11) & 0xff, (y * 53 + x * 3 + seed) & 0xff, (x * 7 + y * 19 + seed * 29) & 0xff));
    return img;
}

inline QImage solid(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

inline QImage blackImage(int w, int h)
{
    return solid(w, h, qRgb(0, 0, 0));
}

// The channel picture of img: only the component of the mask kept (red R, green 256 G,
// blue 65536 B as colour numbers).
inline QImage channelOf(const QImage& img, QRgb mask)
{
    QImage out = img.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            row[x] = (row[x] & mask) | 0xff000000u;
    }
    return out;
}
inline constexpr QRgb RedPart = 0x00ff0000u, GreenPart = 0x0000ff00u, BluePart = 0x000000ffu;

// img with each component moved by its level and held within 0..255.
inline QImage shifted(const QImage& img, int r, int g, int b)
{
    QImage out = img.convertToFormat(QImage::Format_RGB32);
    auto c = [](int v) { return std::clamp(v, 0, 255); };
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            out.setPixel(x, y, qRgb(c(qRed(p) + r), c(qGreen(p) + g), c(qBlue(p) + b)));
        }
    return out;
}

struct ToolsSession : WorkspaceSession {
    // What loading a right (or left) picture named name leaves, for glasses other than
    // "Flicker".
    void loadEye(bool right, const QImage& img, const QString& name)
    {
        duoscope& w = *window;
        const Picture p(img);
        (right ? w.PRightImage : w.PLeftImage) = QStringLiteral("/pictures/") + name;
        (right ? w.RightImage : w.LeftImage) = name;
        (right ? w.Label1 : w.Label2)->setText(name);
        PictureView* display = right ? w.Rightpick : w.Leftpick;
        display->setPicture(p);
        PictureSurface& surface = right ? w.IrightImage : w.IleftImage;
        surface.setPicture(p);
        PictureSurface& red = right ? w.PR_Red : w.PL_Red;
        PictureSurface& green = right ? w.PR_Green : w.PL_Green;
        PictureSurface& blue = right ? w.PR_Blue : w.PL_Blue;
        (void)SplitChannels(surface, red, green, blue);
        w.IMainImage.setPicture(surface.Image());
        (right ? w.iRed_right : w.iRed_left)->setPicture(red.Image());
        (right ? w.iGreen_right : w.iGreen_left)->setPicture(green.Image());
        (right ? w.iBlue_right : w.iBlue_left)->setPicture(blue.Image());
    }

    // What loading a centre picture named name leaves.
    void loadCenter(const QImage& img, const QString& name)
    {
        duoscope& w = *window;
        const Picture p(img);
        w.PCenterImage = QStringLiteral("/pictures/") + name;
        w.CenterImage = name;
        w.Label3->setText(name);
        w.Centerpick->setPicture(p);
        w.MainImage1->setPicture(p);
        w.IMainImage.setPicture(p);
        w.iCenter.setPicture(p);
        (void)SplitChannels(w.IMainImage, w.Ired, w.Igreen, w.Iblue);
        const PictureSurface* ch[3] = {&w.Ired, &w.Igreen, &w.Iblue};
        PictureSurface* pc[3] = {&w.PC_Red, &w.PC_Green, &w.PC_Blue};
        PictureView* thumbs[3] = {w.iRed_center, w.iGreen_center, w.iBlue_center};
        PictureView* boxes[3] = {w.iRedbox, w.iGreenbox, w.iBluebox};
        for (int c = 0; c < 3; ++c) {
            pc[c]->setPicture(ch[c]->Image());
            thumbs[c]->setPicture(ch[c]->Image());
            boxes[c]->setPicture(ch[c]->Image());
        }
    }

    // The tools row as "Image Tools" opens it.
    void openToolsRow()
    {
        duoscope& w = *window;
        for (const char* name : {"Savetwo", "pickglassbut", "save_but", "FulScr_But", "picoffset_but", "splitimagebut"})
            control<QWidget>(w.controls(), name)->hide();
        w.ColSpecB->show();
        w.singlecrop->show();
    }
};

// Whether a control of the window's table is shown (its own visibility, as the window's
// switches test it).
inline bool shown(const duoscope& w, const char* name)
{
    return !control<QWidget>(w.controls(), name)->isHidden();
}

} // namespace duo::test
