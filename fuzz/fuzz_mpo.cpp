// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a camera's stereo file (MPO): the multi-picture index, then
// the pair it names, decoded as both programs decode it (both eyes at once). A
// crash, a sanitizer report, a hang (-timeout) or a runaway allocation (-rss_limit_mb) is a
// failure, and so is a result that breaks the index's promises.

#include <cstdint>
#include <cstdlib>

#include "platform/stereo/stereopair.h"
#include "platform/stereo/mpo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool sniffed = duo::isMpo(bytes.left(duo::MpoHeadBytes));
    const duo::MpoIndex index = duo::readMpoIndex(bytes);
    if (!index.ok()) {
        if (!index.pictures.isEmpty() || index.left >= 0 || index.right >= 0)
            std::abort();
        return 0;
    }
    // A readable index is a stereo file to the sniffer too, whose head holds the index.
    if (!sniffed)
        std::abort();
    const auto n = index.pictures.size();
    if (index.views < 2 || index.left < 0 || index.right < 0 || index.left >= n || index.right >= n
        || index.left == index.right)
        std::abort();
    if (!index.pictures[index.left].isView() || !index.pictures[index.right].isView())
        std::abort();
    for (const duo::MpoPicture& p : index.pictures)
        if (p.offset < 0 || p.size < 4 || p.offset + p.size > bytes.size())
            std::abort();

    const duo::EyePair pair = duo::readMpoData(bytes, QStringLiteral("fuzz.mpo"));
    // Both eyes, or neither and a reason.
    if (pair.ok() == (pair.left.isEmpty() || pair.right.isEmpty()))
        std::abort();
    if (pair.ok() && (pair.pictures != index.views || pair.left.image().format() != QImage::Format_RGB32))
        std::abort();
    return 0;
}
