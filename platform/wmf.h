// The Windows Metafile player: turns a WMF file's records into a raster picture.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace duo {

// True when data starts like a WMF file (placeable or standard header).
[[nodiscard]] bool looksLikeWmf(const QByteArray& data);

struct WmfRender {
    QImage image;   // Format_RGB32; null on failure
    QString reason; // why it failed, as the end of a sentence ("the file is damaged")
};

// Plays the metafile onto a raster at its natural size (96 pixels per inch).
[[nodiscard]] WmfRender renderWmf(const QByteArray& data);

} // namespace duo
