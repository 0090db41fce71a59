// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/heif_boxes.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/formats/heif_walk.h"

namespace duo {

using namespace heif_walk;

namespace {
// Reads the item IDs and entity groups from a HEIF file's 'meta' box, finds the stereo pair among
// them, and can add such a pair to a file that has no groups. One scan serves both uses: the
// reader stops at the first 'meta', while the writer looks at all top-level boxes to learn whether
// it can move them. The writer puts a 'grpl' box at the end of 'meta', which shifts everything
// behind it, and so corrects the item offsets in 'iloc' and the size of 'meta'. The walks stop at
// the first problem and leave its text in the layout.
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
        // Item IDs are 16 bits wide before version 3 of 'infe' and 32 bits from then on.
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
        // The count comes from the file, so it is held against the room before the loop: 12 bytes
        // left can hold 3 IDs, and a count of 4 is refused.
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

// Everything the reader and the writer learn of the file's boxes.
struct Scan {
    HeifLayout layout;
    Box meta;
    int metas = 0;
    // The last 'iloc' met; the writer uses it only when ilocs is 1.
    Box iloc;
    int ilocs = 0;
    bool grpl = false;
    std::uint32_t otherTopLevel = 0; // a top-level box the writer does not know
};

bool scanMeta(ByteSpan d, Scan& s)
{
    // An alias into the scan's layout, so that what the helpers report reaches the caller with it.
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
        // Only noted here and parsed by the writer alone, so a bad 'iloc' does not stop
        // findHeifStereoGroup.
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
    // The walk's result is not used: false can also mean that the reader has seen enough. Whether
    // it failed shows in problem.
    forEachBox(d, 0, d.size(), problem, [&](const Box& box) {
        if (box.type == boxType("meta")) {
            if (++s.metas == 1) {
                s.meta = box;
                if (!scanMeta(d, s))
                    return false;
            }
            // False ends the walk without a problem, which is how the reader stops after 'meta'.
            return wholeFile;
        }
        static constexpr std::uint32_t known[] = {boxType("ftyp"), boxType("mdat"), boxType("free"), boxType("skip")};
        // Keeps the first unknown type, for the writer's message; the reader ignores it.
        if (!s.otherTopLevel && std::find(std::begin(known), std::end(known), box.type) == std::end(known))
            s.otherTopLevel = box.type;
        return true;
    });
    // An earlier problem is kept, since a walk that broke off may not have reached 'meta'.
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
    // Compared by subtraction because the sum could wrap. A 4-byte field at 0xfffffff0 cannot move
    // by 36, as the most it may hold before is 0xffffffdb.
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
    // The first 'ster' group decides; later ones are not looked at.
    const auto ster = std::find_if(layout.groups.begin(), layout.groups.end(),
                                   [](const HeifEntityGroup& e) { return e.type == boxType("ster"); });
    // A file without a stereo group is not damaged: g goes back with its initial kind and no
    // problem.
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
    // The order in the group tells the eyes apart: the first entity is left, the second right.
    g.left = ster->entities[0];
    g.right = ster->entities[1];
    return g;
}

// Does all its checks and works out all new values before it copies the file, so a refusal returns
// a reason and no half-changed bytes. The bytes passed in are not altered.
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
    // Such a box runs to the end of the file, so there is no size to raise and nothing to mark
    // where its children end.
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
    // 'iloc' may name an ID that 'iinf' does not list, so both count towards the highest.
    for (const IlocItem& item : items)
        highest = std::max(highest, item.id);
    // highest + 1 would wrap to 0.
    if (highest == std::numeric_limits<std::uint32_t>::max())
        return refuse(QStringLiteral("it has no item ID left for the group"));

    QByteArray grpl;
    const auto put32 = [&grpl](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            grpl.append(char((v >> shift) & 0xff));
    };
    // The inner box takes 28 bytes: 8 of header, then version and flags, group ID, count and two
    // item IDs at 4 each. The outer header adds 8, so delta is 36.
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
        // Counts the item's extents that start at or behind the insertion; that decides below
        // which field is patched.
        std::size_t after = 0;
        for (const IlocExtent& e : item.extents) {
            if (e.offset.value > std::numeric_limits<std::uint64_t>::max() - item.base.value)
                return refuse(QStringLiteral("item %1's data lie past any file").arg(item.id));
            const std::uint64_t at = item.base.value + e.offset.value;
            // A length of 0 stands for data up to the end of the source, which would cross the
            // insertion. With insertAt 1000, data at 900 may be 100 bytes long but not 101.
            const bool straddles = at < insertAt && (e.length == 0 || e.length > insertAt - at);
            if (straddles)
                return refuse(QStringLiteral("item %1's data run across the end of its 'meta' box").arg(item.id));
            after += at >= insertAt ? 1 : 0;
        }
        if (after == 0)
            continue;
        std::uint64_t to = 0;
        // When all extents move, raising the base shifts them together with one patch. With a mix,
        // or no base field, the extents that move are patched one by one, since a new base would
        // also shift those that stay.
        if (after == item.extents.size() && item.base.bytes > 0) {
            if (!moved(item.base, delta, to))
                return refuse(QStringLiteral("item %1's base offset would not fit its field").arg(item.id));
            patches.push_back({item.base, to});
            continue;
        }
        for (const IlocExtent& e : item.extents) {
            if (item.base.value + e.offset.value < insertAt)
                continue;
            // An offset field of 0 bytes is not stored in the file, so there is nowhere to write
            // the new value.
            if (e.offset.bytes == 0 || !moved(e.offset, delta, to))
                return refuse(QStringLiteral("item %1's extent offset cannot be moved").arg(item.id));
            patches.push_back({e.offset, to});
        }
    }

    const std::uint64_t metaSize = s.meta.end - s.meta.start + delta;
    // A 4-byte size cannot be widened to 8 in place, as that would shift the children of 'meta'.
    if (s.meta.sizeBytes == 4 && metaSize > 0xffffffffULL)
        return refuse(QStringLiteral("its 'meta' box would outgrow its size field"));

    out.file = QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    out.file.insert(qsizetype(insertAt), grpl);
    // A 64-bit size follows the 4-byte size and the 4-byte type, hence start + 8; a 32-bit one is
    // the box's first field.
    putBe(out.file, s.meta.sizeBytes == 8 ? s.meta.start + 8 : s.meta.start, s.meta.sizeBytes, metaSize);
    // The 'iloc' fields lie inside 'meta', before the insertion: where they were.
    for (const auto& [field, value] : patches)
        putBe(out.file, field.at, field.bytes, value);
    return out;
}

} // namespace duo
