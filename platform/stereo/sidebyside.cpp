// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stereo/sidebyside.h"

#include <QtEndian>

#include "platform/formats/pictureformat.h"
#include "platform/stereo/stereopair.h"

namespace duo {

// Finds which eye's picture lies on the left by walking a JPEG's segments or a PNG's chunks in
// memory. sideBySideLayoutOf chooses the walk from the name's format row: jpsDescriptorWord, which
// searches through jpegHeaderSegment, or pnsSterMode. The bytes may be only a file's start, so a
// walk that meets a cut-off part ends as if the mark were absent, and the layout stays cross-eyed.
QByteArray jpegHeaderSegment(const QByteArray& file, unsigned marker, const QByteArray& id)
{
    if (file.size() < 4 || uchar(file[0]) != 0xFF || uchar(file[1]) != 0xD8)
        return {};
    qsizetype pos = 2;
    while (pos + 4 <= file.size() && uchar(file[pos]) == 0xFF) {
        const unsigned m = uchar(file[pos + 1]);
        // Extra 0xFF bytes may pad a marker, so move one byte and look again.
        if (m == 0xFF) {
            ++pos;
            continue;
        }
        if (m == 0xDA || m == 0xD9)
            break;
        if ((m >= 0xD0 && m <= 0xD7) || m == 0x01) {
            pos += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker: 16 means 14 payload bytes from
        // pos + 4 and the next marker at pos + 18.
        const qsizetype length = (qsizetype(uchar(file[pos + 2])) << 8) | uchar(file[pos + 3]);
        if (length < 2 || pos + 2 + length > file.size())
            break;
        const QByteArray payload = file.mid(pos + 4, length - 2);
        if (m == marker && payload.startsWith(id))
            return payload;
        pos += 2 + length;
    }
    return {};
}

std::optional<std::uint32_t> jpsDescriptorWord(const QByteArray& file)
{
    // "_JPSJPS_", a 16-bit length, then the descriptor word, big-endian.
    const QByteArray d = jpegHeaderSegment(file, 0xE3, QByteArrayLiteral("_JPSJPS_"));
    if (d.size() < 8 + 2 + 4)
        return std::nullopt;
    return qFromBigEndian<quint32>(d.constData() + 10);
}

std::optional<int> pnsSterMode(const QByteArray& file)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!file.startsWith(signature))
        return std::nullopt;
    for (qsizetype pos = signature.size(); pos + 12 <= file.size();) {
        const auto length = qFromBigEndian<quint32>(file.constData() + pos);
        const QByteArray type = file.mid(pos + 4, 4);
        // The loop condition keeps this difference from going negative; the check keeps the mode
        // byte at pos + 8 inside the data.
        if (type == "IDAT" || length > quint32(file.size() - pos - 12))
            break;
        if (type == "sTER" && length >= 1)
            return int(uchar(file[pos + 8]));
        pos += 12 + qsizetype(length);
    }
    return std::nullopt;
}

SideBySide sideBySideLayoutOf(const QByteArray& head, const QString& name)
{
    const FormatRow* row = formatRowForPath(name);
    if (!row || !row->holdsPair || row->sniff)
        return SideBySide::Parallel;
    if (row->format == PictureFormat::Jpeg) {
        const std::optional<std::uint32_t> word = jpsDescriptorWord(head);
        // 0x00040201 has the flag set and gives Parallel; 0x00000201 gives Cross.
        return word && (*word & JpsLeftFieldFirst) ? SideBySide::Parallel : SideBySide::Cross;
    }
    const std::optional<int> mode = pnsSterMode(head);
    return mode && *mode == 1 ? SideBySide::Parallel : SideBySide::Cross;
}

} // namespace duo
