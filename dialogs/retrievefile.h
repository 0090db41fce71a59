// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own file chooser: not modal, one instance, hands a path to a waiting command.
#pragma once

#include <cstdint>
#include <optional>

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include "dialogs/chooser_lists.h"
#include "platform/ui/controls.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace duo {

class PictureView;

// The answer to one request (see askForFile below).
struct FileChoice {
    QString path; // retrievefile_pathpick
    QString name; // retrievefile_filepick
    // Where the answer points. For a name typed in save mode: that name in the folder the
    // chooser showed at the confirm, which need not be the folder of the last clicked file
    // that path uses. Otherwise path, made absolute against the folder shown when it is a
    // bare name (nothing was clicked since the chooser was made).
    QString target;
    // Picked while the list showed every picture the window reads (the "All pictures" entry of
    // the pattern box) rather than the request's own pattern.
    bool anyPicture = false;
};
enum class ChooserMode { Open, Save };

// The entry after the request's own pattern in an open request's pattern box: every format
// the window reads, stereo files among them.
inline constexpr const char* AllPicturesEntry =
    "All pictures (*.bmp *.gif *.jpg *.jpeg *.png *.tif *.tiff *.webp *.mpo *.jps *.pns *.heic *.heif *.avif *.wmf)";
// The file pattern of that entry: its parenthesis, as the file list takes patterns.
[[nodiscard]] QString allPicturesPattern();

// The chooser's mode is its caption: save mode exactly while it reads "File Save as".
// Its folder, name box, preview and results carry over between requests; only a cancel
// (or closing it from the window frame) discards the instance.
class retrievefile : public QWidget {
    Q_OBJECT
public:
    // The single instance, created and loaded on first reference.
    static retrievefile* instance();
    // True while an instance exists (a cancel discards it).
    static bool exists();

    ~retrievefile() override;

    // Both set the flag to 0, the captions and the pattern, and nothing else: results,
    // name box, folder and preview stay as the last request left them.
    void SETOpenRetrieveFile(const QString& pattern);
    void SETSaveRetrieveFile(const QString& pattern);

    // The folder that Dir1 shows and File1 lists, in native form.
    [[nodiscard]] QString Dir1Path() const { return dir1Path_; }

    std::int16_t retrievefile_chosen = 0;
    QString retrievefile_filepick;
    QString retrievefile_pathpick;
    // Ends in the native separator; set by a file click, emptied by a cancel.
    QString retrievefile_pathonly;
    QString retrievefile_fileext;

    // The toolbar's images, in the order of its buttons.
    QList<QIcon> imlToolbarIcons;

signals:
    // A request ended: confirmed, cancelled or closed from the frame.
    void requestEnded();

protected:
    // Closing from the frame is a cancel.
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    friend std::optional<FileChoice> askForFile(ChooserMode, const QString&, QWidget*, const QRect&);
    explicit retrievefile(QWidget* parent = nullptr);

    void Form_Load();
    void buildToolbar();
    void prepare(const QString& caption, const QString& okCaption, const QString& pattern, bool clearTypes);
    [[nodiscard]] bool saveMode() const;

    void Drive1_Change();
    void setDir1Path(const QString& path);
    void fillDrives();
    void fillDir1();
    void fillFile1();
    void File1_Click();
    // A double click, or Enter, on a file: the click, then the confirm.
    void File1_DblClick();
    void OK_Click();
    void Cancel_Click();
    void Toolbar1_ButtonClick(const QString& key);
    // What confirm and the toolbar's "Save" do in save mode.
    void takeTypedName();
    void endWithChoice();
    // Comes up, or to the front, centred over owner's window when it was hidden.
    void bringUp(QWidget* owner, const QRect& keepClear);
    void placeOver(QWidget* owner, const QRect& keepClear);
    void showPattern();

    Controls controls_;
    QWidget* Toolbar1 = nullptr;
    QComboBox* Drive1 = nullptr;
    QListWidget* Dir1 = nullptr;
    QListWidget* File1 = nullptr;
    PictureView* Image1 = nullptr;
    QLabel* extlabel = nullptr;
    QLineEdit* Text1 = nullptr;
    QComboBox* filetyp = nullptr;
    QPushButton* OK = nullptr;
    QPushButton* Cancel = nullptr;

    QString dir1Path_;
    // The folder File1 lists, to keep its selection when the same folder is re-read.
    QString listedFolder_;
    QString pattern_;
    QString requestPattern_; // the pattern the request came with; pattern_ may be the entry's
    void filetyp_Activated(int index);
    // FileChoice::target of the answer being handed back.
    QString target_;
    // pick, made absolute against the folder shown when it is a bare name.
    [[nodiscard]] QString inShownFolder(const QString& pick) const;
};

// The folder part of a file path in folder P: P itself when it already ends in the native
// separator (a root such as / or C:\), else P followed by the separator.
[[nodiscard]] QString folderWithSeparator(const QString& nativeFolder);

// One request by the caller protocol: prepare with pattern (open or save), show, wait
// while other events run, take the answer. Empty when the user cancelled or closed the
// chooser, or when another command's request is still open (the chooser is then brought
// to the front with the system beep, and nothing else happens).
// The chooser is a transient of owner's window and comes up centred over it (owner may be
// null: then the desktop places it), moved aside where it would cover keepClear, a
// rectangle of owner's (the controls a user may click again at once).
[[nodiscard]] std::optional<FileChoice> askForFile(ChooserMode mode, const QString& pattern, QWidget* owner = nullptr,
                                                   const QRect& keepClear = {});

} // namespace duo
