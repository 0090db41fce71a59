// The program's start: its command line, the pictures it names, and the main window.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

class QApplication;

namespace duo {

class duoscope;

// What the command line asks for: the pictures to load at start (right, then left, then
// centre), or a text to print and the exit code to end with (--help, --version, errors).
struct StartRequest {
    QStringList pictures;
    std::optional<int> exitCode;
    QString output;          // printed to stdout when exitCode is 0, else to stderr
};

// Reads the program's arguments (arguments[0] is the program). Qt's own options, such as
// -platform, have been taken out by QApplication before.
[[nodiscard]] StartRequest readCommandLine(const QStringList& arguments);

// Loads the pictures into "Right", "Left" and "Center" in that order, each as a pick in
// the chooser would; one that cannot be loaded says why and the others still load.
void loadStartPictures(duoscope& window, const QStringList& pictures);

// The whole program after QApplication is made: returns its exit code.
[[nodiscard]] int runProgram(QApplication& app);

} // namespace duo
