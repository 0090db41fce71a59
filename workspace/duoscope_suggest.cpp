// SPDX-License-Identifier: GPL-3.0-or-later
// The suggested offset: Ctrl+Shift+O fills "Offset X - Pixels" and "Offset Y - Pixels"
// with the translation part of the eyes' stereo alignment (the nearest point at the screen),
// which is what "Render" shifts by; it adds no control to the layout. The roll and scale the
// alignment also finds are not applied: the window's pictures stay as loaded.

#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>

#include "image_fun/stereo_align.h"
#include "platform/base/convert.h"
#include "platform/base/glasses.h"
#include "platform/ui/toolkit.h"
#include "workspace/duoscope.h"

namespace duo {

void duoscope::wireSuggest()
{
    auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), this);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, &duoscope::suggestOffset);
}

void duoscope::suggestOffset()
{
    const Picture right = IrightImage.picture(), left = IleftImage.picture();
    if (right.isEmpty() || left.isEmpty()) {
        MessageService::show(
            this, QStringLiteral("Load a Right and a Left picture first: the offset is suggested from both."));
        return;
    }
    StereoAlignment a;
    {
        BusyPointer busy(this, Pointer::ArrowHourglass);
        a = estimateStereoAlignment(right.image(), left.image(), StereoWindow::Near);
    }
    if (!a.ok()) {
        MessageService::show(this, QStringLiteral("Cannot suggest an offset: %1.").arg(a.reason));
        return;
    }
    // The offset reads the left picture's green and blue; Red/Blue glasses read the right
    // picture's instead, the other way.
    const int sign = GlassTyp == Glasses::RedBlue ? -1 : 1;
    xtexta->setText(formatNumber(sign * a.offset.x()));
    ytexta->setText(formatNumber(sign * a.offset.y()));
    if (xtexta->isHidden())
        picoffset_but_Click();
}

} // namespace duo
