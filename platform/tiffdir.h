// TIFF-style directories (IFDs) as EXIF blocks and the multi-picture index of an MPO hold
// them: a byte-order mark ("II*\0" little-endian, "MM\0*" big-endian), the offset of the
// first directory, then directories of 12-byte entries. Every offset counts from the mark
// and every read is checked against the bytes given, so a lying offset or count ends a
// parse instead of reading past the block.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/bytes.h"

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

private:
    TiffBlock(ByteSpan d, bool little) : d_(d), little_(little) {}
    ByteSpan d_;
    bool little_ = false;
};

} // namespace duo
