// SPDX-License-Identifier: GPL-3.0-or-later
// "Render": the anaglyph of the two eye pictures for coloured glasses.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "workspace/duoscope.h"
#include "image_fun/anaglyph.h"
#include "platform/picture/raster_alloc.h"
#include "platform/ui/textfit.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/toolkit.h"

namespace duo {

namespace {

const QString NoEyesMessage = QStringLiteral(
    "You have no Right or Left image, you may want to do a split of your main if has right and left on it");

// A numeric offset text replaces the offset, rounded half to even. A text that is not
// numeric, or whose whole-number value does not fit 16 bits, leaves the offset as it was:
// an offset must never wrap around to a different picture.
void readOffset(const QString& text, Variant& offset)
{
    if (const std::optional<double> v = numericValue(text))
        if (const std::optional<std::int16_t> whole = CInt(*v))
            offset = static_cast<int>(*whole);
}

// The offset as the render and the crop use it; only whole 16-bit numbers are stored.
std::int16_t offsetValue(const Variant& offset)
{
    return CInt(offset.toNumber().value_or(0)).value_or(0);
}

} // namespace

void duoscope::wireRender()
{
    bindControls(controls_, Bind{"RenImagBut", RenImagBut});
    connect(RenImagBut, &QPushButton::clicked, this, &duoscope::RenImagBut_Click);
}

std::vector<QSize> duoscope::nextRenderRasters() const
{
    if (GlassTyp != Glasses::RedBlue && GlassTyp != Glasses::BlueRed)
        return {};
    // The offset as the click will read it.
    Variant x = MXoffset;
    Variant y = MYoffset;
    readOffset(xtexta->text(), x);
    readOffset(ytexta->text(), y);
    const int dx = offsetValue(x);
    const int dy = offsetValue(y);
    // The compose (image_fun/anaglyph.h) writes the merge into a new raster of the frame
    // (the right picture's size), and the anaglyph takes a second one: of the frame's size,
    // or after a positive offset of the trimmed size (the trimmed green-and-blue part keeps
    // the merge's pixels).
    // What the last Render of the same kind took corrects the count: the compose's steps
    // are its own to change.
    const QSize frame(IrightImage.ScaleWidth(), IrightImage.ScaleHeight());
    const bool trims = dx > 0 || dy > 0;
    std::vector<QSize> rasters{frame, frame};
    if (trims) {
        const QSize trimmed(dx > 0 ? innerExtent(IrightImage.Width() - dx) : frame.width(),
                            dy > 0 ? innerExtent(IrightImage.Height() - dy) : frame.height());
        rasters = {frame, trimmed};
    }
    if (const int took = renderTook_[trims ? 1 : 0]; took >= 0) {
        const QSize last = rasters.back();
        rasters.resize(std::size_t(took), last);
    }
    return rasters;
}

void duoscope::RenImagBut_Click()
{
    readOffset(xtexta->text(), MXoffset);
    readOffset(ytexta->text(), MYoffset);
    eyeOffsetSpent_ = false;
    if (labelCaption(Label1) == QLatin1String("Right") && labelCaption(Label2) == QLatin1String("Left"))
        MessageService::show(this, NoEyesMessage);

    const bool merges = GlassTyp == Glasses::RedBlue || GlassTyp == Glasses::BlueRed;
    const bool trims = offsetValue(MXoffset) > 0 || offsetValue(MYoffset) > 0;
    beginSpareRasterCount();
    const bool done = runWithMemory(QStringLiteral("render the anaglyph"), [&] {
        // iCenter and Centerpick are given no empty picture in between: both sequences below
        // give them a new one (iCenter first as the compose's scratch surface) before any
        // event can paint them, and a command that runs short of memory puts them back as a
        // whole. Clearing iCenter here would paint a full raster of back colour that no one
        // sees, and hold that raster while the anaglyph needs its memory.
        const bool merge = GlassTyp == Glasses::RedBlue || GlassTyp == Glasses::BlueRed;
        // The anaglyph sequence gives IMainImage the right picture's image itself, as its first
        // step; nothing in between looks at IMainImage.
        if (!merge)
            IMainImage.setPicture(IrightImage.Image());
        BusyPointer busy(this, Pointer::ArrowHourglass);

        const std::int16_t dx = offsetValue(MXoffset);
        const std::int16_t dy = offsetValue(MYoffset);
        if (GlassTyp == Glasses::RedBlue) {
            composeAnaglyph(IMainImage, iCenter, IrightImage, PL_Red, PR_Green, PR_Blue, dx, dy);
            PC_Red.setPicture(PL_Red.Image());
            PC_Green.setPicture(PR_Green.Image());
            PC_Blue.setPicture(PR_Blue.Image());
        } else if (GlassTyp == Glasses::BlueRed) {
            composeAnaglyph(IMainImage, iCenter, IrightImage, PR_Red, PL_Green, PL_Blue, dx, dy);
            PC_Red.setPicture(PR_Red.Image());
            PC_Green.setPicture(PL_Green.Image());
            PC_Blue.setPicture(PL_Blue.Image());
        }

        Ired.setPicture(PC_Red.Image());
        Igreen.setPicture(PC_Green.Image());
        Iblue.setPicture(PC_Blue.Image());
        iRed_center->setPicture(Ired.Image());
        iGreen_center->setPicture(Igreen.Image());
        iBlue_center->setPicture(Iblue.Image());
        iRedbox->setPicture(Ired.Image());
        iGreenbox->setPicture(Igreen.Image());
        iBluebox->setPicture(Iblue.Image());
        iCenter.setPicture(IMainImage.Image());
        MainImage1->setPicture(IMainImage.Image());
        Centerpick->setPicture(IMainImage.Image());
        Rightpick->Refresh();
        Leftpick->Refresh();
        Centerpick->Refresh();
        IrightImage.Refresh();
        IleftImage.Refresh();
        IMainImage.Refresh();
    });
    const int took = endSpareRasterCount();
    if (done && merges && took >= 0)
        renderTook_[trims ? 1 : 0] = took;
}

} // namespace duo
