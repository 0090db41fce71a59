// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/stereo/mpo.h"

#include <algorithm>
#include <optional>
#include <set>

#include <QFileInfo>

#include "platform/formats/bytes.h"
#include "platform/formats/tiffdir.h"

namespace duo {

namespace {

// Where the MPF segment's header (its TIFF-style byte-order mark) starts and where the
// segment ends; or, when a segment names itself MPF but is too short to hold a header, why.
struct MpfSegment {
    qsizetype header = 0;
    qsizetype end = 0;
    QString damage;
};

constexpr qsizetype MpfHeadBytes = 2 + 4 + 8; // length, "MPF\0", byte-order mark and first offset

std::optional<MpfSegment> findMpf(ByteSpan bytes)
{
    const unsigned char* b = bytes.data();
    const auto n = qsizetype(bytes.size());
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
        // The identifier is looked for where it would stand, whatever the length says: a
        // segment too short for it is a damaged index, not a plain JPEG.
        const bool named = marker == 0xE2 && pos + 8 <= n && b[pos + 4] == 'M' && b[pos + 5] == 'P' && b[pos + 6] == 'F'
            && b[pos + 7] == 0;
        if (named && length < MpfHeadBytes)
            return MpfSegment{0, 0, QStringLiteral("its segment is %1 bytes long, too short for an index").arg(length)};
        if (length < 2 || pos + 2 + length > n)
            return std::nullopt;
        if (named)
            return MpfSegment{pos + 8, pos + 2 + length, {}};
        pos += 2 + length;
    }
    return std::nullopt;
}

ByteSpan spanOf(const QByteArray& data)
{
    return {reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size())};
}

// An index entry as the index gives it, before its place in the file is checked.
struct RawEntry {
    std::uint32_t type = 0;
    qint64 size = 0;
    qint64 rel = 0; // from the index header; 0 for the first picture
};

struct IndexHead {
    QList<RawEntry> entries;
    std::uint32_t attributesAt = 0; // the first picture's attribute directory; 0 for none
    QString reason;
};

IndexHead readHead(ByteSpan data, const MpfSegment& seg)
{
    IndexHead head;
    const QString damaged = QStringLiteral("its multi-picture index is damaged (%1)");
    if (!seg.damage.isEmpty()) {
        head.reason = damaged.arg(seg.damage);
        return head;
    }
    const auto r = TiffBlock::open(data.subspan(std::size_t(seg.header), std::size_t(seg.end - seg.header)));
    if (!r) {
        head.reason = damaged.arg(QStringLiteral("unknown byte order"));
        return head;
    }
    const auto ifd = r->directory(r->firstDirectory());
    if (!ifd) {
        head.reason = damaged.arg(QStringLiteral("its directory lies outside it"));
        return head;
    }
    if (!ifd->complete) {
        head.reason = damaged.arg(QStringLiteral("its directory ends early"));
        return head;
    }
    head.attributesAt = ifd->next;
    const TiffEntry* count = ifd->find(mpf::NumberOfImages.number);
    const TiffEntry* list = ifd->find(mpf::MpEntry.number);
    if (!count || !list) {
        head.reason = damaged.arg(QStringLiteral("the picture count or the picture list is missing"));
        return head;
    }
    const qint64 pictures = r->u32(count->valueAt);
    if (pictures < 2) {
        head.reason = QStringLiteral("it holds only %1 picture").arg(pictures);
        return head;
    }
    // Values of up to four bytes sit in the entry itself; a picture list never does.
    const qint64 listAt = r->u32(list->valueAt);
    if (qint64(list->count) != pictures * mpf::EntryBytes
        || !r->has(std::uint64_t(listAt), std::uint64_t(list->count))) {
        head.reason = damaged.arg(QStringLiteral("the picture list does not fit it"));
        return head;
    }
    // The index and the attribute directory it links, checked as an EXIF block is before it
    // is copied: every directory and value inside, no directory twice.
    if (!r->soundDirectories({})) {
        head.reason = damaged.arg(QStringLiteral("a directory or value lies outside it, or its directories loop"));
        return head;
    }
    for (qint64 i = 0; i < pictures; ++i) {
        const auto e = std::uint64_t(listAt + i * mpf::EntryBytes);
        head.entries.append({r->u32(e) & mpf::TypeMask, r->u32(e + 4), r->u32(e + 8)});
    }
    return head;
}

// A LONG of the attribute directory at `at` of the MPF block seg; 0 when it is not there.
std::uint32_t attribute(ByteSpan data, const MpfSegment& seg, std::uint32_t at, std::uint16_t tag)
{
    if (!seg.damage.isEmpty() || at == 0)
        return 0;
    const auto r = TiffBlock::open(data.subspan(std::size_t(seg.header), std::size_t(seg.end - seg.header)));
    if (!r)
        return 0;
    const auto dir = r->directory(at);
    const TiffEntry* e = dir ? dir->find(tag) : nullptr;
    return e ? r->longValue(*e).value_or(0) : 0;
}

// The attribute directory of a picture other than the first: the first directory of the
// MPF segment in its own header.
std::uint32_t ownAttribute(ByteSpan picture, std::uint16_t tag)
{
    const auto seg = findMpf(picture);
    if (!seg || !seg->damage.isEmpty())
        return 0;
    const auto r = TiffBlock::open(picture.subspan(std::size_t(seg->header), std::size_t(seg->end - seg->header)));
    // A view's own attributes only order the views: a damaged block gives none, and the
    // index's order stands.
    return r && r->soundDirectories({}) ? attribute(picture, *seg, r->firstDirectory(), tag) : 0;
}

// A header segment of a JPEG: its marker and where its payload (after the length) lies.
struct Segment {
    unsigned marker = 0;
    qsizetype from = 0;
    qsizetype to = 0;
};

// The segments before the picture data, as far as they are sound and lie inside bytes.
QList<Segment> headerSegments(ByteSpan bytes)
{
    QList<Segment> out;
    const unsigned char* b = bytes.data();
    const auto n = qsizetype(bytes.size());
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return out;
    qsizetype pos = 2;
    while (pos + 4 <= n && b[pos] == 0xFF) {
        const unsigned marker = b[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        const qsizetype length = (qsizetype(b[pos + 2]) << 8) | b[pos + 3];
        if (length < 2 || pos + 2 + length > n)
            break;
        out.append({marker, pos + 4, pos + 2 + length});
        pos += 2 + length;
    }
    return out;
}

// The width and height its frame header gives; invalid when bytes hold none.
QSize frameSize(ByteSpan bytes)
{
    for (const Segment& s : headerSegments(bytes)) {
        const bool frame =
            s.marker >= 0xC0 && s.marker <= 0xCF && s.marker != 0xC4 && s.marker != 0xC8 && s.marker != 0xCC;
        if (frame && s.to - s.from >= 5) {
            const unsigned char* p = bytes.data() + s.from;
            return {(int(p[3]) << 8) | p[4], (int(p[1]) << 8) | p[2]};
        }
    }
    return {};
}

// True when an XMP packet of the picture's header (main or extended) names a gain map.
bool carriesGainMapMark(ByteSpan bytes)
{
    static const QByteArrayView xmpIds[] = {"http://ns.adobe.com/xap/1.0/", "http://ns.adobe.com/xmp/extension/"};
    static const QByteArrayView marks[] = {"http://ns.adobe.com/hdr-gain-map/1.0/",
                                           "http://ns.apple.com/pixeldatainfo/1.0/",
                                           "urn:com:apple:photo:2020:aux:hdrgainmap"};
    for (const Segment& s : headerSegments(bytes)) {
        if (s.marker != 0xE1)
            continue;
        const QByteArrayView payload(reinterpret_cast<const char*>(bytes.data() + s.from), s.to - s.from);
        if (std::none_of(std::begin(xmpIds), std::end(xmpIds),
                         [&](QByteArrayView id) { return payload.startsWith(id); }))
            continue;
        if (std::any_of(std::begin(marks), std::end(marks), [&](QByteArrayView m) { return payload.contains(m); }))
            return true;
    }
    return false;
}

ByteSpan partOf(ByteSpan bytes, qint64 offset, qint64 size)
{
    if (offset < 0 || size < 0 || offset >= qint64(bytes.size()))
        return {};
    return bytes.subspan(std::size_t(offset), std::size_t(std::min<qint64>(size, qint64(bytes.size()) - offset)));
}

bool listsFrames(const IndexHead& head)
{
    // Entries after the first: a view typed primary with its previews is one picture.
    return std::any_of(head.entries.begin() + 1, head.entries.end(),
                       [](const RawEntry& e) { return (e.type & mptype::ClassMask) == mptype::MultiFrameClass; });
}

bool pillowShaped(const IndexHead& head)
{
    return head.entries.size() == 2 && head.entries[0].type == mptype::BaselinePrimary
        && head.entries[1].type == mptype::Undefined && head.entries[1].rel != 0;
}

bool samePictureNoGainMap(ByteSpan primary, ByteSpan second)
{
    const QSize size = frameSize(primary);
    return size.isValid() && size == frameSize(second) && !carriesGainMapMark(primary) && !carriesGainMapMark(second);
}

} // namespace

bool isMpo(const QByteArray& data)
{
    const ByteSpan bytes = spanOf(data);
    const auto seg = findMpf(bytes);
    if (!seg)
        return false;
    const IndexHead head = readHead(bytes, *seg);
    return !head.reason.isEmpty() || listsFrames(head);
}

std::optional<MpoPicture> pillowSecondPicture(const QByteArray& head)
{
    const ByteSpan bytes = spanOf(head);
    const auto seg = findMpf(bytes);
    if (!seg)
        return std::nullopt;
    const IndexHead index = readHead(bytes, *seg);
    if (!index.reason.isEmpty() || !pillowShaped(index) || carriesGainMapMark(bytes))
        return std::nullopt;
    const RawEntry& second = index.entries[1];
    return MpoPicture{seg->header + second.rel, second.size, second.type, 0};
}

bool isPillowPair(const QByteArray& head, const QByteArray& secondStart)
{
    return samePictureNoGainMap(spanOf(head), spanOf(secondStart));
}

bool hasMpoName(const QString& name)
{
    return QFileInfo(name).suffix().compare(QLatin1String("mpo"), Qt::CaseInsensitive) == 0;
}

MpoIndex readMpoIndex(const QByteArray& data)
{
    MpoIndex index;
    auto refuse = [&](const QString& why) {
        index = MpoIndex();
        index.reason = why;
        return index;
    };
    const ByteSpan bytes = spanOf(data);
    const auto seg = findMpf(bytes);
    if (!seg)
        return refuse(QStringLiteral("it holds no multi-picture index"));
    const IndexHead head = readHead(bytes, *seg);
    if (!head.reason.isEmpty())
        return refuse(head.reason);

    const QString damaged = QStringLiteral("its multi-picture index is damaged (%1)");
    std::uint32_t base = attribute(bytes, *seg, head.attributesAt, mpf::BaseViewpoint.number);
    for (qsizetype i = 0; i < head.entries.size(); ++i) {
        const RawEntry& e = head.entries[i];
        // The first picture is the file's own start; the others count from the index header.
        const qint64 offset = i == 0 ? 0 : seg->header + e.rel;
        if (i > 0 && e.rel == 0)
            return refuse(damaged.arg(QStringLiteral("picture %1 has no place in the file").arg(i + 1)));
        if (e.size < 4 || offset + e.size > data.size())
            return refuse(
                QStringLiteral("picture %1 of its index lies outside the file (the file is cut short or damaged)")
                    .arg(i + 1));
        if (bytes[std::size_t(offset)] != 0xFF || bytes[std::size_t(offset) + 1] != 0xD8
            || bytes[std::size_t(offset) + 2] != 0xFF)
            return refuse(QStringLiteral("picture %1 of its index is not a JPEG picture").arg(i + 1));
        MpoPicture p{offset, e.size, e.type, 0};
        if (p.isView()) {
            const ByteSpan own = bytes.subspan(std::size_t(offset), std::size_t(e.size));
            p.viewpoint = i == 0 ? attribute(bytes, *seg, head.attributesAt, mpf::IndividualNumber.number)
                                 : ownAttribute(own, mpf::IndividualNumber.number);
            if (base == 0 && i > 0)
                base = ownAttribute(own, mpf::BaseViewpoint.number);
        }
        index.pictures.append(p);
    }

    QList<int> views;
    for (int i = 0; i < int(index.pictures.size()); ++i)
        if (index.pictures[i].isView())
            views.append(i);
    if (views.isEmpty() && pillowShaped(head)
        && samePictureNoGainMap(partOf(bytes, 0, index.pictures[0].size),
                                partOf(bytes, index.pictures[1].offset, index.pictures[1].size))) {
        // Pillow's pair names no viewpoints: the left eye first, as cameras store them.
        index.views = 2;
        index.left = 0;
        index.right = 1;
        return index;
    }
    index.views = int(views.size());
    if (views.size() < 2)
        return refuse(QStringLiteral("its multi-picture index lists %1 stereo view%2 (two are needed for a pair)")
                          .arg(views.size())
                          .arg(views.size() == 1 ? "" : "s"));
    // Viewpoints are numbered from the left; the numbers order the views only when every
    // view has one of its own.
    std::set<std::uint32_t> numbers;
    for (const int v : views)
        if (index.pictures[v].viewpoint > 0)
            numbers.insert(index.pictures[v].viewpoint);
    const bool numbered = qsizetype(numbers.size()) == views.size();
    if (numbered)
        std::stable_sort(views.begin(), views.end(),
                         [&](int a, int b) { return index.pictures[a].viewpoint < index.pictures[b].viewpoint; });
    qsizetype first = 0;
    if (numbered && base > 0)
        for (qsizetype i = 0; i + 1 < views.size(); ++i)
            if (index.pictures[views[i]].viewpoint == base)
                first = i;
    index.left = views[first];
    index.right = views[first + 1];
    return index;
}

QString mpfContents(const QByteArray& data)
{
    const ByteSpan bytes = spanOf(data);
    const auto seg = findMpf(bytes);
    if (!seg)
        return {};
    const IndexHead head = readHead(bytes, *seg);
    if (!head.reason.isEmpty())
        return {};
    const ByteSpan primary = partOf(bytes, 0, head.entries[0].size);
    const bool primaryMarks = carriesGainMapMark(primary);
    const QSize primarySize = frameSize(primary);
    int gainMaps = 0;
    int previews = 0;
    int others = 0;
    for (qsizetype i = 1; i < head.entries.size(); ++i) {
        const RawEntry& e = head.entries[i];
        const ByteSpan own = partOf(bytes, seg->header + e.rel, e.size);
        if (e.type == mptype::LargeThumbnailVga || e.type == mptype::LargeThumbnailFullHd)
            ++previews;
        else if (e.type == mptype::Undefined
                 && (primaryMarks || carriesGainMapMark(own) || frameSize(own) != primarySize))
            ++gainMaps;
        else
            ++others;
    }
    auto counted = [](int n, const char* one, const char* many) {
        return n == 1 ? QString::fromLatin1(one) : QStringLiteral("%1 %2").arg(n).arg(QLatin1String(many));
    };
    QStringList parts;
    if (gainMaps > 0)
        parts.append(counted(gainMaps, "gain map", "gain maps"));
    if (previews > 0)
        parts.append(counted(previews, "preview", "previews"));
    if (others > 0)
        parts.append(counted(others, "1 other picture", "other pictures"));
    QString list = QStringLiteral("primary picture");
    for (qsizetype i = 0; i < parts.size(); ++i)
        list += (i + 1 == parts.size() ? QStringLiteral(" and ") : QStringLiteral(", ")) + parts[i];
    return list;
}

QString mpTypeName(std::uint32_t type)
{
    switch (type) {
    case mptype::Undefined: return QStringLiteral("Undefined");
    case mptype::LargeThumbnailVga: return QStringLiteral("Large Thumbnail (VGA)");
    case mptype::LargeThumbnailFullHd: return QStringLiteral("Large Thumbnail (full HD)");
    case mptype::Panorama: return QStringLiteral("panorama frame");
    case mptype::Disparity: return QStringLiteral("disparity view");
    case mptype::MultiAngle: return QStringLiteral("multi-angle view");
    case mptype::BaselinePrimary: return QStringLiteral("Baseline MP Primary");
    default: break;
    }
    return QStringLiteral("MP type 0x%1").arg(type, 6, 16, QLatin1Char('0'));
}

} // namespace duo
