// SPDX-License-Identifier: GPL-3.0-or-later
// The main window duoscope: owner of every picture, its public settings, the sixteen work
// surfaces, the displays and the command handlers of the stereo workspace. One section per
// file of the window, headed by the file's name; each feature file wires its own controls.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include <QPoint>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include "platform/base/convert.h"
#include "platform/base/glasses.h"
#include "platform/formats/picturefile.h"
#include "platform/picture/surface.h"
#include "platform/ui/controls.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace duo {

class DebugInfo;
class FulSCRN;
class glassespick;
class PictureView;
class SurfaceWidget;
class Timer;

class duoscope : public QWidget {
    Q_OBJECT

    // ---- duoscope.cpp: the window's life, and what every feature shares ----
public:
    explicit duoscope(QWidget* parent = nullptr);
    ~duoscope() override;

    // The single main window, while one exists.
    static duoscope* instance();

    // Public variables, read and written by the other windows.
    std::int16_t GlassTyp = 0;
    Variant Flicker_Rate;
    double MonitorDelay = 0;
    Variant MXoffset;
    Variant MYoffset;
    Variant PRightImage;
    Variant PLeftImage;
    Variant RightImage;
    Variant LeftImage;
    QString PCenterImage;
    QString CenterImage;
    Variant MCr;
    Variant MCg;
    Variant MCb;
    std::int16_t Use_Mouse = 0;
    Variant Mouse_x;
    Variant Mouse_y;
    Variant Mouse_b1;
    Variant Mouse_b2;
    std::int16_t Mouse_b3 = 0;

    // Work surfaces (hidden; the debug command shows four of them in place).
    PictureSurface IMainImage;
    PictureSurface iCenter;
    PictureSurface IrightImage;
    PictureSurface IleftImage;
    PictureSurface Ired;
    PictureSurface Igreen;
    PictureSurface Iblue;
    PictureSurface PR_Red;
    PictureSurface PR_Green;
    PictureSurface PR_Blue;
    PictureSurface PL_Red;
    PictureSurface PL_Green;
    PictureSurface PL_Blue;
    PictureSurface PC_Red;
    PictureSurface PC_Green;
    PictureSurface PC_Blue;

    // The face of a surface, by the surface's name (hidden at start).
    [[nodiscard]] SurfaceWidget* face(const PictureSurface& surface) const;

    // The displays every feature shows pictures in, by their names.
    PictureView* MainImage1 = nullptr;
    PictureView* MainImage2 = nullptr;
    PictureView* Rightpick = nullptr;
    PictureView* Leftpick = nullptr;
    PictureView* Centerpick = nullptr;
    PictureView* iRed_right = nullptr;
    PictureView* iGreen_right = nullptr;
    PictureView* iBlue_right = nullptr;
    PictureView* iRed_left = nullptr;
    PictureView* iGreen_left = nullptr;
    PictureView* iBlue_left = nullptr;
    PictureView* iRed_center = nullptr;
    PictureView* iGreen_center = nullptr;
    PictureView* iBlue_center = nullptr;
    PictureView* iRedbox = nullptr;
    PictureView* iGreenbox = nullptr;
    PictureView* iBluebox = nullptr;

    Timer* Timer1 = nullptr;
    Timer* Timer2 = nullptr;
    Timer* Timer3 = nullptr;
    // The layout's intervals: Timer1's (the colour spectrum's first re-apply of a run) and
    // Timer3's, which the panel sets again each time it shows the scroll bars.
    static constexpr int Timer1LayoutMs = 6000;
    static constexpr int Timer3LayoutMs = 1000;

    // Every control of the window's table, by name.
    [[nodiscard]] const Controls& controls() const { return controls_; }

    // Shows the given picture in the main display. Nothing in the program calls it.
    void UpSCR(const Picture& GIMG);

protected:
    void closeEvent(QCloseEvent*) override;

private:
    void Form_Load();
    void bindDisplays();
    // Shows or hides the named controls of the table, in the order given.
    void setShown(std::span<const char* const> names, bool visible);
    void setShown(std::initializer_list<const char*> names, bool visible);

    // ---- duoscope_controls.cpp: the control table, the surfaces and timers, the building ----
private:
    void buildWindow();
    // Where the main display sits in the window, as its row of the table places it.
    [[nodiscard]] static QPoint mainDisplayPlace();

    Controls controls_;
    QHash<const PictureSurface*, SurfaceWidget*> faces_;

    // ---- duoscope_startpicture.cpp ----
public:
    // The built-in start picture of the main display, 159 x 134.
    [[nodiscard]] static Picture startPicture();

    // ---- duoscope_loading.cpp: the right, left and centre pictures ----
public:
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;

    // The three picture sources that the labels "Right", "Left" and "Center" load.
    enum class Source { Right, Left, Center };
    // The chooser's file pattern of a source ("*.gif;*.bmp;*.jpg"): what loads there besides
    // the photos, which load by their content.
    [[nodiscard]] static const QString& sourcePattern(Source source);
    // Loads a picture file into a source as a pick in the chooser does, once its name has
    // passed the source's file pattern that the chooser's list applies: for files dropped
    // onto a source and those named on the command line.
    void loadSourceFile(Source source, const QString& path);
    // loadSourceFile for each file in turn, with the same results and messages in the same
    // order; the pictures are read at once, on threads of their own where the process may
    // run on more than one CPU (for the two eyes named on the command line).
    void loadSourceFiles(const QList<QPair<Source, QString>>& files);
    // A camera's stereo file (MPO) or a ".jps" / ".pns" pair: its right eye into "Right" and
    // its left eye into "Left", as two picks of the chooser would load them, the labels
    // naming the file with " (right)" and " (left)". For such a file dropped on an eye's
    // source or named alone on the command line; elsewhere it loads as one picture.
    void loadStereoFile(const QString& path);
    // Whether a drop on source, or a lone name on the command line (source Right), loads
    // path as a pair.
    [[nodiscard]] static bool loadsAsPair(Source source, const QString& path);

    void Label1_Click();
    void Label2_Click();
    void Label3_Click();

private:
    void wireLoading();
    struct EyeSet;
    void askAndLoad(Source source);
    void loadPicked(Source source, const QString& path, const QString& name);
    void loadPicked(Source source, const QString& path, const QString& name, const PictureLoad& load);
    // The message that refuses path for source, by its format and name; empty when it loads.
    [[nodiscard]] static QString refusalOf(Source source, const QString& path);
    void loadEye(const EyeSet& eye, const QString& path, const QString& name, const Picture& picture);
    void loadCentre(const QString& path, const QString& name, const Picture& picture);
    [[nodiscard]] static const EyeSet& eyeSet(Source source);
    // The picture the centre load put into the main display when its file holds a pair
    // cross-eyed (".jps", ".pns"), by its cache key; 0 for any other. Split Main reads it.
    qint64 crossEyedMain_ = 0;
    // Files dropped onto a source's label or display load there.
    void acceptPictureDrops();

    // ---- duoscope_output.cpp: "Save BMP" and "Full Screen" ----
public:
    QPushButton* save_but = nullptr;
    QPushButton* FulScr_But = nullptr;

    void save_but_Click();
    void FulScr_But_Click();

    // The full-screen viewer, once the first "Full Screen" made it.
    [[nodiscard]] FulSCRN* fullScreen() const { return fulscrn_.get(); }

private:
    void wireOutput();
    std::unique_ptr<FulSCRN> fulscrn_;

    // ---- duoscope_render.cpp: "Render" ----
public:
    QPushButton* RenImagBut = nullptr;

    void RenImagBut_Click();

private:
    void wireRender();
    // The rasters the next Render will take, from the pictures and offset boxes as they are.
    [[nodiscard]] std::vector<QSize> nextRenderRasters() const;
    // How many new rasters the last Render without a trim [0] and with one [1] took (that the
    // pool had to hold for it); -1 before the first. It corrects the expected count.
    int renderTook_[2] = {-1, -1};

    // ---- duoscope_flicker.cpp: flicker playback ----
public:
    // The flicker playback's step, 0 to 3; only its tick changes it, so it survives stops.
    std::int16_t flickStep = 0;
    QPushButton* flickerfast = nullptr;

    void flickerfast_Click();
    void Timer2_Timer();

private:
    void wireFlicker();
    // Shows the eye picture of a flicker step: the surface's picture is handed over, not copied.
    void showFlickerPicture(const PictureSurface& eye);

    // ---- duoscope_panel.cpp: the button rows, the offset panel, the thumbnails, the glasses picker ----
public:
    QPushButton* tools = nullptr;
    QPushButton* picoffset_but = nullptr;
    QPushButton* Spectrum_side = nullptr;
    QPushButton* pickglassbut = nullptr;
    QLineEdit* xtexta = nullptr;
    QLineEdit* ytexta = nullptr;

    void tools_Click();
    void picoffset_but_Click();
    void Check1_Click();
    void Spectrum_side_Click();
    void pickglassbut_Click();

    // The glasses picker, once the first "Pick Glasses" made it.
    [[nodiscard]] glassespick* glassesPicker() const { return glassespick_.get(); }

private:
    void wirePanel();
    std::unique_ptr<glassespick> glassespick_;

    // ---- duoscope_pair.cpp: "Split Main" and "Combine R/L" ----
public:
    QPushButton* splitimagebut = nullptr;
    QPushButton* Savetwo = nullptr;

    void splitimagebut_Click();
    void Savetwo_Click();

private:
    void wirePair();
    // The rasters the next Split Main will take, while the main display shows the picture
    // loaded as centre (the side-by-side picture a user splits); none otherwise.
    [[nodiscard]] std::vector<QSize> nextSplitRasters() const;
    // The main display's picture as the centre load gave it, by its cache key; 0 before.
    qint64 centreMain_ = 0;
    // How many new rasters the last Split Main took; -1 before the first.
    int splitTook_ = -1;

    // ---- duoscope_crop.cpp: the crop tool and the window's MouseMove ----
public:
    QPushButton* singlecrop = nullptr;
    QPushButton* cropit = nullptr;
    QLineEdit* xtextb = nullptr;
    QLineEdit* ytextb = nullptr;
    QLineEdit* xtextc = nullptr;
    QLineEdit* ytextc = nullptr;
    QLabel* maxtextx = nullptr;
    QLabel* maxtexty = nullptr;
    QLabel* Label4x = nullptr;
    QLabel* Label4y = nullptr;

    void singlecrop_Click();
    void cropit_Click();
    // Button is the mask of held buttons (1 left, 2 right, 4 middle); XX, YY are window pixels.
    void MouseMove(int Button, int Shift, double XX, double YY);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void wireCrop();
    // The crop rectangle drawn over the main display while crop mode is on.
    class CropFrame;
    CropFrame* cropFrame_ = nullptr;
    // True from a Crop Now, which lines the eyes up by the eye offset, until a Render reads
    // the offset boxes again.
    bool eyeOffsetSpent_ = false;
    // Called where the eye surfaces get pictures of their own (loads, Split Main).
    void eyePicturesChanged();
    // The rasters the next Crop Now will take, while its corner boxes hold a rectangle that
    // has not been cut yet; none otherwise.
    [[nodiscard]] std::vector<QSize> nextCropRasters() const;

    // ---- duoscope_print.cpp: the lines printed on the window ----
public:
    // Writes a line of text on the window at the print position, which then moves down a line.
    void Print(const QString& line);
    // Every line printed on the window so far, top to bottom.
    [[nodiscard]] QStringList printedLines() const;

private:
    class PrintLayer;
    PrintLayer* printLayer_ = nullptr;

    // ---- duoscope_spectrum.cpp: colour spectrum mode ----
public:
    QPushButton* ColSpecB = nullptr;
    QPushButton* redpic = nullptr;
    QPushButton* greenpic = nullptr;
    QPushButton* bluepic = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QSlider* Slider1 = nullptr;
    QSlider* Slider2 = nullptr;
    QSlider* Slider3 = nullptr;

    void ColSpecB_Click();
    void Timer1_Timer();
    void Slider1_Click();
    void Slider2_Click();
    void Slider3_Click();
    void redpic_Click();
    void greenpic_Click();
    void bluepic_Click();

private:
    void wireSpectrum();
    // The value labels of the colour sliders show which positions wait for Timer1.
    void setUpLevelLabels();
    void showPendingLevels();

    // ---- duoscope_views.cpp: view picks, the debug view, where secondary windows come up ----
public:
    QPushButton* InfoDebug = nullptr;

    void iRed_right_Click();
    void iGreen_right_Click();
    void iBlue_right_Click();
    void iRed_left_Click();
    void iGreen_left_Click();
    void iBlue_left_Click();
    void iRed_center_Click();
    void iGreen_center_Click();
    void iBlue_center_Click();
    void iRedbox_Click();
    void iGreenbox_Click();
    void iBluebox_Click();
    void Rightpick_Click();
    void Leftpick_Click();
    void Centerpick_Click();
    void InfoDebug_Click();
    // The debug window, once the first "Debug" made it.
    [[nodiscard]] DebugInfo* debugInfo() const { return debuginfo_.get(); }

private:
    void wireViews();
    // Gives MainImage1 a surface's image and repaints it.
    void showInMain(const PictureSurface& surface);
    std::unique_ptr<DebugInfo> debuginfo_;
    // The column of sources, thumbnails and buttons at the window's left edge.
    [[nodiscard]] QRect leftColumn() const;
    // Places a secondary window over this one, clear of keepClear (this window's pixels)
    // and of the left column, and makes it a transient of this window.
    void placeSecondary(QWidget* window, QList<QRect> keepClear) const;

    // ---- duoscope_suggest.cpp: the suggested offset (Ctrl+Shift+O) ----
public:
    // The offset boxes filled with the suggested offset.
    void suggestOffset();

private:
    void wireSuggest();

    // ---- duoscope_memory.cpp: commands under short memory ----
public:
    // Runs a command that makes pictures. When memory ran short for any of them (a raster
    // that could not be had, or std::bad_alloc), every picture, source name and offset is
    // put back as it was before and the message notEnoughMemory(task) is shown; false then.
    bool runWithMemory(const QString& task, const std::function<void()>& command);
    // "There is not enough memory to <task>."
    [[nodiscard]] static QString notEnoughMemory(const QString& task);
    // Binds the spare rasters to what the commands that can come next will take (Render,
    // Crop Now while a rectangle waits, Split Main while the centre picture is shown) and
    // has them prepared on a worker, so that the click finds them ready
    // (platform/picture/raster_alloc.h). The window does this itself once it is idle after every
    // command and after a change of the offset or crop boxes; public for the bench and
    // tests, which also set surfaces directly.
    void planNextRasters();

protected:
    void changeEvent(QEvent* e) override;

private:
    // The boxes whose text changes what the next command takes (offset, crop corners).
    void wirePlanning();
    // planNextRasters once the events now pending have run.
    void planWhenIdle();
    bool planPending_ = false;

    // What runWithMemory puts back.
    struct WorkspaceState;
    [[nodiscard]] WorkspaceState takeState() const;
    void restoreState(const WorkspaceState& s);
};

} // namespace duo
