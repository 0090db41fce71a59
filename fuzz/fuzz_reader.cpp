// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes through one of the picture readers (built once per reader,
// with DUO_FUZZ_DECODE naming its decode function and DUO_FUZZ_HEADER its header). A crash,
// a sanitizer report, a hang (-timeout) or a runaway allocation (-rss_limit_mb) is a
// failure, and so is a result that breaks the readers' promises.

#include <cstdint>
#include <cstdlib>

#include DUO_FUZZ_HEADER

#include "fuzz/decoded_check.h"

using duo::fuzz::FuzzPixels;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const duo::DecodeResult r = duo::DUO_FUZZ_DECODE(duo::ByteSpan(data, size), FuzzPixels);
    duo::fuzz::checkDecoded(r);
    return 0;
}
