// SPDX-License-Identifier: GPL-3.0-or-later
// "Split Main" and "Combine R/L": one side-by-side picture to a pair of eye pictures and back.

#include <algorithm>
#include <cmath>
#include <new>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "workspace/duoscope.h"
#include "image_fun/image_fun.h"
#include "image_fun/pair.h"
#include "platform/picture/raster_alloc.h"
#include "platform/stereo/stereopair.h"
#include "platform/ui/textfit.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/toolkit.h"

namespace duo {

namespace {

// The downward shift of the right picture: the typed y offset as a whole number (halves to
// even), without its sign. A text that is not a number counts as 0, and a value beyond
// -32767..32767 is held at that range, so that its absolute value fits 16 bits.
std::int16_t combineShift(const QString& text)
{
    const std::optional<double> v = numericValue(text);
    if (!v)
        return 0;
    const double whole = std::clamp(roundHalfEven(*v), -32767.0, 32767.0);
    return static_cast<std::int16_t>(std::abs(whole));
}

} // namespace

void duoscope::wirePair()
{
    bindControls(controls_, Bind{"splitimagebut", splitimagebut}, Bind{"Savetwo", Savetwo});
    connect(splitimagebut, &QPushButton::clicked, this, &duoscope::splitimagebut_Click);
    connect(Savetwo, &QPushButton::clicked, this, &duoscope::Savetwo_Click);
}

void duoscope::splitimagebut_Click()
{
    // A ".jps" or ".pns" file holds its pair cross-eyed, the right eye's picture on the left
    // half (unless its own marks said otherwise when it was loaded); while the main display
    // still shows such a centre picture, its halves go to the eyes that way round. Any other
    // picture splits as the layout has it.
    const bool crossEyed = crossEyedMain_ != 0 && MainImage1->picture().stored().cacheKey() == crossEyedMain_;
    auto split = [crossEyed](const PictureSurface& source, PictureSurface& right, PictureSurface& left) {
        (void)(crossEyed ? SplitHalves(source, left, right) : SplitHalves(source, right, left));
    };
    beginSpareRasterCount();
    const bool done = runWithMemory(QStringLiteral("split the main picture"), [&] {
        BusyPointer busy(this, Pointer::Hourglass);
        // Every view below gets a new picture before anything repaints; letting go of the old
        // ones first leaves the cut surfaces sole owners of their rasters, which the cuts then
        // reuse instead of faulting in fresh memory.
        for (PictureView* v :
             {Rightpick, Leftpick, iRed_right, iGreen_right, iBlue_right, iRed_left, iGreen_left, iBlue_left})
            v->setPicture(Picture());
        IMainImage.setPicture(MainImage1->picture());
        split(IMainImage, IrightImage, IleftImage);

        setLabelCaption(Label1, QStringLiteral("R_") + labelCaption(Label3));
        PLeftImage = QStringLiteral("Cut from Main");
        setLabelCaption(Label2, QStringLiteral("L_") + labelCaption(Label3));
        PRightImage = QStringLiteral("Cut from Main");

        MainImage1->setPicture(Picture());
        Centerpick->setPicture(Picture());
        iCenter.setPicture(Picture());
        // IMainImage is given the empty picture here and the right half just below; a
        // non-empty picture replaces size and content, so only an empty right half makes the
        // first step show, and then both steps are the same.
        const Picture right = IrightImage.Image();
        if (right.isEmpty())
            IMainImage.setPicture(Picture());
        iRed_center->setPicture(Picture());
        iGreen_center->setPicture(Picture());
        iBlue_center->setPicture(Picture());

        MainImage1->setPicture(right);
        IMainImage.setPicture(right);
        Rightpick->setPicture(right);
        Leftpick->setPicture(IleftImage.Image());
        Leftpick->Refresh();
        Rightpick->Refresh();
        eyePicturesChanged();

        // The channel halves come from what the colour boxes hold, not from a new split.
        struct ChannelCut {
            PictureView* box;
            PictureSurface* channel;
            PictureSurface* right;
            PictureView* rightThumb;
            PictureSurface* left;
            PictureView* leftThumb;
        };
        const ChannelCut cuts[] = {
            {iRedbox, &Ired, &PR_Red, iRed_right, &PL_Red, iRed_left},
            {iGreenbox, &Igreen, &PR_Green, iGreen_right, &PL_Green, iGreen_left},
            {iBluebox, &Iblue, &PR_Blue, iBlue_right, &PL_Blue, iBlue_left},
        };
        for (const ChannelCut& c : cuts) {
            c.channel->setPicture(c.box->picture());
            split(*c.channel, *c.right, *c.left);
            c.rightThumb->setPicture(c.right->Image());
            c.leftThumb->setPicture(c.left->Image());
        }
    });
    if (const int took = endSpareRasterCount(); done && took >= 0)
        splitTook_ = took;
}

std::vector<QSize> duoscope::nextSplitRasters() const
{
    const Picture& main = MainImage1->picture();
    // A channel shown in the main display is not the centre picture, though a view of it
    // keeps the centre's raster; and its image() would expand it.
    if (centreMain_ == 0 || main.isEmpty() || main.channel() || main.stored().cacheKey() != centreMain_)
        return {};
    // Each half split makes both halves new (outer width half the source's): the picture's,
    // then each colour box's channel's; and iCenter, given the empty picture, is painted
    // over at its size.
    auto half = [](const Picture& p) { return QSize(innerExtent(outerExtent(p.width()) / 2), p.height()); };
    std::vector<QSize> rasters(2, half(main));
    rasters.emplace_back(iCenter.ScaleWidth(), iCenter.ScaleHeight());
    // A box's channel that views a whole picture is cut into views of it, which take nothing.
    for (PictureView* box : {iRedbox, iGreenbox, iBluebox})
        if (const Picture& p = box->picture(); !(p.channel() && isChannelView(p.stored())))
            rasters.insert(rasters.end(), 2, half(p));
    if (splitTook_ >= 0) {
        const QSize last = rasters.back();
        rasters.resize(std::size_t(splitTook_), last);
    }
    return rasters;
}

void duoscope::Savetwo_Click()
{
    if (labelCaption(Label1) == QLatin1String("Right") || labelCaption(Label2) == QLatin1String("Left")) {
        MessageService::show(
            this, QStringLiteral("You have no Right or Left image, you need those to create Dual images to save."));
        return;
    }
    (void)runWithMemory(QStringLiteral("combine the pictures"), [&] {
        BusyPointer busy(this, Pointer::ArrowHourglass);
        const std::int16_t dy = combineShift(ytexta->text());
        const std::uint64_t shortfalls = rasterShortfalls();
        if (combineSideBySide(IMainImage, iCenter, IrightImage, IleftImage, dy) != Status::Done) {
            // A refusal for want of memory, not for size: the guard puts everything back.
            if (rasterShortfalls() != shortfalls)
                throw std::bad_alloc();
            MessageService::show(
                this,
                QStringLiteral("The two pictures are too large to be combined side by side (at most %1 pixels "
                               "wide, %2 megapixels in all). Crop them first.")
                    .arg(32767)
                    .arg(MaxPicturePixels / 1'000'000));
            return;
        }
        const Picture pair = iCenter.Image();
        MainImage1->setPicture(pair);
        MainImage1->Refresh();
        Centerpick->setPicture(IMainImage.picture());
    });
}

} // namespace duo
