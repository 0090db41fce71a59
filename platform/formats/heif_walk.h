// SPDX-License-Identifier: GPL-3.0-or-later
// The walk over an ISO BMFF file's boxes that the HEIF box reader, the stereo group's writer
// and the size checks share: box headers, bounds-checked fields and the `iloc` item locations.
// For platform/formats/heif_boxes*.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

#include "platform/formats/heif_boxes.h"

namespace duo::heif_walk {

// Big-endian, as every BMFF field is. The caller has checked that the bytes are there.
inline std::uint64_t beAt(ByteSpan d, std::size_t at, std::size_t bytes)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        v = (v << 8) | d[at + i];
    return v;
}

inline void putBe(QByteArray& d, std::size_t at, std::size_t bytes, std::uint64_t v)
{
    for (std::size_t i = bytes; i-- > 0;) {
        d[qsizetype(at + i)] = char(v & 0xff);
        v >>= 8;
    }
}

inline QString typeName(std::uint32_t type)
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
inline bool readBox(ByteSpan d, std::size_t at, std::size_t end, Box& box, QString& problem)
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
inline bool fullBoxVersion(ByteSpan d, const Box& box, std::uint8_t& version, QString& problem)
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

inline bool fieldSize(std::uint64_t bytes)
{
    return bytes == 0 || bytes == 4 || bytes == 8;
}

inline bool readIloc(ByteSpan d, const Box& iloc, std::vector<IlocItem>& items, QString& problem)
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

} // namespace duo::heif_walk
