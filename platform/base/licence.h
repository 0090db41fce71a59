// SPDX-License-Identifier: GPL-3.0-or-later
// The copyright and licence lines both programs print under their version, as GNU programs do.
// The package's copyright file (cmake/Package.cmake) names the same holder and years.
#pragma once

namespace duo {

inline constexpr char LicenceNotice[] =
    "Copyright (C) 2026-2027 Duoscope developers\n"
    "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

} // namespace duo
