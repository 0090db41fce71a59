// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/heif_boxes.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace duo {

namespace {

// Big-endian, as every BMFF field is. The caller has checked that the bytes are there.
std::uint64_t beAt(ByteSpan d, std::size_t at, std::size_t bytes)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        v = (v << 8) | d[at + i];
    return v;
}

void putBe(QByteArray& d, std::size_t at, std::size_t bytes, std::uint64_t v)
{
    for (std::size_t i = bytes; i-- > 0;) {
        d[qsizetype(at + i)] = char(v & 0xff);
        v >>= 8;
    }
}

QString typeName(std::uint32_t type)
{
    QString s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = char((type >> shift) & 0xff);
        s += c >= 0x20 && c < 0x7f ? QChar::fromLatin1(c) : QChar(u'?');
    }
    return s;
}

struct Box {
    std::uint32_t type = 0;
    std::size_t start = 0;
    std::size_t body = 0; // where its content starts, after the header
    std::size_t end = 0;
    std::size_t sizeBytes = 4; // the width of its size field: 4, or 8 for a largesize
    bool toEnd = false;        // size 0: the box runs to the end of what holds it
};

// The box at `at`, which must end by `end` (the end of the file or of its parent). A size
// smaller than the header (the 0 of a largesize included) would make a walk stand still or
// go back, so it is damage, as is a box past `end`.
bool readBox(ByteSpan d, std::size_t at, std::size_t end, Box& box, QString& problem)
{
    if (end - at < 8) {
        problem = QStringLiteral("a box header is cut short");
        return false;
    }
    box = {};
    box.start = at;
    box.type = std::uint32_t(beAt(d, at + 4, 4));
    std::uint64_t size = beAt(d, at, 4);
    std::size_t header = 8;
    if (size == 1) {
        if (end - at < 16) {
            problem = QStringLiteral("the '%1' box's 64-bit size is cut short").arg(typeName(box.type));
            return false;
        }
        size = beAt(d, at + 8, 8);
        header = 16;
        box.sizeBytes = 8;
    } else if (size == 0) {
        size = end - at;
        box.toEnd = true;
    }
    if (box.type == boxType("uuid"))
        header += 16; // its extended type
    if (size < header || size > end - at) {
        problem = size < header ? QStringLiteral("the '%1' box is smaller than its header").arg(typeName(box.type))
                                : QStringLiteral("the '%1' box runs past its end").arg(typeName(box.type));
        return false;
    }
    box.body = at + header;
    box.end = at + std::size_t(size);
    return true;
}

// Calls visit(box) for each box of [from, end) in turn; false when one is damaged or visit
// says so. Each box is at least 8 bytes, so the walk ends.
template <typename Visit>
bool forEachBox(ByteSpan d, std::size_t from, std::size_t end, QString& problem, Visit visit)
{
    for (std::size_t at = from; at < end;) {
        Box box;
        if (!readBox(d, at, end, box, problem) || !visit(box))
            return false;
        at = box.end;
    }
    return true;
}

// A FullBox's version (its flags are not needed here); false when the box has no room.
bool fullBoxVersion(ByteSpan d, const Box& box, std::uint8_t& version, QString& problem)
{
    if (box.end - box.body < 4) {
        problem = QStringLiteral("the '%1' box is cut short").arg(typeName(box.type));
        return false;
    }
    version = d[box.body];
    return true;
}

// Reads fields of a box's content in turn; a read past the box's end fails the reader.
class FieldReader {
public:
    FieldReader(ByteSpan d, std::size_t from, std::size_t end) : d_(d), at_(from), end_(end) {}
    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] std::size_t position() const { return at_; }
    [[nodiscard]] std::size_t remaining() const { return end_ - at_; }
    std::uint64_t read(std::size_t bytes)
    {
        if (!ok_ || end_ - at_ < bytes) {
            ok_ = false;
            return 0;
        }
        const std::uint64_t v = beAt(d_, at_, bytes);
        at_ += bytes;
        return v;
    }

private:
    ByteSpan d_;
    std::size_t at_;
    std::size_t end_;
    bool ok_ = true;
};

bool readItemIds(ByteSpan d, const Box& iinf, std::vector<std::uint32_t>& items, QString& problem)
{
    std::uint8_t version = 0;
    if (!fullBoxVersion(d, iinf, version, problem))
        return false;
    FieldReader r(d, iinf.body + 4, iinf.end);
    r.read(version == 0 ? 2 : 4); // entry_count: the boxes that follow are counted instead
    if (!r.ok()) {
        problem = QStringLiteral("the 'iinf' box is cut short");
        return false;
    }
    return forEachBox(d, r.position(), iinf.end, problem, [&](const Box& infe) {
        if (infe.type != boxType("infe"))
            return true;
        std::uint8_t v = 0;
        if (!fullBoxVersion(d, infe, v, problem))
            return false;
        FieldReader f(d, infe.body + 4, infe.end);
        const auto id = std::uint32_t(f.read(v >= 3 ? 4 : 2));
        if (!f.ok()) {
            problem = QStringLiteral("the 'infe' box is cut short");
            return false;
        }
        items.push_back(id);
        return true;
    });
}

bool readGroups(ByteSpan d, const Box& grpl, std::vector<HeifEntityGroup>& groups, QString& problem)
{
    return forEachBox(d, grpl.body, grpl.end, problem, [&](const Box& g) {
        // Every child of 'grpl' is an EntityToGroupBox: version and flags, group_id,
        // num_entities_in_group, then the entity IDs.
        HeifEntityGroup group;
        group.type = g.type;
        FieldReader f(d, g.body, g.end);
        f.read(4);
        group.id = std::uint32_t(f.read(4));
        const std::uint64_t n = f.read(4);
        if (!f.ok() || n > f.remaining() / 4) {
            problem = QStringLiteral("the '%1' entity group runs past its box").arg(typeName(g.type));
            return false;
        }
        for (std::uint64_t i = 0; i < n; ++i)
            group.entities.push_back(std::uint32_t(f.read(4)));
        groups.push_back(std::move(group));
        return true;
    });
}

// The offsets of `iloc` that the writer may have to move.
struct OffsetField {
    std::size_t at = 0;    // in the file
    std::size_t bytes = 0; // 0, 4 or 8
    std::uint64_t value = 0;
};

struct IlocExtent {
    OffsetField offset;
    std::uint64_t length = 0; // 0: to the end of the file
};

struct IlocItem {
    std::uint32_t id = 0;
    int method = 0;                  // 0: file offsets; 1: in 'idat'; 2: in another item
    std::uint64_t dataReference = 0; // 0: this file
    OffsetField base;
    std::vector<IlocExtent> extents;
};

bool fieldSize(std::uint64_t bytes)
{
    return bytes == 0 || bytes == 4 || bytes == 8;
}

bool readIloc(ByteSpan d, const Box& iloc, std::vector<IlocItem>& items, QString& problem)
{
    std::uint8_t version = 0;
    if (!fullBoxVersion(d, iloc, version, problem))
        return false;
    if (version > 2) {
        problem = QStringLiteral("its 'iloc' box is of version %1").arg(version);
        return false;
    }
    FieldReader r(d, iloc.body + 4, iloc.end);
    const std::uint64_t sizes = r.read(2);
    const std::size_t offsetSize = (sizes >> 12) & 0xf;
    const std::size_t lengthSize = (sizes >> 8) & 0xf;
    const std::size_t baseSize = (sizes >> 4) & 0xf;
    const std::size_t indexSize = version >= 1 ? sizes & 0xf : 0;
    if (!fieldSize(offsetSize) || !fieldSize(lengthSize) || !fieldSize(baseSize) || !fieldSize(indexSize)) {
        problem = QStringLiteral("its 'iloc' box has a field size other than 0, 4 or 8");
        return false;
    }
    const std::uint64_t count = r.read(version < 2 ? 2 : 4);
    for (std::uint64_t i = 0; i < count && r.ok(); ++i) {
        IlocItem item;
        item.id = std::uint32_t(r.read(version < 2 ? 2 : 4));
        if (version >= 1)
            item.method = int(r.read(2) & 0xf);
        item.dataReference = r.read(2);
        item.base = {r.position(), baseSize, r.read(baseSize)};
        const std::uint64_t extents = r.read(2);
        for (std::uint64_t e = 0; e < extents && r.ok(); ++e) {
            r.read(indexSize);
            IlocExtent extent;
            extent.offset = {r.position(), offsetSize, r.read(offsetSize)};
            extent.length = r.read(lengthSize);
            item.extents.push_back(extent);
        }
        items.push_back(std::move(item));
    }
    if (!r.ok()) {
        problem = QStringLiteral("the 'iloc' box is cut short");
        return false;
    }
    return true;
}

// Everything the reader and the writer learn of the file's boxes.
struct Scan {
    HeifLayout layout;
    Box meta;
    int metas = 0;
    Box iloc;
    int ilocs = 0;
    bool grpl = false;
    std::uint32_t otherTopLevel = 0; // a top-level box the writer does not know
};

bool scanMeta(ByteSpan d, Scan& s)
{
    QString& problem = s.layout.problem;
    std::uint8_t version = 0;
    if (!fullBoxVersion(d, s.meta, version, problem))
        return false;
    return forEachBox(d, s.meta.body + 4, s.meta.end, problem, [&](const Box& child) {
        if (child.type == boxType("iinf"))
            return readItemIds(d, child, s.layout.items, problem);
        if (child.type == boxType("grpl")) {
            s.grpl = true;
            return readGroups(d, child, s.layout.groups, problem);
        }
        if (child.type == boxType("iloc")) {
            s.iloc = child;
            ++s.ilocs;
        }
        return true;
    });
}

// Reads the top-level boxes up to the first `meta` (the reader: what follows, the picture
// data, is the decoder's to judge) or all of them (the writer, which moves them).
Scan scan(ByteSpan d, bool wholeFile)
{
    Scan s;
    QString& problem = s.layout.problem;
    forEachBox(d, 0, d.size(), problem, [&](const Box& box) {
        if (box.type == boxType("meta")) {
            if (++s.metas == 1) {
                s.meta = box;
                if (!scanMeta(d, s))
                    return false;
            }
            return wholeFile;
        }
        static constexpr std::uint32_t known[] = {boxType("ftyp"), boxType("mdat"), boxType("free"), boxType("skip")};
        if (!s.otherTopLevel && std::find(std::begin(known), std::end(known), box.type) == std::end(known))
            s.otherTopLevel = box.type;
        return true;
    });
    if (s.layout.ok() && s.metas == 0)
        problem = QStringLiteral("it has no 'meta' box");
    return s;
}

bool holds(const std::vector<std::uint32_t>& ids, std::uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The value a field takes when moved by delta; false when it would not fit.
bool moved(const OffsetField& f, std::uint64_t delta, std::uint64_t& to)
{
    const std::uint64_t most = f.bytes == 8 ? std::numeric_limits<std::uint64_t>::max() : 0xffffffffULL;
    if (f.value > most - delta)
        return false;
    to = f.value + delta;
    return true;
}

} // namespace

HeifLayout readHeifLayout(ByteSpan file)
{
    return scan(file, false).layout;
}

HeifStereoGroup findHeifStereoGroup(ByteSpan file)
{
    HeifStereoGroup g;
    const HeifLayout layout = readHeifLayout(file);
    auto damaged = [&](const QString& why) {
        g.kind = HeifStereoGroup::Kind::Damaged;
        g.problem = why;
        return g;
    };
    if (!layout.ok())
        return damaged(layout.problem);
    const auto ster = std::find_if(layout.groups.begin(), layout.groups.end(),
                                   [](const HeifEntityGroup& e) { return e.type == boxType("ster"); });
    if (ster == layout.groups.end())
        return g;
    if (ster->entities.size() != 2)
        return damaged(QStringLiteral("its stereo group holds %1 pictures, not 2").arg(ster->entities.size()));
    for (const std::uint32_t id : ster->entities)
        if (!holds(layout.items, id))
            return damaged(QStringLiteral("its stereo group names item %1, which the file does not hold").arg(id));
    if (ster->entities[0] == ster->entities[1])
        return damaged(QStringLiteral("its stereo group names item %1 for both eyes").arg(ster->entities[0]));
    g.kind = HeifStereoGroup::Kind::Pair;
    g.left = ster->entities[0];
    g.right = ster->entities[1];
    return g;
}

HeifGroupInsert insertHeifStereoGroup(ByteSpan file, std::uint32_t left, std::uint32_t right)
{
    HeifGroupInsert out;
    Scan s = scan(file, true);
    auto refuse = [&](const QString& why) {
        out.problem = why;
        return out;
    };
    if (!s.layout.ok())
        return refuse(s.layout.problem);
    if (s.metas != 1)
        return refuse(QStringLiteral("it has %1 'meta' boxes").arg(s.metas));
    if (s.otherTopLevel)
        return refuse(
            QStringLiteral("it has a '%1' box, whose offsets could not be moved").arg(typeName(s.otherTopLevel)));
    if (s.grpl)
        return refuse(QStringLiteral("it has entity groups already"));
    if (s.meta.toEnd)
        return refuse(QStringLiteral("its 'meta' box has no size"));
    if (s.ilocs != 1)
        return refuse(QStringLiteral("it has %1 'iloc' boxes").arg(s.ilocs));
    if (left == right || !holds(s.layout.items, left) || !holds(s.layout.items, right))
        return refuse(
            QStringLiteral("the stereo group's items %1 and %2 are not two items of the file").arg(left).arg(right));

    std::vector<IlocItem> items;
    if (!readIloc(file, s.iloc, items, s.layout.problem))
        return refuse(s.layout.problem);

    // The group's ID may be no item's (nor another group's: there is none).
    std::uint32_t highest = 0;
    for (const std::uint32_t id : s.layout.items)
        highest = std::max(highest, id);
    for (const IlocItem& item : items)
        highest = std::max(highest, item.id);
    if (highest == std::numeric_limits<std::uint32_t>::max())
        return refuse(QStringLiteral("it has no item ID left for the group"));

    QByteArray grpl;
    const auto put32 = [&grpl](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            grpl.append(char((v >> shift) & 0xff));
    };
    put32(8 + 28);
    put32(boxType("grpl"));
    put32(28);
    put32(boxType("ster"));
    put32(0); // version 0, no flags
    put32(highest + 1);
    put32(2);
    put32(left);
    put32(right);
    const auto delta = std::uint64_t(grpl.size());

    // Every byte from the end of 'meta' on moves by delta: the file offsets of items stored
    // in this file (construction method 0, data reference 0) that point there move with them.
    const std::size_t insertAt = s.meta.end;
    std::vector<std::pair<OffsetField, std::uint64_t>> patches;
    for (const IlocItem& item : items) {
        if (item.method != 0 || item.dataReference != 0)
            continue; // in 'idat' or another item: relative to what moves with it
        std::size_t after = 0;
        for (const IlocExtent& e : item.extents) {
            if (e.offset.value > std::numeric_limits<std::uint64_t>::max() - item.base.value)
                return refuse(QStringLiteral("item %1's data lie past any file").arg(item.id));
            const std::uint64_t at = item.base.value + e.offset.value;
            const bool straddles = at < insertAt && (e.length == 0 || e.length > insertAt - at);
            if (straddles)
                return refuse(QStringLiteral("item %1's data run across the end of its 'meta' box").arg(item.id));
            after += at >= insertAt ? 1 : 0;
        }
        if (after == 0)
            continue;
        std::uint64_t to = 0;
        if (after == item.extents.size() && item.base.bytes > 0) {
            if (!moved(item.base, delta, to))
                return refuse(QStringLiteral("item %1's base offset would not fit its field").arg(item.id));
            patches.push_back({item.base, to});
            continue;
        }
        for (const IlocExtent& e : item.extents) {
            if (item.base.value + e.offset.value < insertAt)
                continue;
            if (e.offset.bytes == 0 || !moved(e.offset, delta, to))
                return refuse(QStringLiteral("item %1's extent offset cannot be moved").arg(item.id));
            patches.push_back({e.offset, to});
        }
    }

    const std::uint64_t metaSize = s.meta.end - s.meta.start + delta;
    if (s.meta.sizeBytes == 4 && metaSize > 0xffffffffULL)
        return refuse(QStringLiteral("its 'meta' box would outgrow its size field"));

    out.file = QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    out.file.insert(qsizetype(insertAt), grpl);
    putBe(out.file, s.meta.sizeBytes == 8 ? s.meta.start + 8 : s.meta.start, s.meta.sizeBytes, metaSize);
    // The 'iloc' fields lie inside 'meta', before the insertion: where they were.
    for (const auto& [field, value] : patches)
        putBe(out.file, field.at, field.bytes, value);
    return out;
}

namespace {

// Reads the bits of a NAL unit's payload (its RBSP, emulation prevention removed) in turn,
// first bit the high bit of a byte; a read past the end fails the reader.
class BitReader {
public:
    explicit BitReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    [[nodiscard]] bool ok() const { return ok_; }
    std::uint64_t bits(std::size_t n)
    {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!ok_ || at_ >= bytes_.size() * 8) {
                ok_ = false;
                return 0;
            }
            v = (v << 1) | ((unsigned(bytes_[at_ / 8]) >> (7 - at_ % 8)) & 1u);
            ++at_;
        }
        return v;
    }
    // An Exp-Golomb code, ue(v); more than 32 leading zeros is no value a decoder takes.
    std::uint64_t ue()
    {
        std::size_t zeros = 0;
        while (ok_ && bits(1) == 0)
            if (++zeros > 32)
                ok_ = false;
        if (!ok_)
            return 0;
        return (std::uint64_t(1) << zeros) - 1 + bits(zeros);
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

constexpr unsigned HevcSpsNalType = 33;

// A NAL unit's payload after its two header bytes, with the emulation prevention bytes
// (the 03 of 00 00 03) taken out.
std::vector<std::uint8_t> rbspOf(ByteSpan nal)
{
    std::vector<std::uint8_t> out;
    std::size_t zeros = 0;
    for (std::size_t i = 2; i < nal.size(); ++i) {
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        out.push_back(nal[i]);
    }
    return out;
}

std::optional<HevcCodedSize> spsCodedSize(ByteSpan nal)
{
    const std::vector<std::uint8_t> rbsp = rbspOf(nal);
    BitReader r(rbsp);
    r.bits(4);                                     // sps_video_parameter_set_id
    const auto subLayers = std::size_t(r.bits(3)); // sps_max_sub_layers_minus1
    r.bits(1);                                     // sps_temporal_id_nesting_flag
    // profile_tier_level: the general profile (space, tier, idc, compatibility flags,
    // four source flags, 43 bits of constraints, one of inbld) and level.
    r.bits(2 + 1 + 5 + 32 + 4 + 43 + 1);
    r.bits(8);
    std::vector<bool> profilePresent(subLayers), levelPresent(subLayers);
    for (std::size_t i = 0; i < subLayers; ++i) {
        profilePresent[i] = r.bits(1) != 0;
        levelPresent[i] = r.bits(1) != 0;
    }
    if (subLayers > 0)
        for (std::size_t i = subLayers; i < 8; ++i)
            r.bits(2); // reserved_zero_2bits
    for (std::size_t i = 0; i < subLayers; ++i) {
        if (profilePresent[i])
            r.bits(88);
        if (levelPresent[i])
            r.bits(8);
    }
    r.ue();          // sps_seq_parameter_set_id
    if (r.ue() == 3) // chroma_format_idc 4:4:4
        r.bits(1);   // separate_colour_plane_flag
    HevcCodedSize size;
    size.width = r.ue();
    size.height = r.ue();
    if (!r.ok())
        return std::nullopt;
    return size;
}

// A FullBox's flags; the caller has checked that the box has room for them.
std::uint32_t fullBoxFlags(ByteSpan d, const Box& box)
{
    return std::uint32_t(beAt(d, box.body + 1, 3));
}

// What `iprp` says: its properties in their order (an index of `ipma` counts from 1) and
// the property indices associated with each item.
struct Properties {
    std::vector<Box> ipco;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> associations; // item ID, index
    std::vector<std::pair<std::uint32_t, std::uint32_t>> itemTypes;    // item ID, item_type
    std::vector<IlocItem> locations;
    std::optional<Box> idat;
};

// The item types of `iinf` (an `infe` of version 2 or later names one).
bool readItemTypes(ByteSpan d, const Box& iinf, Properties& p, QString& problem)
{
    std::uint8_t version = 0;
    if (!fullBoxVersion(d, iinf, version, problem))
        return false;
    FieldReader r(d, iinf.body + 4, iinf.end);
    r.read(version == 0 ? 2 : 4);
    if (!r.ok()) {
        problem = QStringLiteral("the 'iinf' box is cut short");
        return false;
    }
    return forEachBox(d, r.position(), iinf.end, problem, [&](const Box& infe) {
        std::uint8_t v = 0;
        if (infe.type != boxType("infe") || !fullBoxVersion(d, infe, v, problem) || v < 2)
            return problem.isEmpty();
        FieldReader f(d, infe.body + 4, infe.end);
        const auto id = std::uint32_t(f.read(v >= 3 ? 4 : 2));
        f.read(2); // item_protection_index
        const auto type = std::uint32_t(f.read(4));
        if (!f.ok()) {
            problem = QStringLiteral("the 'infe' box is cut short");
            return false;
        }
        p.itemTypes.push_back({id, type});
        return true;
    });
}

bool readIpma(ByteSpan d, const Box& ipma, Properties& p, QString& problem)
{
    std::uint8_t version = 0;
    if (!fullBoxVersion(d, ipma, version, problem))
        return false;
    const bool wideIndices = (fullBoxFlags(d, ipma) & 1u) != 0;
    FieldReader r(d, ipma.body + 4, ipma.end);
    const std::uint64_t entries = r.read(4);
    for (std::uint64_t i = 0; i < entries && r.ok(); ++i) {
        const auto item = std::uint32_t(r.read(version < 1 ? 2 : 4));
        const std::uint64_t count = r.read(1);
        for (std::uint64_t a = 0; a < count && r.ok(); ++a) {
            // The high bit says the property is essential: any association counts here.
            const std::uint64_t v = r.read(wideIndices ? 2 : 1);
            p.associations.push_back({item, std::uint32_t(v & (wideIndices ? 0x7fffu : 0x7fu))});
        }
    }
    if (!r.ok()) {
        problem = QStringLiteral("the 'ipma' box is cut short");
        return false;
    }
    return true;
}

bool readProperties(ByteSpan d, Properties& p, QString& problem)
{
    return forEachBox(d, 0, d.size(), problem, [&](const Box& top) {
        if (top.type != boxType("meta"))
            return true;
        std::uint8_t version = 0;
        if (!fullBoxVersion(d, top, version, problem))
            return false;
        forEachBox(d, top.body + 4, top.end, problem, [&](const Box& child) {
            if (child.type == boxType("iinf"))
                return readItemTypes(d, child, p, problem);
            if (child.type == boxType("iloc")) {
                // An 'iloc' this reader does not know leaves the grids to the decoder alone.
                QString ilocProblem;
                if (!readIloc(d, child, p.locations, ilocProblem))
                    p.locations.clear();
                return true;
            }
            if (child.type == boxType("idat") && !p.idat)
                p.idat = child;
            if (child.type != boxType("iprp"))
                return true;
            return forEachBox(d, child.body, child.end, problem, [&](const Box& prop) {
                if (prop.type == boxType("ipco"))
                    return forEachBox(d, prop.body, prop.end, problem, [&](const Box& b) {
                        p.ipco.push_back(b);
                        return true;
                    });
                if (prop.type == boxType("ipma"))
                    return readIpma(d, prop, p, problem);
                return true;
            });
        });
        return false; // the first 'meta' is the file's
    });
}

// The first SPS of an hvcC box's content.
std::optional<HevcCodedSize> configurationSize(ByteSpan d, const Box& hvcC)
{
    return hevcCodedSize(d.subspan(hvcC.body, hvcC.end - hvcC.body));
}

// The output size an item of type `grid` declares in its data (version, flags, rows and
// columns less one, then the width and height: 32 bits each where flags bit 0 says so, else
// 16), which libheif 1.15 allocates before it looks at the tiles; none where the data are
// not in this file in one piece.
std::optional<HevcCodedSize> gridSize(ByteSpan d, const Properties& p, std::uint32_t itemId)
{
    const auto location =
        std::find_if(p.locations.begin(), p.locations.end(), [&](const IlocItem& item) { return item.id == itemId; });
    if (location == p.locations.end() || location->extents.size() != 1 || location->dataReference != 0)
        return std::nullopt;
    std::size_t from = 0;
    std::size_t end = d.size();
    if (location->method == 1) {
        if (!p.idat)
            return std::nullopt;
        from = p.idat->body;
        end = p.idat->end;
    } else if (location->method != 0) {
        return std::nullopt;
    }
    const IlocExtent& extent = location->extents.front();
    const std::uint64_t offset = location->base.value + extent.offset.value;
    if (offset < location->base.value || offset > end - from)
        return std::nullopt;
    const std::size_t at = from + std::size_t(offset);
    const std::size_t stop = extent.length == 0 || extent.length > end - at ? end : at + std::size_t(extent.length);
    FieldReader r(d, at, stop);
    r.read(1); // version
    const bool wide = (r.read(1) & 1u) != 0;
    r.read(2); // rows_minus_one, columns_minus_one
    HevcCodedSize size;
    size.width = r.read(wide ? 4 : 2);
    size.height = r.read(wide ? 4 : 2);
    if (!r.ok())
        return std::nullopt;
    return size;
}

} // namespace

std::optional<HevcCodedSize> hevcCodedSize(ByteSpan hvcC)
{
    // The fixed fields of the configuration take 22 bytes, then come its NAL unit arrays.
    if (hvcC.size() < 22)
        return std::nullopt;
    FieldReader r(hvcC, 22, hvcC.size());
    const std::uint64_t arrays = r.read(1);
    for (std::uint64_t a = 0; a < arrays && r.ok(); ++a) {
        const unsigned type = unsigned(r.read(1) & 0x3f);
        const std::uint64_t units = r.read(2);
        for (std::uint64_t u = 0; u < units && r.ok(); ++u) {
            const auto length = std::size_t(r.read(2));
            if (!r.ok() || length > r.remaining())
                return std::nullopt;
            const ByteSpan nal = hvcC.subspan(r.position(), length);
            if (type == HevcSpsNalType && nal.size() >= 2 && ((nal[0] >> 1) & 0x3f) == HevcSpsNalType)
                return spsCodedSize(nal);
            r.read(length);
        }
    }
    return std::nullopt;
}

std::vector<HevcCodedSize> heifCodedSizes(ByteSpan file, std::uint32_t itemId)
{
    Properties p;
    QString problem;
    readProperties(file, p, problem);
    if (!problem.isEmpty())
        return {};
    auto isHvcC = [&](std::uint32_t index) {
        return index >= 1 && index <= p.ipco.size() && p.ipco[index - 1].type == boxType("hvcC");
    };
    std::vector<std::uint32_t> indices;
    for (const auto& [item, index] : p.associations)
        if (item == itemId && isHvcC(index))
            indices.push_back(index);
    if (indices.empty())
        for (std::uint32_t index = 1; index <= p.ipco.size(); ++index)
            if (isHvcC(index))
                indices.push_back(index);
    std::vector<HevcCodedSize> sizes;
    const bool grid = std::any_of(p.itemTypes.begin(), p.itemTypes.end(),
                                  [&](const auto& t) { return t.first == itemId && t.second == boxType("grid"); });
    if (grid)
        if (const auto size = gridSize(file, p, itemId))
            sizes.push_back(*size);
    for (const std::uint32_t index : indices)
        if (const auto size = configurationSize(file, p.ipco[index - 1]))
            sizes.push_back(*size);
    return sizes;
}

} // namespace duo
