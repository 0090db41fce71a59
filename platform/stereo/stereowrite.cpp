// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/stereo/stereowrite.h"

#include <array>
#include <cstdint>

#include "platform/stereo/mpo_tags.h"

namespace duo {

namespace {

void put16(QByteArray& b, std::uint32_t v)
{
    b.append(char((v >> 8) & 0xff));
    b.append(char(v & 0xff));
}

void put32(QByteArray& b, std::uint32_t v)
{
    put16(b, v >> 16);
    put16(b, v & 0xffff);
}

// One 12-byte directory entry, big-endian; value holds up to four bytes itself (left-aligned
// for short types, as TIFF stores them) or an offset.
void entry(QByteArray& b, mpf::Tag tag, std::uint32_t count, std::uint32_t value)
{
    put16(b, tag.number);
    put16(b, tag.type);
    put32(b, count);
    put32(b, value);
}

// "0100" as the four bytes of an entry's value.
constexpr std::uint32_t Version0100 = 0x30313030;
// What precedes the index's header in the segment: marker, length, "MPF\0".
constexpr int HeaderAt = 8;

QByteArray segment(const QByteArray& body)
{
    QByteArray s;
    s.append(char(0xFF));
    s.append(char(0xE2));
    put16(s, std::uint32_t(body.size() + 2 + 4));
    s.append("MPF\0", 4);
    s.append(body);
    return s;
}

// The first picture's index and attributes, for a second picture of secondSize bytes at
// secondAt from the header. The layout: header (8), index directory (3 entries, 42 bytes),
// the two picture entries (32), the attribute directory (2 entries, 30 bytes).
QByteArray firstBody(std::uint32_t firstSize, std::uint32_t secondSize, std::uint32_t secondAt)
{
    constexpr std::uint32_t IndexAt = 8, EntriesAt = IndexAt + 2 + 3 * 12 + 4,
                            AttributesAt = EntriesAt + 2 * mpf::EntryBytes;
    QByteArray b("MM\0*", 4);
    put32(b, IndexAt);
    put16(b, 3);
    entry(b, mpf::Version, 4, Version0100);
    entry(b, mpf::NumberOfImages, 1, 2);
    entry(b, mpf::MpEntry, 2 * mpf::EntryBytes, EntriesAt);
    put32(b, AttributesAt);
    // Each: attribute, size, offset from the header (0 for the first, which is the file's
    // start), and two dependent-picture numbers (none). The attribute: format JPEG (0), type
    // disparity; the first picture is also the representative one.
    put32(b, mpf::Representative | mptype::Disparity);
    put32(b, firstSize);
    put32(b, 0);
    put32(b, 0);
    put32(b, mptype::Disparity);
    put32(b, secondSize);
    put32(b, secondAt);
    put32(b, 0);
    put16(b, 2);
    entry(b, mpf::IndividualNumber, 1, 1);
    entry(b, mpf::BaseViewpoint, 1, 1);
    put32(b, 0);
    return b;
}

QByteArray secondBody()
{
    QByteArray b("MM\0*", 4);
    put32(b, 8);
    put16(b, 3);
    entry(b, mpf::Version, 4, Version0100);
    entry(b, mpf::IndividualNumber, 1, 2);
    entry(b, mpf::BaseViewpoint, 1, 1);
    put32(b, 0);
    return b;
}

// Where a segment goes: after the start marker and the APP0 and APP1 segments that lead
// (JFIF and Exif must stay first); -1 when jpeg does not start as a JPEG file.
qsizetype insertionPoint(const QByteArray& jpeg)
{
    const auto* b = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const qsizetype n = jpeg.size();
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF)
        return -1;
    qsizetype pos = 2;
    while (pos + 4 <= n && b[pos] == 0xFF && (b[pos + 1] == 0xE0 || b[pos + 1] == 0xE1)) {
        const qsizetype length = (qsizetype(b[pos + 2]) << 8) | b[pos + 3];
        if (length < 2 || pos + 2 + length > n)
            return -1;
        pos += 2 + length;
    }
    return pos;
}

std::uint32_t crc32(const char* data, qsizetype n)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < n; ++i)
        c = table[(c ^ std::uint8_t(data[i])) & 0xff] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

} // namespace

QByteArray jpsCrossedDescriptor()
{
    QByteArray b("_JPSJPS_", 8);
    put16(b, 4);
    // Bits 0-7 media type (1: stereoscopic), 8-15 layout (2: side by side), 16-23 flags
    // (half height 1, half width 2, left field first 4: none), 24-31 separation.
    put32(b, 0x00000201);
    put16(b, 0); // no comment
    return b;
}

QByteArray withCrossedStereoChunk(const QByteArray& png)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!png.startsWith(signature))
        return {};
    qsizetype pos = signature.size();
    while (pos + 12 <= png.size()) {
        const auto* b = reinterpret_cast<const unsigned char*>(png.constData() + pos);
        const qint64 length = (qint64(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
        if (png.mid(pos + 4, 4) == "IDAT") {
            QByteArray chunk;
            put32(chunk, 1);
            chunk.append("sTER");
            chunk.append(char(0)); // cross-fuse
            QByteArray withCrc = chunk;
            put32(withCrc, crc32(chunk.constData() + 4, chunk.size() - 4));
            QByteArray out = png.left(pos);
            out.append(withCrc);
            out.append(png.mid(pos));
            return out;
        }
        if (length < 0 || pos + 12 + length > png.size())
            return {};
        pos += 12 + length;
    }
    return {};
}

QByteArray assembleMpo(const QByteArray& leftJpeg, const QByteArray& rightJpeg, QString& error)
{
    error.clear();
    const qsizetype firstAt = insertionPoint(leftJpeg), secondAt = insertionPoint(rightJpeg);
    if (firstAt < 0 || secondAt < 0) {
        error = QStringLiteral("a view is not a JPEG picture");
        return {};
    }
    const QByteArray second = rightJpeg.left(secondAt) + segment(secondBody()) + rightJpeg.mid(secondAt);
    // The first segment's size does not depend on the numbers in it.
    const qint64 firstSize = leftJpeg.size() + segment(firstBody(0, 0, 0)).size();
    if (firstSize + second.size() > qint64(UINT32_MAX)) {
        error = QStringLiteral("the file would be larger than a multi-picture index reaches (4 GB)");
        return {};
    }
    const qint64 header = firstAt + HeaderAt;
    const QByteArray first =
        segment(firstBody(std::uint32_t(firstSize), std::uint32_t(second.size()), std::uint32_t(firstSize - header)));
    QByteArray out;
    out.reserve(firstSize + second.size());
    out.append(leftJpeg.left(firstAt));
    out.append(first);
    out.append(leftJpeg.mid(firstAt));
    out.append(second);
    return out;
}

} // namespace duo
