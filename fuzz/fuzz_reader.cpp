// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes through one of the picture readers (built once per reader,
// with DUO_FUZZ_DECODE naming its decode function and DUO_FUZZ_HEADER its header). A crash,
// a sanitizer report, a hang (-timeout) or a runaway allocation (-rss_limit_mb) is a
// failure, and so is a result that breaks the readers' promises.

#include <cstdint>
#include <cstdlib>

#include DUO_FUZZ_HEADER

namespace {

// Small rasters keep each run fast; the code paths are those of full-size pictures.
constexpr std::int64_t FuzzPixels = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const duo::DecodeResult r = duo::DUO_FUZZ_DECODE(duo::ByteSpan(data, size), FuzzPixels);
    // Exactly one of picture and reason.
    if (r.image.isNull() == r.reason.isEmpty())
        std::abort();
    if (r.image.isNull())
        return 0;
    if (r.image.format() != QImage::Format_RGB32 || std::int64_t(r.image.width()) * r.image.height() > FuzzPixels)
        std::abort();
    // Transparency is composited away: every pixel is opaque.
    for (int y = 0; y < r.image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(r.image.constScanLine(y));
        for (int x = 0; x < r.image.width(); ++x)
            if (qAlpha(line[x]) != 255)
                std::abort();
    }
    return 0;
}
