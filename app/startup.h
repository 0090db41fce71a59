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
    QString output; // printed to stdout when exitCode is 0, else to stderr
    // Why the command line was refused (exit code 1), for a message box too: a program
    // started from a file manager has no terminal to show stderr.
    QString refusal;
};

// The exit code of a command line that cannot be run, as duoscope-cli has it.
inline constexpr int ExitBadArgument = 1;

// Reads the program's arguments (arguments[0] is the program). Qt's own options, such as
// -platform, have been taken out by QApplication before.
[[nodiscard]] StartRequest readCommandLine(const QStringList& arguments);

// Loads the pictures into "Right", "Left" and "Center" in that order, each as a pick in
// the chooser would; one that cannot be loaded says why and the others still load. When
// the file names say the first two are the other way round ("x_left.jpg x_right.jpg"), a
// message box asks first, and nothing loads unless the user says how.
void loadStartPictures(duoscope& window, QStringList pictures);

// The whole program after QApplication is made: returns its exit code.
[[nodiscard]] int runProgram(QApplication& app);

} // namespace duo
