// SPDX-License-Identifier: GPL-3.0-or-later
// Captions in boxes of fixed size: the layouts were drawn for narrower desktop fonts than the
// sans-serif fonts installed here, so a caption may need a smaller size to be read whole.
#pragma once

#include "platform/ui/controls.h"

class QLabel;
class QString;
class QWidget;

namespace duo {

// Whether the caption of a label, check box or option button, in its current font, fits its
// box without being cut (a label may wrap within its width). Other widgets always fit.
[[nodiscard]] bool captionFits(const QWidget* w);

// Shrinks the widget's font a step at a time, in the unit it is sized in (points or pixels),
// until its caption fits; never below 6 points or 7 pixels. A smaller caption beats a cut one.
void fitCaption(QWidget* w);

// A label whose caption may be wider than its box (a file name): the caption shows shortened
// in the middle with "…" when it does not fit, so that its start and its end both show, and
// whole in the tool tip. labelCaption gives the whole caption back, as the commands that
// read a label's caption need it.
void setLabelCaption(QLabel* label, const QString& caption);
[[nodiscard]] QString labelCaption(const QLabel* label);

// fitCaption for every control of a window's table.
void fitCaptions(const Controls& controls);

} // namespace duo
