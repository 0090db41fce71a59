// SPDX-License-Identifier: GPL-3.0-or-later
// The picture the main display holds at start: a small test card for coloured glasses.

#include <QFont>
#include <QPainter>

#include "workspace/duoscope.h"

namespace duo {

Picture duoscope::startPicture()
{
    // 159 x 134: the display takes its picture's size, and the window's layout was made
    // around that size.
    QImage card(159, 134, QImage::Format_RGB32);
    card.fill(Qt::black);
    QPainter p(&card);

    // Three bands of pure red, green and blue, 53 pixels each, with a darker square in
    // each: through the right filter one band and its square vanish, the others go dark.
    const QColor bands[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    const QColor squares[] = {QColor(128, 0, 0), QColor(0, 128, 0), QColor(0, 0, 128)};
    for (int i = 0; i < 3; ++i) {
        const QRect band(i * 53, 0, 53, 70);
        p.fillRect(band, bands[i]);
        p.fillRect(QRect(band.x() + 16, 19, 21, 21), squares[i]);
    }

    QFont f(QStringLiteral("Sans Serif"));
    f.setPixelSize(10);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(3, 73, 153, 59), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Adjust your glasses, then close one eye: no colour should bleed "
                              "into the other eye."));
    p.end();
    return Picture(card);
}

} // namespace duo
