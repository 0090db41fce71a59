// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/giffile.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/picture/raster_alloc.h"

namespace duo {

namespace {

constexpr int MaxCodeBits = 12;
constexpr int MaxCodes = 1 << MaxCodeBits;

QString endsEarly()
{
    return reason::damaged(QStringLiteral("it ends before the picture data does"));
}

using Palette = std::array<QRgb, 256>;

// Reads a colour table of 2^(bits + 1) entries; false when the file ends in it.
bool readPalette(ByteReader& r, unsigned bits, Palette& out, int& entries)
{
    entries = 2 << bits;
    if (!r.need(std::size_t(entries) * 3))
        return false;
    for (int i = 0; i < entries; ++i) {
        const int red = r.u8();
        const int g = r.u8();
        const int b = r.u8();
        out[std::size_t(i)] = qRgb(red, g, b);
    }
    return true;
}

// Skips data sub-blocks up to and including the empty one; false when the file ends first.
bool skipSubBlocks(ByteReader& r)
{
    for (;;) {
        const unsigned n = r.u8();
        if (!r.ok())
            return false;
        if (n == 0)
            return true;
        r.skip(n);
        if (!r.ok())
            return false;
    }
}

// The order in which rows arrive: straight, or in the four interlace passes.
class RowOrder {
public:
    RowOrder(int height, bool interlaced) : h_(height), interlaced_(interlaced) {}
    // The row of the n-th decoded line.
    [[nodiscard]] int next()
    {
        const int row = y_;
        if (!interlaced_) {
            ++y_;
            return row;
        }
        static constexpr int Start[4] = {0, 4, 2, 1};
        static constexpr int Step[4] = {8, 8, 4, 2};
        y_ += Step[pass_];
        while (pass_ < 3 && y_ >= h_) {
            ++pass_;
            y_ = Start[pass_];
        }
        return row;
    }

private:
    int h_;
    bool interlaced_;
    int pass_ = 0;
    int y_ = 0;
};

// The first picture's place on the screen and its colours.
struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int transparent = -1;
    const Palette* palette = nullptr;
    int entries = 0;
};

// Decodes the LZW data in the sub-blocks at r (after the minimum code size) onto canvas.
// Returns an empty string when every pixel of the frame came, else the reason.
QString decodeImage(ByteReader& r, int minCodeSize, const Frame& f, QImage& canvas)
{
    if (minCodeSize < 1 || minCodeSize > 11)
        return reason::damaged(QStringLiteral("its picture data has a code size of %1").arg(minCodeSize));
    const std::int64_t total = std::int64_t(f.width) * f.height;
    std::int64_t done = 0;
    RowOrder rows(f.height, f.interlaced);
    int x = 0;
    QRgb* line = nullptr;
    auto put = [&](unsigned index) {
        if (done >= total)
            return; // pixels past the frame: dropped, as other readers do
        if (x == 0)
            line = reinterpret_cast<QRgb*>(canvas.scanLine(f.top + rows.next())) + f.left;
        // The transparent colour is alpha 0, which over black (platform/formats/overblack.h) is the
        // canvas's own black.
        if (int(index) != f.transparent)
            line[x] = index < unsigned(f.entries) ? (*f.palette)[index] : qRgb(0, 0, 0);
        if (++x == f.width)
            x = 0;
        ++done;
    };

    const unsigned clear = 1u << minCodeSize;
    const unsigned end = clear + 1;
    std::vector<std::uint16_t> prefix(MaxCodes);
    std::vector<std::uint8_t> suffix(MaxCodes);
    std::vector<std::uint8_t> stack(MaxCodes + 1);
    for (unsigned i = 0; i < clear; ++i)
        suffix[i] = std::uint8_t(i);
    int codeBits = minCodeSize + 1;
    unsigned next = clear + 2;
    int previous = -1;
    std::uint8_t firstOfPrevious = 0;

    std::uint32_t bitBuffer = 0;
    int bitCount = 0;
    unsigned blockLeft = 0;
    bool blocksEnded = false;
    bool sawEnd = false;
    while (done < total || !sawEnd) {
        // Fill the bit buffer from the sub-blocks.
        while (bitCount < codeBits && !blocksEnded) {
            if (blockLeft == 0) {
                blockLeft = r.u8();
                if (!r.ok())
                    return endsEarly();
                if (blockLeft == 0) {
                    blocksEnded = true;
                    break;
                }
            }
            const unsigned byte = r.u8();
            if (!r.ok())
                return endsEarly();
            --blockLeft;
            bitBuffer |= std::uint32_t(byte) << bitCount;
            bitCount += 8;
        }
        if (bitCount < codeBits) {
            if (done < total)
                return endsEarly();
            return {}; // every pixel is there; the end code is missing, which does no harm
        }
        const unsigned code = bitBuffer & ((1u << codeBits) - 1);
        bitBuffer >>= codeBits;
        bitCount -= codeBits;

        if (code == clear) {
            codeBits = minCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) {
            sawEnd = true;
            break;
        }
        if (previous < 0) {
            if (code >= clear)
                return reason::damaged(QStringLiteral("its picture data is corrupt"));
            put(code);
            previous = int(code);
            firstOfPrevious = std::uint8_t(code);
            continue;
        }
        std::size_t depth = 0;
        unsigned walk = code;
        if (code > next || (code == next && next >= unsigned(MaxCodes)))
            return reason::damaged(QStringLiteral("its picture data is corrupt"));
        if (code == next) {
            stack[depth++] = firstOfPrevious;
            walk = unsigned(previous);
        }
        while (walk >= clear) {
            stack[depth++] = suffix[walk];
            walk = prefix[walk];
        }
        stack[depth++] = std::uint8_t(walk);
        const std::uint8_t first = std::uint8_t(walk);
        while (depth > 0)
            put(stack[--depth]);
        if (next < unsigned(MaxCodes)) {
            prefix[next] = std::uint16_t(previous);
            suffix[next] = first;
            ++next;
            if (next == (1u << codeBits) && codeBits < MaxCodeBits)
                ++codeBits;
        }
        previous = int(code);
        firstOfPrevious = first;
    }
    if (done < total)
        return endsEarly();
    // The data after the end code up to the block terminator belongs to this picture.
    if (!blocksEnded) {
        if (blockLeft > 0)
            r.skip(blockLeft);
        if (!r.ok() || !skipSubBlocks(r))
            return endsEarly();
    }
    return {};
}

} // namespace

DecodeResult decodeGif(ByteSpan file, std::int64_t maxPixels)
{
    ByteReader r(file);
    r.skip(6); // GIF87a or GIF89a, checked by the caller
    const int screenW = r.u16();
    const int screenH = r.u16();
    const unsigned flags = r.u8();
    r.skip(2); // background colour (shown as black, as other readers do) and aspect ratio
    if (!r.ok())
        return {{}, endsEarly()};
    Palette global{};
    int globalEntries = 0;
    if ((flags & 0x80) && !readPalette(r, flags & 7, global, globalEntries))
        return {{}, endsEarly()};

    Frame f;
    for (;;) {
        const unsigned introducer = r.u8();
        if (!r.ok())
            return {{}, endsEarly()};
        if (introducer == 0x21) { // extension
            const unsigned label = r.u8();
            if (label == 0xf9) { // graphic control: the transparent colour of the next picture
                ByteReader block = r.sub(r.u8());
                const unsigned packed = block.u8();
                block.skip(2); // delay
                const unsigned index = block.u8();
                if (!r.ok())
                    return {{}, endsEarly()};
                f.transparent = (block.ok() && (packed & 1)) ? int(index) : -1;
            }
            if (!skipSubBlocks(r))
                return {{}, endsEarly()};
        } else if (introducer == 0x2c) { // image descriptor
            break;
        } else if (introducer == 0x3b) {
            return {{}, reason::damaged(QStringLiteral("it holds no picture"))};
        } else {
            return {{},
                    reason::damaged(
                        QStringLiteral("it holds an unknown block (0x%1)").arg(introducer, 2, 16, QLatin1Char('0')))};
        }
    }
    f.left = r.u16();
    f.top = r.u16();
    f.width = r.u16();
    f.height = r.u16();
    const unsigned imageFlags = r.u8();
    if (!r.ok())
        return {{}, endsEarly()};
    f.interlaced = (imageFlags & 0x40) != 0;
    Palette local{};
    f.palette = &global;
    f.entries = globalEntries;
    if (imageFlags & 0x80) {
        if (!readPalette(r, imageFlags & 7, local, f.entries))
            return {{}, endsEarly()};
        f.palette = &local;
    }

    // Some files give a logical screen smaller than their first picture; the screen then
    // grows to hold it, as in other readers.
    const std::int64_t w = std::max<std::int64_t>(screenW, std::int64_t(f.left) + f.width);
    const std::int64_t h = std::max<std::int64_t>(screenH, std::int64_t(f.top) + f.height);
    if (reason::tooManyPixels(w, h, maxPixels)) {
        if (w > 0 && h > 0)
            return {{}, reason::tooLarge(w, h)};
        return {{}, reason::damaged(QStringLiteral("it holds a picture of 0 pixels"))};
    }
    const int minCodeSize = r.u8();
    if (!r.ok())
        return {{}, endsEarly()};

    QImage canvas = takeSpareRaster(int(w), int(h));
    if (canvas.isNull())
        return {{}, reason::outOfMemory()};
    canvas.fill(qRgb(0, 0, 0));
    if (QString why = decodeImage(r, minCodeSize, f, canvas); !why.isEmpty()) {
        return {{}, why};
    }
    return {std::move(canvas), {}};
}

} // namespace duo
