// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/srgb_eyes.h"

#include <QColorSpace>

#include "platform/metadata/metadata.h"

namespace duo::cli {

namespace {

// False when the converted copy cannot be allocated.
bool convert(Picture& eye, const QByteArray& icc)
{
    if (isSrgbProfile(icc))
        return true;
    QImage converted = toSrgb(eye.image(), icc);
    if (converted.isNull())
        return false;
    converted.setColorSpace(QColorSpace::SRgb);
    eye = Picture(std::move(converted));
    return true;
}

} // namespace

QByteArray eyeProfile(const QString& path, const Picture& picture)
{
    QByteArray icc = readMetadataFile(path).icc;
    if (icc.isEmpty() && picture.image().colorSpace().isValid())
        icc = picture.image().colorSpace().iccProfile();
    // A damaged profile describes nothing: the eye is taken as sRGB, as the outputs leave it out.
    return isSoundIcc(icc) ? icc : QByteArray();
}

QString srgbConversionShortOfMemory()
{
    return QStringLiteral("Cannot convert the pictures to sRGB: there is not enough memory for it.");
}

QString convertEyesToSrgb(EyePair& eyes, const QString& rightPath, const QString& leftPath)
{
    const QByteArray rightIcc = eyeProfile(rightPath, eyes.right);
    const QByteArray leftIcc = leftPath.isEmpty() ? rightIcc : eyeProfile(leftPath, eyes.left);
    // The right eye goes first, so when the left one fails the right may already be converted:
    // after an error the two eyes can differ in colour space.
    if (!convert(eyes.right, rightIcc) || !convert(eyes.left, leftIcc))
        return srgbConversionShortOfMemory();
    return {};
}

} // namespace duo::cli
