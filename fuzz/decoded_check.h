// SPDX-License-Identifier: GPL-3.0-or-later
// What every reader promises of a decode, checked by the reader fuzzers: exactly one of a
// picture and a reason, and a picture that is opaque RGB32 within the fuzzers' pixel limit
// (transparency is composited away). A broken promise aborts, which libFuzzer reports.
#pragma once

#include <cstdint>
#include <cstdlib>

#include <QImage>

#include "platform/formats/loadresult.h"

namespace duo::fuzz {

// Small rasters keep each run fast; the code paths are those of full-size pictures.
inline constexpr std::int64_t FuzzPixels = 1 << 20;

inline void checkDecoded(const DecodeResult& r)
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

} // namespace duo::fuzz
