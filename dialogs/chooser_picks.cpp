// SPDX-License-Identifier: GPL-3.0-or-later

#include "dialogs/chooser_picks.h"

#include <utility>

#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>

namespace duo {

ChooserPicks::ChooserPicks(QListWidget* list) : QObject(list), list_(list)
{
    connect(list, &QListWidget::itemClicked, this, &ChooserPicks::picked);
    connect(list, &QListWidget::itemDoubleClicked, this, &ChooserPicks::confirmed);
    // Moving the selection with the keys is a click too; the list's own changes of its
    // current item (refilling, taking focus) are not, since the user chose nothing.
    connect(list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        if (current && keyDown_)
            emit picked();
    });
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
}

bool ChooserPicks::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == list_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Only a selected file is picked: the list's focus frame alone, which a fresh
            // chooser puts on the first file, is no choice.
            if (list_->currentItem() && list_->currentItem()->isSelected())
                emit confirmed();
            return true;
        }
    }
    if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease
         || e->type() == QEvent::MouseButtonDblClick)
        && watched == list_->viewport()) {
        const auto* m = static_cast<QMouseEvent*>(e);
        // Only the left button on a file picks it: the other buttons would move the
        // highlight to a file without picking it, a click beside the files would take the
        // highlight off the file picked.
        if (m->button() != Qt::LeftButton
            || (e->type() != QEvent::MouseButtonRelease && !list_->itemAt(m->position().toPoint())))
            return true;
        // Dragging with the button down moves the selection to another file without a
        // click on it; the file left selected is the one picked, as the highlight shows.
        if (e->type() == QEvent::MouseButtonPress) {
            pressedOn_ = list_->itemAt(m->position().toPoint());
        } else if (e->type() == QEvent::MouseButtonRelease) {
            const QListWidgetItem* pressedOn = std::exchange(pressedOn_, nullptr);
            if (pressedOn && list_->currentItem() && list_->currentItem() != pressedOn
                && list_->currentItem()->isSelected())
                emit picked();
        }
    }
    if (watched == list_ && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease))
        keyDown_ = e->type() == QEvent::KeyPress;
    else if (watched == list_ && e->type() == QEvent::FocusOut)
        keyDown_ = false;
    return QObject::eventFilter(watched, e);
}

} // namespace duo
