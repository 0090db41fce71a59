// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ui/placement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace duo {

namespace {

// Picks a client rectangle for a secondary window and moves the window there. placeOverOwner has
// placementOver convert the owner's local rectangles to global pixels and measure the owner's
// frame, and placeSecondaryWindow then works on that request alone, without touching a widget. It
// lists candidate top-left points in order of preference and returns the first that is on the
// screen and clear. Failing that, it returns the candidate that covers least after being pushed
// onto the screen.
constexpr int Gap = 8;

// The part of keepClear that the framed client covers, in pixels.
std::int64_t coveredArea(const QRect& framed, const QList<QRect>& keepClear)
{
    std::int64_t area = 0;
    // Where two rectangles of keepClear overlap, the shared part counts twice. The sum serves to
    // compare places, and zero still means that nothing is covered.
    for (const QRect& r : keepClear) {
        const QRect i = framed.intersected(r);
        if (!i.isEmpty())
            area += std::int64_t{i.width()} * i.height();
    }
    return area;
}

QRect clampedTo(QRect client, const QRect& room)
{
    if (!room.isValid())
        return client;
    // right() is the last column inside the room, hence the + 1: with columns 0 to 1919 and a
    // client 300 wide, left may be at most 1620. std::max keeps the upper bound from falling below
    // the lower one, which std::clamp requires, so a client too wide for the room lines up with
    // its left edge.
    client.moveLeft(std::clamp(client.left(), room.left(), std::max(room.left(), room.right() + 1 - client.width())));
    client.moveTop(std::clamp(client.top(), room.top(), std::max(room.top(), room.bottom() + 1 - client.height())));
    return client;
}

} // namespace

QRect placeSecondaryWindow(const PlacementRequest& q)
{
    const QMargins& f = q.frame;
    QRect centred(QPoint(), q.size);
    centred.moveCenter(q.ownerClient.center());
    // Where a client may lie so that its frame stays on the screen.
    const QRect room = q.screen.isValid() ? q.screen.marginsRemoved(f) : QRect();
    QList<QRect> clear;
    for (const QRect& r : q.keepClear)
        if (!r.isEmpty())
            clear.append(r);

    // Client positions in the order tried: x and y for a framed left or top edge just past r.
    const auto rightOf = [&](const QRect& r) { return r.right() + Gap + f.left(); };
    // The last row of r is bottom(), so Gap leaves 7 free pixels: for rows 0 to 99 the frame
    // starts at 107.
    const auto below = [&](const QRect& r) { return r.bottom() + Gap + f.top(); };
    QList<QPoint> places{centred.topLeft()};
    if (!q.leftColumn.isEmpty())
        places.append(QPoint(rightOf(q.leftColumn), centred.top()));
    for (const QRect& r : clear)
        places.append(QPoint(centred.left(), below(r)));
    QList<int> xs, ys;
    if (!q.leftColumn.isEmpty())
        xs.append(rightOf(q.leftColumn));
    ys.append(centred.top());
    ys.append(q.ownerClient.top());
    for (const QRect& r : clear) {
        xs.append(rightOf(r));
        ys.append(below(r));
    }
    // Sorted so that for each x the places are tried from the top down; xs keeps its order, the
    // left column first.
    std::sort(ys.begin(), ys.end());
    for (int x : xs)
        for (int y : ys)
            places.append(QPoint(x, y));

    QRect best;
    std::int64_t bestCover = std::numeric_limits<std::int64_t>::max();
    for (const QPoint& p : places) {
        const QRect client(p, q.size);
        const bool onScreen = !room.isValid() || room.contains(client);
        if (onScreen && coveredArea(client.marginsAdded(f), clear) == 0)
            return client;
        // The place is moved onto the screen before it is measured, since the move can change what
        // it covers.
        const QRect kept = clampedTo(client, room);
        const std::int64_t cover = coveredArea(kept.marginsAdded(f), clear);
        // Strictly less, so that of equal places the earlier, preferred one stays.
        if (cover < bestCover) {
            bestCover = cover;
            best = kept;
        }
    }
    return best;
}

PlacementRequest placementOver(const QWidget* owner, QSize size, const QList<QRect>& keepClear, const QRect& leftColumn)
{
    const QWidget* top = owner->window();
    const QRect f = top->frameGeometry(), c = top->geometry();
    PlacementRequest q;
    q.ownerClient = c;
    // All four differences are between edges of the same kind, so the inclusive right() and
    // bottom() need no correction.
    q.frame = QMargins(c.left() - f.left(), c.top() - f.top(), f.right() - c.right(), f.bottom() - c.bottom());
    q.size = size;
    const auto global = [&](const QRect& r) {
        return r.isEmpty() ? QRect() : QRect(owner->mapToGlobal(r.topLeft()), r.size());
    };
    for (const QRect& r : keepClear)
        q.keepClear.append(global(r));
    q.leftColumn = global(leftColumn);
    if (top->screen())
        q.screen = top->screen()->availableGeometry();
    return q;
}

void placeOverOwner(QWidget* window, const QWidget* owner, const QList<QRect>& keepClear, const QRect& leftColumn)
{
    if (!owner)
        return;
    if (QWindow* ownerHandle = owner->window()->windowHandle()) {
        // Asking for the id makes Qt create the native window; before that windowHandle() may be
        // null.
        window->winId();
        window->windowHandle()->setTransientParent(ownerHandle);
    }
    // The window's present size is used, so it must have its final size before this call.
    window->setGeometry(placeSecondaryWindow(placementOver(owner, window->size(), keepClear, leftColumn)));
}

} // namespace duo
