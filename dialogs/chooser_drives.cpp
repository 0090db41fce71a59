// SPDX-License-Identifier: GPL-3.0-or-later

#include "dialogs/chooser_drives.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include "dialogs/retrievefile.h"

namespace duo {

// Builds the root and label pairs offered as drives and tells whether a folder lies on one of
// them. On Windows the roots come from the drive letters; elsewhere "/" always comes first,
// followed by the mounted volumes that pass the device, place and duplicate filters. Mounts are
// read anew at each call, so nothing is shared between calls. Roots carry their closing separator,
// and underRoot relies on that for its prefix test.
QList<Drive> chooserDrives()
{
    QList<Drive> drives;
#ifdef Q_OS_WIN
    for (const QFileInfo& d : QDir::drives()) {
        const QString root = QDir::toNativeSeparators(d.absoluteFilePath());
        // The label keeps the letter and colon only: "C:\" is shown as "c:".
        drives.append({root, root.left(2).toLower()});
    }
#else
    drives.append({QStringLiteral("/"), QStringLiteral("/")});
    static const QStringList systemPlaces = {
        QStringLiteral("/boot"), QStringLiteral("/dev"), QStringLiteral("/proc"),
        QStringLiteral("/sys"),  QStringLiteral("/run"), QStringLiteral("/snap"),
        QStringLiteral("/var"),  QStringLiteral("/tmp"), QStringLiteral("/efi"),
    };
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady() || v.isRoot())
            continue;
        const QString device = QString::fromLocal8Bit(v.device());
        // Volumes without a device node, such as proc or tmpfs, stop here; loop devices are
        // mounted image files, not disks.
        if (!device.startsWith(QLatin1String("/dev/")) || device.startsWith(QLatin1String("/dev/loop")))
            continue;
        const QString root = v.rootPath();
        // Desktops mount removable media below /run/media, which the "/run" entry would otherwise
        // hide.
        const bool desktopMedia = root.startsWith(QLatin1String("/run/media/"));
        const bool system = std::any_of(systemPlaces.begin(), systemPlaces.end(), [&](const QString& s) {
            // The added slash keeps the match to whole folder names: "/var/data" is under "/var",
            // "/variety" is not.
            return root == s || root.startsWith(s + QLatin1Char('/'));
        });
        if (system && !desktopMedia)
            continue;
        const QString nativeRoot = folderWithSeparator(QDir::toNativeSeparators(root));
        if (std::any_of(drives.begin(), drives.end(), [&](const Drive& d) { return d.root == nativeRoot; }))
            continue;
        const QString name = v.displayName() != root ? v.displayName() : QString();
        drives.append({nativeRoot, name.isEmpty() ? nativeRoot : QStringLiteral("%1 [%2]").arg(nativeRoot, name)});
    }
    // Sorting starts at the second entry so that "/" stays first.
    std::sort(drives.begin() + 1, drives.end(), [](const Drive& a, const Drive& b) { return a.root < b.root; });
#endif
    return drives;
}

bool underRoot(const QString& nativePath, const QString& nativeRoot)
{
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    // The folder gets a separator too, so "/mnt/a" matches the root "/mnt/a/" while "/mnt/ab" does
    // not.
    return folderWithSeparator(nativePath).startsWith(nativeRoot, cs);
}

} // namespace duo
