// SPDX-License-Identifier: GPL-3.0-or-later
// The HEIF box reader and writer against the format's layout: box trees built by hand (good,
// damaged, cut short, with sizes that would loop, with 64-bit sizes), the group inserted into
// hand-built files of every `iloc` layout the writer fixes and refused where it cannot, and
// inserted into a file libheif made, which libheif then decodes to the same pixels; the coded
// size of a HEVC configuration's SPS, of files x265 made and of hand-made ones, and the
// sizes found for an item through `ipma` of either version.

#include <cstring>
#include <vector>

#include <QByteArray>
#include <QtEndian>
#include <QTest>

#include <libheif/heif.h>

#include "platform/formats/heif_boxes.h"
#include "tests/platform/formats/heif_fixtures.h"

using namespace duo;

namespace {

// Writes v as a big-endian field of the given width, which is how the boxes here store their
// numbers: be(0x1234, 4) gives 00 00 12 34. A value too wide for the field loses its high bytes
// without notice, so the caller picks a width that fits. A width of 0 gives an empty array, which
// build() uses for iloc fields that are absent.
QByteArray be(std::uint64_t v, int bytes)
{
    QByteArray b;
    // Bytes past a 64-bit value's eight are zero (a shift by 64 or more is undefined).
    for (int i = bytes - 1; i >= 0; --i)
        b.append(char(i < 8 ? (v >> (8 * i)) & 0xff : 0));
    return b;
}

// The size field counts its own 8 header bytes too, so a body of 3 bytes gives a box of size 11.
// The type must have at least four characters, as exactly four are copied.
QByteArray box(const char* type, const QByteArray& body)
{
    return be(std::uint64_t(8 + body.size()), 4) + QByteArray(type, 4) + body;
}

// The same box with a 64-bit largesize.
QByteArray largeBox(const char* type, const QByteArray& body)
{
    return be(1, 4) + QByteArray(type, 4) + be(std::uint64_t(16 + body.size()), 8) + body;
}

// One version byte and three flag bytes, here always zero, come before the body, so the body
// starts 12 bytes into the box. build() relies on that 12 when it records where fields lie.
QByteArray fullBox(const char* type, int version, const QByteArray& body)
{
    return box(type, be(std::uint64_t(version), 1) + be(0, 3) + body);
}

// Major brand, minor version 0, then two compatible brands: 24 bytes in all. Tests use
// ftyp().size() as the place where the next box starts.
QByteArray ftyp()
{
    return box("ftyp", QByteArray("heic") + be(0, 4) + "mif1heic");
}

// The handler type "pict" marks the meta box as one of pictures. The last byte is the terminator
// of an empty name, added as an explicit one-byte array because a zero inside a string literal
// would end it.
QByteArray hdlr()
{
    return fullBox("hdlr", 0, be(0, 4) + "pict" + be(0, 12) + QByteArray(1, '\0'));
}

// The infe version decides the width of an item ID: 16 bits in version 2, 32 bits from version 3.
// IDs such as 70000 need version 3, since in 16 bits 70000 would be cut to 4464. The entry count
// stays 16 bits wide because the iinf box itself is version 0.
QByteArray iinf(const std::vector<std::uint32_t>& ids, int infeVersion = 2)
{
    QByteArray entries;
    for (const std::uint32_t id : ids)
        entries +=
            fullBox("infe", infeVersion, be(id, infeVersion >= 3 ? 4 : 2) + be(0, 2) + "hvc1" + QByteArray(1, '\0'));
    return fullBox("iinf", 0, be(ids.size(), 2) + entries);
}

// The count written is normally the number of entities. Passing claimed writes another count over
// the same entities, so the box size stays true while the count lies, which is how the damaged
// rows are made.
QByteArray group(const char* type, std::uint32_t id, const std::vector<std::uint32_t>& entities, qsizetype claimed = -1)
{
    QByteArray body = be(id, 4) + be(claimed < 0 ? entities.size() : std::uint64_t(claimed), 4);
    for (const std::uint32_t e : entities)
        body += be(e, 4);
    return fullBox(type, 0, body);
}

// meta is a full box, so its children begin after the version and flags. Cases that write the meta
// header by hand have to add those four bytes themselves.
QByteArray meta(const QByteArray& children)
{
    return fullBox("meta", 0, hdlr() + children);
}

// The span only points into the array, so b must outlive its use and stay unmodified. A temporary
// lasts until the end of the full expression, so it may be passed within one call but not kept.
ByteSpan span(const QByteArray& b)
{
    return {reinterpret_cast<const unsigned char*>(b.constData()), std::size_t(b.size())};
}

// The plainest good case: items 1 and 2, with group 3 naming 1 as left and 2 as right. Rows that
// need an unusual header cut off its first 8 bytes with mid(8) and put their own in front.
const QByteArray StereoMeta = meta(iinf({1, 2}) + box("grpl", group("ster", 3, {1, 2})));

} // namespace

// QTest runs the private slots as tests, and a slot whose name ends in _data fills the table for
// the test of the same name. The test body then runs once for each row and reads its columns with
// QFETCH.
class TestHeifBoxes : public QObject {
    Q_OBJECT

private slots:
    void stereoGroup_data();
    void stereoGroup();
    void otherGroupsAreRead();
    void insert_data();
    void insert();
    void insertRefused_data();
    void insertRefused();
    void insertIntoLibheifFile();
    void codedSizeOfLibheifFile_data();
    void codedSizeOfLibheifFile();
    void codedSizeOfHandMadeSps_data();
    void codedSizeOfHandMadeSps();
    void codedSizesOfItems_data();
    void codedSizesOfItems();
};

// Rows fall in three sets: a pair is found, the file is sound but has no pair, or the layout is
// damaged. Outside the first set the left and right columns are fillers that stereoGroup() doesn't
// read.
void TestHeifBoxes::stereoGroup_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint>("left");
    QTest::addColumn<uint>("right");
    const int none = int(HeifStereoGroup::Kind::None), pair = int(HeifStereoGroup::Kind::Pair),
              damaged = int(HeifStereoGroup::Kind::Damaged);
    // After meta, this box of 48 bytes shows that the reader gets past what follows the group. One
    // row cuts it to 20 bytes: its header is whole, and the pair must still be found though the
    // data run out.
    const QByteArray mdat = box("mdat", QByteArray(40, 'x'));

    QTest::newRow("ster group: left first") << ftyp() + StereoMeta + mdat << pair << 1u << 2u;
    QTest::newRow("ster group: the first entity is the left even when its ID is higher")
        << ftyp() + meta(iinf({1, 2}) + box("grpl", group("ster", 3, {2, 1}))) + mdat << pair << 2u << 1u;
    QTest::newRow("the first of two ster groups")
        << ftyp() + meta(iinf({1, 2, 3, 4}) + box("grpl", group("ster", 5, {3, 4}) + group("ster", 6, {1, 2}))) << pair
        << 3u << 4u;
    QTest::newRow("ster beside an altr group")
        << ftyp() + meta(iinf({1, 2}) + box("grpl", group("altr", 3, {1, 2}) + group("ster", 4, {1, 2}))) << pair << 1u
        << 2u;
    QTest::newRow("32-bit item IDs (infe version 3)")
        << ftyp() + meta(iinf({70000, 70001}, 3) + box("grpl", group("ster", 3, {70000, 70001}))) << pair << 70000u
        << 70001u;
    // largeBox adds no version and flags, so they are written here with be(0, 4) before hdlr.
    QTest::newRow("64-bit meta size") << ftyp()
            + largeBox("meta", be(0, 4) + hdlr() + iinf({1, 2}) + box("grpl", group("ster", 3, {1, 2})))
            + mdat << pair << 1u << 2u;
    QTest::newRow("64-bit grpl size") << ftyp() + meta(iinf({1, 2}) + largeBox("grpl", group("ster", 3, {1, 2})))
                                      << pair << 1u << 2u;
    // The size field is replaced by 0, which means the box reaches the end of the file. That is
    // why no mdat may follow here: it would be read as a child of meta.
    QTest::newRow("meta of size 0 runs to the end")
        << ftyp() + be(0, 4) + "meta" + StereoMeta.mid(8) << pair << 1u << 2u;
    QTest::newRow("a uuid box before meta")
        << ftyp() + box("uuid", QByteArray(16, 'u') + "payload") + StereoMeta << pair << 1u << 2u;
    QTest::newRow("a cut-short mdat after meta is the decoder's to judge")
        << ftyp() + StereoMeta + mdat.left(20) << pair << 1u << 2u;

    QTest::newRow("two pictures, no grpl") << ftyp() + meta(iinf({1, 2})) + mdat << none << 0u << 0u;
    QTest::newRow("grpl with an altr group only")
        << ftyp() + meta(iinf({1, 2}) + box("grpl", group("altr", 3, {1, 2}))) << none << 0u << 0u;
    QTest::newRow("an empty grpl") << ftyp() + meta(iinf({1, 2}) + box("grpl", {})) << none << 0u << 0u;

    // The count says 3 while the box has room for two IDs. The reader must check the count against
    // the bytes left in the box, not against the file.
    QTest::newRow("entity count past the box end")
        << ftyp() + meta(iinf({1, 2}) + box("grpl", group("ster", 3, {1, 2}, 3))) << damaged << 0u << 0u;
    // Four bytes for each of 0xffffffff entities would wrap in 32-bit arithmetic to 0xfffffffc, so
    // a bound check has to be made by division or in wider numbers.
    QTest::newRow("entity count of 2^32 - 1")
        << ftyp() + meta(iinf({1, 2}) + box("grpl", group("ster", 3, {1, 2}, 0xffffffff))) << damaged << 0u << 0u;
    // The ster group after it is sound, but damage in any group read before it spoils the whole
    // result: the expected kind is Damaged, not Pair.
    QTest::newRow("a damaged altr group before ster")
        << ftyp() + meta(iinf({1, 2}) + box("grpl", group("altr", 3, {1}, 9) + group("ster", 4, {1, 2}))) << damaged
        << 0u << 0u;
    QTest::newRow("ster names an item the file does not hold")
        << ftyp() + meta(iinf({1, 2}) + box("grpl", group("ster", 3, {1, 7}))) << damaged << 0u << 0u;
    QTest::newRow("ster names one item twice")
        << ftyp() + meta(iinf({1, 2}) + box("grpl", group("ster", 3, {1, 1}))) << damaged << 0u << 0u;
    QTest::newRow("ster of three pictures")
        << ftyp() + meta(iinf({1, 2, 3}) + box("grpl", group("ster", 4, {1, 2, 3}))) << damaged << 0u << 0u;
    QTest::newRow("ster of one picture") << ftyp() + meta(iinf({1, 2}) + box("grpl", group("ster", 4, {1}))) << damaged
                                         << 0u << 0u;
    // The four bytes are taken up by version and flags, leaving nothing for the group ID and the
    // count.
    QTest::newRow("ster group without its header")
        << ftyp() + meta(iinf({1, 2}) + box("grpl", box("ster", be(0, 4)))) << damaged << 0u << 0u;
    // Six bytes are missing from the end while meta's size field still states the full length, so
    // meta reaches past the end of the file.
    QTest::newRow("file cut short inside meta")
        << (ftyp() + StereoMeta).left(ftyp().size() + StereoMeta.size() - 6) << damaged << 0u << 0u;
    // Five bytes are less than the 8 of a size and a type, so there is not even a header to read.
    QTest::newRow("file cut short inside a box header") << ftyp().left(5) << damaged << 0u << 0u;
    QTest::newRow("no meta") << ftyp() + mdat << damaged << 0u << 0u;
    // A size below the 8 header bytes can't be right. A reader that stepped by it would land
    // inside the header it had just read, and by a size of 0 it would never move on.
    QTest::newRow("a box of size 4 would loop") << ftyp() + be(4, 4) + "free" + StereoMeta << damaged << 0u << 0u;
    QTest::newRow("a largesize of 0 would loop")
        << ftyp() + be(1, 4) + "free" + be(0, 8) + StereoMeta << damaged << 0u << 0u;
    QTest::newRow("a largesize cut short") << ftyp() + be(1, 4) + "meta" + be(0, 4) << damaged << 0u << 0u;
    // Added to the box's start, a size of 2^64 - 1 wraps round to a small number, so an end
    // computed before the check would look valid.
    QTest::newRow("a largesize past the end")
        << ftyp() + be(1, 4) + "meta" + be(0xffffffffffffffffULL, 8) + StereoMeta.mid(8) << damaged << 0u << 0u;
    // The child is 36 bytes long but claims 400, more than meta has left. A child is bounded by
    // its parent, not by the file.
    QTest::newRow("a child of meta past meta's end")
        << ftyp() + meta(iinf({1, 2}) + be(400, 4) + "grpl" + group("ster", 3, {1, 2})) << damaged << 0u << 0u;
    QTest::newRow("meta without its version and flags") << ftyp() + box("meta", "ab") << damaged << 0u << 0u;
    // The infe box is well framed and its single body byte after version and flags is too short
    // for a 16-bit item ID. The size fields agree with each other, so the damage shows only when
    // the entry is read.
    QTest::newRow("infe cut short") << ftyp()
            + meta(fullBox("iinf", 0, be(1, 2) + fullBox("infe", 2, "a")) + box("grpl", group("ster", 3, {1, 2})))
                                    << damaged << 0u << 0u;
}

// A problem text must be there exactly when the kind is Damaged. A file with no pair is not an
// error, so its text must be empty.
void TestHeifBoxes::stereoGroup()
{
    QFETCH(QByteArray, file);
    QFETCH(int, kind);
    const HeifStereoGroup g = findHeifStereoGroup(span(file));
    QCOMPARE(int(g.kind), kind);
    QCOMPARE(g.problem.isEmpty(), kind != int(HeifStereoGroup::Kind::Damaged));
    if (kind == int(HeifStereoGroup::Kind::Pair)) {
        QFETCH(uint, left);
        QFETCH(uint, right);
        QCOMPARE(g.left, left);
        QCOMPARE(g.right, right);
    }
}

// The lower-level reader keeps groups of any type, in file order, and the entities in the order
// written. The second group lists 6 before 4 to show that nothing sorts them, since that order
// tells left from right.
void TestHeifBoxes::otherGroupsAreRead()
{
    const QByteArray file =
        ftyp() + meta(iinf({4, 5, 6}) + box("grpl", group("altr", 9, {4, 5, 6}) + group("ster", 10, {6, 4})));
    const HeifLayout layout = readHeifLayout(span(file));
    QVERIFY(layout.ok());
    QCOMPARE(layout.items, (std::vector<std::uint32_t>{4, 5, 6}));
    QCOMPARE(layout.groups.size(), 2u);
    QCOMPARE(layout.groups[0].type, boxType("altr"));
    QCOMPARE(layout.groups[0].id, 9u);
    QCOMPARE(layout.groups[0].entities, (std::vector<std::uint32_t>{4, 5, 6}));
    QCOMPARE(layout.groups[1].type, boxType("ster"));
    QCOMPARE(layout.groups[1].entities, (std::vector<std::uint32_t>{6, 4}));
}

namespace {

// A file as a HEIF writer lays it out: ftyp, meta (hdlr, iinf, iloc, idat), then mdat with
// each item's data. Items 1 and 2 are in mdat (construction method 0), item 3 in idat
// (method 1, iloc versions 1 and 2 only). Where each item's offset fields lie is recorded, so
// the test reads them back without the code under test.
struct Built {
    QByteArray file;
    struct Item {
        qsizetype baseAt = -1; // -1: no base field
        qsizetype offsetAt = -1;
        int baseBytes = 0;
        int offsetBytes = 0;
        QByteArray data;
    };
    // Items 1 and 2 only, in that order. Item 3 is not listed, as its offset counts from the start
    // of idat and needs no fixing.
    std::vector<Item> items;
    QByteArray idatData;
};

// The parameters of build(). A field width of 0 means that the iloc box leaves the field out. The
// rows set the members by position, so adding or moving one changes what their braces mean.
struct Layout {
    int version = 0;
    int offsetBytes = 4;
    int baseBytes = 0;
    bool inBase = false; // the data's place in the base offset, the extent's offset 0
    // The second item's data lie in meta's idat by file offset (method 0, inside meta).
    bool dataInMeta = false;
    // Into how many extents items 1 and 2 are split; item 3 always has one.
    int extents = 1;
    bool straddles = false; // the first item's data begin inside meta and run past its end
};

// Builds a file for one iloc layout. The offsets in iloc depend on where mdat starts, which
// depends on the size of iloc, so iloc is made twice: once with zeros to learn its size, then with
// the real places. A non-zero firstOffset replaces the first item's place and may point past the
// end of the file.
Built build(const Layout& l, std::uint64_t firstOffset = 0)
{
    Built b;
    const QByteArray payloads[] = {QByteArray("first picture's data"), QByteArray("second picture, longer data")};
    // Item 3's data. They are held in idat for iloc versions 1 and 2, the ones that have a
    // construction method field.
    const QByteArray idat("idat-held");
    const bool hasIdat = l.version >= 1;
    const int items = hasIdat ? 3 : 2;
    // Field places are noted relative to the start of the iloc box, as 12 bytes of full box header
    // plus the body so far. The first pass gives null for both lists, since nothing is known yet
    // about where the box will lie.
    auto ilocFor = [&](const std::vector<std::uint64_t>& at, std::vector<qsizetype>* baseAt,
                       std::vector<qsizetype>* offsetAt) {
        // Four widths of 4 bits each: offset, length (4 bytes throughout), base offset and a last
        // one left at 0. Offsets of 4 bytes and no base give 0x4400; no offsets and a base of 8
        // give 0x0480.
        QByteArray body = be(std::uint64_t((l.offsetBytes << 12) | (4 << 8) | (l.baseBytes << 4)), 2);
        body += be(std::uint64_t(items), l.version < 2 ? 2 : 4);
        for (int i = 0; i < items; ++i) {
            body += be(std::uint64_t(i + 1), l.version < 2 ? 2 : 4);
            if (l.version >= 1)
                body += be(i == 2 ? 1 : 0, 2);
            body += be(0, 2);
            if (baseAt)
                baseAt->push_back(l.baseBytes ? 12 + body.size() : -1);
            // Item 3 is placed at 0, the start of idat's content. The other two take file offsets
            // from the list.
            const std::uint64_t place = i == 2 ? 0 : at[std::size_t(i)];
            // The place goes into exactly one of the two fields, base or extent offset, because a
            // reader adds them up. Item 3 never uses the base.
            const bool base = l.inBase && l.baseBytes > 0 && i < 2;
            body += be(base ? place : 0, l.baseBytes);
            const int extents = i < 2 ? l.extents : 1;
            body += be(std::uint64_t(extents), 2);
            const qsizetype length = i == 2 ? idat.size() : payloads[i].size();
            // The extents lie end to end, and the last one takes the remainder. The first payload
            // has 20 bytes, so three extents give 6, 6 and 8.
            for (int e = 0; e < extents; ++e) {
                // Extents split the data in parts; only the first one's offset is recorded.
                const qsizetype part = e == extents - 1 ? length - (length / extents) * e : length / extents;
                if (offsetAt && e == 0)
                    offsetAt->push_back(12 + body.size());
                body += be((base ? 0 : place) + std::uint64_t((length / extents) * e), l.offsetBytes);
                body += be(std::uint64_t(part), 4);
            }
        }
        return fullBox("iloc", l.version, body);
    };
    // The meta size is written as 0 for now and patched below, once the children are in place.
    // iinf lists item 3 even for version 0, where iloc doesn't.
    const QByteArray head = ftyp() + be(0, 4) + "meta" + be(0, 4) + hdlr() + iinf({1, 2, 3});
    // A copy of the second payload follows item 3's data in every layout. It is what item 2 points
    // to when dataInMeta is set; as it ends the box, and idat ends meta, its place is metaEnd less
    // its length.
    const QByteArray idatBox = box("idat", idat + payloads[1]);
    // The first pass fixes the sizes, the second writes the places.
    const qsizetype ilocSize = ilocFor({0, 0}, nullptr, nullptr).size();
    const qsizetype ilocAt = head.size();
    const qsizetype metaEnd = ilocAt + ilocSize + idatBox.size();
    // Past the 8 header bytes of mdat, where its content starts.
    const qsizetype mdatAt = metaEnd + 8;
    // Starting 5 bytes before meta's end, the 20 bytes of the first payload have 5 inside meta and
    // 15 beyond it. No single shift could be right for both parts.
    const std::uint64_t first = l.straddles ? std::uint64_t(metaEnd - 5) : std::uint64_t(mdatAt);
    std::vector<std::uint64_t> at = {firstOffset ? firstOffset : first,
                                     l.dataInMeta ? std::uint64_t(metaEnd - payloads[1].size())
                                                  : std::uint64_t(mdatAt + payloads[0].size())};
    std::vector<qsizetype> baseAt, offsetAt;
    // The box has the same size as in the first pass, since the widths of the fields don't depend
    // on their values. The places worked out above therefore hold.
    const QByteArray iloc = ilocFor(at, &baseAt, &offsetAt);
    b.file = head + iloc + idatBox;
    // Replaces four bytes by four, so nothing behind them moves. It must come before mdat is
    // appended, or meta's size would take in mdat as well.
    b.file.replace(ftyp().size(), 4, be(std::uint64_t(b.file.size() - ftyp().size()), 4));
    b.file += box("mdat", payloads[0] + (l.dataInMeta ? QByteArray() : payloads[1]));
    for (int i = 0; i < 2; ++i) {
        Built::Item item;
        // Turns a place within iloc into a place within the file; -1 marks a field that the layout
        // leaves out.
        item.baseAt = l.baseBytes ? ilocAt + baseAt[std::size_t(i)] : -1;
        item.offsetAt = l.offsetBytes ? ilocAt + offsetAt[std::size_t(i)] : -1;
        item.baseBytes = l.baseBytes;
        item.offsetBytes = l.offsetBytes;
        item.data = payloads[i];
        b.items.push_back(item);
    }
    b.idatData = hasIdat ? idat : QByteArray();
    return b;
}

// Reads a big-endian field, the reverse of be(). A place of -1 or a width of 0 gives 0, so the
// caller can add base and offset without asking which of them exists.
std::uint64_t fieldAt(const QByteArray& d, qsizetype at, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; at >= 0 && i < bytes; ++i)
        v = (v << 8) | uchar(d[at + i]);
    return v;
}

} // namespace

// Lets QTest hold a Layout in a data column. The macro specialises a template of Qt's, so it
// stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Layout)

void TestHeifBoxes::insert_data()
{
    // The braces give version, offset width, base width, inBase, dataInMeta and extents. So {1, 0,
    // 8, true, false, 1} is version 1 with no extent offset field and the whole place in a 64-bit
    // base.
    QTest::addColumn<Layout>("layout");
    QTest::newRow("iloc v0, 32-bit extent offsets") << Layout{0, 4, 0, false, false, 1};
    QTest::newRow("iloc v0, 64-bit extent offsets") << Layout{0, 8, 0, false, false, 1};
    QTest::newRow("iloc v1, base offset zero, extents hold the places") << Layout{1, 4, 4, false, false, 1};
    QTest::newRow("iloc v1, the places in the base offset") << Layout{1, 4, 4, true, false, 1};
    QTest::newRow("iloc v1, 64-bit base, no extent offsets") << Layout{1, 0, 8, true, false, 1};
    QTest::newRow("iloc v2 (32-bit item count and IDs)") << Layout{2, 4, 0, false, false, 1};
    QTest::newRow("iloc v1, three extents each") << Layout{1, 4, 0, false, false, 3};
    QTest::newRow("data inside meta keep their place") << Layout{1, 4, 0, false, true, 1};
}

// Inserts item 2 as left and 1 as right, against the order of the IDs, so that a swap or a sort
// would show.
void TestHeifBoxes::insert()
{
    QFETCH(Layout, layout);
    const Built before = build(layout);
    QCOMPARE(int(findHeifStereoGroup(span(before.file)).kind), int(HeifStereoGroup::Kind::None));
    const HeifGroupInsert after = insertHeifStereoGroup(span(before.file), 2, 1);
    QVERIFY2(after.ok(), qPrintable(after.problem));
    // The grpl header takes 8 bytes and the ster group 28: 12 of full box header, 4 for the ID, 4
    // for the count and 8 for two entities. What lies behind the insertion moves by these 36
    // bytes.
    QCOMPARE(after.file.size(), before.file.size() + 36);

    const HeifStereoGroup g = findHeifStereoGroup(span(after.file));
    QCOMPARE(int(g.kind), int(HeifStereoGroup::Kind::Pair));
    QCOMPARE(g.left, 2u);
    QCOMPARE(g.right, 1u);
    const HeifLayout l = readHeifLayout(span(after.file));
    QCOMPARE(l.groups.size(), 1u);
    QCOMPARE(l.groups[0].id, 4u); // past every item's ID

    // Each item's first extent still finds its data, read by the fields' own places.
    for (const Built::Item& item : before.items) {
        // The fields' own places, taken before the insertion, are still right afterwards only if
        // the new box goes in behind iloc and iloc keeps its size.
        const std::uint64_t at =
            fieldAt(after.file, item.baseAt, item.baseBytes) + fieldAt(after.file, item.offsetAt, item.offsetBytes);
        // With three extents the first holds a third of the data, rounded down: 6 of 20 bytes.
        // Just this part is compared, because build() records the offset of the first extent
        // alone.
        const qsizetype firstPart = item.data.size() / layout.extents;
        QCOMPARE(after.file.mid(qsizetype(at), firstPart), item.data.left(firstPart));
    }
    // Item 3 is found from the idat box, not from the file's start, so its data must still come
    // straight after the box type.
    if (!before.idatData.isEmpty())
        QVERIFY(after.file.contains("idat" + before.idatData));
}

void TestHeifBoxes::insertRefused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<uint>("left");
    QTest::addColumn<uint>("right");
    // A file that the insertion would accept, with iloc version 0. Several rows spoil one thing in
    // it, so that the refusal has a single cause.
    const QByteArray good = build(Layout{}).file;
    QTest::newRow("a grpl already there") << ftyp() + StereoMeta << 1u << 2u;
    QTest::newRow("a movie box") << good + box("moov", "x") << 1u << 2u;
    QTest::newRow("two meta boxes") << good + meta(iinf({1})) << 1u << 2u;
    QTest::newRow("no iloc") << ftyp() + meta(iinf({1, 2})) << 1u << 2u;
    QTest::newRow("an unknown item") << good << 1u << 9u;
    QTest::newRow("one item for both eyes") << good << 1u << 1u;
    // mdat is 55 bytes long here, so 5 bytes of it stay: less than a box header. That differs from
    // data merely cut short after a whole header.
    QTest::newRow("a damaged layout") << good.left(good.size() - 50) << 1u << 2u;
    // The four size bytes become 0, so meta runs to the end of the file and swallows mdat.
    QTest::newRow("meta of size 0") << ftyp() + be(0, 4) + good.mid(ftyp().size() + 4) << 1u << 2u;
    // 0x2400 stands for offsets of 2 bytes and lengths of 4. The box lists no items, so the field
    // width itself is what has to be refused.
    QTest::newRow("an iloc field size of 2")
        << ftyp() + meta(iinf({1, 2}) + fullBox("iloc", 0, be(0x2400, 2) + be(0, 2))) << 1u << 2u;
    QTest::newRow("iloc version 3") << ftyp() + meta(iinf({1, 2}) + fullBox("iloc", 3, be(0x4400, 2) + be(0, 2))) << 1u
                                    << 2u;
    // The box announces two items but ends after the ID of the first.
    QTest::newRow("iloc cut short") << ftyp()
            + meta(iinf({1, 2}) + fullBox("iloc", 0, be(0x4400, 2) + be(2, 2) + be(1, 2)))
                                    << 1u << 2u;
    // 0xfffffff0 plus the 36 bytes of the new box is 0x100000014, one bit too wide for the 32-bit
    // field. Writing it would cut it down to 0x14.
    QTest::newRow("an offset that would not fit 32 bits") << build(Layout{}, 0xfffffff0ULL).file << 1u << 2u;
    QTest::newRow("data across meta's end") << build(Layout{0, 4, 0, false, false, 1, true}).file << 1u << 2u;
}

// A refusal must leave the result's file empty, so that a caller can't write out one that is half
// changed.
void TestHeifBoxes::insertRefused()
{
    QFETCH(QByteArray, file);
    QFETCH(uint, left);
    QFETCH(uint, right);
    const HeifGroupInsert r = insertHeifStereoGroup(span(file), left, right);
    QVERIFY(!r.ok());
    QVERIFY(r.file.isEmpty());
}

namespace {

// The writer callback for heif_context_write, whose userdata is the array to fill. It appends, so
// the output is whole whether libheif hands it over in one piece or several.
heif_error writeToArray(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Two 64 x 48 pictures of different colours, encoded by libheif (HEVC), the first primary.
QByteArray libheifPair(std::vector<heif_item_id>& ids)
{
    // Gives an empty array when libheif has no HEVC encoder, and leaves ids empty unless the
    // context has exactly two top-level pictures. The caller checks both before it goes on.
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code != heif_error_Ok)
        return {};
    heif_encoder_set_lossy_quality(encoder, 90);
    for (int k = 0; k < 2; ++k) {
        heif_image* img = nullptr;
        heif_image_create(64, 48, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
        heif_image_add_plane(img, heif_channel_interleaved, 64, 48, 8);
        int stride = 0;
        uint8_t* p = heif_image_get_plane(img, heif_channel_interleaved, &stride);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                uint8_t* px = p + y * stride + x * 3;
                // Red and blue trade places between the pictures: one is constant where the other
                // is a ramp. The ramps end at 189, 188 and 126, so none of them wraps in 8 bits.
                px[0] = uint8_t(k == 0 ? 200 : x * 3);
                px[1] = uint8_t(y * 4);
                px[2] = uint8_t(k == 0 ? x * 2 : 220);
            }
        heif_image_handle* handle = nullptr;
        heif_context_encode_image(ctx, img, encoder, nullptr, &handle);
        if (k == 0)
            heif_context_set_primary_image(ctx, handle);
        heif_image_handle_release(handle);
        heif_image_release(img);
    }
    heif_encoder_release(encoder);
    // libheif 1.15 tells no handle's item ID: the primary is the first picture, the other the second.
    heif_item_id all[2] = {};
    // The count returned must be 2 before all is used, as the array has room for two IDs. The
    // primary's ID goes first in ids, whatever order the list has.
    if (heif_context_get_list_of_top_level_image_IDs(ctx, all, 2) == 2) {
        heif_context_get_primary_image_ID(ctx, &ids.emplace_back());
        ids.push_back(all[0] == ids[0] ? all[1] : all[0]);
    }
    QByteArray out;
    heif_writer writer{1, writeToArray};
    heif_context_write(ctx, &writer, &out);
    heif_context_free(ctx);
    return out;
}

// Each picture's pixels as libheif decodes them, by item ID; empty when it cannot.
std::vector<QByteArray> decodeAll(const QByteArray& file, const std::vector<heif_item_id>& ids)
{
    // The pixels come in the order of ids, with no gap left for a picture that fails, so a result
    // shorter than ids is the sign of failure. The context reads file without a copy and is freed
    // before returning, while file is still alive.
    std::vector<QByteArray> pixels;
    heif_context* ctx = heif_context_alloc();
    if (heif_context_read_from_memory_without_copy(ctx, file.constData(), size_t(file.size()), nullptr).code
        == heif_error_Ok) {
        for (const heif_item_id id : ids) {
            heif_image_handle* handle = nullptr;
            heif_image* img = nullptr;
            if (heif_context_get_image_handle(ctx, id, &handle).code != heif_error_Ok)
                break;
            if (heif_decode_image(handle, &img, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code
                == heif_error_Ok) {
                int stride = 0;
                const uint8_t* p = heif_image_get_plane_readonly(img, heif_channel_interleaved, &stride);
                QByteArray rows;
                // Copies 192 bytes of each row and leaves out what the stride adds. Those padding
                // bytes are no part of the picture and could make equal pictures compare as
                // different.
                for (int y = 0; y < 48; ++y)
                    rows.append(reinterpret_cast<const char*>(p + y * stride), 64 * 3);
                pixels.push_back(rows);
                heif_image_release(img);
            }
            heif_image_handle_release(handle);
        }
    }
    heif_context_free(ctx);
    return pixels;
}

} // namespace

void TestHeifBoxes::insertIntoLibheifFile()
{
    std::vector<heif_item_id> ids;
    const QByteArray plain = libheifPair(ids);
    QVERIFY(!plain.isEmpty());
    QCOMPARE(ids.size(), 2u);
    const std::vector<QByteArray> before = decodeAll(plain, ids);
    QCOMPARE(before.size(), 2u);
    // If both pictures decoded alike, the comparison after the insertion couldn't tell whether the
    // two items' offsets had been swapped.
    QVERIFY(before[0] != before[1]);

    const HeifGroupInsert grouped = insertHeifStereoGroup(span(plain), ids[0], ids[1]);
    QVERIFY2(grouped.ok(), qPrintable(grouped.problem));
    // The compression is lossy, but both sides decode the same coded bytes, so the pixels must
    // match exactly.
    QCOMPARE(decodeAll(grouped.file, ids), before);
    const HeifStereoGroup g = findHeifStereoGroup(span(grouped.file));
    QCOMPARE(int(g.kind), int(HeifStereoGroup::Kind::Pair));
    QCOMPARE(g.left, ids[0]);
    QCOMPARE(g.right, ids[1]);
}

namespace {

// The content of a file's first box of this type, after its header.
QByteArray firstBoxBody(const QByteArray& file, const char* type)
{
    // Looks for the four letters anywhere in the bytes instead of walking the boxes, so the type
    // must not turn up earlier by chance. A place below 4 covers both a type not found (-1) and
    // one with no room for a size in front of it.
    const qsizetype at = file.indexOf(type);
    if (at < 4)
        return {};
    const auto size = qsizetype(qFromBigEndian<quint32>(file.constData() + at - 4));
    return file.mid(at + 4, size - 8);
}

// Writes the fields of an SPS in turn, first bit the high bit of a byte.
class BitWriter {
public:
    void bits(std::uint64_t v, int n)
    {
        // Fields wider than 64 bits (a profile's 88) are zero past v's own bits.
        for (int i = n - 1; i >= 0; --i)
            bits_.push_back(i < 64 && ((v >> i) & 1u) != 0);
    }
    // Writes an unsigned Exp-Golomb code: v + 1 in binary, after as many zeros as it has bits
    // behind its first. For 0 that is the single bit 1, for 1 it is 010, and 1920 takes 10 zeros
    // and then the 11 bits of 1921.
    void ue(std::uint64_t v)
    {
        int length = 0;
        while ((v + 1) >> (length + 1))
            ++length;
        bits(0, length);
        bits(v + 1, length + 1);
    }
    // The bytes, the last one padded with zeros, with the 03 that keeps 00 00 from being
    // followed by a byte of 03 or less.
    QByteArray escaped() const
    {
        QByteArray raw((qsizetype(bits_.size()) + 7) / 8, '\0');
        for (std::size_t i = 0; i < bits_.size(); ++i)
            if (bits_[i])
                raw[qsizetype(i / 8)] = char(raw[qsizetype(i / 8)] | (0x80 >> (i % 8)));
        QByteArray out;
        int zeros = 0;
        for (const char c : raw) {
            // An added 03 ends the run of zeros, so the count starts again, and the byte being
            // written is then counted itself. Four zero bytes thus become 00 00 03 00 00.
            if (zeros >= 2 && uchar(c) <= 3) {
                out.append('\3');
                zeros = 0;
            }
            zeros = c == 0 ? zeros + 1 : 0;
            out.append(c);
        }
        return out;
    }

private:
    std::vector<bool> bits_;
};

// Which parts a sub-layer carries: a profile takes 88 bits and a level 8. A reader must skip just
// the parts present to reach the picture size.
struct SubLayer {
    bool profile = false;
    bool level = false;
};

// An SPS NAL unit (its header of type 33 first) of the coded size, with the sub-layers'
// profile and level present as asked; every other field zero, which makes runs of zero
// bytes that need escaping.
QByteArray sps(std::uint64_t width, std::uint64_t height, const std::vector<SubLayer>& subLayers, int chroma)
{
    // Bit fields up to the size follow in the order of the HEVC syntax. At most seven sub-layers
    // fit, as their number goes into 3 bits.
    BitWriter w;
    w.bits(0, 4);
    w.bits(subLayers.size(), 3);
    w.bits(1, 1);
    w.bits(0, 88);
    w.bits(0, 8);
    for (const SubLayer& s : subLayers) {
        w.bits(s.profile ? 1 : 0, 1);
        w.bits(s.level ? 1 : 0, 1);
    }
    // When there are sub-layers, their flag pairs are filled up to eight pairs, 16 bits in all.
    // With three of them, five pairs of zeros follow; with none, nothing is written.
    if (!subLayers.empty())
        for (std::size_t i = subLayers.size(); i < 8; ++i)
            w.bits(0, 2);
    for (const SubLayer& s : subLayers) {
        if (s.profile)
            w.bits(0, 88);
        if (s.level)
            w.bits(0x5a, 8);
    }
    w.ue(0);
    w.ue(std::uint64_t(chroma));
    // Chroma format 3 (4:4:4) has one more flag before the width. A reader that missed it would
    // start the width one bit early and get a wrong number.
    if (chroma == 3)
        w.bits(1, 1);
    w.ue(width);
    w.ue(height);
    w.bits(1, 1); // what follows, cut off: a decoder reads on, this reader needs no more
    // The two header bytes stay outside the escaping. The type is in the six bits after the first:
    // 0x42 shifted right by one is 33.
    return QByteArray("\x42\x01", 2) + w.escaped();
}

// An hvcC box's content holding a VPS-like unit, then the SPS.
QByteArray hvcC(const QByteArray& spsUnit)
{
    // 22 fixed bytes and the number of arrays come first. Each array then has a type byte, a
    // 16-bit count of units and, for each unit, a 16-bit length and its bytes. The other unit
    // comes first so that a reader has to step over an array to find the SPS.
    QByteArray c(22, '\0');
    c[0] = 1;
    c += be(2, 1);
    const QByteArray vps("\x40\x01\x0c\x01", 4);
    c += be(0x80 | 32, 1) + be(1, 2) + be(std::uint64_t(vps.size()), 2) + vps;
    c += be(0x80 | 33, 1) + be(1, 2) + be(std::uint64_t(spsUnit.size()), 2) + spsUnit;
    return c;
}

} // namespace

void TestHeifBoxes::codedSizeOfLibheifFile_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("codedWidth");
    QTest::addColumn<int>("codedHeight");
    // x265 codes whole blocks of 8 (its smallest coding unit), and libheif pads a side
    // shorter than 64 (one coding tree block) to 64; the conformance window crops them.
    QTest::newRow("64 x 48, padded to one block") << 64 << 48 << 64 << 64;
    QTest::newRow("33 x 17, padded") << 33 << 17 << 64 << 64;
    QTest::newRow("100 x 75, rounded up to 8") << 100 << 75 << 104 << 80;
    QTest::newRow("200 x 136, whole") << 200 << 136 << 200 << 136;
}

// Checks the same file at two levels: the size read straight from its first hvcC box, then the
// list of sizes found by starting from the primary item.
void TestHeifBoxes::codedSizeOfLibheifFile()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, codedWidth);
    QFETCH(int, codedHeight);
    const QByteArray file = test::makeHeif(test::heifTestPicture(width, height));
    QVERIFY(!file.isEmpty());
    const QByteArray config = firstBoxBody(file, "hvcC");
    const std::optional<HevcCodedSize> size = hevcCodedSize(span(config));
    QVERIFY(size);
    QCOMPARE(size->width, std::uint64_t(codedWidth));
    QCOMPARE(size->height, std::uint64_t(codedHeight));
    // libheif writes a picture it pads as a grid of one tile, whose output size is the
    // picture's: the primary is that grid, or else the file's one HEVC item.
    heif_context* c = heif_context_alloc();
    QCOMPARE(heif_context_read_from_memory_without_copy(c, file.constData(), std::size_t(file.size()), nullptr).code,
             heif_error_Ok);
    heif_item_id primary = 0;
    QCOMPARE(heif_context_get_primary_image_ID(c, &primary).code, heif_error_Ok);
    heif_context_free(c);
    const std::vector<HevcCodedSize> sizes = heifCodedSizes(span(file), primary);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
    for (const HevcCodedSize& s : sizes)
        got.push_back({s.width, s.height});
    std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;
    // A padded picture gives two sizes, the grid's output and then the tile's: 100 x 75 gives
    // (100, 75) and (104, 80). 200 x 136 needs no padding and gives one.
    if (codedWidth != width || codedHeight != height)
        expected.push_back({std::uint64_t(width), std::uint64_t(height)});
    expected.push_back({std::uint64_t(codedWidth), std::uint64_t(codedHeight)});
    QCOMPARE(got, expected);
}

void TestHeifBoxes::codedSizeOfHandMadeSps_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<bool>("read");
    QTest::addColumn<quint64>("width");
    QTest::addColumn<quint64>("height");
    const QByteArray plain = hvcC(sps(1920, 1080, {}, 1));
    // The three sub-layers have both parts, a level alone and a profile alone. The arrays start at
    // byte 23 and the SPS unit at byte 37, so the cuts below fall in the fixed part, at the first
    // array, in the first unit, early in the SPS, in the width and in the height.
    const QByteArray subLayers = hvcC(sps(29036, 25704, {{true, true}, {false, true}, {true, false}}, 1));
    QTest::newRow("no sub-layers") << plain << true << quint64(1920) << quint64(1080);
    QTest::newRow("three sub-layers, profiles and levels") << subLayers << true << quint64(29036) << quint64(25704);
    QTest::newRow("seven sub-layers, none present")
        << hvcC(sps(640, 480, std::vector<SubLayer>(7), 1)) << true << quint64(640) << quint64(480);
    QTest::newRow("4:4:4, separate colour planes flag")
        << hvcC(sps(4000, 3000, {{true, false}}, 3)) << true << quint64(4000) << quint64(3000);
    // The width is more than a signed 32-bit integer can hold, so the reader needs a wider or
    // unsigned type all the way.
    QTest::newRow("the largest size ue(v) of 32 zeros takes")
        << hvcC(sps(0xfffffffeULL, 1, {}, 1)) << true << quint64(0xfffffffeULL) << quint64(1);
    // Cut anywhere before the height is read: no size, never a wrong one.
    for (const qsizetype cut : {qsizetype(0), qsizetype(21), qsizetype(23), qsizetype(30), qsizetype(40),
                                subLayers.size() - 6, subLayers.size() - 3})
        QTest::newRow(qPrintable(QStringLiteral("cut to %1 bytes").arg(cut)))
            << subLayers.left(cut) << false << quint64(0) << quint64(0);
    QByteArray noSps = plain;
    // The place adds up to 32: 22 fixed bytes, the array count, 3 bytes of type and unit count, 2
    // of unit length and the 4 bytes of the first unit. That is the type byte of the second array.
    noSps[qsizetype(22 + 1 + 3 + 2 + 4)] = char(0x80 | 34); // the SPS array is a PPS's now
    QTest::newRow("no SPS array") << noSps << false << quint64(0) << quint64(0);
}

void TestHeifBoxes::codedSizeOfHandMadeSps()
{
    QFETCH(QByteArray, config);
    QFETCH(bool, read);
    QFETCH(quint64, width);
    QFETCH(quint64, height);
    const std::optional<HevcCodedSize> size = hevcCodedSize(span(config));
    QCOMPARE(bool(size), read);
    if (size) {
        QCOMPARE(size->width, width);
        QCOMPARE(size->height, height);
    }
}

namespace {

// An ipma entry: an item and its property indices, essential or not.
struct Association {
    std::uint32_t item;
    std::vector<std::pair<std::uint32_t, bool>> properties;
};

// Version 0 has 16-bit item IDs, later ones 32-bit. The lowest flag bit picks 16-bit property
// indices instead of 8-bit ones, and the top bit of an index says that the property is essential:
// index 1 becomes 0x81 or 0x8001. The flags aren't always zero, so fullBox can't be used.
QByteArray ipma(int version, bool wideIndices, const std::vector<Association>& entries)
{
    QByteArray body = be(std::uint64_t(version), 1) + be(wideIndices ? 1 : 0, 3) + be(entries.size(), 4);
    for (const Association& a : entries) {
        body += be(a.item, version < 1 ? 2 : 4) + be(a.properties.size(), 1);
        for (const auto& [index, essential] : a.properties)
            body += be(index | (essential ? (wideIndices ? 0x8000u : 0x80u) : 0u), wideIndices ? 2 : 1);
    }
    return box("ipma", body);
}

// Items 1 and 2 of coded sizes 1920 x 1080 and 640 x 480, property 2 an ispe between them.
QByteArray twoItemFile(const QByteArray& ipmaBox)
{
    // ipma counts the properties in ipco from 1, in the order they stand here. The ispe's 64 x 48
    // is neither coded size, so it would show at once if a reader took property 2 for a size or
    // left it out of the count.
    const QByteArray ipco = box("hvcC", hvcC(sps(1920, 1080, {}, 1))) + fullBox("ispe", 0, be(64, 4) + be(48, 4))
        + box("hvcC", hvcC(sps(640, 480, {{true, true}}, 1)));
    return ftyp() + meta(iinf({1, 2}) + box("iprp", box("ipco", ipco) + ipmaBox)) + box("mdat", QByteArray(4, '\0'));
}

} // namespace

void TestHeifBoxes::codedSizesOfItems_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<quint32>("item");
    QTest::addColumn<QList<quint64>>("sizes"); // width, height, width, height, ...
    const QByteArray narrow = twoItemFile(ipma(0, false, {{1, {{1, true}, {2, false}}}, {2, {{3, true}}}}));
    // The entries stand in the reverse order of the item IDs, and item 2 has its ispe ahead of its
    // hvcC. A reader that went by position would pick the wrong size.
    const QByteArray wide = twoItemFile(ipma(1, true, {{2, {{2, false}, {1, true}}}, {1, {{3, false}}}}));
    QTest::newRow("version 0, 8-bit indices, item 1") << narrow << 1u << QList<quint64>{1920, 1080};
    QTest::newRow("version 0, 8-bit indices, item 2") << narrow << 2u << QList<quint64>{640, 480};
    QTest::newRow("version 1, 16-bit indices, item 2") << wide << 2u << QList<quint64>{1920, 1080};
    QTest::newRow("version 1, 16-bit indices, item 1") << wide << 1u << QList<quint64>{640, 480};
    // Item 7 has no entry in ipma, so there is no configuration to choose by, and the sizes of
    // both hvcC boxes are expected in file order.
    QTest::newRow("an item of no hvcC: every one") << narrow << 7u << QList<quint64>{1920, 1080, 640, 480};
    // The last byte, the property index, is dropped and the box's size lowered by one to match.
    // The boxes around it stay well formed, while the entry still promises one property; the
    // answer is an empty list, not every hvcC.
    const QByteArray cut = ipma(0, false, {{1, {{1, true}}}});
    QTest::newRow("ipma cut short") << twoItemFile(
        cut.left(cut.size() - 1).replace(0, 4, be(std::uint64_t(cut.size() - 1), 4)))
                                    << 1u << QList<quint64>{};
    QTest::newRow("no meta") << ftyp() << 1u << QList<quint64>{};
}

void TestHeifBoxes::codedSizesOfItems()
{
    QFETCH(QByteArray, file);
    QFETCH(quint32, item);
    QFETCH(QList<quint64>, sizes);
    QList<quint64> got;
    for (const HevcCodedSize& s : heifCodedSizes(span(file), item))
        got << s.width << s.height;
    QCOMPARE(got, sizes);
}

// Nothing here needs a window, so the tests run on a core application without the GUI.
QTEST_GUILESS_MAIN(TestHeifBoxes)
#include "tst_heif_boxes.moc"
