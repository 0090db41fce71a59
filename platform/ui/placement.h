// SPDX-License-Identifier: GPL-3.0-or-later
// Where a secondary window comes up over its owner: one rule for the file chooser, the
// glasses picker and the debug window.
#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace duo {

// Everything in global (screen) pixels; client rectangles exclude the window manager's frame.
struct PlacementRequest {
    QRect ownerClient;      // the owner window's client area
    QMargins frame;         // the frame the window manager puts around a client
    QSize size;             // the client size of the window to place
    QList<QRect> keepClear; // what the placed window, frame included, must not cover
    QRect leftColumn;       // the owner's left column of controls; may be empty
    QRect screen;           // the screen's available area; invalid when unknown
};

// The client rectangle of the placed window. Centred over the owner when that covers
// nothing of keepClear; otherwise the first place that does, trying beside the left column
// (right of it, at the centred height), below what must stay clear, and then right of and
// below every part of it, from the top left; each place whole on the screen. When no place
// is clear, the one that covers least of keepClear. Always kept on the screen.
[[nodiscard]] QRect placeSecondaryWindow(const PlacementRequest& request);

// The request for a window of client size `size` over owner's window, keepClear and
// leftColumn given in owner's own pixels. The window manager's frame is taken to be the
// owner's: the placed window's own is known only once it has been up.
[[nodiscard]] PlacementRequest placementOver(const QWidget* owner, QSize size, const QList<QRect>& keepClear,
                                             const QRect& leftColumn);

// Makes window a transient of owner's window (the window manager keeps it above the owner
// and minimises it with it) and moves it where placeSecondaryWindow says.
void placeOverOwner(QWidget* window, const QWidget* owner, const QList<QRect>& keepClear, const QRect& leftColumn);

} // namespace duo
