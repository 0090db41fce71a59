// SPDX-License-Identifier: GPL-3.0-or-later
// The file chooser's lists: the drives, the folder list (the path from the root down to the
// folder shown, then its subfolders one step further in) and the files that match the
// chooser's pattern. A name cut off at its list's edge has the whole name as its tool tip.
#pragma once

#include <QString>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QStyle;

namespace duo {

// True when a file name matches a chooser pattern such as "*.gif;*.bmp;*.jpg" (parts
// separated by ";", blanks around them ignored, letter case ignored), as File1 lists it.
[[nodiscard]] bool matchesPattern(const QString& fileName, const QString& pattern);

// The path made absolute and clean, in native form.
[[nodiscard]] QString nativeAbsolute(const QString& path);

// Why a folder cannot be listed, or empty when it can. An empty list must mean an empty
// folder, not one the program may not read.
[[nodiscard]] QString unreadableReason(const QString& nativeFolder);

// Fills the drive list with the chooser's drives, the one that holds nativeFolder current
// (the first when none does). Raises no change of the list.
void fillDriveList(QComboBox* drives, const QString& nativeFolder);
// The entry of the drive list whose root holds the folder; -1 for none.
[[nodiscard]] int driveIndexOf(const QComboBox* drives, const QString& nativeFolder);

// Gives a folder list its indented drawing and its icon size.
void setUpFolderList(QListWidget* folders);
// Fills the folder list for nativeFolder, the folder itself current, with style's folder
// icons. Raises no change of the list.
void fillFolderList(QListWidget* folders, const QString& nativeFolder, const QStyle* style);
// The native folder an entry of the folder list stands for.
[[nodiscard]] QString folderOf(const QListWidgetItem* entry);

// Fills the file list with the files of nativeFolder that match pattern, by name without
// regard to case; the file named keepSelected, when listed, is made current again.
// Raises no change of the list.
void fillFileList(QListWidget* files, const QString& nativeFolder, const QString& pattern, const QString& keepSelected);

} // namespace duo
