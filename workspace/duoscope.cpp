// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's life: its making (the building, then each feature wiring its own
// controls, in the order of the control table), its start values, the helpers every
// feature calls back, and its closing.

#include <QCloseEvent>
#include <QCoreApplication>
#include <QThread>

#include "dialogs/debuginfo.h"
#include "dialogs/glassespick.h"
#include "dialogs/retrievefile.h"
#include "platform/picture/raster_alloc.h"
#include "platform/base/timer.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/surfacewidget.h"
#include "workspace/duoscope.h"
#include "workspace/fulscrn.h"

namespace duo {

namespace {

duoscope* g_main = nullptr;

} // namespace

duoscope::duoscope(QWidget* parent) : QWidget(parent)
{
    g_main = this;
    buildWindow();
    bindDisplays();
    wireLoading();
    wireOutput();
    wireRender();
    wireFlicker();
    wirePanel();
    wirePair();
    wireCrop();
    wireSpectrum();
    wireViews();
    wireSuggest();
    wirePlanning();
    Form_Load();
}

duoscope::~duoscope()
{
    // The preparation of spare rasters, and their plan, must not outlive the window that
    // planned them.
    stopPreparingSpareRasters();
    dropSpareRasterPlan();
    // The faces hold references to the surfaces, which die after the widgets otherwise.
    for (SurfaceWidget* f : std::as_const(faces_))
        delete f;
    faces_.clear();
    if (g_main == this)
        g_main = nullptr;
}

duoscope* duoscope::instance()
{
    return g_main;
}

void duoscope::bindDisplays()
{
    // clang-format off
    bindControls(controls_,
        Bind{"MainImage1", MainImage1},
        Bind{"MainImage2", MainImage2},
        Bind{"Rightpick", Rightpick},
        Bind{"Leftpick", Leftpick},
        Bind{"Centerpick", Centerpick},
        Bind{"iRed_right", iRed_right},
        Bind{"iGreen_right", iGreen_right},
        Bind{"iBlue_right", iBlue_right},
        Bind{"iRed_left", iRed_left},
        Bind{"iGreen_left", iGreen_left},
        Bind{"iBlue_left", iBlue_left},
        Bind{"iRed_center", iRed_center},
        Bind{"iGreen_center", iGreen_center},
        Bind{"iBlue_center", iBlue_center},
        Bind{"iRedbox", iRedbox},
        Bind{"iGreenbox", iGreenbox},
        Bind{"iBluebox", iBluebox});
    // clang-format on
}

void duoscope::Form_Load()
{
    MonitorDelay = 0;
    Flicker_Rate = 120.0;
    GlassTyp = Glasses::BlueRed;
    MXoffset = 0;
    MYoffset = 0;
    MCr = 0;
    MCg = 0;
    MCb = 0;
    // The window's scale is pixels: every place and size here already is.
}

SurfaceWidget* duoscope::face(const PictureSurface& surface) const
{
    return faces_.value(&surface);
}

void duoscope::UpSCR(const Picture& GIMG)
{
    MainImage1->setPicture(GIMG);
    MainImage1->Refresh();
}

void duoscope::setShown(std::span<const char* const> names, bool visible)
{
    for (const char* name : names)
        control<QWidget>(controls_, name)->setVisible(visible);
}

void duoscope::setShown(std::initializer_list<const char*> names, bool visible)
{
    setShown(std::span<const char* const>(names.begin(), names.size()), visible);
}

void duoscope::closeEvent(QCloseEvent* e)
{
    // Closing the main window ends the program, whatever other window is still up. Each
    // secondary window goes first, and the chooser's request is cancelled, so that no
    // window stays on screen; then every event loop ends, a command's wait included.
    // QCoreApplication::quit() would ask every window to close again and give up when one
    // stays up, leaving the process running without its main window.
    e->accept();
    for (Timer* t : {Timer1, Timer2, Timer3})
        t->setEnabled(false);
    // No more rasters are prepared for commands that will not come.
    planPending_ = false;
    stopPreparingSpareRasters();
    if (retrievefile::exists() && retrievefile::instance()->isVisible())
        retrievefile::instance()->close();
    for (QWidget* w : {static_cast<QWidget*>(glassespick_.get()), static_cast<QWidget*>(debuginfo_.get()),
                       static_cast<QWidget*>(fulscrn_.get())})
        if (w)
            w->hide();
    // Only a running event loop can be ended; outside one (a test closing the window) an
    // exit would make the next loop return at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

} // namespace duo
