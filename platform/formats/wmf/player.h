// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the metafile player: playing the records after the header.
#pragma once

#include <QImage>
#include <QString>

#include "platform/formats/wmf.h"
#include "platform/formats/wmf/mapping.h"
#include "platform/formats/wmf/reader.h"

namespace duo::wmf {

// Plays the records (from just after the header) onto image, which is frame-sized and
// already white. Returns an empty string on success, else what is damaged.
[[nodiscard]] QString playRecords(ByteReader records, const Frame& frame, QImage& image, const WmfLimits& limits);

} // namespace duo::wmf
