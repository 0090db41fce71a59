// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures a user expects, computed straight from the picture files: no part of the
// program is used, so that a fault in it cannot hide in the expectation.
#pragma once

#include <QImage>
#include <QImageReader>
#include <QString>

namespace duo::test {

// A picture file as any program reads it, in the one format the comparisons use.
inline QImage readPicture(const QString& path)
{
    QImageReader reader(path);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// The anaglyph for coloured glasses: in the right picture's frame cut by dx columns and dy
// rows, the red of one eye at (x, y) plus the green and blue of the other eye at
// (x + dx, y + dy). Blue/Red takes red from the right picture, Red/Blue from the left.
// For offsets of 0 or more and eye pictures of one size.
inline QImage expectedAnaglyph(const QImage& right, const QImage& left, bool redFromRight, int dx, int dy = 0)
{
    const QImage& redEye = redFromRight ? right : left;
    const QImage& otherEye = redFromRight ? left : right;
    QImage out(right.width() - dx, right.height() - dy, QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb other = otherEye.pixel(x + dx, y + dy);
            out.setPixel(x, y, qRgb(qRed(redEye.pixel(x, y)), qGreen(other), qBlue(other)));
        }
    return out;
}

} // namespace duo::test
