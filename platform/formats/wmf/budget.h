// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the metafile player: the work budget that bounds what one file may cost,
// and the price of each kind of work. Work is counted in units of about one pixel
// written; points read, rows crossed and pixels covered cost one unit each.
#pragma once

#include <QString>

#include "platform/formats/wmf/reader.h"

namespace duo::wmf {

namespace cost {
inline constexpr double Record = 16;       // reading and dispatching one record
inline constexpr double PainterCall = 500; // a QPainter call's set-up, however little it draws
inline constexpr double RegionRect = 4;    // region arithmetic, per rectangle of each operand
inline constexpr double FillCorner = 4;    // per corner of a polygon left after clipping
inline constexpr double StrokePoint = 16;  // per point of an outline, times the pen width + 2
inline constexpr double DashPixel = 4;     // per pixel of a dashed outline's length
inline constexpr double BitmapPixel = 2;   // per pixel of a bitmap tile, made and then drawn
inline constexpr double DecodedPixel = 1;  // per pixel of a record's bitmap, decoded once
inline constexpr double Text = 5000;       // per text drawn
inline constexpr double Glyph = 2000;      // per character, besides its area
inline constexpr double GlyphArea = 2;     // per pixel of a character's em square
inline constexpr double NewFont = 200000;  // finding a font the first time it is used
} // namespace cost

class WorkBudget {
public:
    explicit WorkBudget(double allowed) : allowed_(allowed) {}

    // Charges work before it is done; beyond the budget the file is refused.
    void spend(double work)
    {
        spent_ += work;
        if (spent_ > allowed_)
            throw Damage{QStringLiteral("it asks for more drawing than a picture of its size can need")};
    }

private:
    double allowed_;
    double spent_ = 0;
};

} // namespace duo::wmf
