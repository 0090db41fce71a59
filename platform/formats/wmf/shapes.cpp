// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/wmf/shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/formats/wmf/geometry.h"

namespace duo::wmf {

namespace {

// Turns the parameters of shape records into figures in device coordinates and paints them. A draw
// function reads the record's words, gives up if they ran short, maps the logical coordinates
// through the canvas, and where there is an interior fills it before stroking, so that the outline
// lies on top. Curves become polygons built by appendArc. Pen, fill rule and current position come
// from the canvas state, and lineTo moves that position.
constexpr double Pi = std::numbers::pi;
constexpr qsizetype MaxPolygonPoints = 1 << 20;

QPolygonF ellipsePolygon(const QRectF& r)
{
    QPolygonF poly;
    appendArc(poly, r.center(), r.width() / 2, r.height() / 2, 0, 2 * Pi);
    return poly;
}

Qt::FillRule fillRule(const Canvas& canvas)
{
    return canvas.state().polyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
}

QPolygonF readPoints(const Canvas& canvas, ByteReader& r, qsizetype count)
{
    // The negative test comes first because the cast would turn -1 into a huge size. The length
    // test precedes reserve, so a count alone cannot claim memory the record has no data for.
    if (count < 0 || !r.need(std::size_t(count) * 4))
        return {};
    QPolygonF poly;
    poly.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const int x = r.s16();
        const int y = r.s16();
        poly.append(canvas.centre(x, y));
    }
    return poly;
}

} // namespace

void drawRectangle(Canvas& canvas, ByteReader& r)
{
    // The parameters are stored last to first, and the declarators read them from left to right.
    const int bottom = r.s16(), right = r.s16(), top = r.s16(), left = r.s16();
    if (!r.ok())
        return;
    const QRectF box = canvas.deviceBox(left, top, right, bottom);
    // The brush covers the box; without a pen it stops one pixel short on the right
    // and at the bottom, as GDI's does.
    QRectF area = box;
    if (!canvas.state().pen.visible())
        area.adjust(0, 0, -1, -1);
    if (area.width() > 0 && area.height() > 0)
        canvas.fill({QPolygonF(canvas.clipRectF(area))}, Qt::OddEvenFill);
    canvas.stroke({QPolygonF(canvas.clipRectF(canvas.outlineBox(box)))}, true);
}

void drawRoundRect(Canvas& canvas, ByteReader& r)
{
    const int eh = r.s16(), ew = r.s16();
    const int bottom = r.s16(), right = r.s16(), top = r.s16(), left = r.s16();
    if (!r.ok())
        return;
    const QRectF box = canvas.outlineBox(canvas.deviceBox(left, top, right, bottom));
    // ew and eh are full diameters, hence the halving, and a radius stops at half the box. With ew
    // 40 and a scale of 0.5 it is 10, but in a box 12 wide it becomes 6.
    const double rx = std::min(std::abs(ew * canvas.transform().sx) / 2, box.width() / 2);
    const double ry = std::min(std::abs(eh * canvas.transform().sy) / 2, box.height() / 2);
    QPolygonF poly;
    if (rx <= 0 || ry <= 0) {
        poly = QPolygonF(box);
    } else {
        // The quarter arcs run counterclockwise from the top right corner. Their order matters:
        // the straight sides are just the lines joining one arc's end to the next one's start.
        appendArc(poly, {box.right() - rx, box.top() + ry}, rx, ry, 0, Pi / 2);
        appendArc(poly, {box.left() + rx, box.top() + ry}, rx, ry, Pi / 2, Pi / 2);
        appendArc(poly, {box.left() + rx, box.bottom() - ry}, rx, ry, Pi, Pi / 2);
        appendArc(poly, {box.right() - rx, box.bottom() - ry}, rx, ry, 3 * Pi / 2, Pi / 2);
    }
    canvas.fill({poly}, Qt::OddEvenFill);
    canvas.stroke({poly}, true);
}

void drawEllipse(Canvas& canvas, ByteReader& r)
{
    const int bottom = r.s16(), right = r.s16(), top = r.s16(), left = r.s16();
    if (!r.ok())
        return;
    const QPolygonF poly = ellipsePolygon(canvas.outlineBox(canvas.deviceBox(left, top, right, bottom)));
    canvas.fill({poly}, Qt::OddEvenFill);
    canvas.stroke({poly}, true);
}

void drawArc(Canvas& canvas, ByteReader& r, ArcKind kind)
{
    const int ye = r.s16(), xe = r.s16(), ys = r.s16(), xs = r.s16();
    const int bottom = r.s16(), right = r.s16(), top = r.s16(), left = r.s16();
    if (!r.ok())
        return;
    const QRectF box = canvas.outlineBox(canvas.deviceBox(left, top, right, bottom));
    const QPointF c = box.center();
    const double rx = box.width() / 2;
    const double ry = box.height() / 2;
    // Angles of the radial lines through the two points, measured on the ellipse
    // (scaled so that no radius of zero divides), counterclockwise on screen.
    auto angle = [&](QPointF p) {
        // With rx 20 and ry 10, a point 20 right of and 10 above the centre gives atan2(200, 200),
        // 45 degrees, where its plain angle would be about 27.
        const double dx = p.x() - c.x();
        const double dy = p.y() - c.y();
        return std::atan2(-dy * rx, dx * ry);
    };
    const double a0 = angle(canvas.centre(xs, ys));
    const double a1 = angle(canvas.centre(xe, ye));
    double sweep = a1 - a0;
    // A start at 90 degrees and an end at 0 give -90, which becomes 270. Coinciding radials give a
    // full turn, not an empty arc.
    while (sweep <= 1e-9)
        sweep += 2 * Pi;
    QPolygonF poly;
    // Starting at the centre makes closing the polygon draw both radii; a chord lacks that point
    // and closes straight from end to start.
    if (kind == ArcKind::Pie)
        poly.append(c);
    appendArc(poly, c, rx, ry, a0, sweep);
    if (kind == ArcKind::Arc) {
        canvas.stroke({poly}, false);
        return;
    }
    canvas.fill({poly}, Qt::OddEvenFill);
    canvas.stroke({poly}, true);
}

void drawPoly(Canvas& canvas, ByteReader& r, bool polygon)
{
    const int count = r.s16();
    if (count < 0)
        throw Damage{QStringLiteral("a polygon has %1 points").arg(count)};
    const QPolygonF poly = readPoints(canvas, r, count);
    if (!r.ok() || poly.isEmpty())
        return;
    if (polygon) {
        canvas.fill({poly}, fillRule(canvas));
        canvas.stroke({poly}, true);
    } else {
        canvas.stroke({poly}, false);
    }
}

void drawPolyPolygon(Canvas& canvas, ByteReader& r)
{
    const int polygons = r.u16();
    if (!r.need(std::size_t(polygons) * 2))
        return;
    canvas.spend(polygons);
    std::vector<int> counts(static_cast<std::size_t>(polygons));
    qsizetype total = 0;
    for (int& c : counts) {
        c = r.u16();
        total += c;
    }
    if (total > MaxPolygonPoints)
        throw Damage{QStringLiteral("a polygon set has %1 points").arg(total)};
    if (!r.need(std::size_t(total) * 4))
        return;
    std::vector<QPolygonF> polys;
    polys.reserve(std::size_t(polygons));
    for (int c : counts) {
        QPolygonF p = readPoints(canvas, r, c);
        if (!p.isEmpty())
            polys.push_back(std::move(p));
    }
    // The set goes in one call because under the alternate rule a polygon inside another is a
    // hole, which separate fills would paint over.
    canvas.fill(polys, fillRule(canvas));
    canvas.stroke(polys, true);
}

void lineTo(Canvas& canvas, ByteReader& r)
{
    const int y = r.s16(), x = r.s16();
    if (!r.ok())
        return;
    QPointF& cur = canvas.state().cur;
    // Mapped before cur, a reference into the state and in logical units, is overwritten.
    const QPointF from = canvas.centre(cur.x(), cur.y());
    cur = QPointF(x, y);
    canvas.stroke({QPolygonF({from, canvas.centre(x, y)})}, false);
}

void setPixel(Canvas& canvas, ByteReader& r)
{
    QRgb color = colorRef(r);
    const int y = r.s16(), x = r.s16();
    if (!r.ok())
        return;
    const QPointF p = canvas.dev(x, y);
    // Clamping before the cast keeps the value within int, and the bounds lie outside the raster,
    // so a distant pixel stays invisible instead of landing on the edge.
    const QRect px(int(std::floor(clampD(p.x(), -2, canvas.frame().width + 1.0))),
                   int(std::floor(clampD(p.y(), -2, canvas.frame().height + 1.0))), 1, 1);
    if (canvas.preparePaint(color))
        canvas.painter().fillRect(px, QColor(color));
}

} // namespace duo::wmf
