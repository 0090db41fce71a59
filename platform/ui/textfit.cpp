// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ui/textfit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QVariant>

namespace duo {

namespace {
// Makes captions readable in boxes of fixed size, in two separate ways. fitCaption lowers the font
// until captionFits is satisfied or a floor is reached. setLabelCaption leaves the font alone,
// shows a shortened text and keeps the whole caption in a dynamic property of the label, where
// labelCaption looks for it.
bool isCheckOrOption(const QWidget* w)
{
    return qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w);
}
} // namespace

bool captionFits(const QWidget* w)
{
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        const QFontMetrics fm(l->font());
        // The height is practically unlimited, so that only the width makes the text wrap; the
        // height it then needs is compared with the label's own.
        const QRect room(0, 0, l->width(), 100000);
        const QRect need = fm.boundingRect(room, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, l->text());
        return need.width() <= l->width() && need.height() <= l->height();
    }
    if (isCheckOrOption(w)) {
        const QSize need = w->sizeHint();
        return need.width() <= w->width() && need.height() <= w->height();
    }
    return true;
}

void fitCaption(QWidget* w)
{
    while (!captionFits(w)) {
        QFont f = w->font();
        // A font sized in points reports a pixelSize() of -1, which leads to the second branch. A
        // pixel font of 11 gets at most four steps, to 7, and then ends the loop.
        if (f.pixelSize() > 7)
            f.setPixelSize(f.pixelSize() - 1);
        else if (f.pixelSize() <= 0 && f.pointSizeF() > 6)
            f.setPointSizeF(f.pointSizeF() - 0.5);
        else
            break;
        w->setFont(f);
    }
}

namespace {
constexpr char CaptionProperty[] = "duoscopeCaption";
} // namespace

void setLabelCaption(QLabel* label, const QString& caption)
{
    label->setProperty(CaptionProperty, caption);
    // The font and width of this moment decide the shortening, so both should be settled before
    // the call.
    label->setText(label->fontMetrics().elidedText(caption, Qt::ElideMiddle, label->contentsRect().width()));
    label->setToolTip(caption);
}

QString labelCaption(const QLabel* label)
{
    // The stored caption counts only while shortening it again gives exactly the text on show;
    // after a later setText with other text the property is stale and is passed over.
    const QVariant whole = label->property(CaptionProperty);
    // A caption set some other way (the table's, or setText) is the text itself.
    if (!whole.isValid()
        || label->fontMetrics().elidedText(whole.toString(), Qt::ElideMiddle, label->contentsRect().width())
            != label->text())
        return label->text();
    return whole.toString();
}

void fitCaptions(const Controls& controls)
{
    for (QWidget* w : controls)
        fitCaption(w);
}

} // namespace duo
