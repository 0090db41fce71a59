// SPDX-License-Identifier: GPL-3.0-or-later
// What the file chooser's tests share: the folders they start from, and the user's acts on
// the chooser (clicks on its lists and buttons, typing, a request answered meanwhile).
#pragma once

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "dialogs/retrievefile.h"
#include "platform/ui/toolkit.h"

namespace duo::test {

inline const QString EyePattern = QStringLiteral("*.gif;*.bmp;*.jpg");
inline const QString CenterPattern = QStringLiteral("*.wmf;*.gif;*.bmp;*.jpg;*.jps");
inline const QString SavePattern = QStringLiteral("*.BMP;*.bmp");

template <typename T>
inline T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

inline QListWidgetItem* itemWithText(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    return found.isEmpty() ? nullptr : found.first();
}

// A user's click on a file; false when File1 does not list it.
inline bool clickFile(retrievefile* w, const QString& name)
{
    auto* list = child<QListWidget>(w, "File1");
    QListWidgetItem* item = itemWithText(list, name);
    if (!item)
        return false;
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    return true;
}

// A user's double click on a folder entry of Dir1 ("/" is the root entry).
inline bool openFolder(retrievefile* w, const QString& text)
{
    auto* list = child<QListWidget>(w, "Dir1");
    QListWidgetItem* item = itemWithText(list, text);
    if (!item)
        return false;
    list->scrollToItem(item);
    // As the window system delivers a double click: a click, then the double-click event.
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    return true;
}

inline void typeName(retrievefile* w, const QString& text)
{
    auto* box = child<QLineEdit>(w, "Text1");
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Delete);
    else
        QTest::keyClicks(box, text);
}

inline void click(retrievefile* w, const char* name)
{
    QTest::mouseClick(child<QAbstractButton>(w, name), Qt::LeftButton);
}

// Prepares w for opening with pattern and shows it; false when it does not come up.
inline bool shownForOpening(retrievefile* w, const QString& pattern)
{
    w->SETOpenRetrieveFile(pattern);
    w->show();
    return QTest::qWaitForWindowExposed(w);
}

inline QStringList listed(QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Runs a request as a command does, with user acting on the chooser while the command
// waits. If user leaves the chooser up by mistake it is closed, so a failing test ends
// instead of waiting for ever; *leftOpen then tells.
inline std::optional<FileChoice> askWhile(ChooserMode mode, const QString& pattern,
                                          const std::function<void(retrievefile*)>& user, bool* leftOpen = nullptr,
                                          QWidget* owner = nullptr, const QRect& keepClear = {})
{
    QTimer::singleShot(0, qApp, [user, leftOpen] {
        user(retrievefile::instance());
        const bool open = retrievefile::exists() && retrievefile::instance()->isVisible();
        if (leftOpen)
            *leftOpen = open;
        if (open)
            retrievefile::instance()->close();
    });
    return askForFile(mode, pattern, owner, keepClear);
}

inline QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Empty when a box shows whole as it fits, or shortened in the middle to fit; else what
// is wrong.
inline QString elisionProblem(const QString& shown, const QString& whole, const QFontMetrics& fm, int room)
{
    if (shown == whole)
        return fm.horizontalAdvance(whole) <= room ? QString() : QStringLiteral("%1 does not fit").arg(whole);
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    if (cut <= 0 || cut == shown.size() - 1)
        return QStringLiteral("%1 is not %2 shortened in the middle").arg(shown, whole);
    if (!whole.startsWith(shown.left(cut)) || !whole.endsWith(shown.mid(cut + 1)))
        return QStringLiteral("%1 does not show the ends of %2").arg(shown, whole);
    if (fm.horizontalAdvance(shown) > room)
        return QStringLiteral("%1 is still wider than %2 pixels").arg(shown).arg(room);
    return {};
}

// Makes the folders the tests start from in tmp: pics (the start folder, whose path goes to
// pics) with pictures under upper- and lower-case names, a hidden one, a broken one and a
// text file, its empty folder sub, and other/x.bmp beside it. Empty when made, else what
// failed.
inline QString makeChooserFolders(const QTemporaryDir& tmp, QString& pics)
{
    if (!tmp.isValid())
        return QStringLiteral("no temporary folder");
    QDir root(tmp.path());
    if (!root.mkpath(QStringLiteral("pics/sub")) || !root.mkpath(QStringLiteral("other")))
        return QStringLiteral("cannot make the folders");
    pics = root.filePath(QStringLiteral("pics"));
    const QDir p(pics);

    auto picture = [](int w, int h, QColor c) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(c);
        return img;
    };
    struct Saved {
        QImage image;
        QString path;
        const char* format;
    };
    // Qt writes no GIF; the chooser and LoadPicture go by content, the list by name.
    const Saved saved[] = {
        {picture(4, 3, Qt::red), p.filePath(QStringLiteral("a.bmp")), "BMP"},
        {picture(5, 5, Qt::yellow), p.filePath(QStringLiteral("b.GIF")), "BMP"},
        {picture(8, 6, Qt::blue), p.filePath(QStringLiteral("photo.JPG")), "JPG"},
        {picture(6, 8, Qt::green), p.filePath(QStringLiteral("scene.jps")), "JPG"},
        {picture(2, 2, Qt::white), p.filePath(QStringLiteral(".hidden.bmp")), "BMP"},
        {picture(3, 3, Qt::black), root.filePath(QStringLiteral("other/x.bmp")), "BMP"},
    };
    for (const Saved& s : saved)
        if (!s.image.save(s.path, s.format))
            return QStringLiteral("cannot write %1").arg(s.path);
    for (const char* name : {"broken.bmp", "notes.txt"}) {
        QFile f(p.filePath(QString::fromLatin1(name)));
        if (!f.open(QIODevice::WriteOnly) || f.write("BM not a picture at all") < 0)
            return QStringLiteral("cannot write %1").arg(f.fileName());
    }
    return {};
}

// What each test leaves behind it: no answerer, no chooser, the process's folder as it was.
inline void endChooserTest(const QString& savedCurrent)
{
    MessageService::setAnswerer({});
    if (retrievefile::exists())
        delete retrievefile::instance();
    QDir::setCurrent(savedCurrent);
}

} // namespace duo::test
