// Captions in boxes of fixed size: the layouts were drawn for narrower desktop fonts than the
// sans-serif fonts installed here, so a caption may need a smaller size to be read whole.
#pragma once

class QWidget;

namespace duo {

// Whether the caption of a label, check box or option button, in its current font, fits its
// box without being cut (a label may wrap within its width). Other widgets always fit.
[[nodiscard]] bool captionFits(const QWidget* w);

// Shrinks the widget's font a step at a time, in the unit it is sized in (points or pixels),
// until its caption fits; never below 6 points or 7 pixels. A smaller caption beats a cut one.
void fitCaption(QWidget* w);

// Check boxes and option buttons fill their background in the button colour: this makes them
// fill it in the window colour that their table row gives, like labels.
void fillLikeLabel(QWidget* w);

} // namespace duo
