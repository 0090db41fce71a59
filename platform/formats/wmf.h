// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows Metafile player: turns a WMF file's records into a raster picture.
#pragma once

#include <cstdint>

#include <QByteArray>
#include <QImage>
#include <QString>

#include "platform/picture/picturelimit.h"

namespace duo {

// True when data starts like a WMF file (placeable or standard header).
[[nodiscard]] bool looksLikeWmf(const QByteArray& data);

struct WmfRender {
    QImage image;   // Format_RGB32; null on failure
    QString reason; // why it failed, as the end of a sentence ("the file is damaged (...)")
};

// What one metafile may cost. The defaults are the program's; the fuzzer lowers them so
// that it spends its time on the records rather than on clearing large rasters.
struct WmfLimits {
    // The largest raster made, and the largest bitmap a record may carry.
    std::int64_t maxPixels = MaxPicturePixels;
    // The drawing allowed, in units of about one pixel written or one point handled: this
    // many per pixel of the raster, plus workBase. Playing stops with an error beyond it,
    // so that no file can keep the player busy for long.
    std::int64_t workPerPixel = 64;
    std::int64_t workBase = std::int64_t(1) << 29;
};

// Plays the metafile onto a white raster at its natural size: the placeable header's
// frame at 96 pixels per inch or, without that header, the window extent in pixels. Any
// input is safe: a damaged or hostile file gives a null image and the reason.
// Text needs Qt's font database, which exists only in a program with a QGuiApplication
// (or QApplication): without one, TextOut and ExtTextOut draw no glyphs, and the picture
// is everything else the file draws (ExtTextOut's opaque rectangle included).
[[nodiscard]] WmfRender renderWmf(const QByteArray& data, const WmfLimits& limits = {});

} // namespace duo
