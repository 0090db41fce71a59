// Loading the right, left and centre pictures through the file chooser.

#include <QLabel>

#include "workspace/duoscope.h"
#include "image_fun/image_fun.h"
#include "platform/picturefile.h"
#include "platform/ui/pictureview.h"
#include "dialogs/retrievefile.h"
#include "platform/ui/toolkit.h"

namespace duo {

namespace {
const QString EyePattern = QStringLiteral("*.gif;*.bmp;*.jpg");
const QString CenterPattern = QStringLiteral("*.wmf;*.gif;*.bmp;*.jpg;*.jps");

// Asks for a picture file and reads it. Empty when the request ended without a choice or
// the file could not be read; the reason for the latter has been shown.
std::optional<std::pair<FileChoice, Picture>> choosePicture(QWidget* owner, const QString& pattern)
{
    std::optional<FileChoice> choice = askForFile(ChooserMode::Open, pattern);
    if (!choice)
        return std::nullopt;
    // Read before anything changes: a file that cannot be read leaves every label,
    // variable, display and surface as it was.
    PictureLoad load = LoadPicture(choice->path);
    if (!load.ok()) {
        MessageService::show(owner, load.error);
        return std::nullopt;
    }
    return std::pair{*choice, load.picture};
}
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

void duoscope::Label1_Click()
{
    static const EyeSet right{&duoscope::PRightImage, &duoscope::RightImage, &duoscope::Label1,
                              &duoscope::Rightpick,   &duoscope::IrightImage, &duoscope::PR_Red,
                              &duoscope::PR_Green,    &duoscope::PR_Blue,    &duoscope::iRed_right,
                              &duoscope::iGreen_right, &duoscope::iBlue_right};
    loadEye(right);
}

void duoscope::Label2_Click()
{
    static const EyeSet left{&duoscope::PLeftImage, &duoscope::LeftImage, &duoscope::Label2,
                             &duoscope::Leftpick,   &duoscope::IleftImage, &duoscope::PL_Red,
                             &duoscope::PL_Green,   &duoscope::PL_Blue,    &duoscope::iRed_left,
                             &duoscope::iGreen_left, &duoscope::iBlue_left};
    loadEye(left);
}

void duoscope::loadEye(const EyeSet& eye)
{
    auto chosen = choosePicture(this, EyePattern);
    if (!chosen)
        return;
    const auto& [choice, picture] = *chosen;
    this->*eye.path = choice.path;
    this->*eye.name = choice.name;
    (this->*eye.label)->setText(choice.name);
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
}

void duoscope::Label3_Click()
{
    auto chosen = choosePicture(this, CenterPattern);
    if (!chosen)
        return;
    const auto& [choice, picture] = *chosen;
    PCenterImage = choice.path;
    CenterImage = choice.name;
    Label3->setText(CenterImage);
    Centerpick->setPicture(picture);
    MainImage1->setPicture(Centerpick->picture());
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

} // namespace duo
