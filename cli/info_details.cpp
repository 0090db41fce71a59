// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/info_details.h"

#include <QtEndian>

#include "platform/formats/bytes.h"
#include "platform/formats/heif_boxes.h"
#include "platform/formats/orientation.h"
#include "platform/metadata/metadata.h"
#include "platform/stereo/sidebyside.h"

namespace duo::cli {

namespace {

// Turns a picture file's contents into the lines of text that tell what it holds. infoDetails
// picks one function by the content's format, for a JPEG or PNG only when the name's extension
// marks it as a pair, and then adds the EXIF orientation line, except for HEIC and AVIF. The
// functions share no state but the two fixed layout texts, and an empty list means there is
// nothing to tell, so infoDetails can simply append what they return.
QString orientationMeaning(int o)
{
    switch (o) {
    case 2: return QStringLiteral("mirrored left-right");
    case 3: return QStringLiteral("turned 180 degrees");
    case 4: return QStringLiteral("mirrored top-bottom");
    case 5: return QStringLiteral("transposed");
    case 6: return QStringLiteral("turned 90 degrees clockwise");
    case 7: return QStringLiteral("transversed");
    case 8: return QStringLiteral("turned 90 degrees anticlockwise");
    default: break;
    }
    // The empty text stands for 1 and for values outside 2 to 8; orientationLines returns before
    // asking for 1.
    return {};
}

const QString CrossEyed = QStringLiteral("  side by side, cross-eyed: the right eye's picture on the left");
const QString Parallel = QStringLiteral("  side by side, parallel: the left eye's picture on the left");

} // namespace

QString jpegSummary(const QByteArray& file)
{
    const QString contents = mpfContents(file);
    return contents.isEmpty() ? QString() : QStringLiteral(" (a multi-picture file: %1)").arg(contents);
}

QStringList mpoLines(const MpoIndex& index)
{
    QStringList lines;
    for (int i = 0; i < int(index.pictures.size()); ++i) {
        const MpoPicture& p = index.pictures[i];
        // Pictures are counted from 1 in the text but from 0 in the index: with index.left at 1,
        // it is "picture 2" that is called the left eye.
        QString line = QStringLiteral("  picture %1: %2").arg(i + 1).arg(mpTypeName(p.type));
        if (p.viewpoint > 0)
            line += QStringLiteral(", viewpoint %1").arg(p.viewpoint);
        if (i == index.left)
            line += QStringLiteral(", the left eye");
        else if (i == index.right)
            line += QStringLiteral(", the right eye");
        lines.append(line);
    }
    return lines;
}

QStringList jpsLines(const QByteArray& file)
{
    // The stereo descriptor of an APP3 "_JPSJPS_" segment: its length, then a 32-bit word of
    // media type (bits 0-7), layout (8-15) and flags (16-23), big-endian.
    const std::optional<std::uint32_t> read = jpsDescriptorWord(file);
    // A file without the descriptor is still described, as cross-eyed, with a note that this was
    // not read from the file.
    if (!read)
        return {CrossEyed + QStringLiteral(" (no JPS descriptor)")};
    const std::uint32_t word = *read;
    static const char* const layouts[] = {"no layout", "interleaved", "side by side", "over and under", "anaglyph"};
    const unsigned layout = (word >> 8) & 0xFF;
    // For example, 0x00040201 has media type 1, layout 2 and flags 4, and reads "stereoscopic,
    // side by side, left field first". A layout beyond the table is given by its number, so 7
    // reads "layout 7".
    QStringList says{(word & 0xFF) == 1 ? QStringLiteral("stereoscopic") : QStringLiteral("monoscopic"),
                     layout < std::size(layouts) ? QString::fromLatin1(layouts[layout])
                                                 : QStringLiteral("layout %1").arg(layout)};
    const unsigned flags = (word >> 16) & 0xFF;
    if (flags & 1)
        says.append(QStringLiteral("half height"));
    if (flags & 2)
        says.append(QStringLiteral("half width"));
    if (flags & 4)
        says.append(QStringLiteral("left field first"));
    return {((word & JpsLeftFieldFirst) ? Parallel : CrossEyed)
            + QStringLiteral(" (JPS descriptor: %1)").arg(says.join(QStringLiteral(", ")))};
}

QStringList pnsLines(const QByteArray& file)
{
    // Content that does not start with the PNG signature gets no line, rather than one saying that
    // its sTER chunk is missing.
    if (!file.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)))
        return {};
    const std::optional<int> mode = pnsSterMode(file);
    if (!mode)
        return {CrossEyed + QStringLiteral(" (no sTER chunk)")};
    const QString meaning = *mode == 0 ? QStringLiteral("cross-fuse")
        : *mode == 1                   ? QStringLiteral("diverging-fuse")
                                       : QStringLiteral("unknown");
    // Only mode 1 is told as parallel; an unknown mode falls back to cross-eyed, as a missing
    // chunk does.
    return {(*mode == 1 ? Parallel : CrossEyed) + QStringLiteral(" (sTER mode %1, %2)").arg(*mode).arg(meaning)};
}

QStringList gifLines(const QByteArray& file)
{
    // The blocks after the header and screen descriptor: extensions (0x21) and pictures
    // (0x2C), each followed by sub-blocks that a zero length ends, up to the trailer (0x3B).
    if (file.size() < 13)
        return {};
    // A read past the end gives 0, which means "no colour table" and "last sub-block" to the
    // helpers below, so a file cut short ends the walk instead of being read out of bounds.
    auto b = [&](qsizetype at) { return at < file.size() ? int(uchar(file[at])) : 0; };
    // Bit 7 of the flags says that a table follows, and the low three bits n give it 2 << n
    // colours of 3 bytes: flags 0xF7 mean 256 colours, 768 bytes; 0x80 means 2 colours, 6 bytes.
    auto colourTable = [&](qsizetype flagsAt) { return (b(flagsAt) & 0x80) ? 3 * (2 << (b(flagsAt) & 7)) : 0; };
    auto skipSubBlocks = [&](qsizetype at) {
        // Each sub-block is a length byte and that many bytes. With the length 3 at offset 20 the
        // next length is at 24; if that is 0, the result is 25, just past the terminator.
        while (at < file.size() && b(at) != 0)
            at += 1 + b(at);
        return at + 1;
    };
    // The header takes 6 bytes and the screen descriptor 7, with its flags at offset 10. A global
    // table of 768 bytes puts the first block at 781.
    qsizetype pos = 13 + colourTable(10);
    int frames = 0;
    while (pos < file.size()) {
        const int block = b(pos);
        if (block == 0x21) {
            // An extension has its introducer and a label byte before its sub-blocks.
            pos = skipSubBlocks(pos + 2);
        } else if (block == 0x2C) {
            ++frames;
            // The picture's descriptor is 10 bytes with its flags in the last one; an optional
            // local colour table and one byte of LZW code size come before the sub-blocks. Without
            // a local table, a picture at 781 has its data from 792. The frame is counted before
            // its data is skipped, so one cut short counts too.
            pos = skipSubBlocks(pos + 10 + colourTable(pos + 9) + 1);
        } else {
            // The trailer ends the walk, and so does any unknown byte, since its length cannot be
            // known; the frames counted so far are still told.
            break;
        }
    }
    if (frames < 2)
        return {};
    return {QStringLiteral("  %1 frames, of which the first is read").arg(frames)};
}

QStringList orientationLines(const QByteArray& file)
{
    const QByteArray tiff = readMetadata(file).exif;
    if (tiff.isEmpty())
        return {};
    // The "Exif" header goes back in front of the TIFF data for exifOrientation. The length 6 is
    // spelled out because a QByteArray made from the literal alone would stop at its first zero
    // byte.
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    const int o =
        exifOrientation(ByteSpan(reinterpret_cast<const unsigned char*>(app1.constData()), std::size_t(app1.size())));
    if (o == 1)
        return {};
    return {QStringLiteral("  EXIF orientation %1 applied: the stored picture %2").arg(o).arg(orientationMeaning(o))};
}

// A HEIF file's items and entity groups, as its `meta` box lists them (its items are its
// pictures, previews and metadata alike).
QStringList heifLines(const QByteArray& file)
{
    const HeifLayout layout =
        readHeifLayout(ByteSpan(reinterpret_cast<const unsigned char*>(file.constData()), std::size_t(file.size())));
    if (!layout.ok())
        return {QStringLiteral("  its boxes are damaged (%1)").arg(layout.problem)};
    // A file of one item is one picture: nothing to tell.
    if (layout.items.size() < 2 && layout.groups.empty())
        return {};
    auto numbers = [](const std::vector<std::uint32_t>& ids) {
        QStringList n;
        for (const std::uint32_t id : ids)
            n << QString::number(id);
        return n.join(QStringLiteral(", "));
    };
    QStringList lines{QStringLiteral("  items: %1").arg(numbers(layout.items))};
    for (const HeifEntityGroup& g : layout.groups) {
        QByteArray name(4, ' ');
        // The type holds four characters, the first in the highest byte: 0x73746572 gives "ster",
        // its 's' from the shift by 24.
        for (int i = 0; i < 4; ++i)
            name[i] = char((g.type >> (8 * (3 - i))) & 0xff);
        // Only a group of exactly two items can name a left and a right eye, in that order; a
        // "ster" group of another size is listed like any other group.
        if (g.type == boxType("ster") && g.entities.size() == 2)
            lines << QStringLiteral("  group %1, ster (a stereo pair): item %2 the left eye, item %3 the right eye")
                         .arg(g.id)
                         .arg(g.entities[0])
                         .arg(g.entities[1]);
        else
            lines << QStringLiteral("  group %1, %2: items %3")
                         .arg(g.id)
                         .arg(QString::fromLatin1(name), numbers(g.entities));
    }
    // Only a file of two or more items gets here without a group; a smaller one returned above.
    if (layout.groups.empty())
        lines << QStringLiteral("  no entity group: one picture, the primary");
    return lines;
}

QStringList infoDetails(const QByteArray& file, const QString& name, PictureFormat kind, const MpoIndex* index)
{
    QStringList lines;
    // Null when the name matches no known format, hence the test before its fields are used.
    const FormatRow* named = formatRowForPath(name);
    // A JPS or PNS by its name, the format its content is; not a JPEG named ".mpo".
    const bool pairByName = named && named->holdsPair && named->format == kind;
    if (kind == PictureFormat::Mpo && index)
        lines += mpoLines(*index);
    else if (kind == PictureFormat::Jpeg && pairByName)
        lines += jpsLines(file);
    else if (kind == PictureFormat::Png && pairByName)
        lines += pnsLines(file);
    else if (kind == PictureFormat::Gif)
        lines += gifLines(file);
    else if (kind == PictureFormat::Heic || kind == PictureFormat::Avif)
        // Its own boxes turn it upright: an EXIF orientation is never applied to it.
        return heifLines(file);
    // Kinds without a branch above come here too, so a plain JPEG or PNG still gets its
    // orientation line.
    lines += orientationLines(file);
    return lines;
}

} // namespace duo::cli
