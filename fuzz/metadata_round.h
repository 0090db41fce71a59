// SPDX-License-Identifier: GPL-3.0-or-later
// What the metadata fuzzer and the replay of its corpus ask of any bytes: taken as a JPEG or
// PNG file, its EXIF, XMP and colour profile go through the checks and are copied into a JPEG
// and a PNG as the outputs copy them; taken as each part alone (and as a multi-picture index),
// they go through that part's check. Every check must give the same answer again for what it
// let through, an upright EXIF must stay sound, and what was let through must come back from
// each output byte for byte where the format holds it.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

#include "platform/formats/jpegwrite.h"
#include "platform/metadata/metadata.h"
#include "platform/stereo/mpo.h"
#include "platform/formats/orientation.h"

namespace duo::fuzz {

inline QImage metadataRoundPicture()
{
    QImage img(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            img.setPixel(x, y, qRgb(x * 30, y * 30, 90));
    return img;
}

// What went wrong; empty when nothing did.
inline QString metadataRoundProblem(const QByteArray& bytes)
{
    static const QImage picture = metadataRoundPicture();
    static const QByteArray jpeg = [] {
        QByteArray out;
        JpegEncoding how;
        how.quality = 50;
        return encodeJpegBytes(picture, how, out).isEmpty() ? out : QByteArray();
    }();
    static const QByteArray png = [] {
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        return picture.save(&b, "PNG") ? out : QByteArray();
    }();
    if (jpeg.isEmpty() || png.isEmpty())
        return QStringLiteral("the pictures to copy into cannot be made");

    const PictureMetadata read = readMetadata(bytes);
    const CheckedMetadata c = checkMetadata(read);
    if ((c.damaged.exif && read.exif.isEmpty()) || (c.damaged.xmp && read.xmp.isEmpty())
        || (c.damaged.icc && read.icc.isEmpty()))
        return QStringLiteral("an absent part counted as damaged");
    if (!isSoundExif(c.sound.exif) || !isSoundXmp(c.sound.xmp) || !isSoundIcc(c.sound.icc))
        return QStringLiteral("a part let through fails its check the second time");
    if ((c.damaged.exif && !c.sound.exif.isEmpty()) || (c.damaged.xmp && !c.sound.xmp.isEmpty())
        || (c.damaged.icc && !c.sound.icc.isEmpty()))
        return QStringLiteral("a damaged part was kept");
    if ((!c.damaged.exif && c.sound.exif != read.exif) || (!c.damaged.xmp && c.sound.xmp != read.xmp)
        || (!c.damaged.icc && c.sound.icc != read.icc))
        return QStringLiteral("a sound part was changed");
    const PictureMetadata up = forUprightPixels(c.sound);
    if (!isSoundExif(up.exif) || up.exif.size() != c.sound.exif.size())
        return QStringLiteral("the upright EXIF is not sound");
    for (const bool isJpeg : {true, false}) {
        const QByteArray& into = isJpeg ? jpeg : png;
        const PictureMetadata back = readMetadata(withMetadata(into, up));
        // A JPEG segment holds 64 KiB of XMP; the other parts fit by their bounds.
        const bool xmpFits = !isJpeg || up.xmp.size() <= 65533 - 29;
        if (back.exif != up.exif || back.icc != up.icc || (xmpFits && back.xmp != up.xmp))
            return QStringLiteral("a part did not come back from the %1 output").arg(isJpeg ? "JPEG" : "PNG");
    }
    if (toSrgb(picture, up.icc).isNull())
        return QStringLiteral("a sound profile gave no picture");

    // The bytes as each part alone.
    if (isSoundExif(bytes)) {
        const QByteArray app1 = QByteArray("Exif\0\0", 6) + bytes;
        const int o = exifOrientation(
            ByteSpan(reinterpret_cast<const unsigned char*>(app1.constData()), std::size_t(app1.size())));
        if (o < 1 || o > 8 || !isSoundExif(withUprightOrientation(app1).mid(6)))
            return QStringLiteral("a sound EXIF block turned upright is not sound");
    }
    if (isSoundIcc(bytes)) {
        (void)isSrgbProfile(bytes);
        if (toSrgb(picture, bytes).isNull())
            return QStringLiteral("a sound profile gave no picture");
    }
    (void)isSoundXmp(bytes);
    const MpoIndex index = readMpoIndex(bytes);
    if (!index.ok() && !index.pictures.isEmpty())
        return QStringLiteral("a refused index lists pictures");
    return {};
}

} // namespace duo::fuzz
