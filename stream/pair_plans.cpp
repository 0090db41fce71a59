// SPDX-License-Identifier: GPL-3.0-or-later

#include "stream/pair_plans.h"

namespace duo {

// Turns a row kernel into the closures streamPair runs: which rows of each eye a frame row takes,
// and a make that fills one band. The anaglyph kernel thinks in first and second lens, so its plan
// maps right and left onto those; the layout kernel already answers by eye and is forwarded.
PairPlan anaglyphPlan(const AnaglyphRows& a, QSize eye, QRect area)
{
    PairPlan p;
    p.frame = a.frame();
    p.area = area;
    const int dy = a.dy(), h = eye.height();
    const bool firstIsLeft = a.firstIsLeft();
    // The first lens's eye's row y and the other's row y + dy make the frame's row y.
    auto firstRows = [h](int y) { return y < h ? RowRange{y, y + 1} : RowRange{}; };
    // With h 24 and dy 3, frame rows 0 to 20 take rows 3 to 23 and row 21 takes none.
    auto secondRows = [h, dy](int y) { return y + dy >= 0 && y + dy < h ? RowRange{y + dy, y + dy + 1} : RowRange{}; };
    // The two lambdas differ in type, so one is wrapped to give ?: a common type.
    p.rightRows = firstIsLeft ? std::function<RowRange(int)>(secondRows) : firstRows;
    p.leftRows = firstIsLeft ? std::function<RowRange(int)>(firstRows) : secondRows;
    p.make = [&a, firstIsLeft, dy, h](int y0, int y1, const EyeRow& right, const EyeRow& left, const OutRow& out) {
        const EyeRow& first = firstIsLeft ? left : right;
        const EyeRow& second = firstIsLeft ? right : left;
        a.rows(
            y0, y1, [&](int y) { return y < h ? first(y) : nullptr; },
            [&](int y) { return y + dy >= 0 && y + dy < h ? second(y + dy) : nullptr; }, out);
    };
    return p;
}

PairPlan layoutPlan(const LayoutRows& r)
{
    PairPlan p;
    p.frame = r.frame();
    p.area = QRect(QPoint(0, 0), r.frame());
    p.rightRows = [&r](int y) { return r.rightRows(y); };
    p.leftRows = [&r](int y) { return r.leftRows(y); };
    p.make = [&r](int y0, int y1, const EyeRow& right, const EyeRow& left, const OutRow& out) {
        r.rows(y0, y1, right, left, out);
    };
    return p;
}

} // namespace duo
