// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the metafile player: the device context the records draw through. It owns
// the QPainter, the work budget and the drawing state; it maps logical coordinates to
// device pixels, clips, and fills and strokes with GDI's pixel rules. Every drawing call
// is charged against the budget before it is made, and geometry is clipped near the
// raster before QPainter sees it.
#pragma once

#include <cstdint>
#include <vector>

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QRegion>

#include "platform/formats/wmf.h"
#include "platform/formats/wmf/budget.h"
#include "platform/formats/wmf/mapping.h"
#include "platform/formats/wmf/objects.h"

namespace duo::wmf {

// What SaveDC keeps and RestoreDC brings back.
struct State {
    Mapping map;
    Pen pen;
    Brush brush;
    FontSpec font;
    QVector<QRgb> palette;
    QRgb bk = qRgb(255, 255, 255);
    QRgb text = qRgb(0, 0, 0);
    int bkMode = OPAQUE;
    int textAlign = TA_NOUPDATECP | TA_LEFT | TA_TOP;
    int polyFill = ALTERNATE;
    int rop2 = R2_COPYPEN;
    QPointF cur; // logical
    bool clipped = false;
    QRegion clip; // device pixels, when clipped
};

class Canvas {
public:
    Canvas(const Frame& frame, QImage& image, const WmfLimits& limits);

    [[nodiscard]] const Frame& frame() const { return frame_; }
    [[nodiscard]] State& state() { return st_; }
    [[nodiscard]] const State& state() const { return st_; }
    [[nodiscard]] WorkBudget& budget() { return budget_; }
    void spend(double work) { budget_.spend(work); }
    [[nodiscard]] QPainter& painter() { return painter_; }
    [[nodiscard]] std::int64_t maxBitmapPixels() const { return maxBitmapPixels_; }

    // --- Saved states ---

    void save();
    // RestoreDC: n < 0 goes back that many levels, n > 0 to that absolute level; a level
    // that was never saved changes nothing.
    void restore(int n);

    // --- Coordinates ---

    // To be called after each change of state().map.
    void mappingChanged();
    [[nodiscard]] const DeviceTransform& transform() const { return transform_; }
    // Device position of a logical point.
    [[nodiscard]] QPointF dev(double x, double y) const { return transform_.map(x, y); }
    // GDI lines and polygon corners run through pixel centres.
    [[nodiscard]] QPointF centre(double x, double y) const { return dev(x, y) + QPointF(0.5, 0.5); }
    // The raster grown by margin on each side.
    [[nodiscard]] QRectF guard(double margin) const;
    [[nodiscard]] QRectF raster() const;
    // The device rectangle of two logical corners, normalised, as GDI covers it: from the
    // first corner up to (not including) the second.
    [[nodiscard]] QRectF deviceBox(double x1, double y1, double x2, double y2) const;
    // The whole pixels of a device rectangle that lie on the raster.
    [[nodiscard]] QRect pixelRect(const QRectF& r) const;
    // The current pen's width in pixels: at least one, at most a few raster sides.
    [[nodiscard]] double penWidth() const;
    // A device rectangle pulled in to near the raster, so that a huge one costs no more
    // than a small one.
    [[nodiscard]] QRectF clipRectF(const QRectF& r) const;
    // The rectangle of a box shape as its outline runs: through the centres of its edge
    // pixels, inset further for an inside-frame pen so that the pen stays within the box.
    [[nodiscard]] QRectF outlineBox(const QRectF& box) const;

    // --- Clipping ---

    // Hands the state's clip to the painter (after anything that changed it).
    void applyClip();
    void clearClip();
    [[nodiscard]] QRegion currentClip() const;
    // A new clip region; one of too many pieces is ignored.
    void setClip(const QRegion& r);
    [[nodiscard]] bool nothingVisible() const { return st_.clipped && st_.clip.isEmpty(); }

    // --- Painting ---

    // Sets the painter up for the ROP2 mode, changing color where the mode does; false
    // when nothing is to be drawn.
    bool preparePaint(QRgb& color);
    // The QBrush of b in the given colour and the state's background and text colours.
    [[nodiscard]] QBrush qbrush(const Brush& b, QRgb color) const;
    // Fills the closed device polygons with the current brush.
    void fill(std::vector<QPolygonF> polygons, Qt::FillRule rule);
    // Outlines with the current pen: closed polygons or open polylines, device units.
    void stroke(const std::vector<QPolygonF>& lines, bool closed);
    // The brush and destination raster operations that take no source; others are ignored.
    void patternBlt(std::uint32_t rop, const QRectF& dest);

private:
    const Frame frame_;
    QPainter painter_;
    WorkBudget budget_;
    std::int64_t maxBitmapPixels_;
    double penCap_ = 1;
    DeviceTransform transform_;
    State st_;
    std::vector<State> saved_;
};

} // namespace duo::wmf
