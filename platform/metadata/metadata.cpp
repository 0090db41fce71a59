// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/metadata/metadata.h"

#include <algorithm>
#include <cstring>
#include <map>

#include <lcms2.h>
#include <zlib.h>

#include <QFile>
#include <QXmlStreamReader>

#include "platform/picture/image_convert.h"
#include "platform/formats/heiffile.h"
#include "platform/formats/orientation.h"
#include "platform/formats/tiffdir.h"

namespace duo {

namespace {

const QByteArray ExifId("Exif\0\0", 6);
const QByteArray XmpId("http://ns.adobe.com/xap/1.0/\0", 29);
const QByteArray IccId("ICC_PROFILE\0", 12);
const QByteArray PngSignature("\x89PNG\r\n\x1a\n", 8);
const QByteArray XmpKeyword("XML:com.adobe.xmp");

// A JPEG segment holds at most 65535 bytes, its two length bytes included.
constexpr qsizetype MaxSegmentData = 65533;
// An inflated chunk beyond this is no profile or packet of any camera or editor.
constexpr uLong MaxInflated = 64u * 1024 * 1024;

// EXIF lives in one APP1 segment by its own standard (a PNG's eXIf holds the same block), so
// a larger one was never a camera's.
constexpr qsizetype MaxExif = 65533 - 6;
// A camera's or an editor's packet is a few KiB; an editor's history can make a PNG's run to
// hundreds. A JPEG output holds 64 KiB of it at most anyway.
constexpr qsizetype MaxXmp = 4 * 1024 * 1024;
// Display and camera profiles are a few KiB to a few hundred (a large lookup table); printer
// profiles with 33-point tables for every intent reach 2-3 MB. Beyond 4 MiB a profile is
// padding or garbage, whose tags lcms2 would look for across that much memory.
constexpr qsizetype MaxIcc = 4 * 1024 * 1024;
// The ICC header (128 bytes), then the tag count and 12 bytes a tag.
constexpr qsizetype IccHeader = 128;

// lcms2 reports what it rejects to an error handler; these checks say it in their own
// sentence, so the handler of their context keeps quiet (and no other user of lcms2 in the
// process can make it speak).
void quietLcms(cmsContext, cmsUInt32Number, const char*) {}

class QuietContext {
public:
    QuietContext() : c_(cmsCreateContext(nullptr, nullptr))
    {
        if (c_)
            cmsSetLogErrorHandlerTHR(c_, quietLcms);
    }
    ~QuietContext()
    {
        if (c_)
            cmsDeleteContext(c_);
    }
    QuietContext(const QuietContext&) = delete;
    QuietContext& operator=(const QuietContext&) = delete;
    [[nodiscard]] cmsContext get() const { return c_; }

private:
    cmsContext c_;
};

bool isJpeg(const QByteArray& b)
{
    return b.size() >= 4 && uchar(b[0]) == 0xFF && uchar(b[1]) == 0xD8;
}

bool isPng(const QByteArray& b)
{
    return b.startsWith(PngSignature);
}

std::uint32_t be32(const QByteArray& b, qsizetype at)
{
    return (std::uint32_t(uchar(b[at])) << 24) | (std::uint32_t(uchar(b[at + 1])) << 16)
        | (std::uint32_t(uchar(b[at + 2])) << 8) | std::uint32_t(uchar(b[at + 3]));
}

void putBe32(QByteArray& b, std::uint32_t v)
{
    b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// One marker segment of a JPEG: where it starts (at its 0xFF) and its whole length.
struct Segment {
    qsizetype at;
    qsizetype size;
    uchar marker;
};

// The segments before the first scan; stops at anything it does not understand.
QList<Segment> jpegSegments(const QByteArray& b)
{
    QList<Segment> out;
    qsizetype at = 2;
    while (at + 4 <= b.size() && uchar(b[at]) == 0xFF) {
        const uchar marker = uchar(b[at + 1]);
        if (marker == 0xDA || marker == 0xD9)
            break;
        const qsizetype length = (qsizetype(uchar(b[at + 2])) << 8) | uchar(b[at + 3]);
        if (length < 2 || at + 2 + length > b.size())
            break;
        out.append({at, 2 + length, marker});
        at += 2 + length;
    }
    return out;
}

QByteArray payload(const QByteArray& b, const Segment& s)
{
    return b.mid(s.at + 4, s.size - 4);
}

// The kinds of segments and chunks this file writes, so that old ones make way.
bool isOurJpegSegment(const QByteArray& b, const Segment& s)
{
    const QByteArray p = payload(b, s);
    return (s.marker == 0xE1 && (p.startsWith(ExifId) || p.startsWith(XmpId)))
        || (s.marker == 0xE2 && p.startsWith(IccId));
}

QByteArray inflate(const QByteArray& in)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    QByteArray out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    char buffer[16384];
    int r = Z_OK;
    while (r == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        r = ::inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END)
            break;
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        if (out.size() > qsizetype(MaxInflated) || (r == Z_OK && z.avail_in == 0 && z.avail_out != 0))
            break;
    }
    inflateEnd(&z);
    return r == Z_STREAM_END ? out : QByteArray();
}

QByteArray deflate(const QByteArray& in)
{
    uLongf size = compressBound(uLong(in.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.constData()),
                  uLong(in.size()), Z_BEST_COMPRESSION)
        != Z_OK)
        return {};
    out.truncate(qsizetype(size));
    return out;
}

PictureMetadata readJpeg(const QByteArray& b)
{
    PictureMetadata m;
    std::map<int, QByteArray> icc;
    int iccCount = 0;
    bool iccBroken = false;
    for (const Segment& s : jpegSegments(b)) {
        const QByteArray p = payload(b, s);
        if (s.marker == 0xE1 && m.exif.isEmpty() && p.startsWith(ExifId))
            m.exif = p.mid(ExifId.size());
        else if (s.marker == 0xE1 && m.xmp.isEmpty() && p.startsWith(XmpId))
            m.xmp = p.mid(XmpId.size());
        else if (s.marker == 0xE2 && p.startsWith(IccId) && p.size() >= IccId.size() + 2) {
            const int seq = uchar(p[IccId.size()]), count = uchar(p[IccId.size() + 1]);
            if (seq < 1 || seq > count || (iccCount && count != iccCount) || icc.count(seq))
                iccBroken = true;
            iccCount = count;
            icc[seq] = p.mid(IccId.size() + 2);
        }
    }
    if (!iccBroken && iccCount > 0 && int(icc.size()) == iccCount)
        for (const auto& [seq, part] : icc)
            m.icc += part;
    return m;
}

// PNG chunks: where each starts (at its length) and its type and data.
struct Chunk {
    qsizetype at;
    qsizetype size; // length, type, data and CRC
    QByteArray type;
    QByteArray data;
};

QList<Chunk> pngChunks(const QByteArray& b)
{
    QList<Chunk> out;
    qsizetype at = PngSignature.size();
    while (at + 12 <= b.size()) {
        const std::uint32_t length = be32(b, at);
        if (length > std::uint32_t(b.size() - at - 12))
            break;
        out.append({at, 12 + qsizetype(length), b.mid(at + 4, 4), b.mid(at + 8, qsizetype(length))});
        at += 12 + qsizetype(length);
        if (out.last().type == "IEND")
            break;
    }
    return out;
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray c;
    putBe32(c, std::uint32_t(data.size()));
    c += type;
    c += data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.constData()), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
    putBe32(c, std::uint32_t(crc));
    return c;
}

bool isXmpText(const Chunk& c)
{
    return c.type == "iTXt" && c.data.startsWith(XmpKeyword + '\0');
}

PictureMetadata readPng(const QByteArray& b)
{
    PictureMetadata m;
    for (const Chunk& c : pngChunks(b)) {
        if (c.type == "eXIf" && m.exif.isEmpty()) {
            m.exif = c.data;
        } else if (c.type == "iCCP" && m.icc.isEmpty()) {
            // name, a zero, the method (0: zlib), the compressed profile
            const qsizetype zero = c.data.indexOf('\0');
            if (zero > 0 && zero + 2 <= c.data.size() && c.data[zero + 1] == 0)
                m.icc = inflate(c.data.mid(zero + 2));
        } else if (isXmpText(c) && m.xmp.isEmpty()) {
            // keyword, zero, compression flag and method, language, zero, translated keyword, zero, text
            qsizetype at = XmpKeyword.size() + 1;
            if (at + 2 > c.data.size())
                continue;
            const bool compressed = c.data[at] != 0;
            at += 2;
            const qsizetype langEnd = c.data.indexOf('\0', at);
            const qsizetype keyEnd = langEnd < 0 ? -1 : c.data.indexOf('\0', langEnd + 1);
            if (keyEnd < 0)
                continue;
            const QByteArray text = c.data.mid(keyEnd + 1);
            m.xmp = compressed ? inflate(text) : text;
        }
    }
    return m;
}

QByteArray jpegSegment(uchar marker, const QByteArray& data)
{
    QByteArray s;
    s.append(char(0xFF)).append(char(marker));
    const qsizetype length = data.size() + 2;
    s.append(char(length >> 8)).append(char(length & 0xff));
    s += data;
    return s;
}

QByteArray intoJpeg(const QByteArray& b, const PictureMetadata& m)
{
    const QList<Segment> segments = jpegSegments(b);
    QByteArray out = b.left(2);
    qsizetype copiedTo = 2;
    // JFIF's APP0 must stay first; the rest goes right after it.
    qsizetype insertAfter = 2;
    if (!segments.isEmpty() && segments[0].marker == 0xE0)
        insertAfter = segments[0].at + segments[0].size;
    out += b.mid(2, insertAfter - 2);
    copiedTo = insertAfter;
    for (const JpegSegment& s : jpegMetadataSegments(m))
        out += jpegSegment(uchar(s.marker), s.payload);
    for (const Segment& s : segments) {
        if (s.at < copiedTo)
            continue;
        if (!isOurJpegSegment(b, s))
            out += b.mid(s.at, s.size);
        copiedTo = s.at + s.size;
    }
    out += b.mid(copiedTo);
    return out;
}

QByteArray intoPng(const QByteArray& b, const PictureMetadata& m)
{
    const QList<Chunk> chunks = pngChunks(b);
    if (chunks.isEmpty() || chunks[0].type != "IHDR")
        return b;
    QByteArray out = PngSignature;
    out += b.mid(chunks[0].at, chunks[0].size);
    // Right after the header: before PLTE and IDAT, where iCCP must stand.
    if (!m.icc.isEmpty())
        if (const QByteArray z = deflate(m.icc); !z.isEmpty())
            out += pngChunk("iCCP", QByteArray("ICC profile\0\0", 13) + z);
    if (!m.exif.isEmpty())
        out += pngChunk("eXIf", m.exif);
    if (!m.xmp.isEmpty())
        out += pngChunk("iTXt", XmpKeyword + QByteArray("\0\0\0\0\0", 5) + m.xmp);
    qsizetype end = chunks[0].at + chunks[0].size;
    for (qsizetype i = 1; i < chunks.size(); ++i) {
        const Chunk& c = chunks[i];
        const bool replaced = (!m.icc.isEmpty() && (c.type == "iCCP" || c.type == "sRGB"))
            || (!m.exif.isEmpty() && c.type == "eXIf") || (!m.xmp.isEmpty() && isXmpText(c));
        if (!replaced)
            out += b.mid(c.at, c.size);
        end = c.at + c.size;
    }
    out += b.mid(end);
    return out;
}

} // namespace

PictureMetadata readMetadata(const QByteArray& file)
{
    if (isJpeg(file))
        return readJpeg(file);
    if (isPng(file))
        return readPng(file);
    const ByteSpan bytes(reinterpret_cast<const unsigned char*>(file.constData()), std::size_t(file.size()));
    if (heifKind(bytes) != HeifKind::None) {
        HeifMetadata m = heifMetadata(bytes);
        return {std::move(m.exif), std::move(m.xmp), std::move(m.icc)};
    }
    return {};
}

PictureMetadata readMetadataFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return readMetadata(f.readAll());
}

bool isSoundExif(const QByteArray& tiff)
{
    if (tiff.isEmpty())
        return true;
    if (tiff.size() > MaxExif)
        return false;
    const auto block =
        TiffBlock::open(ByteSpan(reinterpret_cast<const unsigned char*>(tiff.constData()), std::size_t(tiff.size())));
    if (!block)
        return false;
    // The Exif, GPS and Interoperability directories' pointers.
    static constexpr std::uint16_t Pointers[] = {0x8769, 0x8825, 0xA005};
    const auto dirs = block->soundDirectories(Pointers);
    if (!dirs)
        return false;
    // IFD1's thumbnail is one more place an offset points at: its JPEG's start and length.
    for (const TiffDirectory& d : dirs->chain) {
        const TiffEntry* at = d.find(0x0201);
        const TiffEntry* length = d.find(0x0202);
        if (!at && !length)
            continue;
        if (!at || !length)
            return false;
        const auto value = [&](const TiffEntry& e) {
            return e.type == TiffShort ? block->shortValue(e) : block->longValue(e);
        };
        const auto start = value(*at), n = value(*length);
        if (!start || !n || !block->has(*start, *n))
            return false;
    }
    return true;
}

bool isSoundXmp(const QByteArray& xmp)
{
    if (xmp.isEmpty())
        return true;
    if (xmp.size() > MaxXmp)
        return false;
    QXmlStreamReader r(xmp);
    bool element = false;
    while (!r.atEnd())
        element |= r.readNext() == QXmlStreamReader::StartElement;
    return !r.hasError() && element;
}

bool isSoundIcc(const QByteArray& icc)
{
    if (icc.isEmpty())
        return true;
    if (icc.size() < IccHeader + 4 || icc.size() > MaxIcc || be32(icc, 0) != std::uint32_t(icc.size()))
        return false;
    // lcms2 passes over a tag that points outside the profile, and a reader that follows it
    // does not: every tag must lie inside.
    const std::uint32_t tags = be32(icc, IccHeader);
    if (tags == 0 || tags > std::uint32_t((icc.size() - IccHeader - 4) / 12))
        return false;
    for (std::uint32_t i = 0; i < tags; ++i) {
        const qsizetype entry = IccHeader + 4 + 12 * qsizetype(i);
        const std::uint64_t at = be32(icc, entry + 4), n = be32(icc, entry + 8);
        if (at < std::uint64_t(IccHeader) + 4 || at + n > std::uint64_t(icc.size()))
            return false;
    }
    const QuietContext context;
    if (!context.get())
        return false;
    cmsHPROFILE p = cmsOpenProfileFromMemTHR(context.get(), icc.constData(), cmsUInt32Number(icc.size()));
    if (!p)
        return false;
    const bool described = cmsReadTag(p, cmsSigProfileDescriptionTag) != nullptr;
    cmsCloseProfile(p);
    return described;
}

CheckedMetadata checkMetadata(PictureMetadata m)
{
    CheckedMetadata c;
    c.damaged = {!isSoundExif(m.exif), !isSoundXmp(m.xmp), !isSoundIcc(m.icc)};
    if (!c.damaged.exif)
        c.sound.exif = std::move(m.exif);
    if (!c.damaged.xmp)
        c.sound.xmp = std::move(m.xmp);
    if (!c.damaged.icc)
        c.sound.icc = std::move(m.icc);
    return c;
}

PictureMetadata forUprightPixels(PictureMetadata m)
{
    if (!m.exif.isEmpty())
        m.exif = withUprightOrientation(ExifId + m.exif).mid(ExifId.size());
    return m;
}

QByteArray withMetadata(const QByteArray& encoded, const PictureMetadata& m)
{
    if (m.isEmpty())
        return encoded;
    if (isJpeg(encoded))
        return intoJpeg(encoded, m);
    if (isPng(encoded))
        return intoPng(encoded, m);
    return encoded;
}

std::vector<JpegSegment> jpegMetadataSegments(const PictureMetadata& m)
{
    std::vector<JpegSegment> out;
    if (!m.exif.isEmpty() && ExifId.size() + m.exif.size() <= MaxSegmentData)
        out.push_back({0xE1, ExifId + m.exif});
    if (!m.xmp.isEmpty() && XmpId.size() + m.xmp.size() <= MaxSegmentData)
        out.push_back({0xE1, XmpId + m.xmp});
    if (!m.icc.isEmpty()) {
        const qsizetype perChunk = MaxSegmentData - IccId.size() - 2;
        const qsizetype chunks = (m.icc.size() + perChunk - 1) / perChunk;
        if (chunks <= 255)
            for (qsizetype i = 0; i < chunks; ++i) {
                QByteArray d = IccId;
                d.append(char(i + 1)).append(char(chunks));
                d += m.icc.mid(i * perChunk, perChunk);
                out.push_back({0xE2, d});
            }
    }
    return out;
}

bool isSrgbProfile(const QByteArray& icc)
{
    if (icc.isEmpty())
        return true;
    const QuietContext context;
    cmsHPROFILE p =
        context.get() ? cmsOpenProfileFromMemTHR(context.get(), icc.constData(), cmsUInt32Number(icc.size())) : nullptr;
    if (!p)
        return true; // a profile that cannot be read cannot be converted from either
    char text[256] = {};
    cmsGetProfileInfoASCII(p, cmsInfoDescription, "en", "US", text, sizeof text);
    cmsCloseProfile(p);
    // The profiles of sRGB itself go by these names (IEC 61966-2.1 and its variants).
    const QByteArray d = QByteArray(text).toLower();
    return d.contains("srgb") || d.contains("61966-2");
}

QImage toSrgb(const QImage& picture, const QByteArray& icc)
{
    if (isSrgbProfile(icc) || picture.isNull() || !isSoundIcc(icc))
        return picture;
    cmsHPROFILE in = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    if (!in)
        return picture;
    if (cmsGetColorSpace(in) != cmsSigRgbData) {
        cmsCloseProfile(in);
        return picture;
    }
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    // Format_RGB32 is 0xffRRGGBB in native order: on little-endian machines B, G, R, A.
    const cmsUInt32Number format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TYPE_BGRA_8 : TYPE_ARGB_8;
    cmsHTRANSFORM t = cmsCreateTransform(in, format, out, format, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_COPY_ALPHA);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    if (!t)
        return picture;
    QImage result = convertedImage(picture, QImage::Format_RGB32);
    if (!result.isNull() && result.bits() != nullptr)
        for (int y = 0; y < result.height(); ++y)
            cmsDoTransform(t, result.constScanLine(y), result.scanLine(y), cmsUInt32Number(result.width()));
    cmsDeleteTransform(t);
    return result.isNull() || result.constBits() == nullptr ? QImage() : result;
}

} // namespace duo
