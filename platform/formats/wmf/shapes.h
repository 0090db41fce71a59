// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the metafile player: the shape records (lines, polygons, rectangles,
// ellipses, arcs, pixels), read and drawn on the canvas.
#pragma once

#include "platform/formats/wmf/canvas.h"
#include "platform/formats/wmf/reader.h"

namespace duo::wmf {

enum class ArcKind { Arc, Chord, Pie };

void drawRectangle(Canvas& canvas, ByteReader& r);
void drawRoundRect(Canvas& canvas, ByteReader& r);
void drawEllipse(Canvas& canvas, ByteReader& r);
// Arc, Chord and Pie: the part of the box's ellipse counterclockwise from the radial
// through the start point to the one through the end point.
void drawArc(Canvas& canvas, ByteReader& r, ArcKind kind);
// Polygon (filled and outlined) or Polyline (outlined only).
void drawPoly(Canvas& canvas, ByteReader& r, bool polygon);
void drawPolyPolygon(Canvas& canvas, ByteReader& r);
// LineTo from the current position, which then moves.
void lineTo(Canvas& canvas, ByteReader& r);
void setPixel(Canvas& canvas, ByteReader& r);

} // namespace duo::wmf
