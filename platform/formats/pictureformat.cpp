// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/pictureformat.h"

#include <array>

#include <QFile>
#include <QFileInfo>

#include "platform/stereo/mpo.h"
#include "platform/formats/wmf.h"

namespace duo {

namespace {

bool isJpeg(const QByteArray& d)
{
    return d.size() >= 3 && uchar(d[0]) == 0xFF && uchar(d[1]) == 0xD8 && uchar(d[2]) == 0xFF;
}

constexpr std::array<PictureFormatInfo, 8> Formats = {{
    {PictureFormat::Mpo, "MPO"},
    {PictureFormat::Jpeg, "JPEG"},
    {PictureFormat::Png, "PNG"},
    {PictureFormat::Tiff, "TIFF"},
    {PictureFormat::WebP, "WebP"},
    {PictureFormat::Bmp, "BMP"},
    {PictureFormat::Gif, "GIF"},
    {PictureFormat::Wmf, "WMF"},
}};

bool matches(PictureFormat f, const QByteArray& d)
{
    switch (f) {
    case PictureFormat::Mpo: return isJpeg(d) && isMpo(d);
    case PictureFormat::Jpeg: return isJpeg(d);
    case PictureFormat::Png: return d.startsWith("\x89PNG\r\n\x1a\n");
    case PictureFormat::Tiff: return d.startsWith(QByteArray("II*\0", 4)) || d.startsWith(QByteArray("MM\0*", 4));
    case PictureFormat::WebP: return d.size() >= 12 && d.startsWith("RIFF") && d.mid(8, 4) == "WEBP";
    case PictureFormat::Bmp: return d.startsWith("BM");
    case PictureFormat::Gif: return d.startsWith("GIF87a") || d.startsWith("GIF89a");
    case PictureFormat::Wmf: return looksLikeWmf(d);
    case PictureFormat::Unknown: break;
    }
    return false;
}

} // namespace

std::span<const PictureFormatInfo> pictureFormats()
{
    return Formats;
}

QString pictureFormatName(PictureFormat format)
{
    for (const PictureFormatInfo& f : Formats)
        if (f.format == format)
            return QString::fromLatin1(f.name);
    return QStringLiteral("unknown");
}

qsizetype pictureHeadBytes()
{
    return MpoHeadBytes;
}

PictureFormat sniffPictureFormat(const QByteArray& head)
{
    for (const PictureFormatInfo& f : Formats)
        if (matches(f.format, head))
            return f.format;
    return PictureFormat::Unknown;
}

PictureFormat pictureFormatOfFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return PictureFormat::Unknown;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return PictureFormat::Unknown;
    return sniffPictureFormat(f.read(pictureHeadBytes()));
}

} // namespace duo
