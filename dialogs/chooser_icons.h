// SPDX-License-Identifier: GPL-3.0-or-later
// The drawn icons of the file chooser: the toolbar buttons that the style has no icon for,
// and the chooser's own window icon. 16 x 16 for the toolbar, 32 x 32 for the window.
#pragma once

#include <QIcon>

namespace duo {

[[nodiscard]] QIcon findIcon();
[[nodiscard]] QIcon pasteIcon();
// A grid of cells x cells icons, for the "View ..." buttons.
[[nodiscard]] QIcon iconGridIcon(int cells);
[[nodiscard]] QIcon printIcon();
// A stereo pair in front of a folder.
[[nodiscard]] QIcon chooserWindowIcon();

} // namespace duo
