// SPDX-License-Identifier: GPL-3.0-or-later
// The drives of the file chooser's drive list: the roots a person picks from.
#pragma once

#include <QList>
#include <QString>

namespace duo {

struct Drive {
    QString root; // native, ends in the separator
    QString label;
};

// Drive letters on Windows; elsewhere / and the mounted block-device volumes a desktop
// shows (removable media, extra disks), not system mounts.
[[nodiscard]] QList<Drive> chooserDrives();

// Whether a native folder path lies on the drive whose native root is given (without
// regard to case on Windows).
[[nodiscard]] bool underRoot(const QString& nativePath, const QString& nativeRoot);

} // namespace duo
