#include "platform/ui/pictureview.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/raster_alloc.h"

namespace duo {

QImage scaleForView(const QImage& src, QSize size)
{
    if (src.isNull() || size.isEmpty())
        return {};
    if (src.size() == size)
        return src;
    QImage step = src;
    const QSize coarse = size * 4;
    if (src.width() > coarse.width() && src.height() > coarse.height())
        step = src.scaled(coarse, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return step.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

PictureView::PictureView(QWidget* parent) : QWidget(parent) {}

void PictureView::setPicture(const Picture& p)
{
    picture_ = p;
    fitToPicture();
    rescale();
    update();
}

void PictureView::setStretch(bool on)
{
    if (stretch_ == on)
        return;
    stretch_ = on;
    fitToPicture();
    rescale();
    update();
}

void PictureView::setBorder(bool on)
{
    border_ = on;
    rescale();
    update();
}

const QImage& PictureView::shownImage() const
{
    return stretch_ ? scaled_ : picture_.image();
}

QRect PictureView::contentRect() const
{
    return border_ ? rect().adjusted(1, 1, -1, -1) : rect();
}

void PictureView::fitToPicture()
{
    if (!stretch_ && !picture_.isEmpty())
        resize(picture_.size() + QSize(border_ ? 2 : 0, border_ ? 2 : 0));
}

void PictureView::restore(const State& s)
{
    picture_ = s.picture;
    scaled_ = s.scaled;
    resize(s.size);
    update();
}

void PictureView::rescale()
{
    scaled_ = stretch_ ? scaleForView(picture_.image(), contentRect().size()) : QImage();
    // An empty box with a picture to show: the scaled copy could not be had.
    if (stretch_ && scaled_.isNull() && !picture_.isEmpty() && !contentRect().isEmpty())
        noteRasterShortfall();
}

void PictureView::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const QRect content = contentRect();
    const QImage& img = shownImage();
    if (!img.isNull()) {
        // Only the exposed part: a large picture at its own size must not cost a full blit.
        const QRect target = e->rect().intersected(content).intersected(QRect(content.topLeft(), img.size()));
        if (!target.isEmpty())
            p.drawImage(target, img, target.translated(-content.topLeft()));
    }
    if (border_) {
        p.setPen(QColor(64, 64, 64));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void PictureView::resizeEvent(QResizeEvent*)
{
    if (stretch_ && !picture_.isEmpty() && scaled_.size() != contentRect().size())
        rescale();
}

// A double click reaches mousePressEvent too (QWidget's default).
void PictureView::mousePressEvent(QMouseEvent* e)
{
    (void)click_.completes(*e, rect());
}

void PictureView::mouseReleaseEvent(QMouseEvent* e)
{
    if (click_.completes(*e, rect()))
        emit clicked();
}

void PictureView::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange)
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
    QWidget::changeEvent(e);
}

} // namespace duo
