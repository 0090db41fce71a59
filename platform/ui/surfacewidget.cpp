// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ui/surfacewidget.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "platform/picture/surface.h"
#include "platform/ui/pictureview.h"

namespace duo {

// Shows a PictureSurface inside a sunken frame and turns mouse input into a clicked signal. The
// constructor takes the surface's outer size and registers follow as its change listener, which
// then resizes the widget when that size differs and asks for a repaint if it is visible. Painting
// reads the surface's stored raster afresh, so no copy is kept here. The surface is held by
// reference and must outlive the widget, whose destructor still calls it.
SurfaceWidget::SurfaceWidget(PictureSurface& surface, QWidget* parent) : QWidget(parent), surface_(surface)
{
    surface_.setChangeListener([this] { follow(); });
    resize(surface_.Width(), surface_.Height());
}

SurfaceWidget::~SurfaceWidget()
{
    // The listener captured this, so left in place it would call into a destroyed widget at the
    // next change.
    surface_.setChangeListener({});
}

void SurfaceWidget::follow()
{
    if (size() != QSize(surface_.Width(), surface_.Height()))
        resize(surface_.Width(), surface_.Height());
    if (isVisible())
        update();
}

void SurfaceWidget::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const QRect r = rect();
    // The sunken frame (SurfaceFrame wide: two lines) as a picture box draws it.
    p.setPen(QColor(160, 160, 160));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(QColor(64, 64, 64));
    p.drawLine(r.topLeft() + QPoint(1, 1), r.topRight() + QPoint(-1, 1));
    p.drawLine(r.topLeft() + QPoint(1, 1), r.bottomLeft() + QPoint(1, -1));
    // The light lines come after the dark ones and so own the shared corner pixels at the bottom
    // left and top right.
    p.setPen(QColor(255, 255, 255));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(QColor(227, 227, 227));
    p.drawLine(r.bottomLeft() + QPoint(1, -1), r.bottomRight() + QPoint(-1, -1));
    p.drawLine(r.topRight() + QPoint(-1, 1), r.bottomRight() + QPoint(-1, -1));
    const QImage& img = surface_.stored();
    if (!img.isNull()) {
        const QRect content(SurfaceFrame, SurfaceFrame, img.width(), img.height());
        // Cut to the image as well as to the exposed area, so that shifting target back by the
        // frame gives a source rectangle within the image.
        const QRect target = e->rect().intersected(content);
        if (!target.isEmpty())
            drawExposed(p, target, img, surface_.channel(), target.translated(-SurfaceFrame, -SurfaceFrame));
    }
}

// A double click reaches mousePressEvent too (QWidget's default).
void SurfaceWidget::mousePressEvent(QMouseEvent* e)
{
    (void)click_.completes(*e, rect());
}

void SurfaceWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (click_.completes(*e, rect()))
        emit clicked();
}

} // namespace duo
