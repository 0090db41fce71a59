#include "platform/bmpfile.h"

#include <algorithm>

#include "platform/dib.h"
#include "platform/spareraster.h"

namespace duo {

namespace {

DecodeResult refused(const dib::Problem& p, const dib::Header& h)
{
    switch (p.status) {
    case dib::Status::TooLarge:
        return {{}, reason::tooLarge(h.width, h.height)};
    case dib::Status::Unsupported:
        return {{}, reason::unsupported(p.why)};
    default:
        return {{}, reason::damaged(p.why)};
    }
}

} // namespace

DecodeResult decodeBmp(ByteSpan file, std::int64_t maxPixels)
{
    ByteReader r(file);
    if (r.u8() != 'B' || r.u8() != 'M')
        return {{}, reason::damaged(QStringLiteral("it is no BMP file"))};
    r.skip(8); // file size (often wrong) and two reserved words
    const std::uint32_t dataOffset = r.u32();
    if (!r.ok())
        return {{}, reason::damaged(QStringLiteral("it ends in its header"))};

    dib::Header h;
    if (const dib::Problem p = dib::readHeader(r, maxPixels, h); !p.ok())
        return refused(p, h);

    // The colour table lies between the header and the pixels. Where the pixels start
    // earlier than a full table would end (OS/2 files, whose header cannot say how many
    // colours there are), the table is as long as the room allows.
    const std::size_t tableAt = r.position();
    std::uint32_t entries = h.colorTableEntries();
    if (dataOffset >= tableAt)
        entries = std::uint32_t(std::min<std::uint64_t>(entries, (dataOffset - tableAt) / std::size_t(h.colorEntryBytes())));
    else if (dataOffset != 0)
        return {{}, reason::damaged(QStringLiteral("its picture data would start inside its header"))};
    QVector<QRgb> palette;
    if (const dib::Problem p = dib::readColorTable(r, h, entries, palette); !p.ok())
        return refused(p, h);
    if (h.bitsPerPixel <= 8 && palette.isEmpty())
        return {{}, reason::damaged(QStringLiteral("it has no colour table"))};

    const std::size_t bitsAt = dataOffset != 0 ? dataOffset : r.position();
    if (bitsAt > file.size())
        return {{}, reason::damaged(QStringLiteral("it ends before the picture data does"))};
    const ByteSpan bits = file.subspan(bitsAt);
    if (!h.runLength() && std::int64_t(bits.size()) < dib::uncompressedBytes(h))
        return {{}, reason::damaged(QStringLiteral("it ends before the picture data does"))};

    QImage out = takeSpareRaster(int(h.width), int(h.height));
    if (out.isNull())
        return {{}, reason::outOfMemory()};
    if (const dib::Problem p = dib::decodePixels(h, palette, bits, out); !p.ok()) {
        giveSpareRaster(std::move(out));
        return refused(p, h);
    }
    return {std::move(out), {}};
}

} // namespace duo
