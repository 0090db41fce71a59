// SPDX-License-Identifier: GPL-3.0-or-later

#include "dialogs/retrievefile.h"

#include <algorithm>
#include <array>
#include <utility>

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

#include "dialogs/chooser_drives.h"
#include "dialogs/chooser_icons.h"
#include "dialogs/chooser_lists.h"
#include "dialogs/chooser_picks.h"
#include "platform/formats/picturefile.h"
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
// clang-format off
constexpr std::array<const char*, 11> ToolbarKeys = {
    "Find", "Save", "Open", "Paste", "Up One Level", "Properties", "View Large Icons",
    "View Details", "View List", "View Small Icons", "Print",
};
// clang-format on

QString toolButtonName(const QString& key)
{
    QString name = key;
    name.remove(QLatin1Char(' '));
    return QStringLiteral("Toolbar1_") + name;
}

} // namespace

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
    bindControls(controls_, Bind{"Drive1", Drive1}, Bind{"Dir1", Dir1}, Bind{"File1", File1}, Bind{"Image1", Image1},
                 Bind{"extlabel", extlabel}, Bind{"Text1", Text1}, Bind{"filetyp", filetyp}, Bind{"OK", OK},
                 Bind{"Cancel", Cancel});

    Drive1->setEditable(false);
    // Scroll bars draw their arrows in the window text colour: the chooser's white would
    // leave them blank on the light bars.
    for (QListWidget* list : {Dir1, File1}) {
        QPalette pal = list->palette();
        pal.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
        list->setPalette(pal);
    }
    setUpFolderList(Dir1);
    // Editing the pattern box has no effect, and Enter must not add what was typed.
    filetyp->setInsertPolicy(QComboBox::NoInsert);
    QFont typesFont = filetyp->font();
    typesFont.setFamilies({QStringLiteral("MS Sans Serif"), typesFont.family()});
    filetyp->setFont(typesFont);

    connect(Drive1, &QComboBox::currentIndexChanged, this, &retrievefile::Drive1_Change);
    connect(filetyp, &QComboBox::activated, this, &retrievefile::filetyp_Activated);
    connect(Dir1, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { setDir1Path(folderOf(item)); });
    auto* picks = new ChooserPicks(File1);
    connect(picks, &ChooserPicks::picked, this, &retrievefile::File1_Click);
    connect(picks, &ChooserPicks::confirmed, this, &retrievefile::File1_DblClick);
    // Enter in the name box is the confirm button, in either mode.
    connect(Text1, &QLineEdit::returnPressed, this, &retrievefile::OK_Click);
    filetyp->lineEdit()->installEventFilter(this);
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
    filetyp->clear();
    // An open request's box offers its own pattern and then every picture the window reads;
    // a save writes only what its pattern names.
    if (!clearTypes) {
        const QSignalBlocker quiet(filetyp);
        filetyp->addItem(pattern);
        filetyp->addItem(QString::fromLatin1(AllPicturesEntry));
        // The box keeps its laid-out width; its list opens as wide as its entries, so that
        // each reads whole.
        int widest = 0;
        for (int i = 0; i < filetyp->count(); ++i) {
            filetyp->setItemData(i, filetyp->itemText(i), Qt::ToolTipRole);
            widest = std::max(widest, filetyp->view()->fontMetrics().horizontalAdvance(filetyp->itemText(i)));
        }
        filetyp->view()->setMinimumWidth(widest
                                         + 2 * filetyp->view()->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    }
    requestPattern_ = pattern;
    pattern_ = pattern;
    showPattern();
    filetyp->setToolTip(pattern);
    // Setting the pattern re-reads the folder, so files saved since the last request show.
    fillDrives();
    fillDir1();
    fillFile1();
}

void retrievefile::filetyp_Activated(int index)
{
    pattern_ = index == 1 ? allPicturesPattern() : requestPattern_;
    showPattern();
    filetyp->setToolTip(pattern_);
    fillFile1();
}

QString allPicturesPattern()
{
    const QString entry = QString::fromLatin1(AllPicturesEntry);
    const qsizetype open = entry.indexOf(QLatin1Char('('));
    return entry.mid(open + 1, entry.lastIndexOf(QLatin1Char(')')) - open - 1)
        .split(QLatin1Char(' '))
        .join(QLatin1Char(';'));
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
    fillDriveList(Drive1, dir1Path_);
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
            Drive1->setCurrentIndex(std::max(0, driveIndexOf(Drive1, dir1Path_)));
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
        const int current = driveIndexOf(Drive1, dir1Path_);
        if (current >= 0)
            Drive1->setCurrentIndex(current);
    }
    fillDir1();
    // The Change of Dir1: File1 lists the new folder.
    fillFile1();
}

void retrievefile::fillDir1()
{
    fillFolderList(Dir1, dir1Path_, style());
}

void retrievefile::fillFile1()
{
    const QString selected =
        File1->currentItem() && listedFolder_ == dir1Path_ ? File1->currentItem()->text() : QString();
    listedFolder_ = dir1Path_;
    fillFileList(File1, dir1Path_, pattern_, selected);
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
    if (watched == filetyp->lineEdit() && e->type() == QEvent::Resize)
        showPattern();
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

std::optional<FileChoice> askForFile(ChooserMode mode, const QString& pattern, QWidget* owner, const QRect& keepClear)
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
    return FileChoice{w->retrievefile_pathpick, w->retrievefile_filepick, w->target_,
                      w->pattern_ != w->requestPattern_};
}

} // namespace duo
