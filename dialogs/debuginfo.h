// SPDX-License-Identifier: GPL-3.0-or-later
// The debug window DebugInfo: the file names, work surface sizes and pictures, flicker
// settings and typed offsets of the main window, as they stood at its last fill.
#pragma once

#include <functional>

#include <QString>
#include <QWidget>

#include "platform/picture/picture.h"
#include "platform/ui/controls.h"

class QLabel;
class QPushButton;

namespace duo {

class PictureView;

// What one fill of the window reads, handed over by whoever owns the window (the main
// window), so that this window needs to know nothing of it.
struct DebugReading {
    struct Surface {
        int ScaleWidth = 0;
        int ScaleHeight = 0;
        Picture Image; // its persistent image, drawing included
    };
    QString PRightImage;
    QString PLeftImage;
    QString PCenterImage;
    QString Flicker_Rate; // as stored: a number in plain decimal or the accepted text
    double MonitorDelay = 0;
    QString xtexta;
    QString ytexta;
    Surface IMainImage;
    Surface IleftImage;
    Surface IrightImage;
};

// Filled when it is made and by "Recalculate Info" only; "OK" and closing it from its
// frame hide it, keeping what it shows.
class DebugInfo : public QWidget {
    Q_OBJECT
public:
    using Reader = std::function<DebugReading()>;
    explicit DebugInfo(Reader read, QWidget* parent = nullptr);
    ~DebugInfo() override;

    void Command1_Click();
    void Closewin_Click();

    [[nodiscard]] const Controls& controls() const { return controls_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Form_Load();
    void fill();

    Reader read_;
    Controls controls_;
    QLabel* debug_1 = nullptr;
    QLabel* debug_2 = nullptr;
    QLabel* debug_3 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label23 = nullptr;
    QLabel* Label24 = nullptr;
    QLabel* Label26 = nullptr;
    QLabel* Label28 = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* Label16 = nullptr;
    QLabel* Label19 = nullptr;
    QLabel* Label20 = nullptr;
    PictureView* Image1 = nullptr;
    PictureView* Image2 = nullptr;
    PictureView* Image3 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Closewin = nullptr;
};

} // namespace duo
