// SPDX-License-Identifier: GPL-3.0-or-later
// The pick rules of the file chooser's file list: which mouse and key events on the list
// pick its current file, and which pick and confirm it. Kept apart from the chooser so that
// the rules can be tried on a bare list.
#pragma once

#include <QObject>

class QListWidget;
class QListWidgetItem;

namespace duo {

class ChooserPicks : public QObject {
    Q_OBJECT
public:
    // Watches list and its viewport for as long as the list lives.
    explicit ChooserPicks(QListWidget* list);

signals:
    // The user picked the list's current file: a left click on a file, a drag with the
    // left button that leaves another file selected, a move of the selection with the keys.
    void picked();
    // The user picked the current file and confirmed it: a double click on a file, or
    // Enter while a file is selected.
    void confirmed();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QListWidget* list_;
    // True while a key press is handled in the list: only then is a change of its current
    // item a pick of the user's.
    bool keyDown_ = false;
    // The file under the pointer when the left button went down; compared only, never
    // used, since a refill may have deleted it.
    const QListWidgetItem* pressedOn_ = nullptr;
};

} // namespace duo
