// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes through the metafile player. A crash, a sanitizer report, a
// hang (-timeout) or a runaway allocation (-rss_limit_mb) is a failure.

#include <cstdint>
#include <cstdlib>

#include <QGuiApplication>

#include "platform/formats/wmf.h"

namespace {

// Small rasters keep each run fast; the code paths are those of full-size pictures.
duo::WmfLimits fuzzLimits()
{
    duo::WmfLimits l;
    l.maxPixels = 1 << 20;
    l.workPerPixel = 64;
    l.workBase = 1 << 24;
    return l;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Text needs a font database, which needs a GUI application; offscreen needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const duo::WmfRender r = duo::renderWmf(bytes, fuzzLimits());
    // Exactly one of picture and reason.
    if (r.image.isNull() == r.reason.isEmpty())
        std::abort();
    return 0;
}
