// SPDX-License-Identifier: GPL-3.0-or-later
// The full-screen viewer: a borderless black window with the picture at its own size.
#pragma once

#include <QWidget>

#include "platform/picture/picture.h"

namespace duo {

class PictureView;

class FulSCRN : public QWidget {
    Q_OBJECT
public:
    explicit FulSCRN(QWidget* parent = nullptr);

    PictureView* Image1 = nullptr;

    // Shows the picture filling the screen; the window stays loaded while hidden.
    void showPicture(const Picture& picture);

protected:
    void keyPressEvent(QKeyEvent*) override;

private:
    void Form_Load();
};

} // namespace duo
