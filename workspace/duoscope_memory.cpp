// SPDX-License-Identifier: GPL-3.0-or-later
// Commands that cannot get the memory their pictures need: every picture, name and offset
// goes back to what it was before the command, and a message says so.

#include <array>
#include <new>
#include <tuple>
#include <utility>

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

// The captions and offset boxes a command may change, put back by their text.
using LabelMember = QLabel* duoscope::*;
constexpr std::array<LabelMember, 3> Captions = {&duoscope::Label1, &duoscope::Label2, &duoscope::Label3};
using BoxMember = QLineEdit* duoscope::*;
constexpr std::array<BoxMember, 2> OffsetBoxes = {&duoscope::xtexta, &duoscope::ytexta};

// The names and offsets a command may change, kept by value. WorkspaceState holds one value
// of each member's type, in this order, and takeState and restoreState both walk this list,
// so a member added here is saved and put back alike.
constexpr std::tuple Values = {
    &duoscope::PRightImage, &duoscope::PLeftImage, &duoscope::RightImage,   &duoscope::LeftImage,
    &duoscope::MXoffset,    &duoscope::MYoffset,   &duoscope::PCenterImage, &duoscope::CenterImage,
};
template <typename... T>
std::tuple<T...> valuesOf(const std::tuple<T duoscope::*...>&);
using ValuesHeld = decltype(valuesOf(Values));

// visit(member, index) for each entry of Values, index as a constant for std::get.
template <typename Visit>
void eachValue(Visit&& visit)
{
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (visit(std::get<I>(Values), std::integral_constant<std::size_t, I>{}), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<ValuesHeld>>{});
}

// A memory message is up: a timer's command that fails meanwhile adds no second box.
bool g_messageUp = false;

} // namespace

// What the commands change besides the controls' visibility. Every picture in it shares
// its pixels with the one it was taken from, so taking it copies no pixels; it only keeps
// the old pictures alive until the command is through.
struct duoscope::WorkspaceState {
    std::array<PictureSurface::State, Surfaces.size()> surfaces;
    QList<QPair<PictureView*, PictureView::State>> views;
    std::array<QString, Captions.size()> captions;
    ValuesHeld values;
    std::array<QString, OffsetBoxes.size()> boxes;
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
    for (std::size_t i = 0; i < Captions.size(); ++i)
        s.captions[i] = labelCaption(this->*Captions[i]);
    eachValue([&](auto member, auto i) { std::get<i>(s.values) = this->*member; });
    for (std::size_t i = 0; i < OffsetBoxes.size(); ++i)
        s.boxes[i] = (this->*OffsetBoxes[i])->text();
    return s;
}

void duoscope::restoreState(const WorkspaceState& s)
{
    for (std::size_t i = 0; i < Surfaces.size(); ++i)
        (this->*Surfaces[i]).restore(s.surfaces[i]);
    for (const auto& [view, state] : s.views)
        view->restore(state);
    for (std::size_t i = 0; i < Captions.size(); ++i)
        setLabelCaption(this->*Captions[i], s.captions[i]);
    eachValue([&](auto member, auto i) { this->*member = std::get<i>(s.values); });
    // Last, and only where it changed: a box's new text plans the next command's rasters.
    for (std::size_t i = 0; i < OffsetBoxes.size(); ++i)
        if (QLineEdit* box = this->*OffsetBoxes[i]; box->text() != s.boxes[i])
            box->setText(s.boxes[i]);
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
