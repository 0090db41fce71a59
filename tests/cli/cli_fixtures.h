// SPDX-License-Identifier: GPL-3.0-or-later
// Camera stereo files that the command-line tests make for themselves: JPEGs joined by a
// multi-picture index.
#pragma once

#include <cstdint>

#include <QByteArray>
#include <QList>

#include "tests/support/metadata_fixtures.h"
#include "tests/support/picture_fixtures.h"

namespace duo::test {

// What an MPO holds, for buildMpo: the JPEGs, each with its MP type (a stereo camera's
// disparity views unless told) and, where viewpoints is given, an attribute directory with
// its individual viewpoint number (and the base viewpoint number, when not 0).
struct MpoSpec {
    QList<QByteArray> jpegs;
    bool little = false;
    QList<std::uint32_t> types;
    QList<std::uint32_t> viewpoints;
    std::uint32_t baseViewpoint = 0;
};

inline constexpr std::uint32_t MpDisparity = 0x00020002u;
inline constexpr std::uint32_t MpMultiAngle = 0x00020003u;
inline constexpr std::uint32_t MpLargeThumbnail = 0x00010001u;
inline constexpr std::uint32_t MpBaselinePrimary = 0x00030000u;

// An attribute directory: the viewpoint number and, when base is not 0, the base viewpoint.
inline void putAttributes(QByteArray& b, std::uint32_t viewpoint, std::uint32_t base, bool little)
{
    putU16(b, base ? 2 : 1, little);
    putU16(b, 0xB101, little); // individual viewpoint number
    putU16(b, 4, little);
    putU32(b, 1, little);
    putU32(b, viewpoint, little);
    if (base) {
        putU16(b, 0xB204, little); // base viewpoint number
        putU16(b, 4, little);
        putU32(b, 1, little);
        putU32(b, base, little);
    }
    putU32(b, 0, little); // no next directory
}

// An APP2 "MPF" segment holding block (an index or attributes, from its byte-order mark on).
inline QByteArray mpfSegment(const QByteArray& block)
{
    QByteArray out;
    out.append(char(0xFF));
    out.append(char(0xE2));
    putU16(out, std::uint32_t(2 + 4 + block.size()), false); // JPEG lengths are big-endian
    out.append("MPF\0", 4);
    out.append(block);
    return out;
}

// An MPO as a stereo camera writes it: the first JPEG carries, right after its start
// marker, an APP2 "MPF" segment whose index lists every JPEG by type, size and offset from
// the index header (the byte-order mark 8 bytes into the segment); with viewpoints, the
// first picture's attributes follow the index and every other picture carries its own in an
// MPF segment after its start marker.
inline QByteArray buildMpo(const MpoSpec& spec)
{
    const bool little = spec.little;
    QList<QByteArray> jpegs = spec.jpegs;
    const int n = int(jpegs.size());
    const bool attributes = spec.viewpoints.size() == n;
    if (attributes)
        for (int i = 1; i < n; ++i) {
            QByteArray own(little ? QByteArray("II*\0", 4) : QByteArray("MM\0*", 4));
            putU32(own, 8, little);
            putAttributes(own, spec.viewpoints[i], spec.baseViewpoint, little);
            jpegs[i] = jpegs[i].left(2) + mpfSegment(own) + jpegs[i].mid(2);
        }
    QByteArray index;
    index.append(little ? QByteArray("II*\0", 4) : QByteArray("MM\0*", 4));
    putU32(index, 8, little); // first directory right after the header
    putU16(index, 3, little);
    // MP format version
    putU16(index, 0xB000, little);
    putU16(index, 7, little);
    putU32(index, 4, little);
    index.append("0100", 4);
    // number of pictures
    putU16(index, 0xB001, little);
    putU16(index, 4, little);
    putU32(index, 1, little);
    putU32(index, std::uint32_t(n), little);
    // the picture list, after the directory and its next-directory link
    const std::uint32_t entriesAt = 8 + 2 + 3 * 12 + 4;
    putU16(index, 0xB002, little);
    putU16(index, 7, little);
    putU32(index, std::uint32_t(16 * n), little);
    putU32(index, entriesAt, little);
    // the first picture's attributes, right after the list
    putU32(index, attributes ? entriesAt + 16 * std::uint32_t(n) : 0, little);
    QByteArray first;
    if (attributes)
        putAttributes(first, spec.viewpoints[0], spec.baseViewpoint, little);

    const int segmentLength = 2 + 4 + int(entriesAt) + 16 * n + int(first.size());
    const int headerAt = 2 + 4 + 4; // SOI, marker and length, "MPF\0"
    const int firstSize = int(jpegs[0].size()) + 2 + segmentLength;
    int at = firstSize;
    for (int i = 0; i < n; ++i) {
        putU32(index, i < spec.types.size() ? spec.types[i] : MpDisparity, little);
        putU32(index, std::uint32_t(i == 0 ? firstSize : jpegs[i].size()), little);
        putU32(index, std::uint32_t(i == 0 ? 0 : at - headerAt), little);
        putU16(index, 0, little);
        putU16(index, 0, little);
        if (i > 0)
            at += int(jpegs[i].size());
    }
    index.append(first);

    QByteArray out = jpegs[0].left(2);
    out.append(mpfSegment(index));
    out.append(jpegs[0].mid(2));
    for (int i = 1; i < n; ++i)
        out.append(jpegs[i]);
    return out;
}

inline QByteArray buildMpo(const QList<QByteArray>& jpegs, bool little = false)
{
    MpoSpec spec;
    spec.jpegs = jpegs;
    spec.little = little;
    return buildMpo(spec);
}

} // namespace duo::test
