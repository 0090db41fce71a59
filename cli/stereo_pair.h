// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line tool's stereo pair sources: the platform's readers (platform/stereo/stereopair.h),
// with "-" as standard input (cli/standard_streams.h).
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "platform/stereo/stereopair.h"

namespace duo::cli {

// Two files, decoded at the same time; either may be "-".
[[nodiscard]] EyePair readEyes(const QString& rightPath, const QString& leftPath);

// One file as loadPairFile reads it, or standard input for "-" (parallel unless a layout is
// given: it has no extension to tell).
[[nodiscard]] EyePair readPairFile(const QString& path, const SideBySide* layout = nullptr);

// The eyes a command is given: two eye files, or one stereo file cut by layout where it is
// side by side.
[[nodiscard]] EyePair readSources(const QStringList& positional, const std::optional<SideBySide>& layout);

} // namespace duo::cli
