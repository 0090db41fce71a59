// SPDX-License-Identifier: GPL-3.0-or-later

#include <algorithm>
#include <cmath>

#include "platform/formats/wmf/geometry.h"

namespace duo::wmf {

namespace {

// Arcs never get more points than this, whatever their size: a radius of a million
// pixels is still within a tenth of a pixel, and absurd ones only lose accuracy.
constexpr int MaxArcPoints = 20000;

// One box edge at a time: clipPolygon cuts the whole polygon by each of the four in turn, with
// inside() as the test and crossing() for the new corners.
enum class Side { Left, Right, Top, Bottom };

// The edge itself counts as inside, so a polygon that only touches the box keeps its points there.
bool inside(QPointF p, Side s, const QRectF& b)
{
    switch (s) {
    case Side::Left: return p.x() >= b.left();
    case Side::Right: return p.x() <= b.right();
    case Side::Top: return p.y() >= b.top();
    case Side::Bottom: return p.y() <= b.bottom();
    }
    return true;
}

QPointF crossing(QPointF a, QPointF c, Side s, const QRectF& b)
{
    // Only called when a and c lie on opposite sides, so the divisor is not zero.
    if (s == Side::Left || s == Side::Right) {
        // The edge's own coordinate is returned, not a computed one, so rounding cannot push the
        // new point back over the edge. From (-10, 0) to (10, 20) with the left edge at 0, t is
        // 0.5 and the result is (0, 10).
        const double x = s == Side::Left ? b.left() : b.right();
        const double t = (x - a.x()) / (c.x() - a.x());
        return {x, a.y() + t * (c.y() - a.y())};
    }
    const double y = s == Side::Top ? b.top() : b.bottom();
    const double t = (y - a.y()) / (c.y() - a.y());
    return {a.x() + t * (c.x() - a.x()), y};
}

} // namespace

QPolygonF clipPolygon(const QPolygonF& polygon, const QRectF& box)
{
    if (polygon.isEmpty())
        return {};
    const QRectF bounds = polygon.boundingRect();
    if (box.contains(bounds))
        return polygon;
    QPolygonF in = polygon;
    QPolygonF out;
    // Each pass reads the previous pass's result from in, so corners of the box appear where two
    // cuts meet.
    for (Side s : {Side::Left, Side::Right, Side::Top, Side::Bottom}) {
        out.clear();
        const qsizetype n = in.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF cur = in[i];
            // Point 0 is paired with the last one, which closes the polygon without a repeated
            // first point.
            const QPointF prev = in[(i + n - 1) % n];
            const bool curIn = inside(cur, s, box);
            const bool prevIn = inside(prev, s, box);
            // Entering adds the crossing before the point, leaving adds the crossing alone. With
            // the left edge at 0, the triangle (-5, 5), (5, 5), (5, 8) becomes (0, 6.5), (0, 5),
            // (5, 5), (5, 8).
            if (curIn) {
                if (!prevIn)
                    out.append(crossing(prev, cur, s, box));
                out.append(cur);
            } else if (prevIn) {
                out.append(crossing(prev, cur, s, box));
            }
        }
        std::swap(in, out);
        if (in.isEmpty())
            break;
    }
    return in;
}

std::vector<QPolygonF> clipPolyline(const QPolygonF& line, const QRectF& box)
{
    std::vector<QPolygonF> runs;
    if (line.size() < 2)
        return runs;
    if (box.contains(line.boundingRect())) {
        runs.push_back(line);
        return runs;
    }
    QPolygonF run;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF a = line[i - 1];
        const QPointF b = line[i];
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        double t0 = 0.0;
        double t1 = 1.0;
        // The visible part of the segment is t0 .. t1. Each k is one edge: negative p means the
        // segment enters across it, positive that it leaves. For (-10, 5) to (30, 5) in a box 20
        // wide and 10 high at the origin, t0 becomes 0.25 and t1 0.75, giving (0, 5) to (20, 5).
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(), box.bottom() - a.y()};
        bool visible = true;
        for (int k = 0; k < 4 && visible; ++k) {
            // Parallel to this edge: no crossing to divide for, so the segment is either wholly
            // beyond it or not limited by it.
            if (p[k] == 0.0) {
                if (q[k] < 0.0)
                    visible = false;
            } else {
                const double t = q[k] / p[k];
                if (p[k] < 0.0)
                    t0 = std::max(t0, t);
                else
                    t1 = std::min(t1, t);
                if (t0 > t1)
                    visible = false;
            }
        }
        if (!visible) {
            if (run.size() >= 2)
                runs.push_back(run);
            run.clear();
            continue;
        }
        const QPointF from(a.x() + t0 * dx, a.y() + t0 * dy);
        const QPointF to(a.x() + t1 * dx, a.y() + t1 * dy);
        // A segment that starts inside continues the run, whose last point is already its start;
        // one that enters from outside begins a new run.
        if (run.isEmpty() || t0 > 0.0) {
            if (run.size() >= 2)
                runs.push_back(run);
            run.clear();
            run.append(from);
        }
        run.append(to);
        // The segment leaves the box before its end, so the next visible one must not be joined to
        // it.
        if (t1 < 1.0) {
            runs.push_back(run);
            run.clear();
        }
    }
    if (run.size() >= 2)
        runs.push_back(run);
    return runs;
}

// The closing edge of a polygon is not counted unless its first point is repeated at the end.
// Fewer than two points give 0.
double polylineLength(const QPolygonF& line)
{
    double length = 0.0;
    for (qsizetype i = 1; i < line.size(); ++i)
        length += std::hypot(line[i].x() - line[i - 1].x(), line[i].y() - line[i - 1].y());
    return length;
}

void appendArc(QPolygonF& out, QPointF c, double rx, double ry, double start, double sweep)
{
    rx = std::abs(rx);
    ry = std::abs(ry);
    // A chord of angle a departs from a circle of radius r by r (1 - cos(a / 2)), about
    // r a^2 / 8; a tenth of a pixel needs a = sqrt(0.8 / r).
    const double r = std::max({rx, ry, 1e-3});
    const double step = std::sqrt(0.8 / r);
    const double turns = std::abs(sweep);
    // The bound is applied before the conversion, so a huge quotient never reaches int. For radius
    // 100 the step is about 0.089, and a full turn takes 71 chords.
    int n = int(std::min<double>(MaxArcPoints, std::ceil(turns / step)));
    n = std::max(n, 4);
    // Both ends are included, so n chords append n + 1 points.
    for (int i = 0; i <= n; ++i) {
        const double a = start + sweep * i / n;
        out.append(QPointF(c.x() + rx * std::cos(a), c.y() - ry * std::sin(a)));
    }
}

} // namespace duo::wmf
