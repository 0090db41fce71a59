// SPDX-License-Identifier: GPL-3.0-or-later
// View picks: the channel thumbnails, the colour boxes and the source displays show their
// picture in the main display; a source display also makes its channels the current set.
// And the debug view: "Debug" shows four work surfaces in place and the debug window.

#include <utility>

#include <QLineEdit>
#include <QPushButton>

#include "workspace/duoscope.h"
#include "dialogs/debuginfo.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/placement.h"
#include "platform/ui/surfacewidget.h"

namespace duo {

void duoscope::wireViews()
{
    bindControls(controls_, Bind{"InfoDebug", InfoDebug});
    const std::pair<PictureView*, void (duoscope::*)()> picks[] = {
        {iRed_right, &duoscope::iRed_right_Click},     {iGreen_right, &duoscope::iGreen_right_Click},
        {iBlue_right, &duoscope::iBlue_right_Click},   {iRed_left, &duoscope::iRed_left_Click},
        {iGreen_left, &duoscope::iGreen_left_Click},   {iBlue_left, &duoscope::iBlue_left_Click},
        {iRed_center, &duoscope::iRed_center_Click},   {iGreen_center, &duoscope::iGreen_center_Click},
        {iBlue_center, &duoscope::iBlue_center_Click}, {iRedbox, &duoscope::iRedbox_Click},
        {iGreenbox, &duoscope::iGreenbox_Click},       {iBluebox, &duoscope::iBluebox_Click},
        {Rightpick, &duoscope::Rightpick_Click},       {Leftpick, &duoscope::Leftpick_Click},
        {Centerpick, &duoscope::Centerpick_Click}};
    for (const auto& [view, handler] : picks)
        connect(view, &PictureView::clicked, this, handler);
    // The current channel surfaces show their own image on a click, though nothing ever
    // makes them visible.
    for (const PictureSurface* s : {&Ired, &Igreen, &Iblue})
        connect(face(*s), &SurfaceWidget::clicked, this, [this, s] { showInMain(*s); });
    connect(InfoDebug, &QPushButton::clicked, this, &duoscope::InfoDebug_Click);
}

void duoscope::showInMain(const PictureSurface& surface)
{
    MainImage1->setPicture(surface.Image());
    MainImage1->Refresh();
}

void duoscope::iRed_right_Click()
{
    showInMain(PR_Red);
}
void duoscope::iGreen_right_Click()
{
    showInMain(PR_Green);
}
void duoscope::iBlue_right_Click()
{
    showInMain(PR_Blue);
}
void duoscope::iRed_left_Click()
{
    showInMain(PL_Red);
}
void duoscope::iGreen_left_Click()
{
    showInMain(PL_Green);
}
void duoscope::iBlue_left_Click()
{
    showInMain(PL_Blue);
}
// The centre column shows the current channel set, whichever picture it came from.
void duoscope::iRed_center_Click()
{
    showInMain(Ired);
}
void duoscope::iGreen_center_Click()
{
    showInMain(Igreen);
}
void duoscope::iBlue_center_Click()
{
    showInMain(Iblue);
}
// The red box shows the left eye's red channel, whatever the current set is.
void duoscope::iRedbox_Click()
{
    showInMain(PL_Red);
}
void duoscope::iGreenbox_Click()
{
    showInMain(Igreen);
}
void duoscope::iBluebox_Click()
{
    showInMain(Iblue);
}

namespace {

// Steps 4 and 5 of a source display pick: the colour boxes and the current channel
// surfaces take the pictures of that source's three thumbnails.
void pickChannels(PictureView* const (&thumbs)[3], PictureView* const (&boxes)[3], PictureSurface* const (&current)[3])
{
    for (int c = 0; c < 3; ++c)
        boxes[c]->setPicture(thumbs[c]->picture());
    for (int c = 0; c < 3; ++c)
        current[c]->setPicture(thumbs[c]->picture());
}

} // namespace

void duoscope::Rightpick_Click()
{
    (void)runWithMemory(QStringLiteral("show the picture"), [&] {
        MainImage1->setPicture(IrightImage.Image());
        IMainImage.setPicture(IrightImage.picture());
        pickChannels({iRed_right, iGreen_right, iBlue_right}, {iRedbox, iGreenbox, iBluebox}, {&Ired, &Igreen, &Iblue});
        MainImage1->Refresh();
    });
}

void duoscope::Leftpick_Click()
{
    (void)runWithMemory(QStringLiteral("show the picture"), [&] {
        MainImage1->setPicture(IleftImage.Image());
        pickChannels({iRed_left, iGreen_left, iBlue_left}, {iRedbox, iGreenbox, iBluebox}, {&Ired, &Igreen, &Iblue});
        MainImage1->Refresh();
    });
}

void duoscope::Centerpick_Click()
{
    (void)runWithMemory(QStringLiteral("show the picture"), [&] {
        MainImage1->setVisible(true);
        MainImage1->setPicture(iCenter.Image());
        IMainImage.setPicture(iCenter.picture());
        pickChannels({iRed_center, iGreen_center, iBlue_center}, {iRedbox, iGreenbox, iBluebox},
                     {&Ired, &Igreen, &Iblue});
        MainImage1->Refresh();
    });
}

QRect duoscope::leftColumn() const
{
    QRect column;
    for (const char* name : {"Label1", "Label2", "Label3", "Rightpick", "Leftpick", "Centerpick", "iBlue_right",
                             "iRed_right", "iBlue_left", "iRed_left", "iBlue_center", "iRed_center", "Spectrum_side",
                             "FulScr_But", "InfoDebug", "flickerfast"})
        column |= control<QWidget>(controls_, name)->geometry();
    return column;
}

void duoscope::placeSecondary(QWidget* window, QList<QRect> keepClear) const
{
    const QRect column = leftColumn();
    keepClear.append(column);
    placeOverOwner(window, this, keepClear, column);
}

void duoscope::InfoDebug_Click()
{
    const bool v = face(IMainImage)->isHidden();
    for (const PictureSurface* s : {&IMainImage, &iCenter, &IrightImage, &IleftImage})
        face(*s)->setVisible(v);
    (void)runWithMemory(QStringLiteral("show the debug information"), [&] {
        if (!debuginfo_) {
            debuginfo_ = std::make_unique<DebugInfo>([this] {
                auto surface = [](const PictureSurface& s) {
                    return DebugReading::Surface{s.ScaleWidth(), s.ScaleHeight(), s.Image()};
                };
                DebugReading r;
                r.PRightImage = PRightImage.toText();
                r.PLeftImage = PLeftImage.toText();
                r.PCenterImage = PCenterImage;
                r.Flicker_Rate = Flicker_Rate.toText();
                r.MonitorDelay = MonitorDelay;
                r.xtexta = xtexta->text();
                r.ytexta = ytexta->text();
                r.IMainImage = surface(IMainImage);
                r.IleftImage = surface(IleftImage);
                r.IrightImage = surface(IrightImage);
                return r;
            });
        }
        if (debuginfo_->isHidden()) {
            // Never over the surfaces that "Debug" has just shown, nor over "Debug" itself.
            QList<QRect> keep{InfoDebug->geometry()};
            for (const PictureSurface* s : {&IMainImage, &iCenter, &IrightImage, &IleftImage})
                if (face(*s)->isVisible())
                    keep.append(face(*s)->geometry().intersected(rect()));
            placeSecondary(debuginfo_.get(), keep);
        }
        // Brought up also when the user has minimised it: show() alone leaves it an icon.
        debuginfo_->setWindowState(debuginfo_->windowState() & ~Qt::WindowMinimized);
        debuginfo_->show();
        debuginfo_->raise();
    });
}

} // namespace duo
