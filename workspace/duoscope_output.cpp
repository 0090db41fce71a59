// SPDX-License-Identifier: GPL-3.0-or-later
// Taking the result out: "Save BMP" and "Full Screen".

#include <QPushButton>
#include <QWindow>

#include "workspace/duoscope.h"
#include "workspace/fulscrn.h"
#include "platform/formats/picturefile.h"
#include "platform/ui/pictureview.h"
#include "dialogs/retrievefile.h"
#include "platform/ui/toolkit.h"

namespace duo {

void duoscope::wireOutput()
{
    bindControls(controls_, Bind{"save_but", save_but}, Bind{"FulScr_But", FulScr_But});
    connect(save_but, &QPushButton::clicked, this, &duoscope::save_but_Click);
    connect(FulScr_But, &QPushButton::clicked, this, &duoscope::FulScr_But_Click);
}

void duoscope::save_but_Click()
{
    std::optional<FileChoice> choice = askForFile(ChooserMode::Save, QStringLiteral("*.BMP;*.bmp"), this);
    if (!choice)
        return;
    // The typed name goes into the folder the chooser showed, not necessarily that of the
    // last clicked file.
    QString path = choice->target;
    // Case-sensitive on purpose: "scene.BMP" becomes "scene.BMP.bmp", "my.bmp.old" stays.
    if (!choice->name.contains(QLatin1String(".bmp"))) {
        path += QLatin1String(".bmp");
        if (retrievefile::exists()) {
            retrievefile::instance()->retrievefile_fileext = QStringLiteral("bmp");
            retrievefile::instance()->retrievefile_pathpick = choice->path + QLatin1String(".bmp");
        }
    }
    (void)runWithMemory(QStringLiteral("save the picture"), [&] {
        // The picture shown when the answer came, not when the button was clicked.
        const QString error = SavePicture(MainImage1->picture(), path);
        if (!error.isEmpty()) {
            // Nothing was written (an existing file is untouched) and the names stay as they were.
            MessageService::show(this, error);
            return;
        }
        PCenterImage = path;
        CenterImage = choice->name;
    });
}

void duoscope::FulScr_But_Click()
{
    (void)runWithMemory(QStringLiteral("show the picture full screen"), [&] {
        if (!fulscrn_)
            fulscrn_ = std::make_unique<FulSCRN>();
        // A transient of this window, so that it stays above it and goes with it.
        if (QWindow* own = windowHandle()) {
            fulscrn_->winId();
            fulscrn_->windowHandle()->setTransientParent(own);
        }
        fulscrn_->showPicture(IMainImage.Image());
    });
}

} // namespace duo
