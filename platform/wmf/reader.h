// Internal to the metafile player: a bounds-checked reader of record parameters, and the
// damage a record reports.
#pragma once

#include <cstdint>

#include <QRgb>
#include <QString>

namespace duo::wmf {

// Little-endian reads over a byte range. A read past the end returns 0 and marks the
// reader failed, so a record can be read in full and judged once.
class Reader {
public:
    Reader() = default;
    Reader(const unsigned char* data, qsizetype size) : p_(data), n_(size) {}

    [[nodiscard]] qsizetype remaining() const { return n_ - at_; }
    [[nodiscard]] qsizetype position() const { return at_; }
    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] const unsigned char* here() const { return p_ + at_; }

    // True when n more bytes are there; else the reader is failed.
    bool need(qsizetype n)
    {
        if (n < 0 || n > remaining())
            ok_ = false;
        return ok_;
    }
    std::uint8_t u8()
    {
        if (!need(1))
            return 0;
        return p_[at_++];
    }
    std::uint16_t u16()
    {
        if (!need(2))
            return 0;
        const auto v = static_cast<std::uint16_t>(p_[at_] | (p_[at_ + 1] << 8));
        at_ += 2;
        return v;
    }
    std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32()
    {
        const std::uint32_t lo = u16();
        const std::uint32_t hi = u16();
        return lo | (hi << 16);
    }
    std::int32_t s32() { return static_cast<std::int32_t>(u32()); }
    void skip(qsizetype n)
    {
        if (need(n))
            at_ += n;
    }
    // A reader over the next n bytes, which this one then skips.
    Reader sub(qsizetype n)
    {
        if (!need(n))
            return Reader(p_, 0).failed();
        Reader r(p_ + at_, n);
        at_ += n;
        return r;
    }

private:
    Reader failed()
    {
        ok_ = false;
        return *this;
    }
    const unsigned char* p_ = nullptr;
    qsizetype n_ = 0;
    qsizetype at_ = 0;
    bool ok_ = true;
};

// A colour as records store it: red, green, blue, one reserved byte.
[[nodiscard]] inline QRgb colorRef(Reader& r)
{
    const int red = r.u8();
    const int green = r.u8();
    const int blue = r.u8();
    r.u8();
    return qRgb(red, green, blue);
}

// Thrown by a record that makes the file unplayable; what ends the sentence "the file is
// damaged (...)".
struct Damage {
    QString what;
};

} // namespace duo::wmf
