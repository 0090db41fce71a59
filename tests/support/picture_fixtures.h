// SPDX-License-Identifier: GPL-3.0-or-later
// Small pictures and picture files that tests make for themselves.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QString>

namespace duo::test {

// A 3 x 2 GIF: red, green, blue / white, black, grey. Made once with ImageMagick
// (Qt writes no GIF).
inline const unsigned char TinyGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x03, 0x00, 0x02, 0x00, 0xf2, 0x05, 0x00,
                                        0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0xff, 0x80,
                                        0x80, 0x80, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xf9,
                                        0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
                                        0x02, 0x00, 0x00, 0x03, 0x04, 0x18, 0x32, 0x05, 0x94, 0x00, 0x3b};

inline QByteArray tinyGifBytes()
{
    return QByteArray(reinterpret_cast<const char*>(TinyGif), sizeof TinyGif);
}

inline QImage tinyGifPixels()
{
    QImage img(3, 2, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(1, 0, qRgb(0, 255, 0));
    img.setPixel(2, 0, qRgb(0, 0, 255));
    img.setPixel(0, 1, qRgb(255, 255, 255));
    img.setPixel(1, 1, qRgb(0, 0, 0));
    img.setPixel(2, 1, qRgb(128, 128, 128));
    return img;
}

// Deterministic noise, so that a JPEG of it is large enough to cut meaningfully.
inline QImage noise(int w, int h, quint32 seed = 12345)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            img.setPixel(x, y, 0xff000000u | (seed >> 8));
        }
    return img;
}

inline QByteArray encode(const QImage& img, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, format);
    if (quality >= 0)
        w.setQuality(quality);
    if (!w.write(img))
        qFatal("cannot encode test picture: %s", qPrintable(w.errorString()));
    return bytes;
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
}

} // namespace duo::test
