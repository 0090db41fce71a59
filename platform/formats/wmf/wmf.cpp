// SPDX-License-Identifier: GPL-3.0-or-later
// The metafile's headers: the picture's frame and size, before the records are played.

#include "platform/formats/wmf.h"

#include <cmath>

#include "platform/formats/loadresult.h"
#include "platform/formats/wmf/player.h"
#include "platform/formats/wmf/reader.h"
#include "platform/formats/wmf/records.h"

namespace duo {

namespace {

constexpr std::size_t StandardHeaderBytes = 2 * wmf::StandardHeaderWords;

// No side may be longer than this, whatever the pixel count: the geometry sent to QPainter
// reaches a few times a side beyond the raster and must stay well inside the range of its
// fixed-point rasteriser.
constexpr std::int64_t MaxSide = 1 << 20;

ByteReader bytesOf(const QByteArray& data)
{
    return ByteReader(reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size()));
}

// Without a placeable header the window gives the size: the first window extent, with the
// window origin set before it. Walks the records by their sizes only; a damaged record
// stops the walk and is reported by the player.
bool windowOf(ByteReader r, QRectF& window)
{
    double ox = 0;
    double oy = 0;
    while (r.remaining() >= 6) {
        const std::uint32_t words = r.u32();
        const std::uint16_t function = r.u16();
        if (words < 3 || std::uint64_t(words) * 2 - 6 > std::uint64_t(r.remaining()) || function == 0)
            return false;
        ByteReader p = r.sub(std::size_t(words) * 2 - 6);
        if (function == wmf::META_SETWINDOWORG || function == wmf::META_SETWINDOWEXT) {
            const int y = p.s16();
            const int x = p.s16();
            if (!p.ok())
                return false;
            if (function == wmf::META_SETWINDOWORG) {
                ox = x;
                oy = y;
            } else if (x != 0 && y != 0) {
                window = QRectF(ox, oy, x, y).normalized();
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool looksLikeWmf(const QByteArray& data)
{
    if (std::size_t(data.size()) < StandardHeaderBytes)
        return false;
    ByteReader r = bytesOf(data);
    const std::uint32_t first = r.u32();
    if (first == wmf::PlaceableKey)
        return true;
    // The standard header's type (memory or disk) and size in words.
    const std::uint16_t type = first & 0xffff;
    return (type == wmf::MEMORYMETAFILE || type == wmf::DISKMETAFILE) && (first >> 16) == wmf::StandardHeaderWords;
}

WmfRender renderWmf(const QByteArray& data, const WmfLimits& limits)
{
    if (!looksLikeWmf(data))
        return {QImage(), reason::damaged(QStringLiteral("it does not start with a metafile header"))};
    ByteReader r = bytesOf(data);
    wmf::Frame frame;
    bool placeable = false;
    if (r.u32() == wmf::PlaceableKey) {
        placeable = true;
        r.u16(); // handle, always 0 in a file
        const int left = r.s16(), top = r.s16(), right = r.s16(), bottom = r.s16();
        const int inch = r.u16();
        r.u32();
        r.u16(); // checksum: many writers get it wrong, and nothing depends on it
        if (!r.ok())
            return {QImage(), reason::damaged(QStringLiteral("it ends inside its header"))};
        if (inch == 0)
            return {QImage(), reason::damaged(QStringLiteral("its header gives 0 units per inch"))};
        frame.rect = QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
        frame.unitsPerInch = inch;
        if (frame.rect.width() <= 0 || frame.rect.height() <= 0)
            return {QImage(), reason::damaged(QStringLiteral("its frame is empty"))};
    } else {
        r = bytesOf(data);
    }
    const int type = r.u16();
    const int headerWords = r.u16();
    r.u16(); // version
    r.u32(); // file size in words: often wrong, and the records carry their own sizes
    frame.objects = r.u16();
    r.u32(); // largest record
    r.u16(); // unused
    if (!r.ok())
        return {QImage(), reason::damaged(QStringLiteral("it ends inside its header"))};
    if ((type != wmf::MEMORYMETAFILE && type != wmf::DISKMETAFILE) || headerWords != wmf::StandardHeaderWords)
        return {QImage(), reason::damaged(QStringLiteral("its metafile header is not one"))};
    frame.recordsAt = qsizetype(r.position());
    const ByteReader records = r.sub(r.remaining());

    std::int64_t w = 0;
    std::int64_t h = 0;
    if (placeable) {
        // 96 pixels per inch; a frame smaller than a pixel still makes one.
        w = std::max<std::int64_t>(1, std::llround(frame.rect.width() * 96.0 / frame.unitsPerInch));
        h = std::max<std::int64_t>(1, std::llround(frame.rect.height() * 96.0 / frame.unitsPerInch));
    } else {
        if (!windowOf(records, frame.rect))
            return {QImage(),
                    QStringLiteral("the picture has no size (the file has neither a placeable header "
                                   "nor a window extent)")};
        w = std::llround(frame.rect.width());
        h = std::llround(frame.rect.height());
    }
    if (w > MaxSide || h > MaxSide || w * h > limits.maxPixels)
        return {QImage(), reason::tooLarge(w, h, limits.maxPixels, MaxSide)};
    frame.width = int(w);
    frame.height = int(h);

    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    if (image.isNull())
        return {QImage(), reason::outOfMemory()};
    image.fill(Qt::white);
    const QString failure = wmf::playRecords(records, frame, image, limits);
    if (!failure.isEmpty())
        return {QImage(), reason::damaged(failure)};
    return {std::move(image), {}};
}

} // namespace duo
