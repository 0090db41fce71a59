#include "toolkit.h"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStyleFactory>
#include <QWidget>

namespace duo {

namespace {
MessageService::Answerer& answerer()
{
    static MessageService::Answerer a;
    return a;
}
} // namespace

void MessageService::show(QWidget* parent, const QString& text)
{
    if (const auto& a = answerer()) {
        a(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(AppTitle), text, QMessageBox::Ok, parent);
    box.exec();
}

void MessageService::setAnswerer(Answerer a)
{
    answerer() = std::move(a);
}

Qt::CursorShape pointerShape(int code)
{
    switch (code) {
    case 2:
        return Qt::CrossCursor;
    case 11:
        return Qt::WaitCursor;
    case 13:
        return Qt::BusyCursor;
    default:
        return Qt::ArrowCursor;
    }
}

void setPointer(QWidget* widget, int code)
{
    widget->setCursor(pointerShape(code));
}

int pointerCode(const QWidget* widget)
{
    switch (widget->cursor().shape()) {
    case Qt::CrossCursor:
        return 2;
    case Qt::WaitCursor:
        return 11;
    case Qt::BusyCursor:
        return 13;
    default:
        return 1;
    }
}

int virtualKeyCode(const QKeyEvent& e)
{
    const int k = e.key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return 65 + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return 48 + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return 112 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Escape: return 27;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Space: return 32;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Printer: return 42;   // VK_PRINT
    case Qt::Key_Print: return 44;     // VK_SNAPSHOT, the Print Screen key
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}

void applyApplicationLook()
{
    QApplication::setApplicationName(QString::fromLatin1(AppTitle));
    // Fusion draws buttons in the colours the windows give them; native styles may not.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont f(QStringLiteral("Sans Serif"));
    f.setPixelSize(11);
    QApplication::setFont(f);
}

} // namespace duo
