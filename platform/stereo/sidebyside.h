// SPDX-License-Identifier: GPL-3.0-or-later
// What a side-by-side stereo file says of its own layout: a JPS's stereo descriptor (APP3
// "_JPSJPS_") and a PNS's sTER chunk. Both formats hold their pair cross-eyed unless the file
// says otherwise: a JPS whose descriptor sets "left field first", a PNS whose sTER mode is 1
// (diverging fuse), holds the left eye's picture on the left.
#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>

namespace duo {

enum class SideBySide;

// The payload of the first header segment of a JPEG with marker whose payload starts with id;
// empty when there is none before the picture's data.
[[nodiscard]] QByteArray jpegHeaderSegment(const QByteArray& file, unsigned marker, const QByteArray& id);

// The 32-bit descriptor word of a JPS's "_JPSJPS_" segment: media type (bits 0-7), layout
// (8-15), flags (16-23: half height 1, half width 2, left field first 4).
[[nodiscard]] std::optional<std::uint32_t> jpsDescriptorWord(const QByteArray& file);
inline constexpr std::uint32_t JpsLeftFieldFirst = 4u << 16;

// The mode byte of a PNG's sTER chunk: 0 cross fuse, 1 diverging fuse.
[[nodiscard]] std::optional<int> pnsSterMode(const QByteArray& file);

// The layout of a side-by-side stereo file named name whose bytes begin with head: a JPS or
// a PNS by its name, cross-eyed unless its own marks say parallel; any other, parallel.
[[nodiscard]] SideBySide sideBySideLayoutOf(const QByteArray& head, const QString& name);

// How much of a file's start holds those marks (a JPEG's header segments, a PNG's chunks
// before its pixels).
inline constexpr qsizetype SideBySideHeadBytes = 256 * 1024;

} // namespace duo
