#include "toolkit.h"

#include <QApplication>
#include <QFont>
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
