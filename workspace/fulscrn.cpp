// SPDX-License-Identifier: GPL-3.0-or-later

#include "workspace/fulscrn.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "platform/ui/controls.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/toolkit.h"

namespace duo {

FulSCRN::FulSCRN(QWidget* parent)
    // A tool window carries no task-bar button; frameless, it cannot be moved.
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FulSCRN"));
    setWindowTitle(QStringLiteral("Form1"));
    setColors(this, RGB(255, 255, 255), RGB(0, 0, 0));
    setPointer(this, Pointer::Crosshair);

    Image1 = new PictureView(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setStretch(false);
    // 8 pixels left of the edge, as the layout places it: the picture's first 8 columns
    // lie off screen.
    Image1->move(-8, 0);
    setPointer(Image1, Pointer::Crosshair);
    connect(Image1, &PictureView::clicked, this, &QWidget::hide);
    Form_Load();
}

void FulSCRN::Form_Load()
{
    setFocusPolicy(Qt::StrongFocus);
}

void FulSCRN::showPicture(const Picture& picture)
{
    Image1->setPicture(picture);
    if (picture.isEmpty())
        Image1->resize(0, 0);
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        setGeometry(s->geometry());
    showFullScreen();
    raise();
    activateWindow();
    setFocus();
}

void FulSCRN::keyPressEvent(QKeyEvent* e)
{
    const int vk = virtualKeyCode(*e);
    // The Print Screen key leaves as the layout's Print key does: a keyboard's key of that
    // name is what a user presses, and Qt reports it as Print Screen (VKey::Snapshot).
    if (vk == VKey::Escape || vk == VKey::Print || vk == VKey::Snapshot || vk == VKey::F1)
        hide();
}

} // namespace duo
