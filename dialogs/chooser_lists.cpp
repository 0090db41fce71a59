// SPDX-License-Identifier: GPL-3.0-or-later

#include "dialogs/chooser_lists.h"

#include <algorithm>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <dirent.h>
#endif

#include "dialogs/chooser_drives.h"

namespace duo {

namespace {

// Fills the chooser's drive, folder and file lists from the file system and answers questions
// about their entries. Folder entries carry their native path and their depth as item data:
// folderOf reads the path back, and IndentDelegate turns the depth into an indent. Paths come in
// native form and are turned to forward slashes before Qt's directory classes see them. The fill
// functions block the list's signals while they rebuild it, so callers must update whatever
// depends on the new current entry themselves.
constexpr int PathRole = Qt::UserRole;
constexpr int LevelRole = Qt::UserRole + 1;
constexpr int IndentStep = 8;

// Dir1 shows the path from the root down to the current folder, then its subfolders one
// step further in, as a desktop folder list does.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o(option);
        // Moving only the left edge leaves the right edge in place, so a deep entry has less width
        // for its text.
        o.rect.adjust(indent(index), 0, 0, 0);
        QStyledItemDelegate::paint(p, o, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The hint grows by the same indent that paint takes away, so the list reckons with the
        // full width of deep entries.
        return QStyledItemDelegate::sizeHint(option, index) + QSize(indent(index), 0);
    }

private:
    static int indent(const QModelIndex& index) { return index.data(LevelRole).toInt() * IndentStep; }
};

// Turns "*.gif; *.bmp;" into two matchers, as empty and blank parts are dropped. An empty pattern
// gives no matchers and so matches no file. The converted wildcards are anchored at both ends:
// "*.gif" does not match "a.gif.txt".
QList<QRegularExpression> patternMatchers(const QString& pattern)
{
    QList<QRegularExpression> matchers;
    for (const QString& part : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString wildcard = part.trimmed();
        if (!wildcard.isEmpty())
            matchers.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(wildcard),
                                               QRegularExpression::CaseInsensitiveOption));
    }
    return matchers;
}

bool matchesAny(const QList<QRegularExpression>& matchers, const QString& name)
{
    return std::any_of(matchers.begin(), matchers.end(),
                       [&](const QRegularExpression& re) { return re.match(name).hasMatch(); });
}

// The width a name has in a list before the list's edge cuts it off, reckoned with a
// vertical scroll bar, which a long list has.
int nameRoom(const QListWidget* list)
{
    constexpr int ItemPadding = 6;
    // The bar's size hint is used because the bar itself may not be shown or laid out yet while
    // the list is being filled.
    return list->width() - 2 * list->frameWidth() - list->verticalScrollBar()->sizeHint().width() - ItemPadding;
}

// A name cut off at the list's edge has the whole name as its tool tip.
void showWholeNameAsTip(QListWidgetItem* item, const QFontMetrics& fm, int room)
{
    if (fm.horizontalAdvance(item->text()) > room)
        item->setToolTip(item->text());
}

} // namespace

// Compiles the pattern at each call; fillFileList compiles it once and reuses the matchers for the
// whole folder.
bool matchesPattern(const QString& fileName, const QString& pattern)
{
    return matchesAny(patternMatchers(pattern), fileName);
}

QString nativeAbsolute(const QString& path)
{
    // A relative path is resolved against the process's current folder; "." and ".." parts are
    // then removed by their text alone.
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(QDir::fromNativeSeparators(path)).absolutePath()));
}

QString unreadableReason(const QString& nativeFolder)
{
    const QString folder = QDir::fromNativeSeparators(nativeFolder);
#ifdef Q_OS_UNIX
    // Opening the folder is the test itself, so a missing folder, a plain file and a refused
    // permission all yield the system's own reason.
    DIR* d = ::opendir(QFile::encodeName(folder).constData());
    if (!d)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::closedir(d);
    return {};
#else
    const QFileInfo info(folder);
    if (!info.exists())
        return QStringLiteral("it does not exist");
    if (!info.isDir())
        return QStringLiteral("it is not a folder");
    if (!info.isReadable())
        return QStringLiteral("permission denied");
    return {};
#endif
}

void fillDriveList(QComboBox* drives, const QString& nativeFolder)
{
    const QSignalBlocker block(drives);
    drives->clear();
    for (const Drive& d : chooserDrives())
        drives->addItem(d.label, d.root);
    const int current = driveIndexOf(drives, nativeFolder);
    // Index 0 is the fallback when driveIndexOf returns -1, so the list does not end up without a
    // current drive.
    drives->setCurrentIndex(current >= 0 ? current : 0);
}

int driveIndexOf(const QComboBox* drives, const QString& nativeFolder)
{
    // The deepest root that holds the folder is its drive: on Linux a mounted volume lies
    // under /, and the folder is on the volume, not on /.
    int found = -1;
    // Starts below any real length, so the first matching root is taken. For "/mnt/usb/pics" with
    // the roots "/" and "/mnt/usb/", length 1 is taken first, then 9 replaces it.
    qsizetype foundLength = -1;
    if (nativeFolder.isEmpty())
        return found;
    for (int i = 0; i < drives->count(); ++i) {
        const QString root = drives->itemData(i).toString();
        if (underRoot(nativeFolder, root) && root.size() > foundLength) {
            found = i;
            foundLength = root.size();
        }
    }
    return found;
}

void setUpFolderList(QListWidget* folders)
{
    // The view does not take ownership of a delegate; the list as parent deletes it.
    folders->setItemDelegate(new IndentDelegate(folders));
    folders->setIconSize(QSize(16, 16));
}

void fillFolderList(QListWidget* folders, const QString& nativeFolder, const QStyle* style)
{
    const QSignalBlocker block(folders);
    folders->clear();
    QStringList chain;
    QDir walk(QDir::fromNativeSeparators(nativeFolder));
    chain.prepend(walk.absolutePath());
    // Prepending on the way up leaves the root first and the folder last. cdUp fails when a parent
    // does not exist, which ends the walk early.
    while (!walk.isRoot() && walk.cdUp())
        chain.prepend(walk.absolutePath());

    const QIcon open = style->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style->standardIcon(QStyle::SP_DirClosedIcon);
    constexpr int IconGap = 4;
    const int room = nameRoom(folders) - folders->iconSize().width() - IconGap;
    auto add = [folders, room](const QString& path, const QString& text, const QIcon& icon, int level) {
        auto* item = new QListWidgetItem(icon, text, folders);
        item->setData(PathRole, QDir::toNativeSeparators(path));
        item->setData(LevelRole, level);
        // Each level costs its entry 8 pixels of room, so the same name may need a tip deeper down
        // but not higher up.
        showWholeNameAsTip(item, folders->fontMetrics(), room - level * IndentStep);
        return item;
    };
    QListWidgetItem* current = nullptr;
    for (int level = 0; level < chain.size(); ++level) {
        const QString& p = chain[level];
        // fileName() is empty for a root, so the top entry shows its whole path.
        const QString text = level == 0 ? QDir::toNativeSeparators(p) : QFileInfo(p).fileName();
        current = add(p, text, open, level);
    }
    const QFileInfoList subfolders =
        QDir(chain.last()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // Subfolders sit one level below the folder: for /home/ann the chain has levels 0 to 2, and
    // the subfolders get 3, an indent of 24 pixels.
    for (const QFileInfo& sub : subfolders)
        add(sub.absoluteFilePath(), sub.fileName(), closed, int(chain.size()));
    // The chain holds at least the folder itself, so current is set here and is the chain's last
    // entry.
    folders->setCurrentItem(current);
}

QString folderOf(const QListWidgetItem* entry)
{
    // entry must not be null; callers check for a missing current item first.
    return entry->data(PathRole).toString();
}

void fillFileList(QListWidget* files, const QString& nativeFolder, const QString& pattern, const QString& keepSelected)
{
    const QSignalBlocker block(files);
    files->clear();
    const QList<QRegularExpression> matchers = patternMatchers(pattern);
    const QFileInfoList entries =
        QDir(QDir::fromNativeSeparators(nativeFolder)).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    const QFontMetrics fm = files->fontMetrics();
    const int room = nameRoom(files);
    for (const QFileInfo& f : entries) {
        if (matchesAny(matchers, f.fileName()))
            showWholeNameAsTip(new QListWidgetItem(f.fileName(), files), fm, room);
    }
    // A request that comes back to the same folder shows the file it left selected.
    if (!keepSelected.isEmpty()) {
        // The old items were deleted by clear(), so the file is found again by name. Case counts,
        // since names differing only in case can stand side by side on some file systems.
        const QList<QListWidgetItem*> same = files->findItems(keepSelected, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!same.isEmpty())
            files->setCurrentItem(same.first());
    }
}

} // namespace duo
