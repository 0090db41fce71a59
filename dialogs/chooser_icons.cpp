// SPDX-License-Identifier: GPL-3.0-or-later

#include "dialogs/chooser_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace duo {

namespace {

// Draws small icons in code, so that no picture files are needed. Each icon function hands a size
// and a drawing lambda to drawnIcon, which prepares a transparent pixmap, runs the lambda on an
// antialiased painter and wraps the result as a QIcon. Shapes are painted back to front, so the
// order of the calls within a lambda decides what covers what. No state is kept: every call draws
// its icon afresh.
template <typename Draw>
QIcon drawnIcon(int size, Draw draw)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // The painter has to let go of the pixmap before the icon takes its copy.
    p.end();
    return QIcon(pm);
}

} // namespace

QIcon findIcon()
{
    return drawnIcon(16, [](QPainter& p) {
        p.setPen(QPen(QColor(40, 40, 40), 2));
        p.setBrush(QColor(200, 230, 255));
        p.drawEllipse(QRectF(2, 2, 8, 8));
        p.setPen(QPen(QColor(90, 60, 30), 3, Qt::SolidLine, Qt::RoundCap));
        // With a pen 3 wide and a round cap, the handle's end reaches 15.5, just inside the 16
        // pixel edge.
        p.drawLine(QPointF(10, 10), QPointF(14, 14));
    });
}

QIcon pasteIcon()
{
    return drawnIcon(16, [](QPainter& p) {
        p.setPen(QPen(QColor(90, 60, 20), 1));
        p.setBrush(QColor(190, 140, 70));
        // Half coordinates centre a 1 pixel pen on whole pixels: an edge at 2.5 covers 2 to 3 and
        // stays sharp under antialiasing.
        p.drawRoundedRect(QRectF(2.5, 2.5, 9, 12), 1, 1);
        p.setBrush(QColor(120, 120, 120));
        p.drawRect(QRectF(4.5, 1.5, 5, 3));
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);
        // The white sheet comes after the board and its clip, so that it lies over the board's
        // lower right corner.
        p.drawRect(QRectF(7.5, 6.5, 7, 8));
        p.drawLine(QPointF(9, 9), QPointF(13, 9));
        p.drawLine(QPointF(9, 11), QPointF(13, 11));
    });
}

QIcon iconGridIcon(int cells)
{
    return drawnIcon(16, [cells](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, false);
        // For 2 cells the step is 7 and the box 5; the outline adds a pixel, so squares fill
        // pixels 1 to 6 and 8 to 13 with one pixel between. cells must not be 0, which would
        // divide by zero, and above 4 the box has no positive side left.
        const int step = 14 / cells;
        const int box = step - 2;
        for (int cx = 0; cx < cells; ++cx) {
            for (int cy = 0; cy < cells; ++cy) {
                p.setPen(QColor(0, 0, 96));
                p.setBrush(QColor(80, 140, 220));
                p.drawRect(1 + cx * step, 1 + cy * step, box, box);
            }
        }
    });
}

QIcon printIcon()
{
    return drawnIcon(16, [](QPainter& p) {
        p.setPen(QPen(QColor(50, 50, 50), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(170, 170, 170));
        p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1, 1);
        p.setBrush(Qt::white);
        // Drawn after the body, so that this sheet seems to come out of its front.
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        p.setPen(QColor(0, 160, 0));
        p.drawPoint(QPointF(12.5, 8.5));
    });
}

// A stereo pair in front of a folder: the chooser's own window icon.
QIcon chooserWindowIcon()
{
    return drawnIcon(32, [](QPainter& p) {
        p.setPen(QPen(QColor(120, 90, 0), 1.5));
        p.setBrush(QColor(240, 200, 60));
        QPainterPath folder;
        folder.moveTo(2, 8);
        folder.lineTo(12, 8);
        folder.lineTo(15, 11);
        folder.lineTo(30, 11);
        folder.lineTo(30, 28);
        folder.lineTo(2, 28);
        folder.closeSubpath();
        p.drawPath(folder);
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(QColor(220, 0, 0));
        p.drawEllipse(QRectF(6, 15, 9, 8));
        p.setBrush(QColor(0, 200, 220));
        p.drawEllipse(QRectF(17, 15, 9, 8));
        // Bridges the gap between the two ellipses, which end at x 15 and begin at x 17, at their
        // middle height.
        p.drawLine(QPointF(15, 19), QPointF(17, 19));
    });
}

} // namespace duo
