// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as the metadata of a camera's file and as each part of it (an
// EXIF block, a colour profile, an XMP packet, a multi-picture index), checked and copied into
// outputs as the commands copy them (fuzz/metadata_round.h). A crash, a sanitizer report, a
// hang or a runaway allocation is a failure, and so is a broken promise of the checks.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/metadata_round.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const QString problem = duo::fuzz::metadataRoundProblem(bytes); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
