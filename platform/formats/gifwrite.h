// SPDX-License-Identifier: GPL-3.0-or-later
// Animated GIF files through giflib: frames of one size that share one palette, each shown
// for a fixed time, looping for ever.
#pragma once

#include <QByteArray>
#include <QList>
#include <QImage>
#include <QString>

namespace duo {

// Encodes frames (all of one size, not empty) into out: a GIF89a with one global palette of
// at most 256 colours, chosen by giflib's median cut over all frames together (so that a
// colour the frames share looks the same in each; no dithering), a graphic control block of
// delayMs rounded to the format's hundredths of a second on every frame, and the
// NETSCAPE2.0 application block that makes viewers loop without end. Empty on success,
// else the reason in a phrase.
[[nodiscard]] QString encodeAnimatedGif(const QList<QImage>& frames, int delayMs, QByteArray& out);

// The longest delay a frame can have (65535 hundredths of a second).
inline constexpr int MaxGifDelayMs = 655350;

} // namespace duo
