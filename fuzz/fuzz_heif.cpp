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
#include "fuzz/decoded_check.h"

namespace {

using duo::fuzz::checkDecoded;
using duo::fuzz::FuzzPixels;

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
