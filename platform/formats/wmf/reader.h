// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the metafile player: what records are read with (the project's bounds-checked
// little-endian reader), the colour field records share, and the damage a record reports.
#pragma once

#include <QRgb>
#include <QString>

#include "platform/formats/bytes.h"

namespace duo::wmf {

// A colour as records store it: red, green, blue, one reserved byte.
[[nodiscard]] inline QRgb colorRef(ByteReader& r)
{
    const int red = r.u8();
    const int green = r.u8();
    const int blue = r.u8();
    r.u8();
    return qRgb(red, green, blue);
}

// Thrown by a record that makes the file unplayable; what ends the sentence "the file is
// damaged (...)".
struct Damage {
    QString what;
};

} // namespace duo::wmf
