// SPDX-License-Identifier: GPL-3.0-or-later
// Bounds-checked little-endian reads over a span of bytes, for the picture readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace duo {

using ByteSpan = std::span<const unsigned char>;

// The value at offset, or 0 when the bytes are not all there.
[[nodiscard]] inline std::uint16_t le16At(ByteSpan d, std::size_t at)
{
    if (at > d.size() || d.size() - at < 2)
        return 0;
    return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}

[[nodiscard]] inline std::uint32_t le32At(ByteSpan d, std::size_t at)
{
    if (at > d.size() || d.size() - at < 4)
        return 0;
    return std::uint32_t(d[at]) | (std::uint32_t(d[at + 1]) << 8) | (std::uint32_t(d[at + 2]) << 16)
        | (std::uint32_t(d[at + 3]) << 24);
}

// Reads one field after another. A read past the end returns 0 and marks the reader failed,
// so a whole structure can be read and judged once.
class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(ByteSpan data) : d_(data) {}
    ByteReader(const unsigned char* data, std::size_t size) : d_(data, size) {}

    [[nodiscard]] std::size_t remaining() const { return d_.size() - at_; }
    [[nodiscard]] std::size_t position() const { return at_; }
    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] const unsigned char* here() const { return d_.data() + at_; }
    // The unread bytes.
    [[nodiscard]] ByteSpan rest() const { return d_.subspan(at_); }

    // True when n more bytes are there; else the reader is failed.
    bool need(std::size_t n)
    {
        if (n > remaining())
            ok_ = false;
        return ok_;
    }
    std::uint8_t u8()
    {
        if (!need(1))
            return 0;
        return d_[at_++];
    }
    std::uint16_t u16()
    {
        if (!need(2))
            return 0;
        const std::uint16_t v = le16At(d_, at_);
        at_ += 2;
        return v;
    }
    std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32()
    {
        if (!need(4))
            return 0;
        const std::uint32_t v = le32At(d_, at_);
        at_ += 4;
        return v;
    }
    std::int32_t s32() { return static_cast<std::int32_t>(u32()); }
    void skip(std::size_t n)
    {
        if (need(n))
            at_ += n;
    }
    // A reader over the next n bytes, which this one then skips; a failed, empty one when
    // they are not there.
    ByteReader sub(std::size_t n)
    {
        if (!need(n)) {
            ByteReader none;
            none.ok_ = false;
            return none;
        }
        ByteReader r(d_.subspan(at_, n));
        at_ += n;
        return r;
    }

private:
    ByteSpan d_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

} // namespace duo
