// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF-style directories (IFDs) as EXIF blocks and the multi-picture index of an MPO hold
// them: a byte-order mark ("II*\0" little-endian, "MM\0*" big-endian), the offset of the
// first directory, then directories of 12-byte entries. Every offset counts from the mark
// and every read is checked against the bytes given, so a lying offset or count ends a
// parse instead of reading past the block.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/formats/bytes.h"

namespace duo {

// One directory entry. Values of up to four bytes sit in the entry itself, at valueAt;
// larger ones lie at the offset that field holds.
struct TiffEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::size_t valueAt = 0; // where the entry's 4-byte value field starts
};

struct TiffDirectory {
    std::vector<TiffEntry> entries; // those that lie within the block, in their order
    bool complete = false;          // every entry the count promises lies within the block
    std::uint32_t next = 0;         // the following directory's offset; 0 for none or unreadable
    [[nodiscard]] const TiffEntry* find(std::uint16_t tag) const;
};

inline constexpr std::uint16_t TiffShort = 3;
inline constexpr std::uint16_t TiffLong = 4;
inline constexpr std::uint16_t TiffUndefined = 7; // bytes of the tag's own meaning
inline constexpr std::uint16_t TiffIfd = 13;      // a LONG that is the offset of a directory

// The directories of a block whose structure holds (see TiffBlock::soundDirectories).
struct TiffDirectories {
    std::vector<TiffDirectory> chain;  // the first directory and those its next offsets link, in order
    std::vector<TiffDirectory> linked; // those the pointer tags name, in the order they were reached
};

class TiffBlock {
public:
    // The block that starts with a byte-order mark and the number 42; none otherwise, or
    // when it is shorter than its 8-byte header.
    [[nodiscard]] static std::optional<TiffBlock> open(ByteSpan bytes);

    [[nodiscard]] bool littleEndian() const { return little_; }
    [[nodiscard]] std::size_t size() const { return d_.size(); }
    // True when bytes [at, at + n) lie within the block.
    [[nodiscard]] bool has(std::uint64_t at, std::uint64_t n) const { return at <= d_.size() && n <= d_.size() - at; }
    // The value at offset in the block's byte order; 0 when the bytes are not all there.
    [[nodiscard]] std::uint16_t u16(std::uint64_t at) const;
    [[nodiscard]] std::uint32_t u32(std::uint64_t at) const;
    [[nodiscard]] std::uint32_t firstDirectory() const { return u32(4); }

    // The directory at offset; none when not even its entry count lies within the block.
    [[nodiscard]] std::optional<TiffDirectory> directory(std::uint64_t at) const;
    // An entry's value as one SHORT or one LONG: none when its type or count differ.
    [[nodiscard]] std::optional<std::uint32_t> shortValue(const TiffEntry& e) const;
    [[nodiscard]] std::optional<std::uint32_t> longValue(const TiffEntry& e) const;

    // Every directory of the block, when its structure holds: the chain from the first
    // directory through the next offsets, and every directory a tag of pointerTags names
    // (one LONG or IFD value), wherever it stands. Each must lie whole within the block and
    // share no byte with another (a second visit is a loop), hold at most MaxDirectoryEntries entries,
    // and every entry must have a known type and a value that lies within the block. None
    // otherwise: a reader that trusts such a block reads past its end or for ever, and
    // exiftool rejects it.
    [[nodiscard]] std::optional<TiffDirectories> soundDirectories(std::span<const std::uint16_t> pointerTags) const;
    // The bytes an entry's value takes (count times its type's size); 0 for an unknown type.
    [[nodiscard]] static std::uint64_t valueBytes(const TiffEntry& e);
    // Where the entry's value lies: in the entry itself when it takes up to four bytes.
    [[nodiscard]] std::uint64_t valueOffset(const TiffEntry& e) const
    {
        return valueBytes(e) <= 4 ? e.valueAt : u32(e.valueAt);
    }

    // An EXIF directory holds a few dozen entries (the standard defines fewer than 200 tags
    // across all of them); thousands mean a count read from the wrong place.
    static constexpr std::uint32_t MaxDirectoryEntries = 1000;
    // EXIF has two chained directories and three linked ones; a multi-picture index two.
    static constexpr std::size_t MaxDirectories = 64;

private:
    TiffBlock(ByteSpan d, bool little) : d_(d), little_(little) {}
    ByteSpan d_;
    bool little_ = false;
};

} // namespace duo
