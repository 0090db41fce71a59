// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the metafile player: text, from the bytes of a record in the font's code
// page to glyphs on the canvas.
#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QFont>
#include <QSet>
#include <QString>

#include "platform/formats/wmf/canvas.h"
#include "platform/formats/wmf/reader.h"

namespace duo::wmf {

// The text of bytes in the code page of a font's character set; Windows-1252 for the
// others and for bytes the code page cannot decode.
[[nodiscard]] QString decodeText(const QByteArray& bytes, int charset);

// Draws TextOut and ExtTextOut records. Glyphs need a font database, which Qt has only
// with a QGuiApplication: without one, text is left out and ExtTextOut's opaque
// rectangle alone is drawn.
class TextDrawer {
public:
    explicit TextDrawer(Canvas& canvas);

    void textOut(ByteReader& r);
    void extTextOut(ByteReader& r);

private:
    // The state's font at the mapping's scale, and its pixel size.
    [[nodiscard]] QFont font(double& pixelSize);
    // Text at the logical point (x, y) or the current position; dx, when not empty, gives
    // each character's advance in logical units. rect is the ExtTextOut rectangle.
    void draw(int x, int y, const QByteArray& bytes, const std::vector<int>& dx, int options,
              std::optional<QRectF> rect);

    Canvas& canvas_;
    bool allowed_;
    QSet<QString> fontsSeen_;
};

} // namespace duo::wmf
