// SPDX-License-Identifier: GPL-3.0-or-later
// Checks of a window's controls as a user sees them: where they overlap, which one lies on
// top, and whether the text of a label stays uncovered. Each check returns one sentence per
// fault, empty when there is none, so that a failure names the controls.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

#include "platform/ui/controls.h"
#include "platform/ui/pictureview.h"

namespace duo::test {

// The named controls of a window, at any depth (those in frames too); not the parts that
// Qt makes inside its own widgets, and not the controls of windows it owns.
inline QList<QWidget*> namedControls(QWidget* window)
{
    QList<QWidget*> found;
    const QList<QWidget*> all = window->findChildren<QWidget*>();
    for (QWidget* w : all)
        if (w->window() == window && !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            found << w;
    return found;
}

// Drawn on their window: labels, picture views and decoration shapes.
inline bool isDrawnControl(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const PictureView*>(w) || qobject_cast<const ShapeWidget*>(w);
}

// What a user types into, clicks or drags, and the frames that hold them.
inline bool isInputControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w)
        || qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QGroupBox*>(w);
}

// A control's box in the pixels of window.
inline QRect boxIn(const QWidget* w, const QWidget* window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// True when a is painted over b where they overlap: the first ancestors (or selves) of the
// two that are siblings decide, by their stacking order.
inline bool liesAbove(const QWidget* a, const QWidget* b)
{
    for (const QWidget* x = a; x; x = x->parentWidget()) {
        for (const QWidget* y = b; y; y = y->parentWidget()) {
            if (x != y && x->parentWidget() && x->parentWidget() == y->parentWidget()) {
                const QObjectList& order = x->parentWidget()->children();
                return order.indexOf(x) > order.indexOf(y);
            }
        }
    }
    return false;
}

// Every visible label, view or shape that lies above a visible input control it overlaps.
inline QStringList drawnAboveInput(QWidget* window)
{
    QStringList faults;
    const QList<QWidget*> controls = namedControls(window);
    for (QWidget* drawn : controls) {
        if (!isDrawnControl(drawn) || !drawn->isVisibleTo(window))
            continue;
        for (QWidget* input : controls) {
            if (!isInputControl(input) || !input->isVisibleTo(window))
                continue;
            if (boxIn(drawn, window).intersects(boxIn(input, window)) && liesAbove(drawn, input))
                faults << QStringLiteral("%1 lies above %2").arg(drawn->objectName(), input->objectName());
        }
    }
    return faults;
}

// The box of a label's text, in the window's pixels, as the label lays it out.
inline QRect labelTextBox(const QLabel* label, const QWidget* window)
{
    const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRect text = label->fontMetrics().boundingRect(label->contentsRect(), flags, label->text());
    return text.translated(label->mapTo(window, QPoint(0, 0)));
}

// Every pair of visible controls of window that overlap, except where the layout means it:
//  - neighbours that share one edge line (an overlap one pixel wide or high);
//  - a decoration shape inside the box of a picture view;
//  - a label whose box reaches under a neighbour while its text stays clear of it.
inline QStringList unplannedOverlaps(QWidget* window)
{
    QStringList faults;
    QList<QWidget*> shown;
    for (QWidget* w : namedControls(window))
        if (w->parentWidget() == window && w->isVisibleTo(window))
            shown << w;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            const QWidget* a = shown[i];
            const QWidget* b = shown[j];
            const QRect common = boxIn(a, window).intersected(boxIn(b, window));
            if (common.isEmpty() || common.width() == 1 || common.height() == 1)
                continue;
            const auto decorates = [&](const QWidget* shape, const QWidget* box) {
                return qobject_cast<const ShapeWidget*>(shape) && qobject_cast<const PictureView*>(box)
                    && boxIn(box, window).contains(boxIn(shape, window));
            };
            if (decorates(a, b) || decorates(b, a))
                continue;
            const auto textClear = [&](const QWidget* w, const QWidget* other) {
                const auto* l = qobject_cast<const QLabel*>(w);
                return l && !labelTextBox(l, window).intersects(boxIn(other, window));
            };
            if (textClear(a, b) || textClear(b, a))
                continue;
            faults << QStringLiteral("%1 and %2 overlap in %3 x %4 pixels at %5, %6")
                          .arg(a->objectName(), b->objectName())
                          .arg(common.width())
                          .arg(common.height())
                          .arg(common.x())
                          .arg(common.y());
        }
    }
    return faults;
}

// Every named control whose box reaches outside its parent.
inline QStringList outsideTheirParent(QWidget* window)
{
    QStringList faults;
    for (QWidget* w : namedControls(window)) {
        const QWidget* parent = w->parentWidget();
        if (!parent->rect().contains(w->geometry()))
            faults << QStringLiteral("%1 at %2, %3, %4 x %5 lies outside %6 (%7 x %8)")
                          .arg(w->objectName())
                          .arg(w->x())
                          .arg(w->y())
                          .arg(w->width())
                          .arg(w->height())
                          .arg(parent->objectName())
                          .arg(parent->width())
                          .arg(parent->height());
    }
    return faults;
}

} // namespace duo::test
