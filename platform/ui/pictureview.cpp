// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ui/pictureview.h"

#include <vector>

#include <QMouseEvent>
#include <QPainter>

#include "platform/picture/image_convert.h"
#include "platform/picture/raster_alloc.h"

namespace duo {

void drawExposed(QPainter& p, const QRect& target, const QImage& img, std::optional<Channel> channel,
                 const QRect& source)
{
    // A channel plane's colours come from its table: only the exposed part is expanded.
    if (img.format() == QImage::Format_Indexed8)
        p.drawImage(target.topLeft(), convertedImage(img.copy(source), QImage::Format_RGB32));
    else if (channel) {
        // A channel view: only the exposed part, its channel alone.
        const QRect part = source.intersected(img.rect());
        QImage shown(part.size(), QImage::Format_RGB32);
        if (shown.isNull())
            return;
        for (int y = 0; y < part.height(); ++y)
            expandViewRow(reinterpret_cast<const QRgb*>(img.constScanLine(part.top() + y)) + part.left(),
                          reinterpret_cast<QRgb*>(shown.scanLine(y)), part.width(), *channel);
        p.drawImage(target.topLeft() + (part.topLeft() - source.topLeft()), shown);
    } else
        p.drawImage(target, img, source);
}

namespace {

// Which source column (row) each of n places takes when Qt's fast scaling brings a whole
// raster of `from` columns (rows) to n: read off Qt itself, from a line of pixels that hold
// their own index. Its fast scaling picks columns and rows independently of each other.
std::vector<int> fastScalePicks(int from, int n, bool rows)
{
    QImage line(rows ? 1 : from, rows ? from : 1, QImage::Format_RGB32);
    for (int i = 0; i < from; ++i)
        line.setPixel(rows ? 0 : i, rows ? i : 0, 0xff000000u | static_cast<QRgb>(i));
    const QImage picked = line.scaled(rows ? 1 : n, rows ? n : 1, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    std::vector<int> picks(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        picks[static_cast<std::size_t>(i)] = static_cast<int>(picked.pixel(rows ? 0 : i, rows ? i : 0) & 0xffffffu);
    return picks;
}

// A channel plane's fast step, pixel for pixel what the same step gives for its whole
// raster, but reading only the pixels it keeps.
QImage fastScaledPlane(const QImage& plane, QSize size)
{
    QImage out(size, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    copyImageMetadata(out, plane);
    const std::vector<int> xs = fastScalePicks(plane.width(), size.width(), false);
    const std::vector<int> ys = fastScalePicks(plane.height(), size.height(), true);
    const QList<QRgb> table = plane.colorTable();
    for (int y = 0; y < size.height(); ++y) {
        const uchar* from = plane.constScanLine(ys[static_cast<std::size_t>(y)]);
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            to[x] = table[from[xs[static_cast<std::size_t>(x)]]];
    }
    return out;
}

} // namespace

QImage scaleForView(const QImage& src, std::optional<Channel> channel, QSize size)
{
    if (src.isNull() || size.isEmpty())
        return {};
    if (channel && isChannelView(src)) {
        // A view's fast step picks whole pixels, and a picked pixel's channel is the
        // channel's pixel: the step is taken on the viewed raster and its pixels then cut
        // to the channel; a view shown without the fast step is expanded first.
        const QSize coarse = size * 4;
        QImage step = src.width() > coarse.width() && src.height() > coarse.height()
            ? src.scaled(coarse, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            : src;
        QImage own(step.size(), QImage::Format_RGB32);
        if (step.isNull() || own.isNull())
            return {};
        for (int y = 0; y < step.height(); ++y)
            expandViewRow(reinterpret_cast<const QRgb*>(step.constScanLine(y)),
                          reinterpret_cast<QRgb*>(own.scanLine(y)), step.width(), *channel);
        return smoothScaled(own, size);
    }
    if (src.size() == size)
        return src;
    const bool plane = src.format() == QImage::Format_Indexed8;
    QImage step = src;
    const QSize coarse = size * 4;
    if (src.width() > coarse.width() && src.height() > coarse.height())
        step = plane ? fastScaledPlane(src, coarse) : src.scaled(coarse, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // A plane's colours come from its table: smoothScaled expands it to whole pixels first,
    // so it is smoothed as its whole raster would be.
    return smoothScaled(step, size);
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
    return stretch_ ? scaled_ : picture_.stored();
}

std::optional<Channel> PictureView::shownChannel() const
{
    return stretch_ ? std::nullopt : picture_.channel();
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
    scaled_ = stretch_ ? scaleForView(picture_.stored(), picture_.channel(), contentRect().size()) : QImage();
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
            drawExposed(p, target, img, shownChannel(), target.translated(-content.topLeft()));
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
