// SPDX-License-Identifier: GPL-3.0-or-later
// The glasses picker: the glasses type, and for shutter glasses the flicker rate and the
// black-frame setting, written into the main window's settings on every choice and keystroke.
#pragma once

#include <cstdint>
#include <functional>

#include <QWidget>

#include "platform/base/convert.h"
#include "platform/ui/controls.h"

class QLineEdit;
class QRadioButton;

namespace duo {

// What the picker reaches in the main window. The references must outlive the picker.
struct GlassesSettings {
    std::int16_t& GlassTyp;
    Variant& Flicker_Rate;
    double& MonitorDelay;
    // Makes the main window's "Flicker" button visible (for the rest of the run).
    std::function<void()> showFlickerButton;
};

// Not modal, with no OK or Cancel: every change is written at once. "Close", and closing
// from the window frame, only hide it; the texts and the chosen option stay for the next show.
class glassespick : public QWidget {
    Q_OBJECT
public:
    explicit glassespick(GlassesSettings settings, QWidget* parent = nullptr);

    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QRadioButton* Option3 = nullptr;
    QRadioButton* Option4 = nullptr;

    [[nodiscard]] const Controls& controls() const { return controls_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Form_Load();
    void Text1_Change();
    void Text2_Change();
    void colourOption_Click(QRadioButton* option, std::int16_t type);
    void Option3_Click();
    void closeglasses_Click();
    // Flicker_Rate := a numeric text, a value of 0 giving 1.
    void takeRate(const QString& text);

    GlassesSettings settings_;
    Controls controls_;
};

} // namespace duo
