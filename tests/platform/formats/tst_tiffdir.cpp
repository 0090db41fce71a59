// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of TIFF-style directories that the EXIF orientation and the MPO index share:
// values in either byte order, directories cut short or placed outside the block, and the
// EXIF orientation read through it.

#include <QByteArray>
#include <QTest>

#include "platform/formats/orientation.h"
#include "platform/formats/tiffdir.h"

using namespace duo;

namespace {

// Takes the low 16 bits of v and drops the rest. Writing byte by byte keeps the result independent
// of the host's own order: 0x0112 becomes 12 01 when little is set and 01 12 otherwise.
void put16(QByteArray& b, std::uint32_t v, bool little)
{
    const char lo = char(v & 0xff), hi = char((v >> 8) & 0xff);
    b.append(little ? lo : hi);
    b.append(little ? hi : lo);
}

void put32(QByteArray& b, std::uint32_t v, bool little)
{
    // Both the halves and the bytes within them change places, so 0x01020304 goes out as 04 03 02
    // 01 in little-endian order and as 01 02 03 04 in big-endian order.
    put16(b, little ? v & 0xffff : v >> 16, little);
    put16(b, little ? v >> 16 : v & 0xffff, little);
}

// One directory entry, twelve bytes once written: tag, type, count and a four-byte value field.
// The value is written as given, even where the type and count make it an offset; block() does not
// check that it points anywhere.
struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
};

// A block with one directory at offset 8 holding entries, then the next directory's offset.
QByteArray block(bool little, const QList<Entry>& entries, std::uint32_t next = 0)
{
    QByteArray b(little ? "II" : "MM");
    put16(b, 42, little);
    // Offset 8 is the first byte after the header (two for the order, two for 42, four for this
    // offset), so the directory must follow at once.
    put32(b, 8, little);
    put16(b, std::uint32_t(entries.size()), little);
    for (const Entry& e : entries) {
        put16(b, e.tag, little);
        put16(b, e.type, little);
        put32(b, e.count, little);
        if (e.type == TiffShort && e.count == 1) { // a SHORT sits in the field's first two bytes
            put16(b, e.value, little);
            put16(b, 0, little);
        } else {
            put32(b, e.value, little);
        }
    }
    put32(b, next, little);
    return b;
}

// Hands on the address and size of b's own storage without copying, so b has to stay alive and
// unchanged while the bytes are being read.
ByteSpan span(const QByteArray& b)
{
    return {reinterpret_cast<const unsigned char*>(b.constData()), std::size_t(b.size())};
}

} // namespace

// Qt's meta-type system needs this for the QList<Entry> test column, and the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Entry)

class tst_TiffDir : public QObject {
    Q_OBJECT
private slots:
    void readsInEitherOrder_data();
    void readsInEitherOrder();
    void refusesWhatLies_data();
    void refusesWhatLies();
    void cutDirectoryKeepsWhatFits();
    void orientationThroughIt_data();
    void orientationThroughIt();
};

void tst_TiffDir::readsInEitherOrder_data()
{
    QTest::addColumn<bool>("little");
    QTest::newRow("big-endian") << false;
    QTest::newRow("little-endian") << true;
}

void tst_TiffDir::readsInEitherOrder()
{
    QFETCH(bool, little);
    const QByteArray b =
        block(little, {{0x0112, TiffShort, 1, 6}, {0xB001, TiffLong, 1, 0x01020304u}, {0xB002, 7, 32, 50}}, 0x1234);
    const auto tiff = TiffBlock::open(span(b));
    QVERIFY(tiff);
    QCOMPARE(tiff->littleEndian(), little);
    QCOMPARE(tiff->firstDirectory(), 8u);
    const auto dir = tiff->directory(tiff->firstDirectory());
    QVERIFY(dir && dir->complete);
    QCOMPARE(dir->entries.size(), std::size_t(3));
    QCOMPARE(dir->next, 0x1234u);
    const TiffEntry* orientation = dir->find(0x0112);
    QVERIFY(orientation);
    QCOMPARE(tiff->shortValue(*orientation), std::optional<std::uint32_t>(6));
    QCOMPARE(tiff->longValue(*orientation), std::nullopt); // a SHORT is no LONG
    const TiffEntry* count = dir->find(0xB001);
    QVERIFY(count);
    QCOMPARE(tiff->longValue(*count), std::optional<std::uint32_t>(0x01020304u));
    const TiffEntry* list = dir->find(0xB002);
    QVERIFY(list);
    QCOMPARE(list->type, 7);
    QCOMPARE(list->count, 32u);
    // valueAt is the position of the value field itself, so reading there gives the stored 50, not
    // the data 50 would lead to. The block is exactly 8 + 2 + 3 * 12 + 4 = 50 bytes long, so that
    // offset is already past its end.
    QCOMPARE(tiff->u32(list->valueAt), 50u);
    QVERIFY(!dir->find(0x0100));
    // Past the end every read is 0, never a read outside the bytes.
    QCOMPARE(tiff->u32(std::uint64_t(b.size()) - 2), 0u);
    QVERIFY(!tiff->has(std::uint64_t(b.size()) - 2, 4));
    // The largest offset plus 1 wraps round to 0, so a bounds check that simply added the two
    // would wrongly accept it.
    QVERIFY(!tiff->has(~std::uint64_t(0), 1));
}

void tst_TiffDir::refusesWhatLies_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Opening judges only the eight header bytes. Rows with true have a sound header and must fail
    // later, when the directory is asked for.
    QTest::addColumn<bool>("opens");
    const QByteArray good = block(false, {{0x0112, TiffShort, 1, 1}});
    QByteArray b = good;
    b[0] = 'X';
    QTest::newRow("unknown byte order") << b << false;
    b = good;
    // In the big-endian block the low byte of 42 is the fourth byte.
    b[3] = 43;
    QTest::newRow("not 42") << b << false;
    QTest::newRow("shorter than the header") << good.left(7) << false;
    b = good;
    b[7] = char(0xf0); // the directory far past the end
    QTest::newRow("directory outside the block") << b << true;
    QTest::newRow("directory count cut off") << good.left(9) << true;
}

void tst_TiffDir::refusesWhatLies()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, opens);
    const auto tiff = TiffBlock::open(span(bytes));
    QCOMPARE(bool(tiff), opens);
    if (tiff)
        QVERIFY(!tiff->directory(tiff->firstDirectory()));
}

void tst_TiffDir::cutDirectoryKeepsWhatFits()
{
    // A count of three entries with only one and a half there.
    const QByteArray whole =
        block(true, {{0x0112, TiffShort, 1, 3}, {0x0100, TiffLong, 1, 9}, {0x0101, TiffLong, 1, 9}});
    // The header, the count, one whole entry and six of the next entry's twelve bytes: 28 in all.
    const QByteArray cut = whole.left(8 + 2 + 12 + 6);
    const auto tiff = TiffBlock::open(span(cut));
    QVERIFY(tiff);
    const auto dir = tiff->directory(8);
    QVERIFY(dir);
    QVERIFY(!dir->complete);
    QCOMPARE(dir->entries.size(), std::size_t(1));
    // The next offset would stand at 8 + 2 + 36 = 46, past the cut, so it reads as 0, which also
    // means that no directory follows.
    QCOMPARE(dir->next, 0u);
    QCOMPARE(tiff->shortValue(dir->entries[0]), std::optional<std::uint32_t>(3));
}

void tst_TiffDir::orientationThroughIt_data()
{
    QTest::addColumn<bool>("little");
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<int>("expected");
    for (const bool little : {false, true}) {
        const char* order = little ? "little-endian" : "big-endian";
        QTest::addRow("turned clockwise, %s", order)
            << little << QList<Entry>{{0x0100, TiffLong, 1, 640}, {0x0112, TiffShort, 1, 6}} << 6;
        QTest::addRow("transversed, %s", order) << little << QList<Entry>{{0x0112, TiffShort, 1, 7}} << 7;
        QTest::addRow("out of range, %s", order) << little << QList<Entry>{{0x0112, TiffShort, 1, 9}} << 1;
        QTest::addRow("as a LONG, %s", order) << little << QList<Entry>{{0x0112, TiffLong, 1, 6}} << 1;
        // With a count of 2 block() writes the value as four bytes, so the little-endian row does
        // begin with a valid 6; the answer must still be 1.
        QTest::addRow("two values, %s", order) << little << QList<Entry>{{0x0112, TiffShort, 2, 6}} << 1;
        QTest::addRow("no orientation, %s", order) << little << QList<Entry>{{0x0100, TiffLong, 1, 640}} << 1;
    }
}

void tst_TiffDir::orientationThroughIt()
{
    QFETCH(bool, little);
    QFETCH(QList<Entry>, entries);
    QFETCH(int, expected);
    // The explicit length keeps the two zero bytes, at which a plain C string would end. Offsets
    // inside the block count from after these six bytes.
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + block(little, entries);
    QCOMPARE(exifOrientation(span(app1)), expected);
    QCOMPARE(exifOrientation(span(app1.left(6 + 8 + 2 + 6))), 1); // the first entry cut short
}

QTEST_GUILESS_MAIN(tst_TiffDir)
#include "tst_tiffdir.moc"
