// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a HEIF file (HEIC or AVIF), read as both programs read one:
// the sniffer's kind, the primary picture through libheif with its size, metadata and
// colour, the entity groups of our own box reader, and both eyes of a `ster` group. A crash,
// a sanitizer report, a hang (-timeout) or a runaway allocation (-rss_limit_mb) is a
// failure, and so is a result that breaks the reader's or the group's promises.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/formats/heif_boxes.h"
#include "platform/formats/heiffile.h"

namespace {

// Small rasters keep each run fast; the code paths are those of full-size pictures.
constexpr std::int64_t FuzzPixels = 1 << 20;

// Exactly one of picture and reason; a picture is opaque RGB32 within the limit.
void checkDecoded(const duo::DecodeResult& r)
{
    if (r.image.isNull() == r.reason.isEmpty())
        std::abort();
    if (r.image.isNull())
        return;
    if (r.image.format() != QImage::Format_RGB32 || std::int64_t(r.image.width()) * r.image.height() > FuzzPixels)
        std::abort();
    for (int y = 0; y < r.image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(r.image.constScanLine(y));
        for (int x = 0; x < r.image.width(); ++x)
            if (qAlpha(line[x]) != 255)
                std::abort();
    }
}

bool holds(const std::vector<std::uint32_t>& items, std::uint32_t id)
{
    return std::find(items.begin(), items.end(), id) != items.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const duo::ByteSpan file(data, size);
    (void)duo::heifKind(file);

    const duo::DecodeResult primary = duo::decodeHeif(file, FuzzPixels);
    checkDecoded(primary);
    // The size told without decoding is the size decoded.
    if (!primary.image.isNull() && duo::heifHeaderSize(file) != primary.image.size())
        std::abort();
    (void)duo::heifMetadata(file);

    const duo::HeifLayout layout = duo::readHeifLayout(file);
    if (layout.ok() != layout.problem.isEmpty())
        std::abort();
    const duo::HeifStereoGroup group = duo::findHeifStereoGroup(file);
    switch (group.kind) {
    case duo::HeifStereoGroup::Kind::None:
        if (!layout.ok() || !group.problem.isEmpty())
            std::abort();
        return 0;
    case duo::HeifStereoGroup::Kind::Damaged:
        if (group.problem.isEmpty())
            std::abort();
        return 0;
    case duo::HeifStereoGroup::Kind::Pair: break;
    }
    // A pair names two different items that the file holds.
    if (!layout.ok() || group.left == group.right || !holds(layout.items, group.left)
        || !holds(layout.items, group.right))
        std::abort();
    checkDecoded(duo::decodeHeifItem(file, group.left, FuzzPixels));
    checkDecoded(duo::decodeHeifItem(file, group.right, FuzzPixels));
    return 0;
}
