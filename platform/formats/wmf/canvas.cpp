// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/wmf/canvas.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QPainterPath>

#include "platform/formats/wmf/geometry.h"

namespace duo::wmf {

namespace {

// save() drops states beyond this depth, so a file made of saves alone cannot grow the stack
// without limit.
constexpr int MaxSavedStates = 4096;
constexpr int MaxClipRects = 4096;

// Where the pixels of an 8 x 8 hatch lie.
QImage hatchTile(int hatch, QRgb color, std::optional<QRgb> background)
{
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    // Without a background the gaps stay fully transparent, so whatever is already on the raster
    // shows between the hatch lines.
    tile.fill(background ? *background : qRgba(0, 0, 0, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool on = false;
            switch (hatch) {
            case HS_HORIZONTAL: on = y == 0; break;
            case HS_VERTICAL: on = x == 0; break;
            case HS_FDIAGONAL: on = x == y; break;
            // The line leaves the tile at (7, 0) and goes on at (0, 7) of the tile diagonally
            // above to the right, so the repeated tile shows unbroken diagonals.
            case HS_BDIAGONAL: on = x + y == 7; break;
            case HS_CROSS: on = x == 0 || y == 0; break;
            default: on = x == y || x + y == 7; break; // HS_DIAGCROSS
            }
            if (on)
                tile.setPixel(x, y, color);
        }
    return tile;
}

} // namespace

// The budget grows with the raster: with the default limits, 1000 x 1000 pixels allow 64,000,000 +
// 536,870,912 units. It is worked out in double, so the product cannot overflow an integer. The
// body must set the map before mappingChanged() derives the transform from it.
Canvas::Canvas(const Frame& frame, QImage& image, const WmfLimits& limits)
    : frame_(frame), painter_(&image),
      budget_(double(limits.workPerPixel) * frame.width * frame.height + double(limits.workBase)),
      maxBitmapPixels_(limits.maxPixels)
{
    st_.map = Mapping::startingAt(frame.rect);
    // The widest pen allowed: a raster of 1000 x 500 gives 3004 pixels. Half of that is still
    // longer than the raster's diagonal, so a wider pen would add nothing visible.
    penCap_ = 2.0 * (frame.width + frame.height) + 4;
    mappingChanged();
    applyClip();
}

// --- Saved states ---

void Canvas::save()
{
    // A save on a full stack is ignored without an error, and restore() then counts from the
    // unchanged depth.
    if (saved_.size() < std::size_t(MaxSavedStates))
        saved_.push_back(st_);
}

// Both ways of counting become the index of the state to bring back. With three states saved, -1
// gives index 2 and leaves two on the stack; 1 gives index 0 and empties it. The restored state
// and those above it are gone afterwards. Zero or a level out of range leaves keep at -1 and
// changes nothing.
void Canvas::restore(int n)
{
    const qsizetype depth = qsizetype(saved_.size());
    qsizetype keep = -1; // states left on the stack after the restore
    // Widened before the sign change, as the negative of the lowest int does not fit an int.
    if (n < 0 && -qsizetype(n) <= depth)
        keep = depth + n;
    else if (n > 0 && n <= depth)
        keep = n - 1;
    if (keep < 0)
        return;
    st_ = saved_[std::size_t(keep)];
    saved_.resize(std::size_t(keep));
    // The transform and the painter's clip are copies derived from the state, so both must be
    // renewed once the state is replaced.
    mappingChanged();
    applyClip();
}

// --- Coordinates ---

void Canvas::mappingChanged()
{
    transform_ = deviceTransform(st_.map, frame_);
}

QRectF Canvas::guard(double margin) const
{
    return {-margin, -margin, frame_.width + 2 * margin, frame_.height + 2 * margin};
}

QRectF Canvas::raster() const
{
    return {0, 0, double(frame_.width), double(frame_.height)};
}

// The corners are sorted after mapping, because a mapping that mirrors an axis swaps which of them
// is left or top.
QRectF Canvas::deviceBox(double x1, double y1, double x2, double y2) const
{
    const QPointF a = dev(x1, y1);
    const QPointF b = dev(x2, y2);
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

QRect Canvas::pixelRect(const QRectF& r) const
{
    const QRectF c = r.intersected(raster());
    if (c.isEmpty())
        return {};
    // QRect's corner points are both inside it, hence the - 1: a right edge at 10 makes column 9
    // the last one.
    return QRect(QPoint(toInt(c.left()), toInt(c.top())), QPoint(toInt(c.right()) - 1, toInt(c.bottom()) - 1));
}

// Only the horizontal scale counts, without its sign, so a mirrored mapping gives the same width.
// A pen of width 3 at scale 0.25 comes to 0.75 and is raised to 1.
double Canvas::penWidth() const
{
    const double w = std::abs(st_.pen.width * transform_.sx);
    return clampD(w, 1.0, penCap_);
}

QRectF Canvas::clipRectF(const QRectF& r) const
{
    // Half the widest pen plus 8 pixels: an edge pulled in to this margin still has its whole
    // stroke width off the raster.
    const double m = penCap_ / 2 + 8;
    const QRectF g = guard(m);
    return QRectF(QPointF(clampD(r.left(), g.left(), g.right()), clampD(r.top(), g.top(), g.bottom())),
                  QPointF(clampD(r.right(), g.left(), g.right()), clampD(r.bottom(), g.top(), g.bottom())));
}

QRectF Canvas::outlineBox(const QRectF& box) const
{
    // Half a pixel runs the outline through pixel centres: a box from 0 to 10 is outlined from 0.5
    // to 9.5. An inside-frame pen 6 pixels wide is inset by 3 instead.
    double inset = 0.5;
    if ((st_.pen.style & PS_STYLE_MASK) == PS_INSIDEFRAME && st_.pen.visible())
        inset = std::max(0.5, penWidth() / 2);
    QRectF r = box.adjusted(inset, inset, -inset, -inset);
    if (r.width() < 0)
        r.setLeft(r.right() + r.width() / 2), r.setRight(r.left());
    if (r.height() < 0)
        r.setTop(r.bottom() + r.height() / 2), r.setBottom(r.top());
    return r.normalized();
}

// --- Clipping ---

void Canvas::applyClip()
{
    spend(st_.clipped ? double(st_.clip.rectCount()) * cost::RegionRect : 0);
    if (st_.clipped)
        painter_.setClipRegion(st_.clip);
    else
        painter_.setClipping(false);
}

void Canvas::clearClip()
{
    st_.clipped = false;
    applyClip();
}

QRegion Canvas::currentClip() const
{
    // Without a clip this is the whole raster, so that there is a real region to combine with.
    return st_.clipped ? st_.clip : QRegion(0, 0, frame_.width, frame_.height);
}

// Both the new region and the one in force are charged, even when the new one is then refused. A
// refused region leaves the old clip standing. An empty region is accepted, and from then on
// nothingVisible() holds.
void Canvas::setClip(const QRegion& r)
{
    spend(double(r.rectCount() + currentClip().rectCount()) * cost::RegionRect);
    if (r.rectCount() > MaxClipRects)
        return;
    st_.clipped = true;
    st_.clip = r;
    applyClip();
}

// --- Painting ---

bool Canvas::preparePaint(QRgb& color)
{
    // Checked before the charge, so drawing under an empty clip costs no painter call.
    if (nothingVisible())
        return false;
    spend(cost::PainterCall);
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    // The modes that need only the pen's colour change color and keep SourceOver, and with it
    // antialiasing. Those that combine with the destination pick a raster operation and leave
    // color alone.
    switch (st_.rop2) {
    case R2_BLACK: color = qRgb(0, 0, 0); break;
    case R2_NOTMERGEPEN: mode = QPainter::RasterOp_NotSourceAndNotDestination; break;
    case R2_MASKNOTPEN: mode = QPainter::RasterOp_NotSourceAndDestination; break;
    case R2_NOTCOPYPEN: color = qRgb(255 - qRed(color), 255 - qGreen(color), 255 - qBlue(color)); break;
    case R2_MASKPENNOT: mode = QPainter::RasterOp_SourceAndNotDestination; break;
    case R2_NOT: mode = QPainter::RasterOp_NotDestination; break;
    case R2_XORPEN: mode = QPainter::RasterOp_SourceXorDestination; break;
    case R2_NOTMASKPEN: mode = QPainter::RasterOp_NotSourceOrNotDestination; break;
    case R2_MASKPEN: mode = QPainter::RasterOp_SourceAndDestination; break;
    case R2_NOTXORPEN: mode = QPainter::RasterOp_NotSourceXorDestination; break;
    case R2_NOP: return false;
    case R2_MERGENOTPEN: mode = QPainter::RasterOp_NotSourceOrDestination; break;
    case R2_MERGEPENNOT: mode = QPainter::RasterOp_SourceOrNotDestination; break;
    case R2_MERGEPEN: mode = QPainter::RasterOp_SourceOrDestination; break;
    case R2_WHITE: color = qRgb(255, 255, 255); break;
    default: break; // R2_COPYPEN
    }
    painter_.setCompositionMode(mode);
    // Raster operations work on whole pixels; partial coverage would blend.
    painter_.setRenderHint(QPainter::Antialiasing, mode == QPainter::CompositionMode_SourceOver);
    return true;
}

// A pattern must hold 32-bit pixels when mono is set, as its rows are read as QRgb. Unknown styles
// and a null pattern give a solid brush.
QBrush Canvas::qbrush(const Brush& b, QRgb color) const
{
    switch (b.style) {
    case BS_HATCHED:
        return QBrush(hatchTile(b.hatch, color, st_.bkMode == OPAQUE ? std::optional<QRgb>(st_.bk) : std::nullopt));
    case BS_PATTERN:
        if (b.pattern.isNull())
            return QBrush(QColor(color));
        if (b.mono) {
            // Recoloured for each use, since the text and background colours may change after the
            // brush was made. Black pixels take the text colour, others the background. scanLine()
            // detaches the copy, so the brush's own pattern stays as it was.
            QImage tile = b.pattern;
            for (int y = 0; y < tile.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(tile.scanLine(y));
                for (int x = 0; x < tile.width(); ++x)
                    row[x] = (row[x] & 0xffffff) ? st_.bk : st_.text;
            }
            return QBrush(tile);
        }
        return QBrush(b.pattern);
    default: return QBrush(QColor(color));
    }
}

// Takes the polygons by value because each is clipped in place. All go into one path, so the fill
// rule works across them and one polygon can cut a hole in another. The work is summed first and
// charged before anything is painted.
void Canvas::fill(std::vector<QPolygonF> polygons, Qt::FillRule rule)
{
    if (st_.brush.style == BS_NULL)
        return;
    QRgb color = st_.brush.color;
    const QRectF box = guard(4);
    QPainterPath path;
    path.setFillRule(rule);
    double work = 0;
    for (auto& poly : polygons) {
        // Points are counted before clipping, so polygons that lie wholly off the raster are paid
        // for too.
        work += double(poly.size());
        poly = clipPolygon(poly, box);
        if (poly.size() < 3)
            continue;
        // Scan conversion: a unit for each row an edge crosses, and the area covered.
        for (qsizetype i = 1; i < poly.size(); ++i)
            work += std::abs(poly[i].y() - poly[i - 1].y());
        const QRectF area = poly.boundingRect().intersected(raster());
        // The area is that of the bounding box on the raster: a 100 x 100 square adds 10000 units
        // here.
        work += area.width() * area.height() + double(poly.size()) * cost::FillCorner;
        path.addPolygon(poly);
        path.closeSubpath();
    }
    spend(work);
    if (path.isEmpty() || !preparePaint(color))
        return;
    painter_.fillPath(path, qbrush(st_.brush, color));
}

// Cleans up and clips each line, adds up the cost, and only then touches the painter. An open line
// of 100 pixels that clipping leaves whole costs 2 + 2 * 3 * 16 + 100 * 3 = 398 units with a
// one-pixel pen, besides the painter call.
void Canvas::stroke(const std::vector<QPolygonF>& lines, bool closed)
{
    const Pen& pen = st_.pen;
    if (!pen.visible())
        return;
    const double width = penWidth();
    // The margin is wider than half the pen, so the ends made by cutting a line lie beyond the
    // raster by more than that.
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
        // A lone point is doubled, as by itself it would add no segment to the path.
        if (line.size() == 1)
            line.append(line[0]);
        // An outline wholly within the box stays a closed subpath, which gives it a join at its
        // first corner. One that reaches outside is opened by repeating its first point, then
        // clipped into separate runs.
        if (closed && box.contains(line.boundingRect())) {
            length += polylineLength(line) + QLineF(line.last(), line.first()).length();
            work += double(line.size()) * (width + 2) * cost::StrokePoint;
            path.addPolygon(line);
            path.closeSubpath();
            continue;
        }
        if (closed)
            line.append(line.first());
        for (const QPolygonF& run : clipPolyline(line, box)) {
            length += polylineLength(run);
            work += double(run.size()) * (width + 2) * cost::StrokePoint;
            path.addPolygon(run);
        }
    }
    // The pixels the pen covers.
    work += length * (width + 2);
    spend(work);
    QRgb color = pen.color;
    if (path.isEmpty() || !preparePaint(color))
        return;

    // penWidth() is never below 1, so this covers widths from 1 to 1.5, all drawn as one pixel.
    const bool thin = width <= 1.5;
    // QPainter draws pens of width 1 and below with its cosmetic line drawer, which has
    // no joins and leaves corner pixels part-covered; a hair wider goes through the
    // stroker, whose coverage of the neighbours rounds to nothing.
    QPen qpen(QColor(color), thin ? 1.001 : width);
    const int style = pen.style & PS_STYLE_MASK;
    if (thin) {
        // One-pixel pens have no caps or joins: every pixel they pass is set.
        qpen.setCapStyle(Qt::SquareCap);
        qpen.setJoinStyle(Qt::MiterJoin);
    } else {
        const int cap = pen.style & PS_ENDCAP_MASK;
        const int join = pen.style & PS_JOIN_MASK;
        qpen.setCapStyle(cap == PS_ENDCAP_SQUARE ? Qt::SquareCap
                                                 : (cap == PS_ENDCAP_FLAT ? Qt::FlatCap : Qt::RoundCap));
        qpen.setJoinStyle(join == PS_JOIN_BEVEL ? Qt::BevelJoin
                                                : (join == PS_JOIN_MITER ? Qt::MiterJoin : Qt::RoundJoin));
    }
    // Only one-pixel pens are dashed, as with GDI's pens of this kind; the pattern's
    // lengths are GDI's, in pixels.
    QVector<qreal> dashes;
    if (thin) {
        // QPen measures dashes and gaps in pen widths; at 1.001 these numbers are as good as
        // pixels.
        switch (style) {
        case PS_DASH: dashes = {18, 6}; break;
        case PS_DOT: dashes = {3, 3}; break;
        case PS_DASHDOT: dashes = {9, 6, 3, 6}; break;
        case PS_DASHDOTDOT: dashes = {9, 3, 3, 3, 3, 3}; break;
        case PS_ALTERNATE: dashes = {1, 1}; break;
        default: break;
        }
    }
    painter_.setBrush(Qt::NoBrush);
    if (!dashes.isEmpty()) {
        spend(length * cost::DashPixel);
        if (st_.bkMode == OPAQUE) {
            // The gaps of a dashed line take the background colour.
            QPen gap = qpen;
            gap.setColor(QColor(st_.bk));
            painter_.strokePath(path, gap);
        }
        // Set only after gap was copied from qpen, so the background line is solid and the dashes
        // go on top of it.
        qpen.setDashPattern(dashes);
    }
    painter_.strokePath(path, qpen);
}

// Sets its own composition mode and takes no account of the state's ROP2 mode. The cost is charged
// for the pixels on the raster, whichever operation is asked for; a rectangle wholly off it costs
// nothing.
void Canvas::patternBlt(std::uint32_t rop, const QRectF& dest)
{
    const QRect target = pixelRect(dest);
    if (target.isEmpty())
        return;
    spend(double(target.width()) * target.height() + cost::PainterCall);
    if (nothingVisible())
        return;
    painter_.setRenderHint(QPainter::Antialiasing, false);
    switch (rop) {
    case BLACKNESS:
    case WHITENESS:
        painter_.setCompositionMode(QPainter::CompositionMode_Source);
        painter_.fillRect(target, rop == BLACKNESS ? Qt::black : Qt::white);
        break;
    case DSTINVERT:
        painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
        // The colour has no effect here, as this operation reads only the destination.
        painter_.fillRect(target, Qt::black);
        break;
    case PATCOPY:
    case PATINVERT:
        if (st_.brush.style == BS_NULL)
            break;
        // SourceOver rather than Source, so that the transparent gaps of a hatch leave the raster
        // as it is.
        painter_.setCompositionMode(rop == PATCOPY ? QPainter::CompositionMode_SourceOver
                                                   : QPainter::RasterOp_SourceXorDestination);
        painter_.fillRect(target, qbrush(st_.brush, st_.brush.color));
        break;
    default: break;
    }
}

} // namespace duo::wmf
