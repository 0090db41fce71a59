// SPDX-License-Identifier: GPL-3.0-or-later
// The header segments of a JPEG file as tests read them: markers, payloads and the sampling
// factors of the frame header.
#pragma once

#include <cstdint>

#include <QByteArray>
#include <QList>
#include <QPair>

namespace duo::test {

// The segments of a JPEG file up to its first scan: marker and payload.
inline QList<QPair<int, QByteArray>> segmentsOf(const QByteArray& jpeg)
{
    QList<QPair<int, QByteArray>> out;
    const auto* b = reinterpret_cast<const unsigned char*>(jpeg.constData());
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && b[pos] == 0xFF) {
        const int marker = b[pos + 1];
        const qsizetype length = (qsizetype(b[pos + 2]) << 8) | b[pos + 3];
        out.append({marker, jpeg.mid(pos + 4, length - 2)});
        if (marker == 0xDA)
            break;
        pos += 2 + length;
    }
    return out;
}

// The horizontal and vertical sampling factors of each component, from the frame header.
inline QList<QPair<int, int>> samplingOf(const QByteArray& jpeg)
{
    for (const auto& [marker, payload] : segmentsOf(jpeg))
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            QList<QPair<int, int>> f;
            const int n = std::uint8_t(payload[5]);
            for (int i = 0; i < n; ++i) {
                const int hv = std::uint8_t(payload[6 + 3 * i + 1]);
                f.append({hv >> 4, hv & 15});
            }
            return f;
        }
    return {};
}

} // namespace duo::test
