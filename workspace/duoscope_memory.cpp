// SPDX-License-Identifier: GPL-3.0-or-later
// Commands that cannot get the memory their pictures need: every picture, name and offset
// goes back to what it was before the command, and a message says so.

#include <array>
#include <new>

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "workspace/duoscope.h"
#include "platform/picture/raster_alloc.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/textfit.h"
#include "platform/ui/toolkit.h"

namespace duo {

namespace {

using SurfaceMember = PictureSurface duoscope::*;
constexpr std::array<SurfaceMember, 16> Surfaces = {
    &duoscope::IMainImage, &duoscope::iCenter, &duoscope::IrightImage, &duoscope::IleftImage,
    &duoscope::Ired,       &duoscope::Igreen,  &duoscope::Iblue,       &duoscope::PR_Red,
    &duoscope::PR_Green,   &duoscope::PR_Blue, &duoscope::PL_Red,      &duoscope::PL_Green,
    &duoscope::PL_Blue,    &duoscope::PC_Red,  &duoscope::PC_Green,    &duoscope::PC_Blue,
};

// A memory message is up: a timer's command that fails meanwhile adds no second box.
bool g_messageUp = false;

} // namespace

// What the commands change besides the controls' visibility. Every picture in it shares
// its pixels with the one it was taken from, so taking it copies no pixels; it only keeps
// the old pictures alive until the command is through.
struct duoscope::WorkspaceState {
    std::array<PictureSurface::State, Surfaces.size()> surfaces;
    QList<QPair<PictureView*, PictureView::State>> views;
    QString captions[3];
    Variant PRightImage, PLeftImage, RightImage, LeftImage, MXoffset, MYoffset;
    QString PCenterImage, CenterImage, xtexta, ytexta;
};

QString duoscope::notEnoughMemory(const QString& task)
{
    return QStringLiteral("There is not enough memory to %1.").arg(task);
}

duoscope::WorkspaceState duoscope::takeState() const
{
    WorkspaceState s;
    for (std::size_t i = 0; i < Surfaces.size(); ++i)
        s.surfaces[i] = (this->*Surfaces[i]).state();
    for (PictureView* v : findChildren<PictureView*>())
        s.views.append({v, v->state()});
    s.captions[0] = labelCaption(Label1);
    s.captions[1] = labelCaption(Label2);
    s.captions[2] = labelCaption(Label3);
    s.PRightImage = PRightImage;
    s.PLeftImage = PLeftImage;
    s.RightImage = RightImage;
    s.LeftImage = LeftImage;
    s.MXoffset = MXoffset;
    s.MYoffset = MYoffset;
    s.PCenterImage = PCenterImage;
    s.CenterImage = CenterImage;
    s.xtexta = xtexta->text();
    s.ytexta = ytexta->text();
    return s;
}

void duoscope::restoreState(const WorkspaceState& s)
{
    for (std::size_t i = 0; i < Surfaces.size(); ++i)
        (this->*Surfaces[i]).restore(s.surfaces[i]);
    for (const auto& [view, state] : s.views)
        view->restore(state);
    setLabelCaption(Label1, s.captions[0]);
    setLabelCaption(Label2, s.captions[1]);
    setLabelCaption(Label3, s.captions[2]);
    PRightImage = s.PRightImage;
    PLeftImage = s.PLeftImage;
    RightImage = s.RightImage;
    LeftImage = s.LeftImage;
    MXoffset = s.MXoffset;
    MYoffset = s.MYoffset;
    PCenterImage = s.PCenterImage;
    CenterImage = s.CenterImage;
    if (xtexta->text() != s.xtexta)
        xtexta->setText(s.xtexta);
    if (ytexta->text() != s.ytexta)
        ytexta->setText(s.ytexta);
}

bool duoscope::runWithMemory(const QString& task, const std::function<void()>& command)
{
    const std::uint64_t before = rasterShortfalls();
    bool ok = true;
    {
        // Dropped before the message, so that its pictures do not hold memory meanwhile.
        std::optional<WorkspaceState> saved;
        try {
            saved = takeState();
            command();
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        ok = ok && rasterShortfalls() == before;
        if (!ok && saved)
            restoreState(*saved);
    }
    // What the command left (or put back) decides what the next one takes.
    planWhenIdle();
    if (ok)
        return true;
    setPointer(this, Pointer::Crosshair);
    if (!g_messageUp) {
        g_messageUp = true;
        MessageService::show(this, notEnoughMemory(task));
        g_messageUp = false;
    }
    return false;
}

void duoscope::wirePlanning()
{
    // A new offset gives the next Render another trimmed size; new corners another cut.
    for (QLineEdit* box : {xtexta, ytexta, xtextb, ytextb, xtextc, ytextc})
        connect(box, &QLineEdit::textChanged, this, [this] { planWhenIdle(); });
}

void duoscope::planNextRasters()
{
    planPending_ = false;
    std::vector<QSize> rasters = nextRenderRasters();
    for (const std::vector<QSize>& more : {nextCropRasters(), nextSplitRasters()})
        rasters.insert(rasters.end(), more.begin(), more.end());
    planSpareRasters(rasters);
}

void duoscope::planWhenIdle()
{
    // Many changes in one handler (four corner boxes, a load's steps) make one plan.
    if (planPending_)
        return;
    planPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (planPending_)
            planNextRasters();
    });
}

void duoscope::changeEvent(QEvent* e)
{
    // The glasses picker sets the glasses type from its own window: coming back to this
    // one is where the type may have changed what Render takes.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        planWhenIdle();
    QWidget::changeEvent(e);
}

} // namespace duo
