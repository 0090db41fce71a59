// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/pictureformat.h"

#include <algorithm>
#include <array>
#include <vector>

#include <QFile>
#include <QFileInfo>

#include <webp/encode.h>

#include "platform/formats/bmpfile.h"
#include "platform/formats/giffile.h"
#include "platform/formats/gifwrite.h"
#include "platform/formats/heiffile.h"
#include "platform/formats/jpegfile.h"
#include "platform/formats/pngfile.h"
#include "platform/formats/tifffile.h"
#include "platform/formats/webpanim.h"
#include "platform/formats/webpfile.h"
#include "platform/formats/wmf.h"
#include "platform/stereo/mpo.h"
#include "platform/formats/picturewrite.h"

namespace duo {

namespace {

// Tells picture formats apart by the bytes at a file's start and serves the lookups, lists and
// limit checks built on one constant table, Rows. sniffPictureFormat asks the rows' sniffers;
// pictureFormatOfFile and pictureFormatOfData call it, then look at the second picture where a
// JPEG bears an MPO name. Lookups by name or format return pointers into Rows, which stay valid
// for the whole run, or null. JPS and PNS rows have no sniffer, so they are found by extension,
// while a lookup by content format passes over them.
bool isJpegStart(const QByteArray& d)
{
    // The size test must come first, as it guards the indexing. The casts matter where char is
    // signed: 0xFF would otherwise compare as -1 and fail.
    return d.size() >= 3 && uchar(d[0]) == 0xFF && uchar(d[1]) == 0xD8 && uchar(d[2]) == 0xFF;
}

bool sniffMpo(const QByteArray& d)
{
    return isJpegStart(d) && isMpo(d);
}

// With sniffMpo this splits the JPEG starts in two by isMpo, so exactly one of them is true and
// the rows' order cannot change the answer.
bool sniffJpeg(const QByteArray& d)
{
    return isJpegStart(d) && !isMpo(d);
}

bool sniffPng(const QByteArray& d)
{
    return d.startsWith("\x89PNG\r\n\x1a\n");
}

bool sniffTiff(const QByteArray& d)
{
    // The lengths are given because both marks contain a zero byte. Read as a plain C string,
    // "MM\0*" would end after "MM" and match far too much.
    return d.startsWith(QByteArray("II*\0", 4)) || d.startsWith(QByteArray("MM\0*", 4));
}

bool sniffWebp(const QByteArray& d)
{
    // Bytes 4 to 7 hold the RIFF size, which differs from file to file, so the test skips them.
    return d.size() >= 12 && d.startsWith("RIFF") && d.mid(8, 4) == "WEBP";
}

HeifKind heifKindOf(const QByteArray& d)
{
    return heifKind(ByteSpan(reinterpret_cast<const unsigned char*>(d.constData()), std::size_t(d.size())));
}

bool sniffHeic(const QByteArray& d)
{
    return heifKindOf(d) == HeifKind::Heic;
}

bool sniffAvif(const QByteArray& d)
{
    return heifKindOf(d) == HeifKind::Avif;
}

bool sniffBmp(const QByteArray& d)
{
    return d.startsWith("BM");
}

bool sniffGif(const QByteArray& d)
{
    return d.startsWith("GIF87a") || d.startsWith("GIF89a");
}

// Fits renderWmf to the table's reader signature. The bytes are wrapped, not copied, so they must
// outlive the call.
DecodeResult readWmf(ByteSpan file)
{
    WmfRender w =
        renderWmf(QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()), qsizetype(file.size())));
    // A null image skips the limit check, so that the renderer's own reason is the one returned
    // below.
    if (!w.image.isNull() && reason::tooManyPixels(w.image.width(), w.image.height()))
        return {{}, reason::tooLarge(w.image.width(), w.image.height())};
    return {std::move(w.image), std::move(w.reason)};
}

// Drops the quality argument, which the table's animate signature passes but the GIF encoder does
// not take.
QString animateGif(const QList<QImage>& frames, int delayMs, int, QByteArray& out)
{
    return encodeAnimatedGif(frames, delayMs, out);
}

// The rows keep spans over these arrays, so they need static storage. Entries must be lower case:
// formatRowForExtension lowers only its argument, and "BMP" here would never match.
constexpr const char* BmpExtensions[] = {"bmp"};
constexpr const char* PngExtensions[] = {"png"};
// The order counts: formatValues takes the first entry, so this row is named "jpg" there, not
// "jpeg".
constexpr const char* JpegExtensions[] = {"jpg", "jpeg"};
constexpr const char* MpoExtensions[] = {"mpo"};
constexpr const char* JpsExtensions[] = {"jps"};
constexpr const char* PnsExtensions[] = {"pns"};
constexpr const char* GifExtensions[] = {"gif"};
constexpr const char* WebpExtensions[] = {"webp"};
constexpr const char* TiffExtensions[] = {"tif", "tiff"};
constexpr const char* WmfExtensions[] = {"wmf"};
constexpr const char* HeicExtensions[] = {"heic", "heif"};
constexpr const char* AvifExtensions[] = {"avif"};

constexpr const char* BmpTypes[] = {"image/bmp", "image/x-bmp"};
constexpr const char* PngTypes[] = {"image/png"};
constexpr const char* JpegTypes[] = {"image/jpeg"};
constexpr const char* GifTypes[] = {"image/gif"};
constexpr const char* WebpTypes[] = {"image/webp"};
constexpr const char* TiffTypes[] = {"image/tiff"};
constexpr const char* HeicTypes[] = {"image/heic", "image/heif"};
constexpr const char* AvifTypes[] = {"image/avif"};

// The desktop entry offers no metafile: WMF has no types here.
constexpr std::array<FormatRow, 12> Rows = {{
    {PictureFormat::Bmp, "BMP", BmpExtensions, BmpTypes, sniffBmp, [](ByteSpan f) { return decodeBmp(f); },
     FormatWrites::Picture, nullptr, false, true, 0, MaxBmpFileBytes, writeBmpPicture},
    {PictureFormat::Png, "PNG", PngExtensions, PngTypes, sniffPng, [](ByteSpan f) { return decodePng(f); },
     FormatWrites::Picture, nullptr, false, true, MaxPngSide, 0, writePngPicture},
    {PictureFormat::Jpeg, "JPEG", JpegExtensions, JpegTypes, sniffJpeg, [](ByteSpan f) { return decodeJpeg(f); },
     FormatWrites::Picture, nullptr, false, true, MaxJpegSide, 0, writeJpegPicture},
    // Its first picture is a plain JPEG.
    {PictureFormat::Mpo, "MPO", MpoExtensions, JpegTypes, sniffMpo, [](ByteSpan f) { return decodeJpeg(f); },
     FormatWrites::Pair, nullptr, true, true, MaxJpegSide, 0},
    {PictureFormat::Jpeg, "JPS", JpsExtensions, JpegTypes, nullptr, nullptr, FormatWrites::Pair, nullptr, true, true,
     MaxJpegSide, 0},
    {PictureFormat::Png, "PNS", PnsExtensions, PngTypes, nullptr, nullptr, FormatWrites::Pair, nullptr, true, true,
     MaxPngSide, 0},
    // HEIC and AVIF are both HEIF files, told apart by their brands; libheif reads either.
    // combine writes a stereo HEIC (platform/stereo/heicwrite.h); holdsPair stays false, as
    // only a file with a stereo group is a pair, which its content tells.
    {PictureFormat::Heic, "HEIC", HeicExtensions, HeicTypes, sniffHeic, [](ByteSpan f) { return decodeHeif(f); },
     FormatWrites::Pair, nullptr, false, true, 0, 0},
    {PictureFormat::Gif, "GIF", GifExtensions, GifTypes, sniffGif, [](ByteSpan f) { return decodeGif(f); },
     FormatWrites::Animation, animateGif, false, true, MaxGifSide, 0},
    {PictureFormat::WebP, "WebP", WebpExtensions, WebpTypes, sniffWebp, [](ByteSpan f) { return decodeWebp(f); },
     FormatWrites::Animation, encodeAnimatedWebp, false, true, WEBP_MAX_DIMENSION, 0},
    {PictureFormat::Tiff, "TIFF", TiffExtensions, TiffTypes, sniffTiff, [](ByteSpan f) { return decodeTiff(f); },
     FormatWrites::Nothing, nullptr, false, true, 0, 0},
    {PictureFormat::Avif, "AVIF", AvifExtensions, AvifTypes, sniffAvif, [](ByteSpan f) { return decodeHeif(f); },
     FormatWrites::Nothing, nullptr, false, true, 0, 0},
    {PictureFormat::Wmf,
     "WMF",
     WmfExtensions,
     {},
     looksLikeWmf,
     readWmf,
     FormatWrites::Nothing,
     nullptr,
     false,
     false,
     0,
     0},
}};

} // namespace

std::span<const FormatRow> formatTable()
{
    return Rows;
}

const FormatRow* formatRow(PictureFormat format)
{
    // Jpeg stands in both the JPEG and the JPS row, and Png in PNG and PNS. Asking for a sniffer
    // picks the row that describes the content itself.
    for (const FormatRow& r : Rows)
        if (r.format == format && r.sniff)
            return &r;
    return nullptr;
}

const FormatRow* formatRowForExtension(const QString& extension)
{
    const QString e = extension.toLower();
    for (const FormatRow& r : Rows)
        for (const char* x : r.extensions)
            if (e == QLatin1String(x))
                return &r;
    return nullptr;
}

const FormatRow* formatRowForPath(const QString& path)
{
    // suffix() is what follows the last dot: "a.left.JPG" gives "JPG" and so the JPEG row. A name
    // without a dot gives an empty suffix, which matches no row.
    return formatRowForExtension(QFileInfo(path).suffix());
}

QList<const FormatRow*> formatRows(const std::function<bool(const FormatRow&)>& keep)
{
    QList<const FormatRow*> rows;
    // The loop variable must stay a reference: the address of a copy would dangle once the loop
    // moves on.
    for (const FormatRow& r : Rows)
        if (keep(r))
            rows.append(&r);
    return rows;
}

QStringList sortedFormatNames(const QList<const FormatRow*>& rows)
{
    QStringList names;
    for (const FormatRow* r : rows)
        names.append(QString::fromLatin1(r->name));
    // Ignoring case matters for "WebP": by plain character codes "WMF" would come before it, since
    // 'M' sorts below 'e'.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

QStringList formatExtensions(const QList<const FormatRow*>& rows)
{
    QStringList extensions;
    for (const FormatRow* r : rows)
        for (const char* x : r->extensions)
            extensions.append(QString::fromLatin1(x));
    return extensions;
}

QStringList formatValues(const QList<const FormatRow*>& rows)
{
    QStringList values;
    // front() needs a non-empty span, so every row must list at least one extension.
    for (const FormatRow* r : rows)
        values.append(QString::fromLatin1(r->extensions.front()));
    return values;
}

namespace {

QString listWith(const QStringList& items, const QString& last)
{
    // Covers no items (an empty string) and one (the item alone); back() below needs an item, and
    // a single one must not get the joining word.
    if (items.size() < 2)
        return items.join(QString());
    // For a, b, c and " or ", the first two join to "a, b", then " or " and "c" follow.
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + last + items.back();
}

} // namespace

QString listWithOr(const QStringList& items)
{
    return listWith(items, QStringLiteral(" or "));
}

QString listWithAnd(const QStringList& items)
{
    return listWith(items, QStringLiteral(" and "));
}

QString writeLimitProblem(const FormatRow& row, QSize size)
{
    // A side equal to the limit passes: a GIF 65535 wide is accepted, 65536 is not. Zero means no
    // side limit, so the BMP row, bounded by maxFileBytes, gets no complaint here.
    if (row.maxSide > 0 && (size.width() > row.maxSide || size.height() > row.maxSide))
        return reason::tooLargeForFile(QString::fromLatin1(row.name),
                                       reason::sideLimit(size.width(), size.height(), row.maxSide));
    return {};
}

QString animationFramesProblem(const FormatRow& row, const QList<QImage>& frames)
{
    // The empty test must precede frames[0].
    if (frames.isEmpty() || frames[0].isNull())
        return reason::nothingToSave();
    // A null frame later in the list has size 0x0, so it is reported as differing. After this
    // loop, checking the first frame's size covers them all.
    for (const QImage& f : frames)
        if (f.size() != frames[0].size())
            return reason::framesDiffer();
    return writeLimitProblem(row, frames[0].size());
}

std::span<const PictureFormatInfo> pictureFormats()
{
    // Built once, on the first call, and kept, so the returned span stays valid.
    static const std::vector<PictureFormatInfo> told = [] {
        std::vector<PictureFormatInfo> v;
        // Leaving out rows without a sniffer lists Jpeg and Png once each.
        for (const FormatRow& r : Rows)
            if (r.sniff)
                v.push_back({r.format, r.name});
        return v;
    }();
    return told;
}

QString pictureFormatName(PictureFormat format)
{
    if (const FormatRow* r = formatRow(format))
        return QString::fromLatin1(r->name);
    return QStringLiteral("unknown");
}

qsizetype pictureHeadBytes()
{
    return MpoHeadBytes;
}

PictureFormat sniffPictureFormat(const QByteArray& head)
{
    // The null test guards the call, as the JPS and PNS rows have no sniffer.
    for (const FormatRow& r : Rows)
        if (r.sniff && r.sniff(head))
            return r.format;
    return PictureFormat::Unknown;
}

PictureFormat pictureFormatOfFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return PictureFormat::Unknown;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return PictureFormat::Unknown;
    const QByteArray head = f.read(pictureHeadBytes());
    const PictureFormat sniffed = sniffPictureFormat(head);
    // Only a JPEG under an MPO name needs the second look; an MPO with an index has already been
    // sniffed as Mpo.
    if (sniffed != PictureFormat::Jpeg || !hasMpoName(path))
        return sniffed;
    const std::optional<MpoPicture> second = pillowSecondPicture(head);
    if (!second || !f.seek(second->offset))
        return sniffed;
    // Reads from the offset just sought, and no more than the head's length however large the
    // second picture is.
    return isPillowPair(head, f.read(std::min<qint64>(second->size, pictureHeadBytes()))) ? PictureFormat::Mpo
                                                                                          : sniffed;
}

// Follows the same steps as pictureFormatOfFile, with slices in place of reads; a change to one
// belongs in the other, or a file and its bytes could get different answers.
PictureFormat pictureFormatOfData(const QByteArray& data, const QString& name)
{
    const QByteArray head = data.left(pictureHeadBytes());
    const PictureFormat sniffed = sniffPictureFormat(head);
    if (sniffed != PictureFormat::Jpeg || !hasMpoName(name))
        return sniffed;
    const std::optional<MpoPicture> second = pillowSecondPicture(head);
    if (!second || second->offset >= data.size())
        return sniffed;
    // mid() stops at the end of data, so a stated size that runs past it yields just the bytes
    // there are.
    return isPillowPair(head, data.mid(second->offset, std::min<qint64>(second->size, pictureHeadBytes())))
        ? PictureFormat::Mpo
        : sniffed;
}

QString reason::otherFormat(const QString& format)
{
    const QStringList read = sortedFormatNames(formatRows([](const FormatRow& r) { return r.sniff != nullptr; }));
    // Both values go in through one arg() call, which replaces in a single pass: a "%2" inside
    // format stays as it is.
    return QStringLiteral("pictures in the %1 format are not supported (only %2)").arg(format, listWithAnd(read));
}

} // namespace duo
