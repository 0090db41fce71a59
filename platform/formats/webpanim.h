// SPDX-License-Identifier: GPL-3.0-or-later
// Animated WebP files through libwebp's animation encoder (libwebpmux).
#pragma once

#include <QByteArray>
#include <QList>
#include <QImage>
#include <QString>

namespace duo {

// Encodes frames (all of one size, not empty) into out: each shown for delayMs, looping
// without end, lossy at quality (0 to 100). Empty on success, else the reason in a phrase.
[[nodiscard]] QString encodeAnimatedWebp(const QList<QImage>& frames, int delayMs, int quality, QByteArray& out);

} // namespace duo
