// SPDX-License-Identifier: GPL-3.0-or-later
// Format conversion and smooth scaling of whole pictures on the program's own work pool.
//
// Qt converts and smooth-scales a large QImage on its global thread pool, and a pool thread
// that cannot be started (no address space left for its stack, a process limit reached)
// loses its share of the work: Qt then waits for it for ever. These do the same work on the
// work pool of platform/picture/work_pool.h, whose threads that cannot start leave their share to the
// caller, so a machine that refuses threads makes them slower, never stuck. Every conversion
// or smooth scaling of a picture that may be large goes through here, never through
// QImage::convertToFormat or QImage::scaled directly.
#pragma once

#include <QImage>
#include <QSize>

namespace duo {

// image.convertToFormat(format) pixel for pixel, with the picture's colour table, colour
// space, resolution and offset; the image itself when it is in that format already. Null
// when the result cannot be allocated.
[[nodiscard]] QImage convertedImage(const QImage& image, QImage::Format format);
// The same, converting in the picture's own memory where both formats take as many bytes a
// pixel and nothing else shares it (as std::move(image).convertToFormat does).
[[nodiscard]] QImage convertedImage(QImage&& image, QImage::Format format);

// The picture smoothly scaled to size (both sides at least 1): each axis that shrinks
// averages the source pixels each target pixel covers, weighted by how much of each it
// covers; each axis that grows interpolates linearly between the two nearest pixel centres.
// A picture with alpha comes back as Format_ARGB32_Premultiplied (averaged premultiplied,
// so transparent pixels lend no colour), any other as Format_RGB32. Null when size is empty
// or the result cannot be allocated.
[[nodiscard]] QImage smoothScaled(const QImage& image, QSize size);

} // namespace duo
