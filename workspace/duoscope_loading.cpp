// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the right, left and centre pictures: picked in the file chooser, dropped onto a
// source, or named on the command line, all through one load.

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "workspace/duoscope.h"
#include "image_fun/image_fun.h"
#include "platform/formats/pictureformat.h"
#include "platform/formats/picturefile.h"
#include "platform/stereo/stereopair.h"
#include "platform/picture/work_pool.h"
#include "platform/ui/textfit.h"
#include "platform/ui/pictureview.h"
#include "dialogs/retrievefile.h"
#include "platform/ui/toolkit.h"

namespace duo {

namespace {
const QString EyePattern = QStringLiteral("*.gif;*.bmp;*.jpg");
const QString CenterPattern = QStringLiteral("*.wmf;*.gif;*.bmp;*.jpg;*.jps");

const QString& patternOf(duoscope::Source source)
{
    return source == duoscope::Source::Center ? CenterPattern : EyePattern;
}

QString captionOf(duoscope::Source source)
{
    switch (source) {
    case duoscope::Source::Right: return QStringLiteral("Right");
    case duoscope::Source::Left: return QStringLiteral("Left");
    case duoscope::Source::Center: break;
    }
    return QStringLiteral("Center");
}

// The one local file a drag carries; empty for anything else (several files, a web
// address, text). Only a copy is taken: a drag that offers nothing but a move is refused,
// so that the file manager never deletes the dropped file.
QString draggedFile(const QDropEvent& e)
{
    const QMimeData* data = e.mimeData();
    if (!data || !data->hasUrls() || !(e.possibleActions() & Qt::CopyAction))
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return {};
    return urls.first().toLocalFile();
}

class PictureDrop : public QObject {
public:
    PictureDrop(duoscope* window, duoscope::Source source, QWidget* target)
        : QObject(target), window_(window), source_(source)
    {
        target->setAcceptDrops(true);
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::DragEnter && e->type() != QEvent::DragMove && e->type() != QEvent::Drop)
            return false;
        auto* drop = static_cast<QDropEvent*>(e);
        const QString file = draggedFile(*drop);
        if (file.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (e->type() == QEvent::Drop) {
            // Loaded once the drop has ended: the program the file came from waits for the
            // drop's answer, and a message about the file must not hold it up.
            QTimer::singleShot(0, window_, [w = window_, s = source_, file] {
                if (duoscope::loadsAsPair(s, file))
                    w->loadStereoFile(file);
                else
                    w->loadSourceFile(s, file);
            });
        }
        return true;
    }

private:
    duoscope* window_;
    duoscope::Source source_;
};

} // namespace

// What distinguishes the right-eye load from the left-eye load.
struct duoscope::EyeSet {
    Variant duoscope::*path;
    Variant duoscope::*name;
    QLabel* duoscope::*label;
    PictureView* duoscope::*display;
    PictureSurface duoscope::*surface;
    PictureSurface duoscope::*red;
    PictureSurface duoscope::*green;
    PictureSurface duoscope::*blue;
    PictureView* duoscope::*redThumb;
    PictureView* duoscope::*greenThumb;
    PictureView* duoscope::*blueThumb;
};

void duoscope::wireLoading()
{
    bindControls(controls_, Bind{"Label1", Label1}, Bind{"Label2", Label2}, Bind{"Label3", Label3});
    onClick(Label1, [this] { Label1_Click(); });
    onClick(Label2, [this] { Label2_Click(); });
    onClick(Label3, [this] { Label3_Click(); });
    acceptPictureDrops();
}

void duoscope::Label1_Click()
{
    askAndLoad(Source::Right);
}

void duoscope::Label2_Click()
{
    askAndLoad(Source::Left);
}

void duoscope::Label3_Click()
{
    askAndLoad(Source::Center);
}

void duoscope::askAndLoad(Source source)
{
    // The chooser keeps off the column of sources, so that a quick second click on a
    // label lands on the label.
    QRect sources;
    for (QWidget* c : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label3), static_cast<QWidget*>(Centerpick),
                       static_cast<QWidget*>(iRed_center)})
        sources |= c->geometry();
    std::optional<FileChoice> choice = askForFile(ChooserMode::Open, patternOf(source), this, sources);
    // A confirm with no file picked (a fresh chooser, "Open" at once) is no choice: like a
    // cancel it leaves the source as it was, rather than loading the empty picture.
    if (!choice || choice->name.isEmpty())
        return;
    // Under the box's "All pictures" entry a stereo file picked on "Right" or "Left" brings
    // both eyes, as a drop does; under the source's own pattern a pick is one picture.
    if (choice->anyPicture && loadsAsPair(source, choice->target)) {
        loadStereoFile(choice->target);
        return;
    }
    loadPicked(source, choice->target, choice->name);
}

const QString& duoscope::sourcePattern(Source source)
{
    return patternOf(source);
}

QString duoscope::refusalOf(Source source, const QString& path)
{
    const QFileInfo info(path);
    // A photo in a format or under a name the layout's patterns do not list (PNG, TIFF,
    // WebP, ".jpeg") loads too, by its content; a metafile stays where the patterns put it.
    const PictureFormat format = pictureFormatOfFile(path);
    const bool photo = format != PictureFormat::Unknown && format != PictureFormat::Wmf;
    if (photo || matchesPattern(info.fileName(), patternOf(source)))
        return {};
    return QStringLiteral("%1 cannot be loaded as \"%2\": it takes %3 files.")
        .arg(QDir::toNativeSeparators(info.absoluteFilePath()), captionOf(source), patternOf(source));
}

void duoscope::loadSourceFile(Source source, const QString& path)
{
    loadSourceFiles({{source, path}});
}

void duoscope::loadSourceFiles(const QList<QPair<Source, QString>>& files)
{
    struct Pending {
        Source source;
        QString full;
        QString name;
        QString refusal;
        std::optional<PictureLoad> load;
    };
    std::vector<Pending> pending;
    std::vector<std::size_t> readable;
    for (const auto& [source, path] : files) {
        const QFileInfo info(path);
        pending.push_back({source, QDir::toNativeSeparators(info.absoluteFilePath()), info.fileName(),
                           refusalOf(source, path), std::nullopt});
        // A metafile is played through the toolkit's painter and fonts: it is read on this
        // thread, as ever.
        if (pending.back().refusal.isEmpty() && pictureFormatOfFile(path) != PictureFormat::Wmf)
            readable.push_back(pending.size() - 1);
    }
    if (readable.size() > 1 && usableCpus() > 1) {
        parallelFor(int(readable.size()), [&](int i) {
            Pending& p = pending[readable[std::size_t(i)]];
            try {
                p.load = LoadPicture(p.full);
            } catch (const std::bad_alloc&) {
                // Read again below, alone, as a single load reads it.
            }
        });
    }
    // Applied one after the other, each message where the single load would show it.
    for (Pending& p : pending) {
        if (!p.refusal.isEmpty())
            MessageService::show(this, p.refusal);
        else if (p.load)
            loadPicked(p.source, p.full, p.name, *p.load);
        else
            loadPicked(p.source, p.full, p.name);
    }
}

bool duoscope::loadsAsPair(Source source, const QString& path)
{
    return source != Source::Center && isStereoFile(path);
}

void duoscope::loadStereoFile(const QString& path)
{
    const QFileInfo info(path);
    const QString full = QDir::toNativeSeparators(info.absoluteFilePath());
    // Both eyes are read before anything changes, as one pick reads its picture.
    const EyePair pair = loadPairFile(full);
    if (!pair.ok()) {
        MessageService::show(this, pair.message);
        return;
    }
    (void)runWithMemory(QStringLiteral("load %1").arg(full), [&] {
        const std::pair<Source, QString> eyes[] = {{Source::Right, QStringLiteral(" (right)")},
                                                   {Source::Left, QStringLiteral(" (left)")}};
        for (const auto& [source, which] : eyes) {
            const EyeSet& eye = eyeSet(source);
            loadEye(eye, full, info.fileName() + which, source == Source::Right ? pair.right : pair.left);
            // Both labels name one file: the tool tip tells which.
            (this->*eye.label)->setToolTip(full);
        }
    });
}

const duoscope::EyeSet& duoscope::eyeSet(Source source)
{
    static const EyeSet right{&duoscope::PRightImage,  &duoscope::RightImage,  &duoscope::Label1,
                              &duoscope::Rightpick,    &duoscope::IrightImage, &duoscope::PR_Red,
                              &duoscope::PR_Green,     &duoscope::PR_Blue,     &duoscope::iRed_right,
                              &duoscope::iGreen_right, &duoscope::iBlue_right};
    static const EyeSet left{&duoscope::PLeftImage, &duoscope::LeftImage,   &duoscope::Label2,    &duoscope::Leftpick,
                             &duoscope::IleftImage, &duoscope::PL_Red,      &duoscope::PL_Green,  &duoscope::PL_Blue,
                             &duoscope::iRed_left,  &duoscope::iGreen_left, &duoscope::iBlue_left};
    return source == Source::Left ? left : right;
}

void duoscope::loadPicked(Source source, const QString& path, const QString& name)
{
    // Read before anything changes: a file that cannot be read leaves every label,
    // variable, display and surface as it was.
    loadPicked(source, path, name, LoadPicture(path));
}

void duoscope::loadPicked(Source source, const QString& path, const QString& name, const PictureLoad& load)
{
    if (!load.ok()) {
        MessageService::show(this, load.message);
        return;
    }
    // The picture is read; its channels and thumbnails still need memory of their own.
    (void)runWithMemory(QStringLiteral("load %1").arg(path), [&] {
        switch (source) {
        case Source::Right:
        case Source::Left: return loadEye(eyeSet(source), path, name, load.picture);
        case Source::Center: return loadCentre(path, name, load.picture);
        }
    });
}

void duoscope::loadEye(const EyeSet& eye, const QString& path, const QString& name, const Picture& picture)
{
    this->*eye.path = path;
    this->*eye.name = name;
    setLabelCaption(this->*eye.label, name);
    PictureView* display = this->*eye.display;
    display->setPicture(picture);
    PictureSurface& surface = this->*eye.surface;
    surface.setPicture(display->picture());
    display->Refresh();
    BusyPointer busy(this);
    if (GlassTyp != Glasses::Flicker) {
        (void)SplitChannels(surface, this->*eye.red, this->*eye.green, this->*eye.blue);
        IMainImage.setPicture(surface.Image());
    }
    (this->*eye.redThumb)->setPicture((this->*eye.red).Image());
    (this->*eye.greenThumb)->setPicture((this->*eye.green).Image());
    (this->*eye.blueThumb)->setPicture((this->*eye.blue).Image());
    eyePicturesChanged();
}

void duoscope::loadCentre(const QString& path, const QString& name, const Picture& picture)
{
    PCenterImage = path;
    CenterImage = name;
    setLabelCaption(Label3, CenterImage);
    Centerpick->setPicture(picture);
    MainImage1->setPicture(Centerpick->picture());
    crossEyedMain_ = defaultLayoutFor(PCenterImage) == SideBySide::Cross ? MainImage1->picture().image().cacheKey() : 0;
    centreMain_ = MainImage1->picture().image().cacheKey();
    IMainImage.setPicture(Centerpick->picture());
    iCenter.setPicture(Centerpick->picture());
    Centerpick->Refresh();
    BusyPointer busy(this);
    if (GlassTyp != Glasses::Flicker)
        (void)SplitChannels(IMainImage, Ired, Igreen, Iblue);
    const Picture red = Ired.Image();
    const Picture green = Igreen.Image();
    const Picture blue = Iblue.Image();
    PC_Red.setPicture(red);
    PC_Green.setPicture(green);
    PC_Blue.setPicture(blue);
    iRed_center->setPicture(red);
    iGreen_center->setPicture(green);
    iBlue_center->setPicture(blue);
    iRedbox->setPicture(red);
    iGreenbox->setPicture(green);
    iBluebox->setPicture(blue);
}

void duoscope::acceptPictureDrops()
{
    const std::pair<Source, QWidget*> targets[] = {
        {Source::Right, Label1},  {Source::Right, Rightpick}, {Source::Left, Label2},
        {Source::Left, Leftpick}, {Source::Center, Label3},   {Source::Center, Centerpick},
    };
    for (const auto& [source, target] : targets)
        new PictureDrop(this, source, target);
}

} // namespace duo
