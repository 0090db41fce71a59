// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/tiffdir.h"

#include <algorithm>

namespace duo {

const TiffEntry* TiffDirectory::find(std::uint16_t tag) const
{
    for (const TiffEntry& e : entries)
        if (e.tag == tag)
            return &e;
    return nullptr;
}

std::optional<TiffBlock> TiffBlock::open(ByteSpan bytes)
{
    if (bytes.size() < 8)
        return std::nullopt;
    bool little = false;
    if (bytes[0] == 'I' && bytes[1] == 'I')
        little = true;
    else if (!(bytes[0] == 'M' && bytes[1] == 'M'))
        return std::nullopt;
    const TiffBlock block(bytes, little);
    if (block.u16(2) != 42)
        return std::nullopt;
    return block;
}

std::uint16_t TiffBlock::u16(std::uint64_t at) const
{
    if (!has(at, 2))
        return 0;
    const unsigned char* p = d_.data() + at;
    return std::uint16_t(little_ ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]));
}

std::uint32_t TiffBlock::u32(std::uint64_t at) const
{
    if (!has(at, 4))
        return 0;
    const std::uint32_t hi = u16(at + (little_ ? 2 : 0));
    const std::uint32_t lo = u16(at + (little_ ? 0 : 2));
    return (hi << 16) | lo;
}

std::optional<TiffDirectory> TiffBlock::directory(std::uint64_t at) const
{
    if (!has(at, 2))
        return std::nullopt;
    TiffDirectory dir;
    const std::uint32_t count = u16(at);
    const std::uint64_t first = at + 2;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t e = first + 12 * std::uint64_t(i);
        if (!has(e, 12))
            return dir;
        dir.entries.push_back({u16(e), u16(e + 2), u32(e + 4), std::size_t(e + 8)});
    }
    dir.complete = true;
    dir.next = u32(first + 12 * std::uint64_t(count));
    return dir;
}

std::optional<std::uint32_t> TiffBlock::shortValue(const TiffEntry& e) const
{
    if (e.type != TiffShort || e.count != 1)
        return std::nullopt;
    return u16(e.valueAt);
}

std::optional<std::uint32_t> TiffBlock::longValue(const TiffEntry& e) const
{
    if (e.type != TiffLong || e.count != 1)
        return std::nullopt;
    return u32(e.valueAt);
}

std::uint64_t TiffBlock::valueBytes(const TiffEntry& e)
{
    // BYTE, ASCII, SHORT, LONG, RATIONAL, SBYTE, UNDEFINED, SSHORT, SLONG, SRATIONAL, FLOAT,
    // DOUBLE, IFD.
    static constexpr std::uint8_t Size[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    if (e.type >= std::size(Size))
        return 0;
    return std::uint64_t(Size[e.type]) * e.count;
}

std::optional<TiffDirectories> TiffBlock::soundDirectories(std::span<const std::uint16_t> pointerTags) const
{
    TiffDirectories out;
    // Where each directory lies, from its count to its next offset. Two that share a byte are
    // one seen twice (a loop) or one inside the other, where a write to one entry (the
    // orientation made upright) rewrites the other's links.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    // A directory at offset, checked whole; none when it is damaged or meets another.
    auto take = [&](std::uint32_t at) -> std::optional<TiffDirectory> {
        if (at < 8 || spans.size() >= MaxDirectories)
            return std::nullopt;
        std::optional<TiffDirectory> dir = directory(at);
        if (!dir || !dir->complete || dir->entries.size() > MaxDirectoryEntries)
            return std::nullopt;
        const std::uint64_t end = std::uint64_t(at) + 2 + 12 * std::uint64_t(dir->entries.size()) + 4;
        if (!has(at, end - at))
            return std::nullopt;
        for (const auto& [from, to] : spans)
            if (at < to && from < end)
                return std::nullopt;
        spans.emplace_back(at, end);
        for (const TiffEntry& e : dir->entries) {
            if (e.type == 0 || e.type > TiffIfd || !has(valueOffset(e), valueBytes(e)))
                return std::nullopt;
        }
        return dir;
    };
    std::vector<std::uint32_t> pending;
    auto pointers = [&](const TiffDirectory& dir) {
        for (const TiffEntry& e : dir.entries)
            if (std::find(pointerTags.begin(), pointerTags.end(), e.tag) != pointerTags.end()) {
                if ((e.type != TiffLong && e.type != TiffIfd) || e.count != 1)
                    return false;
                pending.push_back(u32(e.valueAt));
            }
        return true;
    };
    for (std::uint32_t at = firstDirectory();;) {
        std::optional<TiffDirectory> dir = take(at);
        if (!dir || !pointers(*dir))
            return std::nullopt;
        at = dir->next;
        out.chain.push_back(std::move(*dir));
        if (at == 0)
            break;
    }
    // The linked directories' own next offsets link nothing (EXIF leaves them 0, and readers
    // do not follow them).
    while (!pending.empty()) {
        const std::uint32_t at = pending.back();
        pending.pop_back();
        std::optional<TiffDirectory> dir = take(at);
        if (!dir || !pointers(*dir))
            return std::nullopt;
        out.linked.push_back(std::move(*dir));
    }
    return out;
}

} // namespace duo
