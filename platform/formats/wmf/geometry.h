// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the metafile player: the geometry that keeps everything handed to QPainter
// finite, near the raster and small.
#pragma once

#include <cmath>
#include <vector>

#include <QPolygonF>
#include <QRectF>

namespace duo::wmf {

[[nodiscard]] inline double clampD(double v, double lo, double hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The nearest int, for values that may be far out of range.
[[nodiscard]] inline int toInt(double v)
{
    return int(std::lround(clampD(v, -1e9, 1e9)));
}

// The part of a closed polygon inside the rectangle (Sutherland-Hodgman). Points inside
// keep their winding number, so both fill rules give the same pixels inside.
[[nodiscard]] QPolygonF clipPolygon(const QPolygonF& polygon, const QRectF& box);

// The runs of an open polyline inside the rectangle (Liang-Barsky per segment).
[[nodiscard]] std::vector<QPolygonF> clipPolyline(const QPolygonF& line, const QRectF& box);

// Length of a polyline, for the work estimate.
[[nodiscard]] double polylineLength(const QPolygonF& line);

// Points along an elliptic arc of centre c and radii rx, ry, from angle start through
// sweep (radians, counterclockwise on screen with y growing downwards), appended to out.
// The number of points grows with the radius so that the chords stay within a tenth of
// a pixel of the curve, up to a fixed bound.
void appendArc(QPolygonF& out, QPointF c, double rx, double ry, double start, double sweep);

} // namespace duo::wmf
