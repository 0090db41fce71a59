#include "dialogs/retrievefile.h"

#include <algorithm>
#include <array>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QScreen>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QWindow>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <dirent.h>
#endif

#include "dialogs/chooser_drives.h"
#include "dialogs/chooser_icons.h"
#include "platform/picturefile.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/placement.h"
#include "platform/ui/toolkit.h"

namespace duo {

namespace {

retrievefile* g_instance = nullptr;
// True while askForFile waits for an answer; a second request meanwhile only raises the
// chooser, so one answer can never be taken by two commands.
bool g_requestOpen = false;


constexpr ColorValue DarkBlue = RGB(0, 0, 128);
constexpr ColorValue White = RGB(255, 255, 255);
constexpr ColorValue Yellow = RGB(255, 255, 0);

const QString SaveCaption = QStringLiteral("File Save as");
const QString OpenCaption = QStringLiteral("File Open");

// The layout gives an outer size of 521 x 320 with controls reaching x 513 and y 313 of the
// client area. 513 is the width inside a 4-pixel frame; no title bar fits in the height
// that is left, so the client is made tall enough for the buttons, with the frame's 4
// pixels below them.
constexpr QSize ClientSize(513, 317);

constexpr int ToolbarHeight = 28;
constexpr QSize ToolButtonSize(23, 22);

// clang-format off
constexpr ControlSpec ChooserTable[] = {
    comboBox("Drive1", "", {24, 40, 185, 21}),
    listBox("Dir1", {24, 64, 185, 186}),
    listBox("File1", {208, 64, 193, 188}),
    view("Image1", {408, 104, 105, 89}).stretched(),
    label("extlabel", "", {424, 8, 57, 25}).colors(Yellow, DarkBlue),
    textBox("Text1", "", {24, 248, 241, 25}),
    comboBox("filetyp", "", {264, 248, 137, 24}).font(9.75),
    button("OK", "Open", {32, 280, 161, 33}),
    button("Cancel", "Cancel", {224, 280, 169, 33}),
};
// clang-format on

// The toolbar's keys in button order; each key is also the button's tool tip.
constexpr std::array<const char*, 11> ToolbarKeys = {
    "Find", "Save", "Open", "Paste", "Up One Level", "Properties", "View Large Icons",
    "View Details", "View List", "View Small Icons", "Print",
};

QString toolButtonName(const QString& key)
{
    QString name = key;
    name.remove(QLatin1Char(' '));
    return QStringLiteral("Toolbar1_") + name;
}

// --- Folder list ---------------------------------------------------------------------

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
        o.rect.adjust(indent(index), 0, 0, 0);
        QStyledItemDelegate::paint(p, o, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(indent(index), 0);
    }

private:
    static int indent(const QModelIndex& index) { return index.data(LevelRole).toInt() * IndentStep; }
};

QString nativeAbsolute(const QString& path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(QDir::fromNativeSeparators(path)).absolutePath()));
}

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

// Why a folder cannot be listed, or empty when it can. An empty list must mean an empty
// folder, not one the program may not read.
QString unreadableReason(const QString& nativeFolder)
{
    const QString folder = QDir::fromNativeSeparators(nativeFolder);
#ifdef Q_OS_UNIX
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

// The width a name has in a list before the list's edge cuts it off, reckoned with a
// vertical scroll bar, which a long list has.
int nameRoom(const QListWidget* list)
{
    constexpr int ItemPadding = 6;
    return list->width() - 2 * list->frameWidth() - list->verticalScrollBar()->sizeHint().width() - ItemPadding;
}

// A name cut off at the list's edge has the whole name as its tool tip.
void showWholeNameAsTip(QListWidgetItem* item, const QFontMetrics& fm, int room)
{
    if (fm.horizontalAdvance(item->text()) > room)
        item->setToolTip(item->text());
}

} // namespace

bool matchesPattern(const QString& fileName, const QString& pattern)
{
    return matchesAny(patternMatchers(pattern), fileName);
}

QString folderWithSeparator(const QString& nativeFolder)
{
    return nativeFolder.endsWith(QDir::separator()) ? nativeFolder : nativeFolder + QDir::separator();
}

retrievefile::retrievefile(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("retrievefile"));
    // A dialog, so that the window manager takes it as the transient of the window that
    // asks (see placeOver); it stays a window of its own, not modal.
    setWindowFlags(Qt::Dialog);
    setWindowIcon(chooserWindowIcon());
    setColors(this, White, DarkBlue);
    setFixedSize(ClientSize);

    // Made before the table so that extlabel, which reaches into the toolbar's strip,
    // lies above it.
    buildToolbar();
    controls_ = buildControls(this, ChooserTable);
    bindControls(controls_,
        Bind{"Drive1", Drive1},
        Bind{"Dir1", Dir1},
        Bind{"File1", File1},
        Bind{"Image1", Image1},
        Bind{"extlabel", extlabel},
        Bind{"Text1", Text1},
        Bind{"filetyp", filetyp},
        Bind{"OK", OK},
        Bind{"Cancel", Cancel});

    Drive1->setEditable(false);
    // Scroll bars draw their arrows in the window text colour: the chooser's white would
    // leave them blank on the light bars.
    for (QListWidget* list : {Dir1, File1}) {
        QPalette pal = list->palette();
        pal.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
        list->setPalette(pal);
    }
    Dir1->setItemDelegate(new IndentDelegate(Dir1));
    Dir1->setIconSize(QSize(16, 16));
    // Editing the pattern box has no effect, and Enter must not add what was typed.
    filetyp->setInsertPolicy(QComboBox::NoInsert);
    QFont typesFont = filetyp->font();
    typesFont.setFamilies({QStringLiteral("MS Sans Serif"), typesFont.family()});
    filetyp->setFont(typesFont);

    connect(Drive1, &QComboBox::currentIndexChanged, this, &retrievefile::Drive1_Change);
    connect(Dir1, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { setDir1Path(item->data(PathRole).toString()); });
    connect(File1, &QListWidget::itemClicked, this, &retrievefile::File1_Click);
    connect(File1, &QListWidget::itemDoubleClicked, this, &retrievefile::File1_DblClick);
    // Enter in the name box is the confirm button, in either mode.
    connect(Text1, &QLineEdit::returnPressed, this, &retrievefile::OK_Click);
    filetyp->lineEdit()->installEventFilter(this);
    // Moving the selection with the keys is a click too; the list's own changes of its
    // current item (refilling, taking focus) are not, since the user chose nothing.
    connect(File1, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        if (current && file1KeyDown_)
            File1_Click();
    });
    File1->installEventFilter(this);
    File1->viewport()->installEventFilter(this);
    // Enter on the button that has the keyboard focus presses it, as in any dialog.
    OK->setAutoDefault(true);
    Cancel->setAutoDefault(true);
    connect(OK, &QPushButton::clicked, this, &retrievefile::OK_Click);
    connect(Cancel, &QPushButton::clicked, this, &retrievefile::Cancel_Click);

    Form_Load();
}

retrievefile::~retrievefile()
{
    if (g_instance == this)
        g_instance = nullptr;
}

retrievefile* retrievefile::instance()
{
    if (!g_instance)
        g_instance = new retrievefile;
    return g_instance;
}

bool retrievefile::exists()
{
    return g_instance != nullptr;
}

void retrievefile::Form_Load()
{
    retrievefile_chosen = 0;
    setWindowTitle(OpenCaption);
    fillDrives();
    setDir1Path(QDir::currentPath());
}

void retrievefile::buildToolbar()
{
    QStyle* s = style();
    imlToolbarIcons = {
        findIcon(),
        s->standardIcon(QStyle::SP_DialogSaveButton),
        s->standardIcon(QStyle::SP_DialogOpenButton),
        pasteIcon(),
        s->standardIcon(QStyle::SP_FileDialogToParent),
        s->standardIcon(QStyle::SP_FileDialogInfoView),
        iconGridIcon(2),
        s->standardIcon(QStyle::SP_FileDialogDetailedView),
        s->standardIcon(QStyle::SP_FileDialogListView),
        iconGridIcon(3),
        printIcon(),
    };

    // A strip in the button-face colour across the top, as a toolbar control draws.
    Toolbar1 = new QWidget(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setGeometry(0, 0, ClientSize.width(), ToolbarHeight);
    setColors(Toolbar1, NoColor, ButtonFace);
    const int top = (ToolbarHeight - ToolButtonSize.height()) / 2;
    for (std::size_t n = 0; n < ToolbarKeys.size(); ++n) {
        const int i = static_cast<int>(n);
        const QString key = QString::fromLatin1(ToolbarKeys[n]);
        auto* b = new QToolButton(Toolbar1);
        b->setObjectName(toolButtonName(key));
        b->setToolTip(key);
        b->setIcon(imlToolbarIcons[i]);
        b->setIconSize(QSize(16, 16));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(2 + i * ToolButtonSize.width(), top, ToolButtonSize.width(), ToolButtonSize.height());
        connect(b, &QToolButton::clicked, this, [this, key] { Toolbar1_ButtonClick(key); });
    }
}

// --- Preparation ---------------------------------------------------------------------

void retrievefile::SETOpenRetrieveFile(const QString& pattern)
{
    prepare(OpenCaption, QStringLiteral("Open"), pattern, false);
}

void retrievefile::SETSaveRetrieveFile(const QString& pattern)
{
    prepare(SaveCaption, QStringLiteral("Save"), pattern, true);
}

void retrievefile::prepare(const QString& caption, const QString& okCaption, const QString& pattern, bool clearTypes)
{
    retrievefile_chosen = 0;
    setWindowTitle(caption);
    OK->setText(okCaption);
    if (clearTypes)
        filetyp->clear();
    pattern_ = pattern;
    showPattern();
    filetyp->setToolTip(pattern);
    // Setting the pattern re-reads the folder, so files saved since the last request show.
    fillDrives();
    fillDir1();
    fillFile1();
}

void retrievefile::showPattern()
{
    // A pattern longer than the box is shortened in the middle, so that both its first and
    // its last types show; the whole pattern is the box's tool tip.
    QLineEdit* edit = filetyp->lineEdit();
    const QMargins text = edit->textMargins();
    constexpr int EditPadding = 2 * 2 + 1; // the line edit's own side margins and its cursor
    const int room = edit->contentsRect().width() - text.left() - text.right() - EditPadding;
    filetyp->setEditText(edit->fontMetrics().elidedText(pattern_, Qt::ElideMiddle, room));
    edit->setCursorPosition(0);
}

bool retrievefile::saveMode() const
{
    return windowTitle() == SaveCaption;
}

// --- Drive, folder and file lists ----------------------------------------------------

void retrievefile::fillDrives()
{
    const QSignalBlocker block(Drive1);
    Drive1->clear();
    for (const Drive& d : chooserDrives())
        Drive1->addItem(d.label, d.root);
    const int current = driveIndexOf(dir1Path_);
    Drive1->setCurrentIndex(current >= 0 ? current : 0);
}

int retrievefile::driveIndexOf(const QString& nativeFolder) const
{
    // The deepest root that holds the folder is its drive: on Linux a mounted volume lies
    // under /, and the folder is on the volume, not on /.
    int found = -1;
    qsizetype foundLength = -1;
    if (nativeFolder.isEmpty())
        return found;
    for (int i = 0; i < Drive1->count(); ++i) {
        const QString root = Drive1->itemData(i).toString();
        if (underRoot(nativeFolder, root) && root.size() > foundLength) {
            found = i;
            foundLength = root.size();
        }
    }
    return found;
}

void retrievefile::Drive1_Change()
{
    // A drive that is not ready lists nothing; there is nothing more to tell the user.
    setDir1Path(Drive1->currentData().toString());
}

void retrievefile::setDir1Path(const QString& path)
{
    const QString folder = nativeAbsolute(path);
    const QString why = unreadableReason(folder);
    if (!why.isEmpty()) {
        MessageService::show(this, QStringLiteral("The folder %1 cannot be opened: %2.").arg(folder, why));
        if (!dir1Path_.isEmpty()) {
            // Stay where the lists were, read afresh (the folder may have gone), with the
            // drive of that folder selected again.
            const QSignalBlocker block(Drive1);
            Drive1->setCurrentIndex(std::max(0, driveIndexOf(dir1Path_)));
            fillDir1();
            fillFile1();
            return;
        }
    }
    dir1Path_ = folder;
    // Drive1 follows the folder without a Change of its own: on Linux a folder list can
    // walk onto another volume, and the drive shown should be the one it is on.
    {
        const QSignalBlocker block(Drive1);
        const int current = driveIndexOf(dir1Path_);
        if (current >= 0)
            Drive1->setCurrentIndex(current);
    }
    fillDir1();
    // The Change of Dir1: File1 lists the new folder.
    fillFile1();
}

void retrievefile::fillDir1()
{
    const QSignalBlocker block(Dir1);
    Dir1->clear();
    QStringList chain;
    QDir walk(QDir::fromNativeSeparators(dir1Path_));
    chain.prepend(walk.absolutePath());
    while (!walk.isRoot() && walk.cdUp())
        chain.prepend(walk.absolutePath());

    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    constexpr int IconGap = 4;
    const int room = nameRoom(Dir1) - Dir1->iconSize().width() - IconGap;
    auto add = [this, room](const QString& path, const QString& text, const QIcon& icon, int level) {
        auto* item = new QListWidgetItem(icon, text, Dir1);
        item->setData(PathRole, QDir::toNativeSeparators(path));
        item->setData(LevelRole, level);
        showWholeNameAsTip(item, Dir1->fontMetrics(), room - level * IndentStep);
        return item;
    };
    QListWidgetItem* current = nullptr;
    for (int level = 0; level < chain.size(); ++level) {
        const QString& p = chain[level];
        const QString text = level == 0 ? QDir::toNativeSeparators(p) : QFileInfo(p).fileName();
        current = add(p, text, open, level);
    }
    const QFileInfoList subfolders =
        QDir(chain.last()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& sub : subfolders)
        add(sub.absoluteFilePath(), sub.fileName(), closed, int(chain.size()));
    Dir1->setCurrentItem(current);
}

void retrievefile::fillFile1()
{
    const QSignalBlocker block(File1);
    const QString selected =
        File1->currentItem() && listedFolder_ == dir1Path_ ? File1->currentItem()->text() : QString();
    File1->clear();
    listedFolder_ = dir1Path_;
    const QList<QRegularExpression> matchers = patternMatchers(pattern_);
    const QFileInfoList files =
        QDir(QDir::fromNativeSeparators(dir1Path_)).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    const QFontMetrics fm = File1->fontMetrics();
    const int room = nameRoom(File1);
    for (const QFileInfo& f : files) {
        if (matchesAny(matchers, f.fileName()))
            showWholeNameAsTip(new QListWidgetItem(f.fileName(), File1), fm, room);
    }
    // A request that comes back to the same folder shows the file it left selected.
    if (!selected.isEmpty()) {
        const QList<QListWidgetItem*> same = File1->findItems(selected, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!same.isEmpty())
            File1->setCurrentItem(same.first());
    }
}

void retrievefile::File1_Click()
{
    QListWidgetItem* item = File1->currentItem();
    if (!item)
        return;
    const QString name = item->text();
    const QString folder = folderWithSeparator(dir1Path_);
    retrievefile_pathonly = folder;
    retrievefile_pathpick = folder + name;
    Text1->setText(name);
    retrievefile_filepick = name;
    retrievefile_fileext = name.right(3).toLower();
    extlabel->setText(retrievefile_fileext);

    static const QStringList previewed = {QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("jpg"),
                                          QStringLiteral("wmf")};
    if (previewed.contains(retrievefile_fileext)) {
        // A file that cannot be read shows no preview rather than the previous file's
        // picture beside its name. No message: the chooser only previews, the command
        // that opens the file reports.
        PictureLoad load = LoadPicture(retrievefile_pathpick);
        Image1->setPicture(load.ok() ? load.picture : Picture());
        Image1->Refresh();
    }
}

void retrievefile::File1_DblClick()
{
    File1_Click();
    OK_Click();
}

bool retrievefile::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == filetyp->lineEdit() && e->type() == QEvent::Resize) {
        showPattern();
    } else if (watched == File1 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Only a selected file is picked: the list's focus frame alone, which a fresh
            // chooser puts on the first file, is no choice.
            if (File1->currentItem() && File1->currentItem()->isSelected())
                File1_DblClick();
            return true;
        }
    }
    if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease
         || e->type() == QEvent::MouseButtonDblClick)
        && watched == File1->viewport()) {
        const auto* m = static_cast<QMouseEvent*>(e);
        // Only the left button on a file picks it: the other buttons would move the
        // highlight to a file without picking it, a click beside the files would take the
        // highlight off the file picked.
        if (m->button() != Qt::LeftButton
            || (e->type() != QEvent::MouseButtonRelease && !File1->itemAt(m->position().toPoint())))
            return true;
        // Dragging with the button down moves the selection to another file without a
        // click on it; the file left selected is the one picked, as the highlight shows.
        if (e->type() == QEvent::MouseButtonPress) {
            file1PressedOn_ = File1->itemAt(m->position().toPoint());
        } else if (e->type() == QEvent::MouseButtonRelease) {
            const QListWidgetItem* pressedOn = std::exchange(file1PressedOn_, nullptr);
            if (pressedOn && File1->currentItem() && File1->currentItem() != pressedOn
                && File1->currentItem()->isSelected())
                File1_Click();
        }
    }
    if (watched == File1 && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease))
        file1KeyDown_ = e->type() == QEvent::KeyPress;
    else if (watched == File1 && e->type() == QEvent::FocusOut)
        file1KeyDown_ = false;
    return QWidget::eventFilter(watched, e);
}

// --- Answers -------------------------------------------------------------------------

void retrievefile::takeTypedName()
{
    retrievefile_filepick = Text1->text();
    retrievefile_pathpick = retrievefile_pathonly + Text1->text();
    // The file goes where the user sees it going: into the folder shown now, also after
    // another folder was opened since the last file click, or after a cancel.
    target_ = folderWithSeparator(dir1Path_) + Text1->text();
}

QString retrievefile::inShownFolder(const QString& pick) const
{
    // A pick made before any file was clicked in this chooser is a bare name: it means the
    // folder the user sees, never the program's working folder.
    if (QDir::isAbsolutePath(pick))
        return pick;
    return folderWithSeparator(dir1Path_) + pick;
}

void retrievefile::endWithChoice()
{
    hide();
    emit requestEnded();
}

void retrievefile::OK_Click()
{
    retrievefile_chosen = 1;
    target_ = inShownFolder(retrievefile_pathpick);
    if (saveMode())
        takeTypedName();
    endWithChoice();
}

void retrievefile::keyPressEvent(QKeyEvent* e)
{
    // Escape anywhere in the chooser is the cancel button.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        Cancel_Click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void retrievefile::Cancel_Click()
{
    hide();
    retrievefile_fileext.clear();
    retrievefile_filepick.clear();
    retrievefile_pathpick.clear();
    retrievefile_pathonly.clear();
    // Discarded at once for every caller; the object itself goes when control returns to
    // the event loop, after the waiting request has looked at it.
    if (g_instance == this)
        g_instance = nullptr;
    deleteLater();
    emit requestEnded();
}

void retrievefile::closeEvent(QCloseEvent* e)
{
    e->accept();
    Cancel_Click();
}

void retrievefile::Toolbar1_ButtonClick(const QString& key)
{
    if (key == QLatin1String("Open")) {
        retrievefile_chosen = 1;
        target_ = inShownFolder(retrievefile_pathpick);
        endWithChoice();
        return;
    }
    if (key == QLatin1String("Save")) {
        if (saveMode()) {
            retrievefile_chosen = 1;
            takeTypedName();
            endWithChoice();
        }
        return;
    }
    // The nine other buttons only say what is missing; an unknown key does nothing.
    if (std::any_of(ToolbarKeys.begin(), ToolbarKeys.end(), [&](const char* k) { return key == QLatin1String(k); }))
        MessageService::show(this, QStringLiteral("Add '%1' button code.").arg(key));
}

// --- The caller protocol -------------------------------------------------------------

void retrievefile::bringUp(QWidget* owner, const QRect& keepClear)
{
    if (isVisible()) {
        if (isMinimized())
            showNormal();
    } else {
        placeOver(owner, keepClear);
        show();
    }
    raise();
    activateWindow();
    // A save asks for a name: typing goes into the name box at once, replacing the name
    // it carries over (Enter keeps that name).
    if (saveMode()) {
        Text1->setFocus(Qt::OtherFocusReason);
        Text1->selectAll();
    } else {
        // An open picks from the file list: the arrow keys walk its files at once (not the
        // drives, which the first control in the window would change).
        File1->setFocus(Qt::OtherFocusReason);
    }
}

void retrievefile::placeOver(QWidget* owner, const QRect& keepClear)
{
    // A transient of the owner: the window manager keeps it above the owner, and it comes
    // up over the owner rather than wherever the pointer or the desktop's rule puts it.
    placeOverOwner(this, owner, {keepClear}, keepClear);
}

std::optional<FileChoice> askForFile(ChooserMode mode, const QString& pattern, QWidget* owner,
                                     const QRect& keepClear)
{
    if (g_requestOpen) {
        // The user looks at the chooser that waits, and hears that this click was not taken.
        retrievefile::instance()->bringUp(owner, keepClear);
        SystemBeep::sound();
        return std::nullopt;
    }
    g_requestOpen = true;
    const auto reset = qScopeGuard([] { g_requestOpen = false; });

    QPointer<retrievefile> w = retrievefile::instance();
    if (mode == ChooserMode::Save)
        w->SETSaveRetrieveFile(pattern);
    else
        w->SETOpenRetrieveFile(pattern);
    w->bringUp(owner, keepClear);

    // Sleeps in an event loop until the chooser answers, is cancelled or closed, or the
    // application quits; every other command and timer runs meanwhile.
    waitForSignal(w.data(), &retrievefile::requestEnded, [&] { return w->retrievefile_chosen == 1; });
    if (!w || w != g_instance || w->retrievefile_chosen != 1)
        return std::nullopt;
    w->retrievefile_chosen = 0;
    return FileChoice{w->retrievefile_pathpick, w->retrievefile_filepick, w->target_};
}

} // namespace duo
