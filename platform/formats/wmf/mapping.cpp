// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/wmf/mapping.h"

#include <algorithm>
#include <cmath>

#include "platform/formats/wmf/geometry.h"

namespace duo::wmf {

namespace {

// The limits of a signed 32-bit integer, which double holds exactly. Extents use the same maximum
// for both signs.
constexpr double MinOrigin = -2147483648.0;
constexpr double MaxOrigin = 2147483647.0;
constexpr double MaxExtent = 2147483647.0;

} // namespace

Mapping Mapping::startingAt(const QRectF& frame)
{
    Mapping m;
    // Equal origins and extents give a scale of 1 in deviceTransform, which divides by the window
    // extent, so the frame needs sides other than 0.
    m.windowOrg = m.viewportOrg = frame.topLeft();
    m.windowExt = m.viewportExt = QPointF(frame.width(), frame.height());
    return m;
}

void Mapping::setMode(int m)
{
    if (m >= MM_TEXT && m <= MM_ANISOTROPIC)
        mode = m;
}

void Mapping::offset(QPointF& origin, int dx, int dy)
{
    // The sum is formed in double, so it can pass the 32-bit range before it is clamped.
    origin.rx() = clampD(origin.x() + dx, MinOrigin, MaxOrigin);
    origin.ry() = clampD(origin.y() + dy, MinOrigin, MaxOrigin);
}

void Mapping::setExtent(QPointF& extent, int x, int y)
{
    if (x == 0 || y == 0)
        return;
    extent = QPointF(x, y);
}

void Mapping::scaleExtent(QPointF& extent, int xNum, int xDen, int yNum, int yDen)
{
    if (yDen == 0 || xDen == 0 || yNum == 0 || xNum == 0)
        return;
    // Multiplying before dividing keeps the precision: 1000 by 1/3 gives 333, and -1000 gives
    // -333. An extent of 1 by 1/2 truncates to 0, and then neither side changes.
    const double nx = std::trunc(extent.x() * xNum / xDen);
    const double ny = std::trunc(extent.y() * yNum / yDen);
    if (nx == 0 || ny == 0 || std::abs(nx) > MaxExtent || std::abs(ny) > MaxExtent)
        return;
    extent = QPointF(nx, ny);
}

DeviceTransform deviceTransform(const Mapping& m, const Frame& frame)
{
    double ax = m.viewportExt.x() / m.windowExt.x();
    double ay = m.viewportExt.y() / m.windowExt.y();
    if (m.mode >= MM_LOMETRIC && m.mode <= MM_TWIPS) {
        // 0.1 mm, 0.01 mm, 0.01 inch, 0.001 inch, 1/1440 inch.
        static const double unitsPerInch[] = {254, 2540, 100, 1000, 1440};
        ax = frame.unitsPerInch / unitsPerInch[m.mode - MM_LOMETRIC];
        ay = -ax;
    } else if (m.mode == MM_ISOTROPIC) {
        // The signs survive, so a mirrored axis stays mirrored: scales of 2 and -0.5 become 0.5
        // and -0.5.
        const double k = std::min(std::abs(ax), std::abs(ay));
        ax = std::copysign(k, ax);
        ay = std::copysign(k, ay);
    }
    const double fx = frame.width / frame.rect.width();
    const double fy = frame.height / frame.rect.height();
    DeviceTransform t;
    t.sx = ax * fx;
    t.sy = ay * fy;
    // This is ((x - windowOrg) * ax + viewportOrg - left) * fx with the constant part gathered.
    // For a starting mapping on a frame 1000 wide at left 100 and a raster 500 wide, tx is -50, so
    // x = 100 lands on pixel 0 and x = 1100 on 500.
    t.tx = (m.viewportOrg.x() - m.windowOrg.x() * ax - frame.rect.left()) * fx;
    t.ty = (m.viewportOrg.y() - m.windowOrg.y() * ay - frame.rect.top()) * fy;
    return t;
}

} // namespace duo::wmf
