#include "platform/mpo.h"

#include <cstdint>
#include <optional>

namespace duo {

namespace {

// Where the MPF segment's header (its TIFF-style byte-order mark) starts and where the
// segment ends.
struct MpfSegment {
    qsizetype header = 0;
    qsizetype end = 0;
};

std::optional<MpfSegment> findMpf(const QByteArray& data)
{
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return std::nullopt;
    qsizetype pos = 2;
    while (pos + 4 <= n) {
        if (b[pos] != 0xFF)
            return std::nullopt;
        const unsigned marker = b[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // picture data or its end: no index before it
            return std::nullopt;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        const qsizetype length = (qsizetype(b[pos + 2]) << 8) | b[pos + 3];
        if (length < 2 || pos + 2 + length > n)
            return std::nullopt;
        if (marker == 0xE2 && length >= 2 + 4 + 8 && data.mid(pos + 4, 4) == QByteArray("MPF\0", 4))
            return MpfSegment{pos + 8, pos + 2 + length};
        pos += 2 + length;
    }
    return std::nullopt;
}

// Reads of the index within [header, end) of the segment, in its byte order; every read is
// checked, so a lying offset or count ends the parse instead of reading past the segment.
class IndexReader {
public:
    IndexReader(const QByteArray& data, MpfSegment seg, bool little)
        : b_(reinterpret_cast<const unsigned char*>(data.constData())), seg_(seg), little_(little)
    {
    }
    // rel counts from the header, as every offset of the index does.
    [[nodiscard]] bool has(qint64 rel, qint64 bytes) const
    {
        return rel >= 0 && bytes >= 0 && seg_.header + rel + bytes <= seg_.end;
    }
    [[nodiscard]] std::uint32_t u16(qint64 rel) const
    {
        const unsigned char* p = b_ + seg_.header + rel;
        return little_ ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]);
    }
    [[nodiscard]] std::uint32_t u32(qint64 rel) const
    {
        const unsigned char* p = b_ + seg_.header + rel;
        return little_ ? (std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24))
                       : ((std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]));
    }

private:
    const unsigned char* b_;
    MpfSegment seg_;
    bool little_;
};

constexpr std::uint32_t TagNumberOfImages = 0xB001;
constexpr std::uint32_t TagMpEntry = 0xB002;
constexpr int EntryBytes = 16;

} // namespace

bool isMpo(const QByteArray& data)
{
    return findMpf(data).has_value();
}

MpoIndex readMpoIndex(const QByteArray& data)
{
    MpoIndex index;
    auto refuse = [&](const QString& why) {
        index.pictures.clear();
        index.error = why;
        return index;
    };
    const auto seg = findMpf(data);
    if (!seg)
        return refuse(QStringLiteral("it holds no multi-picture index"));
    const QString damaged = QStringLiteral("its multi-picture index is damaged (%1)");

    const QByteArray order = data.mid(seg->header, 4);
    bool little = false;
    if (order == QByteArray("II*\0", 4))
        little = true;
    else if (order != QByteArray("MM\0*", 4))
        return refuse(damaged.arg(QStringLiteral("unknown byte order")));
    const IndexReader r(data, *seg, little);
    if (!r.has(4, 4))
        return refuse(damaged.arg(QStringLiteral("it ends early")));
    const qint64 ifd = r.u32(4);
    if (!r.has(ifd, 2))
        return refuse(damaged.arg(QStringLiteral("its directory lies outside it")));
    const qint64 count = r.u16(ifd);
    if (!r.has(ifd + 2, count * 12))
        return refuse(damaged.arg(QStringLiteral("its directory ends early")));

    qint64 pictures = -1;
    qint64 entriesAt = -1;
    qint64 entriesBytes = -1;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 e = ifd + 2 + i * 12;
        const std::uint32_t tag = r.u16(e);
        if (tag == TagNumberOfImages) {
            pictures = r.u32(e + 8);
        } else if (tag == TagMpEntry) {
            entriesBytes = r.u32(e + 4);
            // Values of up to four bytes sit in the entry itself; a picture list never does.
            entriesAt = r.u32(e + 8);
        }
    }
    if (pictures < 0 || entriesAt < 0)
        return refuse(damaged.arg(QStringLiteral("the picture count or the picture list is missing")));
    if (pictures < 2)
        return refuse(QStringLiteral("it holds only %1 picture").arg(pictures));
    if (entriesBytes != pictures * EntryBytes || !r.has(entriesAt, entriesBytes))
        return refuse(damaged.arg(QStringLiteral("the picture list does not fit it")));

    const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
    for (qint64 i = 0; i < pictures; ++i) {
        const qint64 e = entriesAt + i * EntryBytes;
        const qint64 size = r.u32(e + 4);
        const qint64 rel = r.u32(e + 8);
        // The first picture is the file's own start; the others count from the index header.
        const qint64 offset = i == 0 ? 0 : seg->header + rel;
        if (i > 0 && rel == 0)
            return refuse(damaged.arg(QStringLiteral("picture %1 has no place in the file").arg(i + 1)));
        if (size < 4 || offset + size > data.size())
            return refuse(QStringLiteral("picture %1 of its index lies outside the file (the file is cut short or damaged)").arg(i + 1));
        if (b[offset] != 0xFF || b[offset + 1] != 0xD8 || b[offset + 2] != 0xFF)
            return refuse(QStringLiteral("picture %1 of its index is not a JPEG picture").arg(i + 1));
        index.pictures.append({offset, size});
    }
    return index;
}

} // namespace duo
