// Camera stereo files that the command-line tests make for themselves: JPEGs joined by a
// multi-picture index.
#pragma once

#include <cstdint>

#include <QByteArray>
#include <QList>

#include "tests/support/picture_fixtures.h"

namespace duo::test {

inline void putU16(QByteArray& b, std::uint32_t v, bool little)
{
    if (little) {
        b.append(char(v & 0xff));
        b.append(char((v >> 8) & 0xff));
    } else {
        b.append(char((v >> 8) & 0xff));
        b.append(char(v & 0xff));
    }
}

inline void putU32(QByteArray& b, std::uint32_t v, bool little)
{
    if (little) {
        putU16(b, v & 0xffff, true);
        putU16(b, v >> 16, true);
    } else {
        putU16(b, v >> 16, false);
        putU16(b, v & 0xffff, false);
    }
}

// An MPO as a stereo camera writes it: the first JPEG carries, right after its start
// marker, an APP2 "MPF" segment whose index lists every JPEG by size and by offset from the
// index header (the byte-order mark 8 bytes into the segment).
inline QByteArray buildMpo(const QList<QByteArray>& jpegs, bool little = false)
{
    const int n = int(jpegs.size());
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
    putU32(index, 0, little);

    const int segmentLength = 2 + 4 + int(entriesAt) + 16 * n;
    const int headerAt = 2 + 4 + 4; // SOI, marker and length, "MPF\0"
    const int firstSize = int(jpegs[0].size()) + 2 + segmentLength;
    int at = firstSize;
    for (int i = 0; i < n; ++i) {
        putU32(index, 0x00020002u, little); // disparity pictures
        putU32(index, std::uint32_t(i == 0 ? firstSize : jpegs[i].size()), little);
        putU32(index, std::uint32_t(i == 0 ? 0 : at - headerAt), little);
        putU16(index, 0, little);
        putU16(index, 0, little);
        if (i > 0)
            at += int(jpegs[i].size());
    }

    QByteArray out = jpegs[0].left(2);
    out.append(char(0xFF));
    out.append(char(0xE2));
    putU16(out, std::uint32_t(segmentLength), false); // JPEG lengths are big-endian
    out.append("MPF\0", 4);
    out.append(index);
    out.append(jpegs[0].mid(2));
    for (int i = 1; i < n; ++i)
        out.append(jpegs[i]);
    return out;
}

} // namespace duo::test
