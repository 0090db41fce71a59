// SPDX-License-Identifier: GPL-3.0-or-later
// The image control: shows a Picture, stretched to its box or at the picture's own size.
#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

#include "platform/picture/picture.h"
#include "platform/ui/toolkit.h"

namespace duo {

// With Stretch on the picture is scaled to the box (ignoring its aspect ratio); the scaled
// copy is made once, when the picture or the box changes, never on a paint. With Stretch
// off the view takes the picture's size. A disabled view lets mouse events through to the
// widget beneath it.
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    [[nodiscard]] const Picture& picture() const { return picture_; }
    void setPicture(const Picture& p);
    [[nodiscard]] bool stretch() const { return stretch_; }
    void setStretch(bool on);
    // A single dark line around the box, inside it.
    void setBorder(bool on);
    void Refresh() { update(); }

    // The picture and what is painted from it, to put back as they were: restoring needs
    // no new scaled copy, and so no memory.
    struct State {
        Picture picture;
        QImage scaled;
        QSize size;
    };
    [[nodiscard]] State state() const { return {picture_, scaled_, size()}; }
    void restore(const State& s);

    // What the view paints its picture from (the scaled copy when stretching); for tests.
    // Kept as shownChannel says (see drawExposed).
    [[nodiscard]] const QImage& shownImage() const;
    [[nodiscard]] std::optional<Channel> shownChannel() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void changeEvent(QEvent*) override;

private:
    [[nodiscard]] QRect contentRect() const;
    // Without Stretch the box is the picture's size and the border around it.
    void fitToPicture();
    void rescale();

    Picture picture_;
    QImage scaled_;
    bool stretch_ = false;
    bool border_ = false;
    ClickRule click_;
};

// Draws the source part of img at target (both of one size), img a raster as a picture
// keeps it (Picture::stored, channel its Picture::channel): a Format_RGB32 raster, or a
// channel plane or view (platform/picture/picture.h).
void drawExposed(QPainter& p, const QRect& target, const QImage& img, std::optional<Channel> channel,
                 const QRect& source);

// Scales an image kept as drawExposed takes it to exactly size, quickly for large
// reductions: a sampled step to a few times the target first, then a smooth step. The
// result is a Format_RGB32 raster.
[[nodiscard]] QImage scaleForView(const QImage& src, std::optional<Channel> channel, QSize size);

} // namespace duo
