// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the metafile player: the graphics objects records create (pens, brushes,
// fonts, palettes, regions) and the table they live in until deleted.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QVector>

#include "platform/formats/wmf/budget.h"
#include "platform/formats/wmf/reader.h"
#include "platform/formats/wmf/records.h"

namespace duo::wmf {

struct Pen {
    int style = PS_SOLID; // PS_* in the low nibble; end cap and join above
    int width = 0;        // logical; 0 is one pixel
    QRgb color = qRgb(0, 0, 0);
    [[nodiscard]] bool visible() const { return (style & PS_STYLE_MASK) != PS_NULL; }
};

struct Brush {
    int style = BS_SOLID;
    QRgb color = qRgb(255, 255, 255);
    int hatch = HS_HORIZONTAL;
    QImage pattern;    // BS_PATTERN and DIB pattern brushes
    bool mono = false; // pattern of 0 (text colour) and 1 (background colour) pixels
};

struct FontSpec {
    int height = 0;
    int width = 0;
    int escapement = 0;
    int weight = 0;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charset = ANSI_CHARSET;
    QString face;
};

struct Object {
    enum class Kind { None, Pen, Brush, Font, Palette, Region } kind = Kind::None;
    Pen pen;
    Brush brush;
    FontSpec font;
    QVector<QRgb> palette;
    QRect region; // logical bounding box
};

// The object table. A new object takes the lowest free slot; with none free it is lost,
// as in GDI. The create functions read one record each; what a record cannot give (a
// pattern of an unusable bitmap, say) becomes a solid black brush rather than no object,
// so that the slots stay numbered as the writer meant.
class ObjectTable {
public:
    // size is the header's; tables smaller than a few dozen are raised to that.
    ObjectTable(int size, WorkBudget& budget, std::int64_t maxBitmapPixels);

    void createPen(ByteReader& r);
    void createBrush(ByteReader& r);
    void createFont(ByteReader& r);
    void createPalette(ByteReader& r);
    void createRegion(ByteReader& r);
    // A brush of a 16-bit device bitmap; only monochrome ones are of any use here.
    void createPatternBrush(ByteReader& r);
    // A brush of a DIB whose colour table may index palette.
    void createDibPatternBrush(ByteReader& r, const QVector<QRgb>& palette);

    void remove(int index);
    // The object in the slot, or null for an empty or missing slot.
    [[nodiscard]] const Object* find(int index) const;

private:
    void add(Object o);
    // A pattern brush's tile of up to width x height pixels, cut to a bounded size; null
    // when the file's patterns have used up their share.
    QImage patternTile(int width, int height, const std::function<QRgb(int x, int y)>& pixelAt);

    WorkBudget& budget_;
    std::int64_t maxBitmapPixels_;
    std::vector<Object> objects_;
    // The free slots, in order, so that a full table of 65535 costs no scan.
    std::set<int> freeSlots_;
    std::int64_t patternPixels_ = 0;
};

} // namespace duo::wmf
