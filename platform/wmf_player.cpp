// The record player. Everything a record says is checked before it is used; geometry is
// mapped to device pixels in double precision, clipped near the raster and only then given
// to QPainter; every drawing call is charged against a budget before it is made.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QSet>
#include <QStringDecoder>

#include "platform/wmf_internal.h"

namespace duo::wmf {

namespace {

// Record functions.
enum : std::uint16_t {
    // Ends playback: play() tests for it before the parameters are handed on, so record() has no
    // case for it. The high byte of the two bitmap BLT codes below also serves as a word count in
    // bitmapRecord().
    META_EOF = 0x0000,
    META_SAVEDC = 0x001E,
    META_CREATEPALETTE = 0x00F7,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETPOLYFILLMODE = 0x0106,
    META_RESTOREDC = 0x0127,
    META_INVERTREGION = 0x012A,
    META_PAINTREGION = 0x012B,
    META_SELECTCLIPREGION = 0x012C,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_OFFSETCLIPRGN = 0x0220,
    META_FILLREGION = 0x0228,
    META_SELECTPALETTE = 0x0234,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_SCALEWINDOWEXT = 0x0410,
    META_SCALEVIEWPORTEXT = 0x0412,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_DIBSTRETCHBLT = 0x0B41,
    META_STRETCHDIB = 0x0F43,
};

constexpr double Pi = std::numbers::pi;

// Pen styles are compared with the low nibble of Pen::style alone, since the bits above it carry
// the end cap and the join.
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;
constexpr int BS_SOLID = 0;
constexpr int BS_NULL = 1;
constexpr int BS_HATCHED = 2;
constexpr int BS_PATTERN = 3;
// This background mode decides three things: whether text gets a filled box behind it, whether the
// gaps of a hatch are painted, and whether the gaps of a dashed line are.
constexpr int OPAQUE = 2;
constexpr int ALTERNATE = 1;
constexpr int R2_COPYPEN = 13;
constexpr int R2_NOP = 11;
constexpr int TA_UPDATECP = 1;
constexpr int ETO_OPAQUE = 2;
constexpr int ETO_CLIPPED = 4;
constexpr int ETO_PDY = 0x2000;
constexpr int MM_TEXT = 1;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;

// These codes are matched as whole values. drawDib() treats a code it does not list as a plain
// copy, while patternBlt() draws nothing for one it does not list.
constexpr std::uint32_t SRCCOPY = 0x00CC0020;
constexpr std::uint32_t SRCPAINT = 0x00EE0086;
constexpr std::uint32_t SRCAND = 0x008800C6;
constexpr std::uint32_t SRCINVERT = 0x00660046;
constexpr std::uint32_t SRCERASE = 0x00440328;
constexpr std::uint32_t NOTSRCCOPY = 0x00330008;
constexpr std::uint32_t NOTSRCERASE = 0x001100A6;
constexpr std::uint32_t MERGEPAINT = 0x00BB0226;
constexpr std::uint32_t PATCOPY = 0x00F00021;
constexpr std::uint32_t PATINVERT = 0x005A0049;
constexpr std::uint32_t DSTINVERT = 0x00550009;
constexpr std::uint32_t BLACKNESS = 0x00000042;
constexpr std::uint32_t WHITENESS = 0x00FF0062;

// Bounds on what one file may hold in play at once.
constexpr int MaxSavedStates = 4096;
// Upper bound on the rectangles of the current clip; setClip() keeps the former clip when a new
// one would exceed it.
constexpr int MaxClipRects = 4096;
// A pattern larger than this is cut to its top left part. A full tile is 256 x 256 = 65536 pixels,
// so the total below, 16777216, leaves room for 256 such tiles in one file.
constexpr std::int64_t MaxPatternSide = 256;
constexpr std::int64_t MaxPatternPixelsTotal = 16 << 20;
// Limits the sum over all polygons of one polygon set. A single polygon or polyline has a signed
// 16-bit count and so stays at 32767 points or fewer.
constexpr qsizetype MaxPolygonPoints = 1 << 20;
// Counted in bytes of the record, before decoding; what lies beyond is not drawn.
constexpr qsizetype MaxTextChars = 2048;
constexpr int MaxFontPixels = 8192;
// Floor for the object table: a header that announces 10 objects still gets 64 slots.
constexpr int MinObjectTable = 64;

// Work charged besides pixels: per record, per glyph drawn, per font first used.
constexpr double RecordWork = 16;
// Added for each character on top of the pixels it may cover, so that a long string of tiny glyphs
// still has a price.
constexpr double GlyphWork = 2000;
constexpr double TextWork = 5000;
// A QPainter call costs about a microsecond to set up, however little it draws.
constexpr double DrawWork = 500;
constexpr double NewFontWork = 200000;

// The defaults are the pen a fresh state starts with: solid, black, one pixel wide. Selecting a
// pen copies this struct into the state.
struct Pen {
    int style = 0; // PS_* in the low nibble; end cap and join above
    int width = 0; // logical; 0 is one pixel
    QRgb color = qRgb(0, 0, 0);
    // Masks the style first, so that a null pen with cap or join bits set is still recognised as
    // null.
    [[nodiscard]] bool visible() const { return (style & 0xf) != PS_NULL; }
};

// Starts as solid white. Which of the other members count depends on style: hatch for BS_HATCHED,
// pattern and mono for BS_PATTERN, and colour for solid and hatched brushes.
struct Brush {
    int style = BS_SOLID;
    QRgb color = qRgb(255, 255, 255);
    int hatch = 0;
    QImage pattern;    // BS_PATTERN and DIB pattern brushes
    bool mono = false; // pattern of 0 (text colour) and 1 (background colour) pixels
};

// Sizes are logical units. A positive height is the whole cell, a negative one the em, and 0
// selects 16 pixels; a width of 0 keeps the face's own proportions. The escapement is in tenths of
// a degree.
struct FontSpec {
    int height = 0;
    int width = 0;
    int escapement = 0;
    int weight = 0;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charset = 0;
    QString face;
};

// One slot of the object table. kind says which member is meaningful, and None marks a free slot;
// such a slot's index is in Player::freeSlots_, and addObject() and deleteObject() must keep the
// two in step.
struct Object {
    enum class Kind { None, Pen, Brush, Font, Palette, Region } kind = Kind::None;
    Pen pen;
    Brush brush;
    FontSpec font;
    QVector<QRgb> palette;
    // QRect edges are inclusive, so the right and bottom are stored one less than the record
    // gives. Users add 1 again before mapping the box to the device.
    QRect region; // logical bounding box
};

// A logical x becomes (x - wox) * vex / wex + vox in frame units. The extents are divisors, so
// setExtent() and scaleExtent() refuse a zero.
struct Mapping {
    int mode = MM_TEXT;
    double wox = 0, woy = 0, wex = 1, wey = 1; // window, logical units
    double vox = 0, voy = 0, vex = 1, vey = 1; // viewport, frame units
};

// Everything that SAVEDC copies and RESTOREDC brings back. The scale factors in Player and the
// clip set on the painter are derived from it, so code that replaces a State must call
// updateTransform() and applyClip() afterwards.
struct State {
    Mapping map;
    Pen pen;
    Brush brush;
    FontSpec font;
    QVector<QRgb> palette;
    QRgb bk = qRgb(255, 255, 255);
    QRgb text = qRgb(0, 0, 0);
    int bkMode = OPAQUE;
    int textAlign = 0;
    int polyFill = ALTERNATE;
    int rop2 = R2_COPYPEN;
    QPointF cur; // logical
    bool clipped = false;
    QRegion clip; // device pixels, when clipped
};

// Thrown from any depth of a record's handling and caught in play(), which returns the text as the
// result and plays nothing further.
struct Damage {
    QString what;
};

// Windows-1252, the usual 8-bit text of metafiles: Latin-1 except 0x80..0x9F.
const char16_t Cp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Returns null for a charset without an entry here, which sends decodeText() to its byte-by-byte
// table.
const char* codecForCharset(int charset)
{
    switch (charset) {
    case 128: return "Shift_JIS";
    case 129: return "windows-949";
    case 134: return "GBK";
    case 136: return "Big5";
    case 161: return "windows-1253";
    case 162: return "windows-1254";
    case 163: return "windows-1258";
    case 177: return "windows-1255";
    case 178: return "windows-1256";
    case 186: return "windows-1257";
    case 204: return "windows-1251";
    case 222: return "windows-874";
    case 238: return "windows-1250";
    default: return nullptr;
    }
}

// Tries the charset's codec and otherwise maps each byte to one character. Multi-byte codecs can
// return fewer characters than bytes, which is why drawText() compares the two sizes before it
// uses per-character advances.
QString decodeText(const QByteArray& bytes, int charset)
{
    if (const char* name = codecForCharset(charset)) {
        QStringDecoder decoder(name);
        // Which codecs exist depends on how Qt was built, so a known charset can still lack a
        // decoder and drop to the table below.
        if (decoder.isValid()) {
            QString s = decoder(bytes);
            // Text the codec cannot read in full is decoded again by the table rather than
            // returned with replacement characters.
            if (!decoder.hasError())
                return s;
        }
    }
    QString s;
    s.reserve(bytes.size());
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // Only 0x80 to 0x9F go through the table: 0x80 reads entry 0 and 0x9F entry 31. Other byte
        // values equal their Unicode code point.
        s.append(u >= 0x80 && u < 0xA0 ? QChar(Cp1252High[u - 0x80]) : QChar(u));
    }
    return s;
}

double clampD(double v, double lo, double hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Clamps before rounding because the result must fit an int: one billion is below the 32-bit limit
// of 2147483647, while a device coordinate may be far above it.
int toInt(double v)
{
    return int(std::lround(clampD(v, -1e9, 1e9)));
}

// Draws one 8 x 8 cell that the brush then repeats. Without a background the unset pixels stay
// transparent, so what lies beneath shows between the lines.
QImage hatchTile(int hatch, QRgb color, std::optional<QRgb> background)
{
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    tile.fill(background ? *background : qRgba(0, 0, 0, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool on = false;
            switch (hatch) {
            case 0: on = y == 0; break;                     // horizontal
            case 1: on = x == 0; break;                     // vertical
            case 2: on = x == y; break;                     // \ falling
            case 3: on = x + y == 7; break;                 // / rising
            case 4: on = x == 0 || y == 0; break;           // cross
            default: on = x == y || x + y == 7; break;      // diagonal cross
            }
            if (on)
                tile.setPixel(x, y, color);
        }
    return tile;
}

// Plays one metafile onto one image. play() cuts the records apart and record() dispatches them;
// handlers change st_ or turn their parameters into device geometry, which fill(), stroke(),
// patternBlt(), drawDib() and drawText() put on the painter. A handler that meets bad data either
// throws Damage or leaves its Reader failed, and play() turns both into the returned message.
class Player {
public:
    // Sets up the state the first record meets. The budget is computed in double, so that width
    // times height cannot overflow an int; a 100 x 50 raster gives 5000 times workPerPixel, plus
    // workBase.
    Player(const Frame& frame, QImage& image, const WmfLimits& limits)
        : frame_(frame), painter_(&image),
          budget_(double(limits.workPerPixel) * frame.width * frame.height + double(limits.workBase)),
          maxBitmapPixels_(limits.maxPixels)
    {
        // The table keeps this size for the player's lifetime, so pointers returned by object()
        // are not moved by later records.
        objects_.resize(std::size_t(std::max(frame.objects, MinObjectTable)));
        for (int i = 0; i < int(objects_.size()); ++i)
            freeSlots_.insert(freeSlots_.end(), i);
        // Window and viewport both start as the frame's rectangle. Their ratio is then 1, and
        // until a record changes the mapping, logical units are frame units: the rectangle's left
        // edge lands on device x = 0.
        st_.map.wox = st_.map.vox = frame.rect.left();
        st_.map.woy = st_.map.voy = frame.rect.top();
        st_.map.wex = st_.map.vex = frame.rect.width();
        st_.map.wey = st_.map.vey = frame.rect.height();
        // Widest pen worth drawing. A 100 x 50 raster gives 304, whose half, 152, already exceeds
        // the diagonal of about 112, so a pen centred anywhere on the raster covers it completely.
        penCap_ = 2.0 * (frame.width + frame.height) + 4;
        // Qt needs a QGuiApplication for fonts. Without one drawText() still paints its opaque
        // rectangle and then returns before touching a QFont.
        textAllowed_ = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
        updateTransform();
        applyClip();
    }

    // Returns an empty string on success. Running out of bytes exactly between two records counts
    // as success too, so a file without an end record is accepted.
    QString play(Reader all)
    {
        try {
            for (qint64 index = 0; all.remaining() > 0; ++index) {
                const qsizetype at = frame_.recordsAt + all.position();
                // Six bytes are the fixed head of a record: a 32-bit size and a 16-bit function.
                if (all.remaining() < 6)
                    throw Damage{QStringLiteral("it ends inside record %1").arg(index)};
                const std::uint32_t words = all.u32();
                const std::uint16_t function = all.u16();
                // The size counts 16-bit words and includes the head's own three, so anything
                // smaller cannot be a record and would make the subtraction below wrap.
                if (words < 3)
                    throw Damage{QStringLiteral("record %1 at byte %2 gives a size of %3 words").arg(index).arg(at).arg(words)};
                // Widened to 64 bits because doubling a 32-bit word count can exceed 32 bits. A
                // size of 5 words gives 5 * 2 - 6 = 4 bytes of parameters.
                const std::uint64_t bytes = std::uint64_t(words) * 2 - 6;
                if (bytes > std::uint64_t(all.remaining()))
                    throw Damage{QStringLiteral("record %1 at byte %2 runs past the end of the file").arg(index).arg(at)};
                if (function == META_EOF)
                    break;
                // The handler gets a reader over its own bytes only, and the outer one has already
                // moved on. However little a handler reads, the next record starts at the right
                // place.
                Reader params = all.sub(qsizetype(bytes));
                spend(RecordWork);
                // bitmapRecord() needs the record's full size to tell whether a bitmap follows,
                // and the parameter reader alone does not carry it.
                recordWords_ = words;
                record(function, params);
                // This is the common check that lets handlers simply return when a read has
                // failed. It also covers those that store values without looking, since playback
                // stops here before anything is drawn with them.
                if (!params.ok())
                    throw Damage{QStringLiteral("record %1 at byte %2 (type 0x%3) is too short")
                                     .arg(index).arg(at).arg(function, 4, 16, QLatin1Char('0'))};
            }
        } catch (const Damage& d) {
            return d.what;
        }
        return {};
    }

private:
    // --- Work budget ---

    void spend(double work)
    {
        // The sum is compared after adding, so work that exactly uses up the budget passes. Once
        // it is exceeded, the exception abandons the record before the call that was being paid
        // for.
        spent_ += work;
        if (spent_ > budget_)
            throw Damage{QStringLiteral("it asks for more drawing than a picture of its size can need")};
    }

    // --- Coordinates ---

    void updateTransform()
    {
        // Combines two steps, logical units to frame units and frame units to pixels, into one
        // scale and offset per axis. It must run after every change to st_.map. With a window 1000
        // wide on a viewport and frame 500 wide and a raster of 250, the scales are 0.5 and 0.5,
        // so sx_ is 0.25 and logical 1000 falls on pixel 250.
        const Mapping& m = st_.map;
        double ax = m.vex / m.wex;
        double ay = m.vey / m.wey;
        // Modes 2 to 6 index the table from 0 to 4. In mode 3 at 96 frame units per inch, 2540
        // logical units span 96 frame units. Modes 1 and 8 keep the extent ratio as computed
        // above.
        if (m.mode >= 2 && m.mode <= MM_TWIPS) {
            // Fixed scales; the extents do not count. y grows upwards.
            static const double unitsPerInch[] = {254, 2540, 100, 1000, 1440};
            ax = frame_.unitsPerInch / unitsPerInch[m.mode - 2];
            ay = -ax;
        } else if (m.mode == MM_ISOTROPIC) {
            // Both axes take the smaller magnitude so that shapes keep their proportions, and each
            // keeps its own sign. Ratios of 2 and -0.5 become 0.5 and -0.5.
            const double k = std::min(std::abs(ax), std::abs(ay));
            ax = std::copysign(k, ax);
            ay = std::copysign(k, ay);
        }
        const double fx = frame_.width / frame_.rect.width();
        const double fy = frame_.height / frame_.rect.height();
        sx_ = ax * fx;
        sy_ = ay * fy;
        // The offset is chosen so that the window origin lands on the viewport origin, measured
        // from the frame's corner: for x = wox the two window terms cancel and (vox - left) * fx
        // remains.
        tx_ = (m.vox - m.wox * ax - frame_.rect.left()) * fx;
        ty_ = (m.voy - m.woy * ay - frame_.rect.top()) * fy;
    }

    // Device position of a logical point, in pixel units with pixel (0, 0) covering
    // [0, 1) x [0, 1).
    [[nodiscard]] QPointF dev(double x, double y) const { return {x * sx_ + tx_, y * sy_ + ty_}; }

    // GDI lines and polygon corners run through pixel centres.
    [[nodiscard]] QPointF centre(double x, double y) const { return dev(x, y) + QPointF(0.5, 0.5); }

    // The raster widened on all four sides. Shapes are clipped to this rather than to the raster
    // itself, so that edges created by the cut lie out of sight.
    [[nodiscard]] QRectF guard(double margin) const
    {
        return {-margin, -margin, frame_.width + 2 * margin, frame_.height + 2 * margin};
    }

    [[nodiscard]] QRectF raster() const { return {0, 0, double(frame_.width), double(frame_.height)}; }

    // The device rectangle of two logical corners, normalised, as GDI covers it: from the
    // first corner up to (not including) the second.
    [[nodiscard]] QRectF deviceBox(double x1, double y1, double x2, double y2) const
    {
        const QPointF a = dev(x1, y1);
        const QPointF b = dev(x2, y2);
        return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                      QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
    }

    // Whole pixels covered by a device rectangle, limited to the raster. Empty when the two do not
    // meet or when both edges round to the same pixel boundary, as with 2.1 to 2.4.
    [[nodiscard]] QRect pixelRect(const QRectF& r) const
    {
        const QRectF c = r.intersected(raster());
        if (c.isEmpty())
            return {};
        // QRect's second corner is inclusive, hence the minus 1. A span from 1.4 to 3.6 rounds to
        // 1 and 4 and gives pixels 1 to 3.
        return QRect(QPoint(toInt(c.left()), toInt(c.top())), QPoint(toInt(c.right()) - 1, toInt(c.bottom()) - 1));
    }

    // Device width of the current pen, scaled by the horizontal factor alone. A logical width of
    // 0, or one that shrinks below a pixel, becomes 1.
    [[nodiscard]] double penWidth() const
    {
        const double w = std::abs(st_.pen.width * sx_);
        return clampD(w, 1.0, penCap_);
    }

    // --- Clipping ---

    void applyClip()
    {
        // Copies the clip in st_ to the painter, which keeps its own. Any code that changes
        // st_.clip or st_.clipped has to end here, or drawing goes on with the former clip. The
        // charge is 4 for each rectangle handed over.
        spend(st_.clipped ? double(st_.clip.rectCount()) * 4 : 0);
        if (st_.clipped)
            painter_.setClipRegion(st_.clip);
        else
            painter_.setClipping(false);
    }

    // The clip as a region even when none is set, in which case it is the whole raster. This gives
    // intersecting and excluding a finite area to start from.
    [[nodiscard]] QRegion currentClip() const
    {
        return st_.clipped ? st_.clip : QRegion(0, 0, frame_.width, frame_.height);
    }

    // Makes r the clip, replacing the one before; callers that want to narrow the clip combine it
    // with currentClip() first. An empty r is valid and means that nothing is visible.
    void setClip(const QRegion& r)
    {
        // Region arithmetic costs about one step per rectangle of its operands.
        spend(double(r.rectCount() + currentClip().rectCount()) * 4);
        // Too complex a region is dropped without an error, and the former clip stays in force.
        if (r.rectCount() > MaxClipRects)
            return;
        st_.clipped = true;
        st_.clip = r;
        applyClip();
    }

    // Both tests are needed, because st_.clip is also empty in a state that has no clip at all,
    // where everything is visible.
    [[nodiscard]] bool nothingVisible() const { return st_.clipped && st_.clip.isEmpty(); }

    // --- Painting set-up for the ROP2 mode; false when nothing is to be drawn ---

    bool preparePaint(QRgb& color)
    {
        // Sets composition mode and antialiasing for the ROP2 mode and may replace color, so
        // callers must paint with the value they get back. A false result means that the caller
        // has to skip its drawing.
        if (nothingVisible())
            return false;
        // Charged before the mode is looked at, so a drawing call in the no-op mode costs the same
        // as a visible one.
        spend(DrawWork);
        QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
        // Modes that do not read the destination need no raster operation: they change the colour
        // and paint it as a copy. Mode 4 turns (10, 20, 30) into (245, 235, 225).
        switch (st_.rop2) {
        case 1: color = qRgb(0, 0, 0); break;                                              // black
        case 2: mode = QPainter::RasterOp_NotSourceAndNotDestination; break;               // not merge pen
        case 3: mode = QPainter::RasterOp_NotSourceAndDestination; break;                  // mask not pen
        case 4: color = qRgb(255 - qRed(color), 255 - qGreen(color), 255 - qBlue(color)); break; // not copy pen
        case 5: mode = QPainter::RasterOp_SourceAndNotDestination; break;                  // mask pen not
        case 6: mode = QPainter::RasterOp_NotDestination; break;                           // not
        case 7: mode = QPainter::RasterOp_SourceXorDestination; break;                     // xor pen
        case 8: mode = QPainter::RasterOp_NotSourceOrNotDestination; break;                // not mask pen
        case 9: mode = QPainter::RasterOp_SourceAndDestination; break;                     // mask pen
        case 10: mode = QPainter::RasterOp_NotSourceXorDestination; break;                 // not xor pen
        case R2_NOP: return false;
        case 12: mode = QPainter::RasterOp_NotSourceOrDestination; break;                  // merge not pen
        case 14: mode = QPainter::RasterOp_SourceOrNotDestination; break;                  // merge pen not
        case 15: mode = QPainter::RasterOp_SourceOrDestination; break;                     // merge pen
        case 16: color = qRgb(255, 255, 255); break;                                       // white
        default: break;                                                                    // copy pen
        }
        painter_.setCompositionMode(mode);
        // Raster operations work on whole pixels; partial coverage would blend.
        painter_.setRenderHint(QPainter::Antialiasing, mode == QPainter::CompositionMode_SourceOver);
        return true;
    }

    // Builds the Qt brush at the time of drawing, since hatch gaps and monochrome patterns depend
    // on colours that may change after the brush was selected. color is the one returned by
    // preparePaint() where a ROP2 mode applies.
    [[nodiscard]] QBrush qbrush(const Brush& b, QRgb color) const
    {
        switch (b.style) {
        case BS_HATCHED:
            return QBrush(hatchTile(b.hatch, color, st_.bkMode == OPAQUE ? std::optional<QRgb>(st_.bk) : std::nullopt));
        case BS_PATTERN:
            if (b.pattern.isNull())
                return QBrush(QColor(color));
            if (b.mono) {
                // The copy shares its pixels until scanLine() detaches it, so the recolouring
                // below leaves the brush's own pattern intact for a later use with other colours.
                QImage tile = b.pattern;
                for (int y = 0; y < tile.height(); ++y) {
                    auto* row = reinterpret_cast<QRgb*>(tile.scanLine(y));
                    for (int x = 0; x < tile.width(); ++x)
                        row[x] = (row[x] & 0xffffff) ? st_.bk : st_.text;
                }
                return QBrush(tile);
            }
            return QBrush(b.pattern);
        default:
            return QBrush(QColor(color));
        }
    }

    // --- Drawing ---

    // Fills the closed device polygons with the current brush.
    void fill(std::vector<QPolygonF> polygons, Qt::FillRule rule)
    {
        // The polygons arrive by value because they are clipped in place; a caller can therefore
        // pass the same list to stroke() afterwards.
        if (st_.brush.style == BS_NULL)
            return;
        QRgb color = st_.brush.color;
        // Four pixels beyond the raster are enough here, as a fill has no pen that could reach in
        // from further outside.
        const QRectF box = guard(4);
        QPainterPath path;
        path.setFillRule(rule);
        double work = 0;
        for (auto& poly : polygons) {
            work += double(poly.size());
            poly = clipPolygon(poly, box);
            // What is left after clipping needs three corners to enclose anything. A polygon
            // wholly outside disappears here, and only its points are charged.
            if (poly.size() < 3)
                continue;
            // The summed height of the edges estimates how many scanline crossings the rasteriser
            // must handle; a zigzag costs far more than its bounding box suggests.
            for (qsizetype i = 1; i < poly.size(); ++i)
                work += std::abs(poly[i].y() - poly[i - 1].y());
            const QRectF area = poly.boundingRect().intersected(raster());
            work += area.width() * area.height() + double(poly.size()) * 4;
            path.addPolygon(poly);
            path.closeSubpath();
        }
        // All polygons are charged together once their clipped size is known, and the painter has
        // not been touched yet.
        spend(work);
        if (path.isEmpty() || !preparePaint(color))
            return;
        painter_.fillPath(path, qbrush(st_.brush, color));
    }

    // Outlines with the current pen: closed polygons or open polylines, device units.
    void stroke(const std::vector<QPolygonF>& lines, bool closed)
    {
        // Each line must hold at least one point; callers leave out empty ones. All lines go into
        // a single path, so one painter call draws the whole set.
        const Pen& pen = st_.pen;
        if (!pen.visible())
            return;
        const double width = penWidth();
        const QRectF box = guard(width / 2 + 4);
        QPainterPath path;
        double work = 0;
        double length = 0;
        for (const auto& original : lines) {
            work += double(original.size());
            // Repeated points only cost joins.
            QPolygonF line;
            line.reserve(original.size());
            for (const QPointF& p : original)
                if (line.isEmpty() || p != line.last())
                    line.append(p);
            // A closed outline that repeats its first point would meet itself in a segment
            // of no length, and QPainter leaves such a corner unjoined.
            if (closed && line.size() > 2 && line.last() == line.first())
                line.removeLast();
            // A single point, or several equal ones, becomes a segment of no length, so that the
            // steps below have two ends to work with.
            if (line.size() == 1)
                line.append(line[0]);
            // An outline that needs no clipping stays a closed subpath, so the corner at its first
            // point is joined like the others.
            if (closed && box.contains(line.boundingRect())) {
                length += polylineLength(line) + QLineF(line.last(), line.first()).length();
                work += double(line.size()) * (width + 2) * 16;
                path.addPolygon(line);
                path.closeSubpath();
                continue;
            }
            // Clipping yields open runs, so the closing edge has to be present as an ordinary
            // segment first; otherwise that side of the shape would be missing.
            if (closed)
                line.append(line.first());
            for (const QPolygonF& run : clipPolyline(line, box)) {
                length += polylineLength(run);
                work += double(run.size()) * (width + 2) * 16;
                path.addPolygon(run);
            }
        }
        // The painted area is taken as length times width, with 2 added for the soft edges.
        // Corners were charged apart, since caps and joins cost even where the length is tiny.
        work += length * (width + 2);
        spend(work);
        QRgb color = pen.color;
        if (path.isEmpty() || !preparePaint(color))
            return;

        // Widths up to 1.5 pixels are treated as one-pixel pens, which ignore the cap and join
        // bits and can be dashed.
        const bool thin = width <= 1.5;
        // QPainter draws pens of width 1 and below with its cosmetic line drawer, which has
        // no joins and leaves corner pixels part-covered; a hair wider goes through the
        // stroker, whose coverage of the neighbours rounds to nothing.
        QPen qpen(QColor(color), thin ? 1.001 : width);
        const int style = pen.style & 0xf;
        if (thin) {
            // One-pixel pens have no caps or joins: every pixel they pass is set.
            qpen.setCapStyle(Qt::SquareCap);
            qpen.setJoinStyle(Qt::MiterJoin);
        } else {
            // Unlisted bits fall to round, which is also what 0 means. A style of 0x2200 has a
            // flat cap (0x0200) and a mitred join (0x2000).
            const int cap = pen.style & 0x0f00;
            const int join = pen.style & 0xf000;
            qpen.setCapStyle(cap == 0x0100 ? Qt::SquareCap : (cap == 0x0200 ? Qt::FlatCap : Qt::RoundCap));
            qpen.setJoinStyle(join == 0x1000 ? Qt::BevelJoin : (join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin));
        }
        // Only one-pixel pens are dashed, as with GDI's pens of this kind; the pattern's
        // lengths are GDI's, in pixels.
        QVector<qreal> dashes;
        if (thin) {
            // Lengths alternate between dash and gap. Qt counts them in pen widths, and as the pen
            // is 1.001 wide here, they are practically pixels. Style 1 draws 18 and leaves out 6.
            switch (style) {
            case 1: dashes = {18, 6}; break;
            case 2: dashes = {3, 3}; break;
            case 3: dashes = {9, 6, 3, 6}; break;
            case 4: dashes = {9, 3, 3, 3, 3, 3}; break;
            case 8: dashes = {1, 1}; break;
            default: break;
            }
        }
        painter_.setBrush(Qt::NoBrush);
        if (!dashes.isEmpty()) {
            // The densest pattern has one dash every two pixels, so length / 2 bounds their
            // number, at 8 each. A line of 100 pixels adds 50 * 8 = 400.
            work = length / 2 * 8;
            spend(work);
            if (st_.bkMode == OPAQUE) {
                // The gaps of a dashed line take the background colour.
                QPen gap = qpen;
                gap.setColor(QColor(st_.bk));
                painter_.strokePath(path, gap);
            }
            qpen.setDashPattern(dashes);
        }
        painter_.strokePath(path, qpen);
    }

    // The rectangle of a box shape as its outline runs: through the centres of its edge
    // pixels, inset further for an inside-frame pen so that the pen stays within the box.
    [[nodiscard]] QRectF outlineBox(const QRectF& box) const
    {
        // Half a pixel leads from the edge of the box to the centre of its outer pixels: 10 to 20
        // becomes 10.5 to 19.5. An inside-frame pen 4 pixels wide is moved in by 2, so that its
        // outer side meets the box.
        double inset = 0.5;
        if ((st_.pen.style & 0xf) == PS_INSIDEFRAME && st_.pen.visible())
            inset = std::max(0.5, penWidth() / 2);
        QRectF r = box.adjusted(inset, inset, -inset, -inset);
        if (r.width() < 0)
            r.setLeft(r.right() + r.width() / 2), r.setRight(r.left());
        if (r.height() < 0)
            r.setTop(r.bottom() + r.height() / 2), r.setBottom(r.top());
        return r.normalized();
    }

    static QPolygonF ellipsePolygon(const QRectF& r)
    {
        QPolygonF poly;
        appendArc(poly, r.center(), r.width() / 2, r.height() / 2, 0, 2 * Pi);
        return poly;
    }

    void drawRectangle(Reader& r)
    {
        // Shape records store their parameters last first, so the reads run bottom, right, top,
        // left. The initialisers of one declaration are evaluated in order, which this relies on;
        // regrouping them would swap coordinates.
        const int bottom = r.s16(), right = r.s16(), top = r.s16(), left = r.s16();
        if (!r.ok())
            return;
        const QRectF box = deviceBox(left, top, right, bottom);
        // The brush covers the box; without a pen it stops one pixel short on the right
        // and at the bottom, as GDI's does.
        QRectF area = box;
        if (!st_.pen.visible())
            area.adjust(0, 0, -1, -1);
        // An area that vanishes once the pixel is taken off gets no fill. The fill comes before
        // the outline, which must lie on top of it.
        if (area.width() > 0 && area.height() > 0)
            fill({QPolygonF(clipRectF(area))}, Qt::OddEvenFill);
        stroke({QPolygonF(clipRectF(outlineBox(box)))}, true);
    }

    // Rectangles are clipped here already so that a huge one costs no more than a small one.
    [[nodiscard]] QRectF clipRectF(const QRectF& r) const
    {
        // The margin is larger than the one stroke() uses: half the widest pen plus 8 against half
        // the current pen plus 4. A side moved here therefore still lies outside stroke()'s box
        // and is clipped away instead of appearing as a line.
        const double m = penCap_ / 2 + 8;
        const QRectF g = guard(m);
        return QRectF(QPointF(clampD(r.left(), g.left(), g.right()), clampD(r.top(), g.top(), g.bottom())),
                      QPointF(clampD(r.right(), g.left(), g.right()), clampD(r.bottom(), g.top(), g.bottom())));
    }

    void drawRoundRect(Reader& r)
    {
        // The first two values are the full height and width of the ellipse that rounds the
        // corners; the box follows in the usual reversed order.
        const int eh = r.s16(), ew = r.s16();
        const int bottom = r.s16(), right = r.s16(), top = r.s16(), left = r.s16();
        if (!r.ok())
            return;
        const QRectF box = outlineBox(deviceBox(left, top, right, bottom));
        // The radius is half the scaled corner size, but not more than half the box, so that
        // opposite corners do not overlap. A corner width of 150 pixels on a box 100 wide gives
        // 50, not 75.
        const double rx = std::min(std::abs(ew * sx_) / 2, box.width() / 2);
        const double ry = std::min(std::abs(eh * sy_) / 2, box.height() / 2);
        QPolygonF poly;
        // With no radius in one direction the corners are square, and the plain box spares four
        // arcs without extent.
        if (rx <= 0 || ry <= 0) {
            poly = QPolygonF(box);
        } else {
            // Counterclockwise from the right edge: top right, top left, bottom left, bottom
            // right. The straight sides come from joining the end of one arc to the start of the
            // next, so the order matters.
            appendArc(poly, {box.right() - rx, box.top() + ry}, rx, ry, 0, Pi / 2);
            appendArc(poly, {box.left() + rx, box.top() + ry}, rx, ry, Pi / 2, Pi / 2);
            appendArc(poly, {box.left() + rx, box.bottom() - ry}, rx, ry, Pi, Pi / 2);
            appendArc(poly, {box.right() - rx, box.bottom() - ry}, rx, ry, 3 * Pi / 2, Pi / 2);
        }
        fill({poly}, Qt::OddEvenFill);
        stroke({poly}, true);
    }

    void drawEllipse(Reader& r)
    {
        const int bottom = r.s16(), right = r.s16(), top = r.s16(), left = r.s16();
        if (!r.ok())
            return;
        const QPolygonF poly = ellipsePolygon(outlineBox(deviceBox(left, top, right, bottom)));
        fill({poly}, Qt::OddEvenFill);
        stroke({poly}, true);
    }

    enum class ArcKind { Arc, Chord, Pie };

    void drawArc(Reader& r, ArcKind kind)
    {
        // The end point comes first and the start point second, followed by the box. The points
        // need not lie on the ellipse, as only their direction from its centre counts.
        const int ye = r.s16(), xe = r.s16(), ys = r.s16(), xs = r.s16();
        const int bottom = r.s16(), right = r.s16(), top = r.s16(), left = r.s16();
        if (!r.ok())
            return;
        const QRectF box = outlineBox(deviceBox(left, top, right, bottom));
        const QPointF c = box.center();
        const double rx = box.width() / 2;
        const double ry = box.height() / 2;
        // Angles of the radial lines through the two points, measured on the ellipse
        // (scaled so that no radius of zero divides), counterclockwise on screen.
        auto angle = [&](QPointF p) {
            const double dx = p.x() - c.x();
            const double dy = p.y() - c.y();
            return std::atan2(-dy * rx, dx * ry);
        };
        const double a0 = angle(centre(xs, ys));
        const double a1 = angle(centre(xe, ye));
        double sweep = a1 - a0;
        // Brings the sweep above zero, since the arc runs counterclockwise from start to end. A
        // start of pi/2 and an end of 0 give -pi/2 and then 3 pi/2; two equal directions give a
        // full turn.
        while (sweep <= 1e-9)
            sweep += 2 * Pi;
        QPolygonF poly;
        // With the centre as first point, closing the outline draws both radii. A chord lacks it,
        // so closing joins the two ends of the arc directly.
        if (kind == ArcKind::Pie)
            poly.append(c);
        appendArc(poly, c, rx, ry, a0, sweep);
        // A plain arc encloses nothing: it is stroked open, and the brush is not used.
        if (kind == ArcKind::Arc) {
            stroke({poly}, false);
            return;
        }
        fill({poly}, Qt::OddEvenFill);
        stroke({poly}, true);
    }

    [[nodiscard]] Qt::FillRule fillRule() const { return st_.polyFill == 2 ? Qt::WindingFill : Qt::OddEvenFill; }

    QPolygonF readPoints(Reader& r, qsizetype count)
    {
        // Four bytes for each point, checked before memory is reserved. On failure the result is
        // empty and r is failed, so the caller has to look at r.ok() to tell this from a count of
        // zero.
        if (count < 0 || !r.need(count * 4))
            return {};
        QPolygonF poly;
        poly.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            const int x = r.s16();
            const int y = r.s16();
            poly.append(centre(x, y));
        }
        return poly;
    }

    void drawPoly(Reader& r, bool polygon)
    {
        // The count is signed in the record. A negative one is reported as damage, while zero
        // points are accepted and draw nothing.
        const int count = r.s16();
        if (count < 0)
            throw Damage{QStringLiteral("a polygon has %1 points").arg(count)};
        const QPolygonF poly = readPoints(r, count);
        if (!r.ok() || poly.isEmpty())
            return;
        if (polygon) {
            fill({poly}, fillRule());
            stroke({poly}, true);
        } else {
            stroke({poly}, false);
        }
    }

    void drawPolyPolygon(Reader& r)
    {
        const int polygons = r.u16();
        // The table of counts comes before the points. It is checked against the bytes present
        // before a vector of that size is made, and the same is done for the points once their
        // total is known.
        if (!r.need(qsizetype(polygons) * 2))
            return;
        spend(polygons);
        std::vector<int> counts(static_cast<std::size_t>(polygons));
        qsizetype total = 0;
        for (int& c : counts) {
            c = r.u16();
            total += c;
        }
        if (total > MaxPolygonPoints)
            throw Damage{QStringLiteral("a polygon set has %1 points").arg(total)};
        if (!r.need(total * 4))
            return;
        std::vector<QPolygonF> polys;
        polys.reserve(std::size_t(polygons));
        for (int c : counts) {
            QPolygonF p = readPoints(r, c);
            if (!p.isEmpty())
                polys.push_back(std::move(p));
        }
        // All polygons go to one call, because the fill rule has to see them together: a polygon
        // inside another leaves a hole in alternate mode. Filling them one by one would paint the
        // hole shut.
        fill(polys, fillRule());
        stroke(polys, true);
    }

    void lineTo(Reader& r)
    {
        const int y = r.s16(), x = r.s16();
        if (!r.ok())
            return;
        // The start is taken before the current position moves. The position moves even when
        // nothing can be drawn, as later lines continue from it.
        const QPointF from = centre(st_.cur.x(), st_.cur.y());
        st_.cur = QPointF(x, y);
        stroke({QPolygonF({from, centre(x, y)})}, false);
    }

    // --- Objects ---

    void addObject(Object o)
    {
        // A new object takes the lowest free slot; with none free it is lost, as in GDI.
        // The free slots are kept in order so that a full table of 65535 costs no scan.
        if (freeSlots_.empty())
            return;
        // Records refer to objects by slot number, so the choice of slot is part of the format.
        // After creating 0, 1 and 2 and deleting 1, the next object must become 1.
        const int slot = *freeSlots_.begin();
        freeSlots_.erase(freeSlots_.begin());
        objects_[std::size_t(slot)] = std::move(o);
    }

    void deleteObject(int index)
    {
        // Slots out of range or already free are ignored. Selected objects were copied into the
        // state, so deleting one does not change what is being drawn with.
        if (index < 0 || index >= int(objects_.size()) || objects_[std::size_t(index)].kind == Object::Kind::None)
            return;
        objects_[std::size_t(index)] = Object();
        freeSlots_.insert(index);
    }

    // Null for a slot out of range or free, so callers need one test only. The pointer refers to
    // the table itself, and a later addObject() or deleteObject() can change what it shows.
    [[nodiscard]] const Object* object(int index) const
    {
        if (index < 0 || index >= int(objects_.size()) || objects_[std::size_t(index)].kind == Object::Kind::None)
            return nullptr;
        return &objects_[std::size_t(index)];
    }

    // A pattern brush's tile, cut to a bounded size; null when the file's patterns have
    // used up their share.
    QImage patternFromDib(const Dib& dib)
    {
        const int w = int(std::min<std::int64_t>(dib.width, MaxPatternSide));
        const int h = int(std::min<std::int64_t>(dib.height, MaxPatternSide));
        // Compared before the tile is made. The caller then keeps its solid brush, so the object
        // still exists and later slot numbers stay right.
        if (patternPixels_ + std::int64_t(w) * h > MaxPatternPixelsTotal)
            return {};
        patternPixels_ += std::int64_t(w) * h;
        spend(double(w) * h);
        QImage tile(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(tile.scanLine(y));
            for (int x = 0; x < w; ++x)
                row[x] = dibPixel(dib, x, y);
        }
        return tile;
    }

    void createPatternBrush16(Reader& r)
    {
        // A device bitmap: type, width, height, bytes per row, planes, bits per pixel,
        // 22 reserved bytes, the rows. Only monochrome ones are of any use here.
        r.s16();
        const int w = r.s16(), h = r.s16(), rowBytes = r.s16();
        const int planes = r.u8(), bits = r.u8();
        r.skip(22);
        Object o;
        // The object starts as a solid black brush and becomes a pattern only if the bitmap is
        // usable. It is added either way, because a missing object would shift the numbers of
        // those created after it.
        o.kind = Object::Kind::Brush;
        o.brush.style = BS_SOLID;
        o.brush.color = qRgb(0, 0, 0);
        // A row must hold its pixels rounded up to whole bytes: a width of 9 needs (9 + 7) / 8 =
        // 2. The rows must also be present in full, since the loop below reads them without
        // further checks.
        if (r.ok() && planes == 1 && bits == 1 && w > 0 && h > 0 && rowBytes >= (w + 7) / 8
            && r.remaining() >= qsizetype(rowBytes) * h) {
            const int tw = int(std::min<std::int64_t>(w, MaxPatternSide));
            const int th = int(std::min<std::int64_t>(h, MaxPatternSide));
            if (patternPixels_ + std::int64_t(tw) * th <= MaxPatternPixelsTotal) {
                patternPixels_ += std::int64_t(tw) * th;
                spend(double(tw) * th);
                QImage tile(tw, th, QImage::Format_RGB32);
                for (int y = 0; y < th; ++y)
                    for (int x = 0; x < tw; ++x) {
                        // The leftmost pixel is the highest bit. For x = 10 this is byte 1 of the
                        // row, and its bit 7 - 2 = 5. Rows are read at their stored distance, even
                        // when the tile is narrower than the bitmap.
                        const unsigned char byte = r.here()[qsizetype(y) * rowBytes + (x >> 3)];
                        tile.setPixel(x, y, ((byte >> (7 - (x & 7))) & 1) ? 0xffffffffu : 0xff000000u);
                    }
                o.brush.style = BS_PATTERN;
                o.brush.pattern = tile;
                o.brush.mono = true;
            }
        }
        r.skip(r.remaining());
        addObject(std::move(o));
    }

    void createDibPatternBrush(Reader& r)
    {
        const int style = r.u16();
        const int usage = r.u16();
        Object o;
        o.kind = Object::Kind::Brush;
        o.brush.style = BS_SOLID;
        o.brush.color = qRgb(0, 0, 0);
        if (r.ok()) {
            Dib dib;
            QString why;
            const DibStatus s = readDib(r, usage, st_.palette, maxBitmapPixels_, dib, why);
            // A brush of style BS_PATTERN with a damaged bitmap does not throw here but keeps the
            // solid black set above; other styles report the damage. Unsupported bitmaps keep the
            // solid brush too.
            if (s == DibStatus::Damaged && style != BS_PATTERN)
                throw Damage{why};
            if (s == DibStatus::Ok) {
                o.brush.pattern = patternFromDib(dib);
                if (!o.brush.pattern.isNull())
                    o.brush.style = BS_PATTERN;
            }
        }
        r.skip(r.remaining());
        addObject(std::move(o));
    }

    void createFont(Reader& r)
    {
        Object o;
        o.kind = Object::Kind::Font;
        FontSpec& f = o.font;
        // Values are kept as stored, signs included; qfont() interprets them later with the
        // mapping in force when text is drawn, so a font created before a change of scale still
        // comes out at the right size.
        f.height = r.s16();
        f.width = r.s16();
        f.escapement = r.s16();
        r.s16(); // orientation: GDI ignores it unless in advanced mode
        f.weight = r.s16();
        f.italic = r.u8() != 0;
        f.underline = r.u8() != 0;
        f.strikeOut = r.u8() != 0;
        f.charset = r.u8();
        r.skip(4); // precisions, quality, pitch and family
        if (!r.ok())
            return;
        QByteArray face;
        // The name ends at a zero byte, after 32 bytes or with the record, so a name without a
        // terminator is accepted.
        while (r.remaining() > 0 && face.size() < 32) {
            const char c = char(r.u8());
            if (c == 0)
                break;
            face.append(c);
        }
        r.skip(r.remaining());
        // Charset 0 has no codec, so the name goes through the byte table whatever charset the
        // font's text uses.
        f.face = decodeText(face, 0);
        addObject(std::move(o));
    }

    void selectObject(int index)
    {
        // Copies the object into the part of the state that its kind belongs to. An index without
        // an object leaves the current selection alone.
        const Object* o = object(index);
        if (!o)
            return;
        switch (o->kind) {
        case Object::Kind::Pen: st_.pen = o->pen; break;
        case Object::Kind::Brush: st_.brush = o->brush; break;
        case Object::Kind::Font: st_.font = o->font; break;
        case Object::Kind::Palette: st_.palette = o->palette; break;
        case Object::Kind::Region: selectClipRegion(index); break;
        case Object::Kind::None: break;
        }
    }

    void selectClipRegion(int index)
    {
        // An index that names no region removes the clip altogether. Selecting a region replaces
        // the former clip and does not intersect with it.
        const Object* o = object(index);
        if (!o || o->kind != Object::Kind::Region) {
            st_.clipped = false;
            applyClip();
            return;
        }
        const QRect b = o->region;
        // The stored box has inclusive edges: a region from 0 to 9 stands for the span from 0 up
        // to 10, hence the 1 added on the right and at the bottom.
        setClip(QRegion(pixelRect(deviceBox(b.left(), b.top(), b.right() + 1, b.bottom() + 1))));
    }

    // --- Bitmaps ---

    // Brush and destination raster operations that take no source.
    void patternBlt(std::uint32_t rop, const QRectF& dest)
    {
        // Works on whole pixels, already cut to the raster, and sets its own composition mode; the
        // ROP2 mode of the state plays no part here.
        const QRect target = pixelRect(dest);
        if (target.isEmpty())
            return;
        spend(double(target.width()) * target.height() + DrawWork);
        if (nothingVisible())
            return;
        painter_.setRenderHint(QPainter::Antialiasing, false);
        switch (rop) {
        case BLACKNESS:
        // Source mode writes black or white outright, whatever the brush and the pixels beneath.
        // For DSTINVERT below, the colour passed is irrelevant, as its operation reads only the
        // destination.
        case WHITENESS:
            painter_.setCompositionMode(QPainter::CompositionMode_Source);
            painter_.fillRect(target, rop == BLACKNESS ? Qt::black : Qt::white);
            break;
        case DSTINVERT:
            painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
            painter_.fillRect(target, Qt::black);
            break;
        case PATCOPY:
        case PATINVERT:
            // A null brush paints nothing in either operation, and a solid, hatched or patterned
            // one is resolved with the colours current now.
            if (st_.brush.style == BS_NULL)
                break;
            painter_.setCompositionMode(rop == PATCOPY ? QPainter::CompositionMode_SourceOver
                                                       : QPainter::RasterOp_SourceXorDestination);
            painter_.fillRect(target, qbrush(st_.brush, st_.brush.color));
            break;
        default:
            break;
        }
    }

    // Draws the part (sx, sy, sw, sh) of the DIB, in top-down pixel coordinates, stretched
    // onto the logical rectangle (dx, dy, dw, dh). Either extent may be negative to mirror.
    // The stretch is done here, nearest pixel, for the visible pixels only: its cost is
    // that of the pixels it writes, whatever the two sizes.
    void drawDib(const Dib& dib, std::uint32_t rop, double sx, double sy, double sw, double sh, double dx,
                 double dy, double dw, double dh)
    {
        if (sw == 0 || sh == 0 || dw == 0 || dh == 0)
            return;
        const QPointF a = dev(dx, dy);
        const QPointF b = dev(dx + dw, dy + dh);
        // The picture is mirrored when exactly one side runs backwards. The device points already
        // include both a negative extent and an axis that grows the other way; if source and
        // destination are both reversed, the two cancel out.
        bool flipX = (b.x() < a.x()) != (sw < 0);
        bool flipY = (b.y() < a.y()) != (sh < 0);
        // Moves the start to the lower edge so that the extent is positive: sx = 20 with sw = -5
        // becomes 15 and 5. This has to follow the flip tests, which need the original signs.
        if (sw < 0)
            sx += sw, sw = -sw;
        if (sh < 0)
            sy += sh, sh = -sh;
        const QRectF destF = deviceBox(dx, dy, dx + dw, dy + dh);
        if (destF.width() <= 0 || destF.height() <= 0)
            return;
        QRect target = pixelRect(destF);
        // Limits the work to the box around the clip. Pixels inside that box but outside the clip
        // are left to the painter's own clipping.
        if (st_.clipped)
            target &= st_.clip.boundingRect();
        if (target.isEmpty())
            return;
        // Source column of each target column, by the target pixel's centre; -1 outside
        // the DIB. The columns inside form one run, as the mapping is monotonic.
        auto mapAxis = [](int from, int n, double destStart, double destSize, double srcStart, double srcSize,
                          bool flip, int limit) {
            std::vector<int> map(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                // Uses the middle of the target pixel. With 10 target pixels from 0 and 5 source
                // columns, pixel 3 gives 3.5 / 10 * 5 = 1.75 and reads column 1; mirrored it is
                // 3.25 and reads column 3.
                double u = (from + i + 0.5 - destStart) / destSize * srcSize;
                if (flip)
                    u = srcSize - u;
                // Keeps the position just short of the source's end, because rounding at the edge,
                // or a flip at zero, would otherwise give the column after the last. Source areas
                // that reach beyond the bitmap yield -1.
                const double s = std::floor(srcStart + clampD(u, 0, srcSize - 1e-9));
                map[std::size_t(i)] = (s >= 0 && s < limit) ? int(s) : -1;
            }
            return map;
        };
        const std::vector<int> cols = mapAxis(target.left(), target.width(), destF.left(), destF.width(), sx, sw,
                                              flipX, dib.width);
        const std::vector<int> rows = mapAxis(target.top(), target.height(), destF.top(), destF.height(), sy, sh,
                                              flipY, dib.height);
        // Finds the first and last usable entry by trimming the -1 values at both ends. With none
        // left, last ends up below first, and that is the test for nothing to draw.
        auto run = [](const std::vector<int>& m, int& first, int& last) {
            first = 0;
            while (first < int(m.size()) && m[std::size_t(first)] < 0)
                ++first;
            last = int(m.size()) - 1;
            while (last >= first && m[std::size_t(last)] < 0)
                --last;
        };
        int c0, c1, r0, r1;
        run(cols, c0, c1);
        run(rows, r0, r1);
        if (c1 < c0 || r1 < r0)
            return;
        const int w = c1 - c0 + 1;
        const int h = r1 - r0 + 1;
        // Charged on the trimmed size before the tile is allocated, so an oversized request stops
        // at the budget and not at the memory.
        spend(double(w) * h * 2 + DrawWork);
        QImage tile(w, h, QImage::Format_RGB32);
        if (tile.isNull())
            throw Damage{QStringLiteral("a bitmap cannot be drawn: not enough memory")};
        // The inversion is done on the tile, which is then drawn as a copy. The mask leaves the
        // alpha byte alone, so the pixels stay opaque.
        const bool invert = rop == NOTSRCCOPY;
        for (int y = 0; y < h; ++y) {
            auto* out = reinterpret_cast<QRgb*>(tile.scanLine(y));
            const int srcY = rows[std::size_t(r0 + y)];
            for (int x = 0; x < w; ++x) {
                const QRgb p = dibPixel(dib, cols[std::size_t(c0 + x)], srcY);
                out[x] = invert ? (p ^ 0x00ffffffu) : p;
            }
        }
        QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
        switch (rop) {
        case SRCPAINT: mode = QPainter::RasterOp_SourceOrDestination; break;
        case SRCAND: mode = QPainter::RasterOp_SourceAndDestination; break;
        case SRCINVERT: mode = QPainter::RasterOp_SourceXorDestination; break;
        case SRCERASE: mode = QPainter::RasterOp_SourceAndNotDestination; break;
        case NOTSRCERASE: mode = QPainter::RasterOp_NotSourceAndNotDestination; break;
        case MERGEPAINT: mode = QPainter::RasterOp_NotSourceOrDestination; break;
        case SRCCOPY:
        default: break; // NOTSRCCOPY inverted the tile; others are drawn as a copy
        }
        if (nothingVisible())
            return;
        painter_.setRenderHint(QPainter::Antialiasing, false);
        painter_.setCompositionMode(mode);
        painter_.drawImage(QPoint(target.left() + c0, target.top() + r0), tile);
    }

    // The DIB records: STRETCHDIB always carries a bitmap; the two BLT records carry one
    // unless their size is the fixed part only, when they are brush operations.
    void bitmapRecord(Reader& r, std::uint16_t function)
    {
        const std::uint32_t rop = r.u32();
        // A record without a bitmap is exactly as long as its function code says: the high byte
        // counts the parameter words, and three more are the head. For META_DIBBITBLT that is 9 +
        // 3 = 12 words, for META_DIBSTRETCHBLT 11 + 3 = 14.
        const bool withoutBitmap = function != META_STRETCHDIB && recordWords_ == std::uint32_t((function >> 8) + 3);
        if (withoutBitmap) {
            // The destination is the last four fields, whichever record it is.
            r.skip(r.remaining() - 8);
            // In the 12-word record 14 bytes follow the raster operation, so 6 were skipped and
            // the 8 left are height, width, y and x. Skipping from the end makes one piece of code
            // serve both layouts.
            const int dh = r.s16(), dw = r.s16(), dy = r.s16(), dx = r.s16();
            if (r.ok())
                patternBlt(rop, deviceBox(dx, dy, dx + dw, dy + dh));
            return;
        }
        int usage = 0;
        if (function == META_STRETCHDIB)
            usage = r.u16();
        int sh, sw, sy, sx, dh, dw, dy, dx;
        // This record has no source size, so the bitmap is drawn one source unit to one logical
        // unit of the destination. The other two store the source size ahead of the source
        // position.
        if (function == META_DIBBITBLT) {
            sy = r.s16(), sx = r.s16(), dh = r.s16(), dw = r.s16(), dy = r.s16(), dx = r.s16();
            sh = dh, sw = dw;
        } else {
            sh = r.s16(), sw = r.s16(), sy = r.s16(), sx = r.s16();
            dh = r.s16(), dw = r.s16(), dy = r.s16(), dx = r.s16();
        }
        if (!r.ok())
            return;
        Dib dib;
        QString why;
        const DibStatus status = readDib(r, usage, st_.palette, maxBitmapPixels_, dib, why);
        if (status == DibStatus::Damaged)
            throw Damage{why};
        r.skip(r.remaining());
        if (status != DibStatus::Ok)
            return;
        // drawDib() counts rows from the top. For a bottom-up bitmap 100 rows high, sy = 0 and sh
        // = 40 mean the lowest 40 rows, which start at 100 - 0 - 40 = 60. The subtraction is made
        // in double.
        double top = sy;
        if (function == META_STRETCHDIB && !dib.topDown)
            top = dib.height - double(sy) - sh; // this record counts rows from the bottom
        // These operations take no source, so only the destination is used. The bitmap has been
        // read by then, and damage in it is reported all the same.
        if (rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT || rop == PATCOPY || rop == PATINVERT) {
            patternBlt(rop, deviceBox(dx, dy, dx + dw, dy + dh));
            return;
        }
        drawDib(dib, rop, sx, top, sw, sh, dx, dy, dw, dh);
    }

    // --- Text ---

    [[nodiscard]] QFont qfont(double& pixelSize)
    {
        // Turns the current FontSpec into a QFont for the current scale. pixelSize returns the
        // size before rounding, which drawText() uses for its limits and charges.
        const FontSpec& f = st_.font;
        QFont font(f.face.isEmpty() ? QStringLiteral("DejaVu Sans") : f.face);
        const double scaleY = std::abs(sy_);
        double px = f.height == 0 ? 16.0 : std::abs(f.height) * scaleY;
        // Besides the fixed maximum the size is bound to the raster: 100 x 50 pixels allow 4 * 150
        // + 16 = 616. Larger glyphs would cost much and show little.
        px = clampD(px, 1, std::min<double>(MaxFontPixels, 4.0 * (frame_.width + frame_.height) + 16));
        font.setPixelSize(std::max(1, int(std::lround(px))));
        if (f.height > 0) {
            // A positive height is the cell (ascent plus descent), not the em.
            const QFontMetricsF fm(font);
            // Cell height grows in proportion to the em, so one measurement is enough. A font set
            // to 20 pixels whose cell measures 24 is reset to 20 * 20 / 24 = 16.7, rounded to 17,
            // and its cell then comes close to 20.
            if (fm.height() > 0)
                px = clampD(px * px / fm.height(), 1, MaxFontPixels);
            font.setPixelSize(std::max(1, int(std::lround(px))));
        }
        if (f.weight > 0)
            font.setWeight(QFont::Weight(std::clamp(f.weight, 1, 1000)));
        font.setItalic(f.italic);
        font.setUnderline(f.underline);
        font.setStrikeOut(f.strikeOut);
        if (f.width != 0) {
            const QFontMetricsF fm(font);
            // The wanted average width is given as a percentage of the natural one: 6 pixels
            // against 8 gives a stretch of 75. It is measured after weight and italics are set, as
            // these change the widths.
            const double want = std::abs(f.width * sx_);
            if (fm.averageCharWidth() > 0)
                font.setStretch(std::clamp(int(std::lround(100 * want / fm.averageCharWidth())), 1, 4000));
        }
        pixelSize = px;
        // The first use of a font is dear because it has to be found and loaded. Its key is
        // charged once and then remembered; when 4096 are held, further ones are charged each time
        // they are used.
        const QString key = font.key();
        if (!fontsSeen_.contains(key)) {
            spend(NewFontWork);
            if (fontsSeen_.size() < 4096)
                fontsSeen_.insert(key);
        }
        return font;
    }

    // Text at the logical point (x, y) or the current position; dx, when not empty, gives
    // each character's advance in logical units. rect is the ExtTextOut rectangle.
    void drawText(int x, int y, const QByteArray& bytes, const std::vector<int>& dx, int options,
                  std::optional<QRectF> rect)
    {
        // The opaque rectangle comes first and does not depend on the text, so a record with an
        // empty string can serve as a plain filled box.
        if (rect && (options & ETO_OPAQUE)) {
            const QRect box = pixelRect(*rect);
            spend(double(box.width()) * box.height());
            QRgb bk = st_.bk;
            if (!box.isEmpty() && preparePaint(bk))
                painter_.fillRect(box, QColor(bk));
        }
        if (bytes.isEmpty() || !textAllowed_)
            return;
        spend(TextWork);
        const QString text = decodeText(bytes.left(MaxTextChars), st_.font.charset);
        double px = 16;
        const QFont font = qfont(px);
        const QFontMetricsF fm(font);
        // The advances are given per byte, so they fit only when each byte became one character.
        // Otherwise the font's own widths place the text.
        const bool useDx = !dx.empty() && text.size() == bytes.size() && qsizetype(dx.size()) >= text.size();
        // Holds the left edge of each character plus one entry for the end of the text: advances
        // of 7 and 5 pixels give 0, 7, 12. The limit on a single advance keeps the sums moderate.
        std::vector<double> pos(std::size_t(text.size()) + 1, 0.0);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const double adv = useDx ? std::abs(dx[std::size_t(i)] * sx_) : fm.horizontalAdvance(text.at(i));
            pos[std::size_t(i) + 1] = pos[std::size_t(i)] + clampD(adv, 0, 4.0 * px + 8);
        }
        const double total = useDx ? pos.back() : fm.horizontalAdvance(text);
        // In this mode the record's own x and y are ignored: text starts at the current position,
        // which then moves on by the drawn width. That width is in pixels and is divided by the
        // scale, so 30 pixels at a scale of 0.5 advance it by 60 units. This happens even if the
        // text is skipped below.
        const bool updateCp = st_.textAlign & TA_UPDATECP;
        const QPointF ref = updateCp ? dev(st_.cur.x(), st_.cur.y()) : dev(x, y);
        if (updateCp && sx_ != 0)
            st_.cur.rx() += total / std::abs(sx_);

        // Too far from the raster to reach it: skip, rather than hand QPainter positions its
        // fixed-point arithmetic cannot hold.
        const double reach = 2.0 * (frame_.width + frame_.height) + 4 * px;
        if (!guard(reach).contains(ref))
            return;
        double xoff = 0;
        // Two bits hold the horizontal choice: both set centre the text on the reference point, 2
        // alone ends it there, and anything else starts it there.
        const int h = st_.textAlign & 6;
        if (h == 6)
            xoff = -total / 2;
        else if (h == 2)
            xoff = -total;
        // Offset from the reference point down to the baseline. By default the point is the top of
        // the cell, so the baseline lies one ascent lower; 24 puts the baseline on the point
        // itself, and 8 puts the bottom of the cell there.
        double yoff = fm.ascent();
        const int v = st_.textAlign & 24;
        if (v == 24)
            yoff = 0;
        else if (v == 8)
            yoff = -fm.descent();

        const double area = double(frame_.width) * frame_.height;
        // A glyph is charged about twice its em square but not more than the whole raster, as it
        // cannot paint more pixels than there are.
        spend(double(text.size()) * (std::min(px * px * 2, area) + GlyphWork));
        QRgb color = st_.text;
        if (!preparePaint(color))
            return;
        // The shift, rotation, font and extra clip below belong to this string alone; the matching
        // restore() keeps them from the next record.
        painter_.save();
        if (rect && (options & ETO_CLIPPED)) {
            const QRect box = pixelRect(*rect);
            painter_.setClipRect(box, st_.clipped ? Qt::IntersectClip : Qt::ReplaceClip);
        }
        painter_.translate(ref);
        // The escapement counts tenths of a degree counterclockwise, while QPainter turns
        // clockwise for positive angles: 900 becomes -90, text running upwards. Offsets are
        // applied after this, so alignment follows the turned baseline.
        painter_.rotate(-st_.font.escapement / 10.0);
        painter_.setFont(font);
        if (st_.bkMode == OPAQUE) {
            QRgb bk = st_.bk;
            // Run again for the background colour, since ROP2 modes may change the colour itself.
            // The result can be ignored: mode and clip are the same as in the call above, which
            // returned true.
            preparePaint(bk);
            painter_.fillRect(QRectF(xoff, yoff - fm.ascent(), total, fm.ascent() + fm.descent()), QColor(bk));
        }
        painter_.setPen(QColor(color));
        if (!useDx) {
            painter_.drawText(QPointF(xoff, yoff), text);
        } else {
            for (qsizetype i = 0; i < text.size(); ++i) {
                const double gx = xoff + pos[std::size_t(i)];
                // With given advances a string can run far beyond the raster; characters that far
                // along it are left out one by one.
                if (std::abs(gx) <= 2 * reach)
                    painter_.drawText(QPointF(gx, yoff), QString(text.at(i)));
            }
        }
        painter_.restore();
        applyClip();
    }

    void textOut(Reader& r)
    {
        const int length = r.s16();
        if (length < 0)
            throw Damage{QStringLiteral("a text has a length of %1").arg(length)};
        // Strings are padded to a whole word, so a length of 5 occupies 6 bytes. The position
        // follows the string here, and the wrong padding would shift both coordinates by a byte.
        if (!r.need(length + (length & 1)))
            return;
        // here() does not advance the reader, so the bytes are copied first and skipped
        // afterwards. The need() above guarantees that they exist.
        const QByteArray bytes(reinterpret_cast<const char*>(r.here()), length);
        r.skip(length + (length & 1));
        const int y = r.s16(), x = r.s16();
        if (r.ok())
            drawText(x, y, bytes, {}, 0, std::nullopt);
    }

    void extTextOut(Reader& r)
    {
        const int y = r.s16(), x = r.s16();
        const int length = r.s16();
        const int options = r.u16();
        if (!r.ok())
            return;
        if (length < 0)
            throw Damage{QStringLiteral("a text has a length of %1").arg(length)};
        std::optional<QRectF> rect;
        // Some writers set the flags and leave the rectangle out when the text is empty.
        if ((options & (ETO_OPAQUE | ETO_CLIPPED)) && r.remaining() >= 8 + length) {
            // Unlike the shape records, this rectangle is stored left, top, right, bottom.
            const int left = r.s16(), top = r.s16(), right = r.s16(), bottom = r.s16();
            rect = deviceBox(left, top, right, bottom);
        }
        if (!r.need(length))
            return;
        const QByteArray bytes(reinterpret_cast<const char*>(r.here()), length);
        r.skip(length);
        // The pad byte may be absent when an odd string ends the record, so it is skipped only if
        // it is there; a plain skip would fail the reader.
        if (length & 1)
            r.skip(std::min<qsizetype>(1, r.remaining()));
        std::vector<int> dx;
        // With this flag each character has a horizontal and a vertical advance. The vertical one
        // is read to stay in step and then dropped.
        const qsizetype per = (options & ETO_PDY) ? 4 : 2;
        // Advances are optional. Unless there are enough for the whole string, the list stays
        // empty and drawText() measures with the font.
        if (r.remaining() >= length * per) {
            dx.resize(std::size_t(length));
            for (int& d : dx) {
                d = r.s16();
                if (per == 4)
                    r.s16();
            }
        }
        r.skip(r.remaining());
        drawText(x, y, bytes, dx, options, rect);
    }

    // --- The records ---

    void setExtent(double& ex, double& ey, Reader& r)
    {
        // Shared by window and viewport: ex and ey refer to fields of st_.map. Both are changed or
        // neither, so a refused record leaves the mapping as it was.
        const int y = r.s16(), x = r.s16();
        if (!r.ok() || x == 0 || y == 0)
            return; // GDI refuses an extent of zero
        ex = x;
        ey = y;
        updateTransform();
    }

    void scaleExtent(double& ex, double& ey, Reader& r)
    {
        const int yDen = r.s16(), yNum = r.s16(), xDen = r.s16(), xNum = r.s16();
        if (!r.ok() || yDen == 0 || xDen == 0 || yNum == 0 || xNum == 0)
            return;
        // Integer division as GDI does it, dropping the fraction towards zero: 1000 * 1 / 3
        // becomes 333. Doing it in double keeps the product from overflowing.
        const double nx = std::trunc(ex * xNum / xDen);
        const double ny = std::trunc(ey * yNum / yDen);
        // Extents stay within what GDI's 32-bit ones can hold, and not zero.
        if (nx == 0 || ny == 0 || std::abs(nx) > 2147483647.0 || std::abs(ny) > 2147483647.0)
            return;
        ex = nx;
        ey = ny;
        updateTransform();
    }

    void record(std::uint16_t function, Reader& r)
    {
        // Carries out one record. Cases that only set state may store a value before knowing that
        // the read succeeded, because play() stops right after a failed one; cases that draw or
        // create objects test r.ok() themselves.
        switch (function) {
        case META_SETWINDOWORG: {
            const int y = r.s16(), x = r.s16();
            st_.map.wox = x, st_.map.woy = y;
            updateTransform();
            break;
        }
        case META_SETWINDOWEXT: setExtent(st_.map.wex, st_.map.wey, r); break;
        case META_SETVIEWPORTORG: {
            const int y = r.s16(), x = r.s16();
            st_.map.vox = x, st_.map.voy = y;
            updateTransform();
            break;
        }
        case META_SETVIEWPORTEXT: setExtent(st_.map.vex, st_.map.vey, r); break;
        case META_OFFSETWINDOWORG: {
            const int y = r.s16(), x = r.s16();
            st_.map.wox = clampD(st_.map.wox + x, -2147483648.0, 2147483647.0);
            st_.map.woy = clampD(st_.map.woy + y, -2147483648.0, 2147483647.0);
            updateTransform();
            break;
        }
        case META_OFFSETVIEWPORTORG: {
            const int y = r.s16(), x = r.s16();
            st_.map.vox = clampD(st_.map.vox + x, -2147483648.0, 2147483647.0);
            st_.map.voy = clampD(st_.map.voy + y, -2147483648.0, 2147483647.0);
            updateTransform();
            break;
        }
        case META_SCALEWINDOWEXT: scaleExtent(st_.map.wex, st_.map.wey, r); break;
        case META_SCALEVIEWPORTEXT: scaleExtent(st_.map.vex, st_.map.vey, r); break;
        case META_SETMAPMODE: {
            const int mode = r.u16();
            // A mode outside 1 to 8 is ignored and the current one stays. The check also keeps the
            // table index in updateTransform() within bounds.
            if (mode >= 1 && mode <= 8) {
                st_.map.mode = mode;
                updateTransform();
            }
            break;
        }
        case META_SETBKCOLOR: st_.bk = colorRef(r); break;
        case META_SETTEXTCOLOR: st_.text = colorRef(r); break;
        case META_SETBKMODE: st_.bkMode = r.u16(); break;
        case META_SETTEXTALIGN: st_.textAlign = r.u16(); break;
        case META_SETPOLYFILLMODE: st_.polyFill = r.u16(); break;
        case META_SETROP2: {
            const int rop = r.u16();
            if (rop >= 1 && rop <= 16)
                st_.rop2 = rop;
            break;
        }
        case META_SAVEDC:
            if (saved_.size() < std::size_t(MaxSavedStates))
                saved_.push_back(st_);
            break;
        case META_RESTOREDC: {
            const int n = r.s16();
            if (!r.ok())
                break;
            const qsizetype depth = qsizetype(saved_.size());
            // A negative number counts back from the newest saved state, a positive one up from
            // the oldest. With three saved, -1 keeps 2 and restores the third, while 1 keeps 0 and
            // restores the first. Zero and numbers beyond the stack do nothing.
            qsizetype keep = -1; // states left on the stack after the restore
            if (n < 0 && -qsizetype(n) <= depth)
                keep = depth + n;
            else if (n > 0 && n <= depth)
                keep = n - 1;
            if (keep < 0)
                break;
            st_ = saved_[std::size_t(keep)];
            saved_.resize(std::size_t(keep));
            // The saved state holds the mapping and the clip but not what was derived from them,
            // so both are brought up to date before the next record draws.
            updateTransform();
            applyClip();
            break;
        }
        case META_CREATEPENINDIRECT: {
            Object o;
            o.kind = Object::Kind::Pen;
            o.pen.style = r.u16();
            o.pen.width = r.s16();
            r.s16();
            o.pen.color = colorRef(r);
            if (r.ok())
                addObject(std::move(o));
            break;
        }
        case META_CREATEBRUSHINDIRECT: {
            Object o;
            o.kind = Object::Kind::Brush;
            o.brush.style = r.u16();
            o.brush.color = colorRef(r);
            o.brush.hatch = r.u16();
            // Pattern styles need a bitmap this record cannot carry: solid, as GDI does.
            if (o.brush.style != BS_NULL && o.brush.style != BS_HATCHED)
                o.brush.style = BS_SOLID;
            if (r.ok())
                addObject(std::move(o));
            break;
        }
        case META_CREATEFONTINDIRECT: createFont(r); break;
        case META_CREATEPALETTE: {
            r.u16(); // version
            const int count = r.u16();
            // Each entry takes four bytes. The count is compared with the bytes present before
            // memory is reserved for it.
            if (!r.need(qsizetype(count) * 4))
                break;
            Object o;
            o.kind = Object::Kind::Palette;
            o.palette.reserve(count);
            for (int i = 0; i < count; ++i)
                o.palette.append(colorRef(r));
            spend(count);
            addObject(std::move(o));
            break;
        }
        case META_CREATEPATTERNBRUSH: createPatternBrush16(r); break;
        case META_DIBCREATEPATTERNBRUSH: createDibPatternBrush(r); break;
        case META_CREATEREGION: {
            // Only the bounding box is kept: clipping to it is what real files need.
            r.skip(14); // chain, type, count, size, scan count, largest scan
            const int left = r.s16(), top = r.s16(), right = r.s16(), bottom = r.s16();
            if (!r.ok())
                break;
            r.skip(r.remaining());
            Object o;
            o.kind = Object::Kind::Region;
            // Corners may come in either order. A box given as 0 to 10 is kept as 0 to 9,
            // inclusive.
            o.region = QRect(QPoint(std::min(left, right), std::min(top, bottom)),
                             QPoint(std::max(left, right) - 1, std::max(top, bottom) - 1));
            addObject(std::move(o));
            break;
        }
        case META_SELECTOBJECT: {
            const int index = r.u16();
            if (r.ok())
                selectObject(index);
            break;
        }
        case META_SELECTPALETTE: {
            const Object* o = object(r.u16());
            // A failed read returns 0, which may be a valid slot, so r.ok() has to be asked before
            // the object is used.
            if (r.ok() && o && o->kind == Object::Kind::Palette)
                st_.palette = o->palette;
            break;
        }
        case META_DELETEOBJECT: {
            const int index = r.u16();
            if (r.ok())
                deleteObject(index);
            break;
        }
        case META_SELECTCLIPREGION: {
            const int index = r.u16();
            if (r.ok())
                selectClipRegion(index);
            break;
        }
        case META_INTERSECTCLIPRECT:
        case META_EXCLUDECLIPRECT: {
            const int bottom = r.s16(), right = r.s16(), top = r.s16(), left = r.s16();
            if (!r.ok())
                break;
            const QRegion rect(pixelRect(deviceBox(left, top, right, bottom)));
            // Both operations start from the raster when no clip is set, so the first exclusion
            // leaves the raster minus the rectangle.
            setClip(function == META_INTERSECTCLIPRECT ? currentClip() & rect : currentClip() - rect);
            break;
        }
        case META_OFFSETCLIPRGN: {
            const int y = r.s16(), x = r.s16();
            if (r.ok() && st_.clipped) {
                // An offset is a distance, so it is scaled but the origin is not added. Cutting
                // the result to the raster below keeps repeated offsets from carrying the region
                // ever further away; parts moved out do not come back.
                const QPoint d(toInt(clampD(x * sx_, -1e6, 1e6)), toInt(clampD(y * sy_, -1e6, 1e6)));
                setClip(st_.clip.translated(d) & QRegion(0, 0, frame_.width, frame_.height));
            }
            break;
        }
        case META_FILLREGION:
        case META_PAINTREGION:
        case META_INVERTREGION: {
            const Object* region = object(r.u16());
            const Object* brush = function == META_FILLREGION ? object(r.u16()) : nullptr;
            if (!r.ok() || !region || region->kind != Object::Kind::Region)
                break;
            const QRect b = region->region;
            const QRectF box = deviceBox(b.left(), b.top(), b.right() + 1, b.bottom() + 1);
            if (function == META_INVERTREGION) {
                patternBlt(DSTINVERT, box);
            } else if (function == META_PAINTREGION || (brush && brush->kind == Object::Kind::Brush)) {
                // patternBlt() paints with the state's brush, so the named one is put in its place
                // for this call and the selected one is put back afterwards. Should the call
                // throw, playback is over and the swapped brush is not used again.
                const Brush keep = st_.brush;
                if (brush)
                    st_.brush = brush->brush;
                patternBlt(PATCOPY, box);
                st_.brush = keep;
            }
            break;
        }
        case META_MOVETO: {
            const int y = r.s16(), x = r.s16();
            if (r.ok())
                st_.cur = QPointF(x, y);
            break;
        }
        case META_LINETO: lineTo(r); break;
        case META_POLYLINE: drawPoly(r, false); break;
        case META_POLYGON: drawPoly(r, true); break;
        case META_POLYPOLYGON: drawPolyPolygon(r); break;
        case META_RECTANGLE: drawRectangle(r); break;
        case META_ROUNDRECT: drawRoundRect(r); break;
        case META_ELLIPSE: drawEllipse(r); break;
        case META_ARC: drawArc(r, ArcKind::Arc); break;
        case META_CHORD: drawArc(r, ArcKind::Chord); break;
        case META_PIE: drawArc(r, ArcKind::Pie); break;
        case META_SETPIXEL: {
            QRgb color = colorRef(r);
            const int y = r.s16(), x = r.s16();
            if (!r.ok())
                break;
            const QPointF p = dev(x, y);
            // Rounds down, because pixel n covers n up to n + 1: a position of 3.7 is pixel 3. The
            // limits keep the conversion to int in range and still leave points beyond the raster
            // outside it, where nothing is painted.
            const QRect px(int(std::floor(clampD(p.x(), -2, frame_.width + 1.0))),
                           int(std::floor(clampD(p.y(), -2, frame_.height + 1.0))), 1, 1);
            if (preparePaint(color))
                painter_.fillRect(px, QColor(color));
            break;
        }
        case META_PATBLT: {
            const std::uint32_t rop = r.u32();
            const int h = r.s16(), w = r.s16(), y = r.s16(), x = r.s16();
            if (r.ok())
                patternBlt(rop, deviceBox(x, y, x + w, y + h));
            break;
        }
        case META_TEXTOUT: textOut(r); break;
        case META_EXTTEXTOUT: extTextOut(r); break;
        case META_STRETCHDIB:
        case META_DIBBITBLT:
        case META_DIBSTRETCHBLT: bitmapRecord(r, function); break;
        default:
            break; // not drawn here: skipped by its size
        }
    }

    const Frame frame_;
    // Opened on the image by the constructor and kept for all records. Its mode, antialiasing and
    // clip persist between them, so drawing code sets the mode and the hint it needs each time.
    QPainter painter_;
    double budget_;
    double spent_ = 0;
    std::int64_t maxBitmapPixels_;
    double penCap_ = 1;
    bool textAllowed_ = false;
    // Derived from st_.map by updateTransform(): device position = logical position * scale +
    // offset. A negative scale means that the axis runs the other way.
    double sx_ = 1, sy_ = 1, tx_ = 0, ty_ = 0;
    State st_;
    std::vector<State> saved_;
    std::vector<Object> objects_;
    // Indices of the objects_ slots whose kind is None, in ascending order, so that the lowest is
    // always at the front.
    std::set<int> freeSlots_;
    // Grows with each pattern tile made and is not reduced when a brush is deleted, so the limit
    // covers the whole file.
    std::int64_t patternPixels_ = 0;
    QSet<QString> fontsSeen_;
    // Size of the current record in words, with its three-word head; set by play() before record()
    // runs.
    std::uint32_t recordWords_ = 0;
};

} // namespace

QString playRecords(Reader records, const Frame& frame, QImage& image, const WmfLimits& limits)
{
    // The player lives only for this call, so its painter is closed before the caller gets to use
    // the image.
    Player player(frame, image, limits);
    return player.play(records);
}

} // namespace duo::wmf
