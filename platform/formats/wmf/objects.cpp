// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/wmf/objects.h"

#include <algorithm>

#include "platform/formats/wmf/bitmaps.h"
#include "platform/formats/wmf/text.h"

namespace duo::wmf {

namespace {

constexpr int MinObjectTable = 64;
constexpr std::int64_t MaxPatternSide = 256;
// Room for 256 tiles of the largest size, 256 x 256, over the life of one table.
constexpr std::int64_t MaxPatternPixelsTotal = 16 << 20;

// A device bitmap's header: type, width, height, bytes per row, planes, bits per pixel
// and this many reserved bytes before its rows.
constexpr std::size_t Bitmap16Reserved = 22;
// A region record's fields before its bounding box: chain, type, count, size, scan count
// and largest scan.
constexpr std::size_t RegionHeaderBytes = 14;
// What a font record holds besides the face name: precisions, quality, pitch and family.
constexpr std::size_t FontTrailerBytes = 4;
constexpr qsizetype MaxFaceBytes = 32;

// The fallback for both pattern brush records. The colour has to be set because a default Brush is
// white.
Object solidBlackBrush()
{
    Object o;
    o.kind = Object::Kind::Brush;
    o.brush.style = BS_SOLID;
    o.brush.color = qRgb(0, 0, 0);
    return o;
}

} // namespace

ObjectTable::ObjectTable(int size, WorkBudget& budget, std::int64_t maxBitmapPixels)
    : budget_(budget), maxBitmapPixels_(maxBitmapPixels)
{
    // The table keeps this size from here on, so a full one drops new objects instead of growing.
    objects_.resize(std::size_t(std::max(size, MinObjectTable)));
    // Slots arrive in ascending order, so the hint at the end spares each insertion a search.
    for (int i = 0; i < int(objects_.size()); ++i)
        freeSlots_.insert(freeSlots_.end(), i);
}

void ObjectTable::add(Object o)
{
    if (freeSlots_.empty())
        return;
    // The set is ordered, so its first element is the lowest free slot: with 0 to 2 taken and 1
    // deleted, the next object goes into 1. Later records refer to objects by these numbers.
    const int slot = *freeSlots_.begin();
    freeSlots_.erase(freeSlots_.begin());
    objects_[std::size_t(slot)] = std::move(o);
}

// An index that is out of range or already free is ignored. The player copies what it selects, so
// deleting a selected pen or brush leaves the drawing state as it was.
void ObjectTable::remove(int index)
{
    if (!find(index))
        return;
    objects_[std::size_t(index)] = Object();
    freeSlots_.insert(index);
}

// The pointer leads into the table itself: after remove() it shows an empty object, and a later
// add() may put another one there.
const Object* ObjectTable::find(int index) const
{
    if (index < 0 || index >= int(objects_.size()) || objects_[std::size_t(index)].kind == Object::Kind::None)
        return nullptr;
    return &objects_[std::size_t(index)];
}

QImage ObjectTable::patternTile(int width, int height, const std::function<QRgb(int x, int y)>& pixelAt)
{
    // A larger pattern is cropped to its top left corner, not scaled.
    const int w = int(std::min<std::int64_t>(width, MaxPatternSide));
    const int h = int(std::min<std::int64_t>(height, MaxPatternSide));
    // Checked before the image is allocated. The total only grows, so deleting a brush gives
    // nothing back, though a smaller tile may still fit after a larger one was refused.
    if (patternPixels_ + std::int64_t(w) * h > MaxPatternPixelsTotal)
        return {};
    patternPixels_ += std::int64_t(w) * h;
    budget_.spend(double(w) * h);
    QImage tile(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(tile.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = pixelAt(x, y);
    }
    return tile;
}

void ObjectTable::createPen(ByteReader& r)
{
    Object o;
    o.kind = Object::Kind::Pen;
    o.pen.style = r.u16();
    o.pen.width = r.s16();
    r.s16(); // the height of the width point: unused
    o.pen.color = colorRef(r);
    // A short record takes no slot; play() sees the failed reader afterwards and ends with a
    // message.
    if (r.ok())
        add(std::move(o));
}

void ObjectTable::createBrush(ByteReader& r)
{
    Object o;
    o.kind = Object::Kind::Brush;
    o.brush.style = r.u16();
    o.brush.color = colorRef(r);
    o.brush.hatch = r.u16();
    // Pattern styles need a bitmap this record cannot carry: solid, as GDI does.
    if (o.brush.style != BS_NULL && o.brush.style != BS_HATCHED)
        o.brush.style = BS_SOLID;
    if (r.ok())
        add(std::move(o));
}

void ObjectTable::createFont(ByteReader& r)
{
    Object o;
    o.kind = Object::Kind::Font;
    FontSpec& f = o.font;
    f.height = r.s16();
    f.width = r.s16();
    f.escapement = r.s16();
    r.s16(); // orientation: GDI ignores it unless in advanced mode
    f.weight = r.s16();
    f.italic = r.u8() != 0;
    f.underline = r.u8() != 0;
    f.strikeOut = r.u8() != 0;
    f.charset = r.u8();
    r.skip(FontTrailerBytes);
    if (!r.ok())
        return;
    QByteArray face;
    // The name ends at a zero byte, at 32 bytes or with the record, so a missing terminator does
    // no harm.
    while (r.remaining() > 0 && face.size() < MaxFaceBytes) {
        const char c = char(r.u8());
        if (c == 0)
            break;
        face.append(c);
    }
    r.skip(r.remaining());
    // The name is decoded as ANSI whatever charset the font itself asks for.
    f.face = decodeText(face, ANSI_CHARSET);
    add(std::move(o));
}

void ObjectTable::createPalette(ByteReader& r)
{
    r.u16(); // version
    const int count = r.u16();
    // Tested before the reserve, so the count cannot claim more memory than the record has bytes
    // for: 16 colours need 64 bytes.
    if (!r.need(std::size_t(count) * 4))
        return;
    Object o;
    o.kind = Object::Kind::Palette;
    o.palette.reserve(count);
    for (int i = 0; i < count; ++i)
        o.palette.append(colorRef(r));
    budget_.spend(count);
    add(std::move(o));
}

void ObjectTable::createRegion(ByteReader& r)
{
    // Only the bounding box is kept: clipping to it is what real files need.
    r.skip(RegionHeaderBytes);
    // Separate declarators are evaluated in order, which the reads depend on; as arguments of one
    // call they would not be.
    const int left = r.s16(), top = r.s16(), right = r.s16(), bottom = r.s16();
    if (!r.ok())
        return;
    r.skip(r.remaining());
    Object o;
    o.kind = Object::Kind::Region;
    // The corners may come in either order. QRect includes its last column and row, hence the - 1:
    // edges 10 and 20 are stored as 10 .. 19, and the player adds the 1 again when it maps the
    // box.
    o.region = QRect(QPoint(std::min(left, right), std::min(top, bottom)),
                     QPoint(std::max(left, right) - 1, std::max(top, bottom) - 1));
    add(std::move(o));
}

void ObjectTable::createPatternBrush(ByteReader& r)
{
    r.s16(); // type
    const int w = r.s16(), h = r.s16(), rowBytes = r.s16();
    const int planes = r.u8(), bits = r.u8();
    r.skip(Bitmap16Reserved);
    Object o = solidBlackBrush();
    // The signs are tested first, so the casts in the size check cannot turn a negative value into
    // a huge one. A row needs its width rounded up to whole bytes: 9 pixels take 2.
    if (r.ok() && planes == 1 && bits == 1 && w > 0 && h > 0 && rowBytes >= (w + 7) / 8
        && r.remaining() >= std::size_t(rowBytes) * std::size_t(h)) {
        const unsigned char* rows = r.here();
        o.brush.pattern = patternTile(w, h, [&](int x, int y) {
            // The leftmost pixel is the highest bit. For x = 10 this takes byte 1 of the row and
            // shifts it by 5.
            const unsigned char byte = rows[qsizetype(y) * rowBytes + (x >> 3)];
            return ((byte >> (7 - (x & 7))) & 1) ? 0xffffffffu : 0xff000000u;
        });
        if (!o.brush.pattern.isNull()) {
            o.brush.style = BS_PATTERN;
            o.brush.mono = true;
        }
    }
    r.skip(r.remaining());
    // Added whether or not the bitmap was usable, so that the objects after it keep their numbers.
    add(std::move(o));
}

void ObjectTable::createDibPatternBrush(ByteReader& r, const QVector<QRgb>& palette)
{
    const int style = r.u16();
    const int usage = r.u16();
    Object o = solidBlackBrush();
    if (r.ok()) {
        RecordDib bitmap;
        QImage pixels;
        dib::Problem p = readRecordDib(r, usage, palette, maxBitmapPixels_, bitmap);
        if (p.ok())
            p = decodeRecordDib(bitmap, budget_, pixels);
        // With style BS_PATTERN a damaged bitmap just leaves the black brush; with another style
        // it ends the play. Problems of other kinds leave the black brush in either case.
        if (p.status == dib::Status::Damaged && style != BS_PATTERN)
            throw Damage{p.why};
        if (p.ok()) {
            o.brush.pattern = patternTile(pixels.width(), pixels.height(), [&](int x, int y) {
                // Reads four bytes a pixel, so it relies on decodeRecordDib giving a 32-bit image.
                return reinterpret_cast<const QRgb*>(pixels.constScanLine(y))[x];
            });
            if (!o.brush.pattern.isNull())
                o.brush.style = BS_PATTERN;
        }
    }
    r.skip(r.remaining());
    add(std::move(o));
}

} // namespace duo::wmf
