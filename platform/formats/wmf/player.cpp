// SPDX-License-Identifier: GPL-3.0-or-later
// The record loop: each record's size is checked against the file before its parameters
// are read, every record is charged against the work budget, and each is handed to the
// part of the player that knows it. Everything a record says is checked before it is
// used; a record that makes the file unplayable throws Damage, which ends the play.

#include "platform/formats/wmf/player.h"

#include "platform/formats/wmf/bitmaps.h"
#include "platform/formats/wmf/canvas.h"
#include "platform/formats/wmf/geometry.h"
#include "platform/formats/wmf/objects.h"
#include "platform/formats/wmf/records.h"
#include "platform/formats/wmf/shapes.h"
#include "platform/formats/wmf/text.h"

namespace duo::wmf {

namespace {

// Size (two words) and function (one word).
constexpr std::uint32_t RecordHeaderWords = 3;

// Plays one picture. The canvas holds the drawing state (selected objects, colours, mapping,
// clip), the table holds the objects created so far, and each record changes one of these or
// paints through them.
class Player {
public:
    Player(const Frame& frame, QImage& image, const WmfLimits& limits)
        : canvas_(frame, image, limits), objects_(frame.objects, canvas_.budget(), limits.maxPixels), text_(canvas_)
    {
    }

    // Returns an empty string when the records were played through, otherwise the reason they
    // could not be. Running out of data exactly between two records counts as an end, even without
    // META_EOF.
    QString play(ByteReader all)
    {
        try {
            for (qint64 index = 0; all.remaining() > 0; ++index) {
                // Taken before the header is read, so that messages give the offset in the file at
                // which the record starts.
                const qsizetype at = canvas_.frame().recordsAt + qsizetype(all.position());
                if (all.remaining() < std::size_t(RecordHeaderWords) * 2)
                    throw Damage{QStringLiteral("it ends inside record %1").arg(index)};
                const std::uint32_t words = all.u32();
                const std::uint16_t function = all.u16();
                if (words < RecordHeaderWords)
                    throw Damage{
                        QStringLiteral("record %1 at byte %2 gives a size of %3 words").arg(index).arg(at).arg(words)};
                // The size counts the header's own three words: 7 words leave 8 bytes of
                // parameters. In 64 bits even the largest size, 4294967295 words, does not wrap
                // and so fails the next test.
                const std::uint64_t bytes = (std::uint64_t(words) - RecordHeaderWords) * 2;
                if (bytes > std::uint64_t(all.remaining()))
                    throw Damage{
                        QStringLiteral("record %1 at byte %2 runs past the end of the file").arg(index).arg(at)};
                // Whatever follows the end record is ignored, but its own size has already had to
                // pass the checks above.
                if (function == META_EOF)
                    break;
                // The handler gets a reader of its own record only, so it cannot read into the
                // next one, and what it leaves unread does not shift the loop.
                ByteReader params = all.sub(std::size_t(bytes));
                canvas_.spend(cost::Record);
                record(function, words, params);
                // The one place where a short record is reported. Handlers therefore just return
                // or skip their work when a read fails.
                if (!params.ok())
                    throw Damage{QStringLiteral("record %1 at byte %2 (type 0x%3) is too short")
                                     .arg(index)
                                     .arg(at)
                                     .arg(function, 4, 16, QLatin1Char('0'))};
            }
        } catch (const Damage& d) {
            return d.what;
        }
        return {};
    }

private:
    State& st() { return canvas_.state(); }

    // Selecting copies the object into the state, so the slot can be deleted or reused while the
    // copy stays in use. An empty slot changes nothing.
    void selectObject(int index)
    {
        const Object* o = objects_.find(index);
        if (!o)
            return;
        switch (o->kind) {
        case Object::Kind::Pen: st().pen = o->pen; break;
        case Object::Kind::Brush: st().brush = o->brush; break;
        case Object::Kind::Font: st().font = o->font; break;
        case Object::Kind::Palette: st().palette = o->palette; break;
        case Object::Kind::Region: selectClipRegion(index); break;
        case Object::Kind::None: break;
        }
    }

    // The region's bounding box becomes the clip; anything but a region lifts the clip.
    void selectClipRegion(int index)
    {
        const Object* o = objects_.find(index);
        if (!o || o->kind != Object::Kind::Region) {
            canvas_.clearClip();
            return;
        }
        const QRect b = o->region;
        // The stored box has inclusive right and bottom edges; the + 1 restores the record's
        // edges. The clip is kept in pixels, so the mapping that counts is the one in force now.
        canvas_.setClip(
            QRegion(canvas_.pixelRect(canvas_.deviceBox(b.left(), b.top(), b.right() + 1, b.bottom() + 1))));
    }

    // FillRegion, PaintRegion and InvertRegion, over the region's bounding box.
    void regionRecord(std::uint16_t function, ByteReader& r)
    {
        const Object* region = objects_.find(r.u16());
        // Only FillRegion names a brush. Without a usable one it paints nothing, while PaintRegion
        // takes the brush already selected.
        const Object* brush = function == META_FILLREGION ? objects_.find(r.u16()) : nullptr;
        if (!r.ok() || !region || region->kind != Object::Kind::Region)
            return;
        const QRect b = region->region;
        const QRectF box = canvas_.deviceBox(b.left(), b.top(), b.right() + 1, b.bottom() + 1);
        if (function == META_INVERTREGION) {
            canvas_.patternBlt(DSTINVERT, box);
        } else if (function == META_PAINTREGION || (brush && brush->kind == Object::Kind::Brush)) {
            // patternBlt is given no brush, so the record's brush is put into the state for the
            // one call and the selected one is put back after it.
            const Brush keep = st().brush;
            if (brush)
                st().brush = brush->brush;
            canvas_.patternBlt(PATCOPY, box);
            st().brush = keep;
        }
    }

    void clipRectRecord(std::uint16_t function, ByteReader& r)
    {
        // The corners are stored in reverse, bottom first and left last, so the order of these
        // declarators matters.
        const int bottom = r.s16(), right = r.s16(), top = r.s16(), left = r.s16();
        if (!r.ok())
            return;
        // The rectangle is logical and the clip is in pixels, so it is mapped before the two are
        // combined.
        const QRegion rect(canvas_.pixelRect(canvas_.deviceBox(left, top, right, bottom)));
        const QRegion now = canvas_.currentClip();
        canvas_.setClip(function == META_INTERSECTCLIPRECT ? now & rect : now - rect);
    }

    void offsetClip(ByteReader& r)
    {
        const int y = r.s16(), x = r.s16();
        // Without a clip there is nothing to move.
        if (!r.ok() || !st().clipped)
            return;
        const DeviceTransform& t = canvas_.transform();
        // An offset is a distance, so only the scale applies and not the translation: 100 units at
        // a scale of 0.5 move the clip 50 pixels. The clamp keeps the moved coordinates well
        // within int.
        const QPoint d(toInt(clampD(x * t.sx, -1e6, 1e6)), toInt(clampD(y * t.sy, -1e6, 1e6)));
        const Frame& f = canvas_.frame();
        // What moves off the raster is cut away for good; an offset back does not restore it.
        canvas_.setClip(st().clip.translated(d) & QRegion(0, 0, f.width, f.height));
    }

    void patBlt(ByteReader& r)
    {
        const std::uint32_t rop = r.u32();
        // Size before position, and y before x in each pair. The sums below are of 16-bit values
        // in int and cannot overflow.
        const int h = r.s16(), w = r.s16(), y = r.s16(), x = r.s16();
        if (r.ok())
            canvas_.patternBlt(rop, canvas_.deviceBox(x, y, x + w, y + h));
    }

    // The mapping records. Each reads its pair y first, as the records store them.
    void mappingRecord(std::uint16_t function, ByteReader& r)
    {
        Mapping& m = st().map;
        switch (function) {
        case META_SETMAPMODE: m.setMode(r.u16()); break;
        case META_SCALEWINDOWEXT:
        case META_SCALEVIEWPORTEXT: {
            // Denominators come before numerators and y before x, the reverse of what scaleExtent
            // takes, so the names and not the positions must match in the call.
            const int yDen = r.s16(), yNum = r.s16(), xDen = r.s16(), xNum = r.s16();
            if (r.ok())
                Mapping::scaleExtent(function == META_SCALEWINDOWEXT ? m.windowExt : m.viewportExt, xNum, xDen, yNum,
                                     yDen);
            break;
        }
        // The remaining six records all hold one y, x pair, which is read once here and then put
        // where the function says.
        default: {
            const int y = r.s16(), x = r.s16();
            if (!r.ok())
                break;
            switch (function) {
            case META_SETWINDOWORG: m.windowOrg = QPointF(x, y); break;
            case META_SETVIEWPORTORG: m.viewportOrg = QPointF(x, y); break;
            case META_OFFSETWINDOWORG: Mapping::offset(m.windowOrg, x, y); break;
            case META_OFFSETVIEWPORTORG: Mapping::offset(m.viewportOrg, x, y); break;
            case META_SETWINDOWEXT: Mapping::setExtent(m.windowExt, x, y); break;
            case META_SETVIEWPORTEXT: Mapping::setExtent(m.viewportExt, x, y); break;
            default: break;
            }
        }
        }
        // The mapping was changed through a reference, so the canvas has to be told. This also
        // runs when a value was refused, in which case the mapping is as before.
        canvas_.mappingChanged();
    }

    // Sends a record to its handler. Small state changes are made here; drawing goes to the shape,
    // text and bitmap functions, which share the canvas and so see the state earlier records left.
    void record(std::uint16_t function, std::uint32_t words, ByteReader& r)
    {
        switch (function) {
        case META_SETMAPMODE:
        case META_SETWINDOWORG:
        case META_SETWINDOWEXT:
        case META_SETVIEWPORTORG:
        case META_SETVIEWPORTEXT:
        case META_OFFSETWINDOWORG:
        case META_OFFSETVIEWPORTORG:
        case META_SCALEWINDOWEXT:
        case META_SCALEVIEWPORTEXT: mappingRecord(function, r); break;

        // The plain state records store what they read without a test: if the record was short,
        // play() stops before anything is drawn with the value.
        case META_SETBKCOLOR: st().bk = colorRef(r); break;
        case META_SETTEXTCOLOR: st().text = colorRef(r); break;
        case META_SETBKMODE: st().bkMode = r.u16(); break;
        case META_SETTEXTALIGN: st().textAlign = r.u16(); break;
        case META_SETPOLYFILLMODE: st().polyFill = r.u16(); break;
        case META_SETROP2: {
            const int rop = r.u16();
            // An operation outside the known range leaves the current one in place.
            if (rop >= R2_BLACK && rop <= R2_WHITE)
                st().rop2 = rop;
            break;
        }
        case META_SAVEDC: canvas_.save(); break;
        case META_RESTOREDC: {
            const int n = r.s16();
            if (r.ok())
                canvas_.restore(n);
            break;
        }

        case META_CREATEPENINDIRECT: objects_.createPen(r); break;
        case META_CREATEBRUSHINDIRECT: objects_.createBrush(r); break;
        case META_CREATEFONTINDIRECT: objects_.createFont(r); break;
        case META_CREATEPALETTE: objects_.createPalette(r); break;
        case META_CREATEPATTERNBRUSH: objects_.createPatternBrush(r); break;
        // The palette passed is the one selected at this moment; selecting another later does not
        // recolour the brush.
        case META_DIBCREATEPATTERNBRUSH: objects_.createDibPatternBrush(r, st().palette); break;
        case META_CREATEREGION: objects_.createRegion(r); break;
        case META_SELECTOBJECT: {
            const int index = r.u16();
            if (r.ok())
                selectObject(index);
            break;
        }
        case META_SELECTPALETTE: {
            const Object* o = objects_.find(r.u16());
            // Unlike META_SELECTOBJECT, this record accepts nothing but a palette; another kind of
            // object in the slot is ignored.
            if (r.ok() && o && o->kind == Object::Kind::Palette)
                st().palette = o->palette;
            break;
        }
        case META_DELETEOBJECT: {
            const int index = r.u16();
            if (r.ok())
                objects_.remove(index);
            break;
        }

        case META_SELECTCLIPREGION: {
            const int index = r.u16();
            // An index without a region removes the clip here, whereas META_SELECTOBJECT on an
            // empty slot leaves it alone.
            if (r.ok())
                selectClipRegion(index);
            break;
        }
        case META_INTERSECTCLIPRECT:
        case META_EXCLUDECLIPRECT: clipRectRecord(function, r); break;
        case META_OFFSETCLIPRGN: offsetClip(r); break;
        case META_FILLREGION:
        case META_PAINTREGION:
        case META_INVERTREGION: regionRecord(function, r); break;

        case META_MOVETO: {
            // The position is kept in logical units, so a mapping record that follows changes
            // where it lies on the raster.
            const int y = r.s16(), x = r.s16();
            if (r.ok())
                st().cur = QPointF(x, y);
            break;
        }
        case META_LINETO: lineTo(canvas_, r); break;
        case META_POLYLINE: drawPoly(canvas_, r, false); break;
        case META_POLYGON: drawPoly(canvas_, r, true); break;
        case META_POLYPOLYGON: drawPolyPolygon(canvas_, r); break;
        case META_RECTANGLE: drawRectangle(canvas_, r); break;
        case META_ROUNDRECT: drawRoundRect(canvas_, r); break;
        case META_ELLIPSE: drawEllipse(canvas_, r); break;
        case META_ARC: drawArc(canvas_, r, ArcKind::Arc); break;
        case META_CHORD: drawArc(canvas_, r, ArcKind::Chord); break;
        case META_PIE: drawArc(canvas_, r, ArcKind::Pie); break;
        case META_SETPIXEL: setPixel(canvas_, r); break;
        case META_PATBLT: patBlt(r); break;

        case META_TEXTOUT: text_.textOut(r); break;
        case META_EXTTEXTOUT: text_.extTextOut(r); break;

        case META_STRETCHDIB:
        case META_DIBBITBLT:
        case META_DIBSTRETCHBLT: bitmapRecord(canvas_, r, function, words); break;
        default: break; // not drawn here: skipped by its size
        }
    }

    // The order of these members matters: they are constructed as declared, the table takes its
    // budget from the canvas and the text drawer is built on the canvas, so the canvas comes
    // first.
    Canvas canvas_;
    ObjectTable objects_;
    TextDrawer text_;
};

} // namespace

// Each call builds a new player, so no objects or state carry over from one picture to the next.
// The reader is passed by value, so the caller's own position does not move.
QString playRecords(ByteReader records, const Frame& frame, QImage& image, const WmfLimits& limits)
{
    Player player(frame, image, limits);
    return player.play(records);
}

} // namespace duo::wmf
