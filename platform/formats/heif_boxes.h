// SPDX-License-Identifier: GPL-3.0-or-later
// The few ISO BMFF boxes of a HEIF file that libheif 1.15 neither reads nor writes: the
// entity groups (`grpl`) of the top-level `meta` box, whose `ster` group makes two pictures a
// stereo pair, read from a file's bytes and added to a file that libheif wrote; and the
// coded size of a HEVC item's sequence parameter set, which libheif 1.15 hands to its decoder
// unchecked, and the output size of a grid item, which it allocates unchecked.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "platform/formats/bytes.h"

namespace duo {

// A box type as its four characters read, first character in the high byte.
[[nodiscard]] constexpr std::uint32_t boxType(const char (&name)[5])
{
    return (std::uint32_t(std::uint8_t(name[0])) << 24) | (std::uint32_t(std::uint8_t(name[1])) << 16)
        | (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}

// One EntityToGroupBox of `grpl`: its type (`ster`, `altr`, ...), its group_id and entities.
struct HeifEntityGroup {
    std::uint32_t type = 0;
    std::uint32_t id = 0;
    std::vector<std::uint32_t> entities;
};

// What the top-level `meta` box says of the file's items and groups.
struct HeifLayout {
    std::vector<std::uint32_t> items;    // every item_ID of `iinf`, in its order
    std::vector<HeifEntityGroup> groups; // every group of `grpl` (none without one)
    // Empty when the boxes up to and inside `meta` were read; else what is damaged, the
    // "(...)" of reason::damaged. A box past the end, a size smaller than its header or a
    // group whose entities run past its box are damage, never read around.
    QString problem;
    [[nodiscard]] bool ok() const { return problem.isEmpty(); }
};

[[nodiscard]] HeifLayout readHeifLayout(ByteSpan file);

// What a file's `ster` group makes of it.
struct HeifStereoGroup {
    enum class Kind {
        None,    // no `ster` group: the file is its primary picture
        Pair,    // left and right are the item IDs of the two views
        Damaged, // a layout or a group that cannot be trusted: problem says why
    };
    Kind kind = Kind::None;
    std::uint32_t left = 0;  // the group's first entity
    std::uint32_t right = 0; // its second
    QString problem;
};

// The first `ster` group of the file: a pair when it names two different items the file
// holds; Damaged when the layout is damaged or the group names other than two items, or items
// that are not there (a damaged group makes no pair, so no picture is taken for an eye it is
// not).
[[nodiscard]] HeifStereoGroup findHeifStereoGroup(ByteSpan file);

struct HeifGroupInsert {
    QByteArray file;
    QString problem; // empty when file holds the result
    [[nodiscard]] bool ok() const { return problem.isEmpty(); }
};

// file with a `grpl` box holding one `ster` group of left and right (item IDs it holds)
// appended to its `meta` box, and the offsets of `iloc` that point past the insertion moved by
// the box's size. Refused (problem set, nothing written) on a layout it cannot fix safely: no
// or more than one `meta`, a `grpl` already there, a movie box, an `iloc` version or field
// size it does not know, data that straddles the insertion point, an offset that would no
// longer fit its field.
[[nodiscard]] HeifGroupInsert insertHeifStereoGroup(ByteSpan file, std::uint32_t left, std::uint32_t right);

// The luma size of a HEVC coded picture, before the conformance window crops it.
struct HevcCodedSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// The coded size the first sequence parameter set of a HEVC decoder configuration (the
// content of an `hvcC` box, after its header) declares; none where it holds no SPS or one
// cut short.
[[nodiscard]] std::optional<HevcCodedSize> hevcCodedSize(ByteSpan hvcC);

// The sizes that decoding item itemId makes libheif 1.15 allocate before it checks them
// against the header: a grid item's output size (from its own data), and the coded sizes of
// the HEVC configurations it feeds the decoder, the `hvcC` associated with it by `ipma` or,
// for an item with none (a grid, whose tiles carry them), every `hvcC` of the file. Empty
// where the boxes cannot be read or say none: the decoder judges those files.
[[nodiscard]] std::vector<HevcCodedSize> heifCodedSizes(ByteSpan file, std::uint32_t itemId);

} // namespace duo
