// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the metafile player: where logical coordinates land on the raster. The
// window, viewport and map mode as the mapping records leave them, and the transform to
// device pixels they give. Nothing here paints, so the rules can be tested on their own.
#pragma once

#include <QPointF>
#include <QRectF>

#include "platform/formats/wmf/records.h"

namespace duo::wmf {

// Where the picture lies in the metafile's own units and the raster it becomes.
struct Frame {
    QRectF rect;   // normalised: the placeable bounding box, or the window
    int width = 0; // raster size in pixels
    int height = 0;
    double unitsPerInch = 96; // of rect, for the fixed-scale map modes
    int objects = 0;          // object-table size from the header
    qsizetype recordsAt = 0;  // file offset of the first record, for messages
};

struct Mapping {
    int mode = MM_TEXT;
    QPointF windowOrg{0, 0}; // logical units
    QPointF windowExt{1, 1};
    QPointF viewportOrg{0, 0}; // frame units
    QPointF viewportExt{1, 1};

    // The mapping a picture starts with: window and viewport are both the frame, so that
    // a logical unit is a frame unit.
    [[nodiscard]] static Mapping startingAt(const QRectF& frame);

    // SetMapMode: a mode outside MM_TEXT .. MM_ANISOTROPIC leaves the mapping as it is.
    void setMode(int m);
    // Offset*Org: the origin moves, held within the range of GDI's 32-bit origins.
    static void offset(QPointF& origin, int dx, int dy);
    // Set*Ext: an extent with a side of 0 is refused, as GDI refuses it.
    static void setExtent(QPointF& extent, int x, int y);
    // Scale*Ext: each side becomes side * num / den, truncated. Refused when a factor has
    // a zero in it or a side would become 0 or leave the range of GDI's 32-bit extents.
    static void scaleExtent(QPointF& extent, int xNum, int xDen, int yNum, int yDen);
};

// Logical to device: (x * sx + tx, y * sy + ty), in pixel units with pixel (0, 0)
// covering [0, 1) x [0, 1).
struct DeviceTransform {
    double sx = 1, sy = 1, tx = 0, ty = 0;
    [[nodiscard]] QPointF map(double x, double y) const { return {x * sx + tx, y * sy + ty}; }
};

// The transform of a mapping onto the frame's raster. The window maps onto the viewport,
// whose units are the frame's; in MM_ISOTROPIC with the smaller of the two scales on both
// axes. The fixed-scale modes (MM_LOMETRIC .. MM_TWIPS) ignore both extents, take their
// unit's size in frame units from the frame's units per inch, and turn y upwards. In
// MM_TEXT the extents count too, as they do for MM_ANISOTROPIC: placeable files set a
// window extent and leave the mode alone.
[[nodiscard]] DeviceTransform deviceTransform(const Mapping& m, const Frame& frame);

} // namespace duo::wmf
