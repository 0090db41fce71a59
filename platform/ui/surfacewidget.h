// SPDX-License-Identifier: GPL-3.0-or-later
// The face of a work surface: shows its persistent image inside its 2-pixel frame.
#pragma once

#include <QWidget>

#include "platform/ui/toolkit.h"

namespace duo {

class PictureSurface;

// Follows the surface's outer size and repaints on its changes. It shows nothing of its
// own: hidden work surfaces have a face that stays hidden until someone shows it.
class SurfaceWidget : public QWidget {
    Q_OBJECT
public:
    SurfaceWidget(PictureSurface& surface, QWidget* parent = nullptr);
    ~SurfaceWidget() override;

    [[nodiscard]] PictureSurface& surface() const { return surface_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void follow();

    PictureSurface& surface_;
    ClickRule click_;
};

} // namespace duo
