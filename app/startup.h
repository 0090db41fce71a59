// SPDX-License-Identifier: GPL-3.0-or-later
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
// -platform, have been taken out by QApplication before, or by withoutToolkitOptions.
[[nodiscard]] StartRequest readCommandLine(const QStringList& arguments);

// The arguments without the options QApplication takes for itself (-platform NAME, -style
// NAME, -reverse, ...), so that the command line can be read before QApplication is made.
[[nodiscard]] QStringList withoutToolkitOptions(const QStringList& arguments);

// The command line read before QApplication is made, which needs a display: --help,
// --version and a refusal to a terminal (or with no display to show a box on) end here with
// their exit code. Nothing when the window starts, or a refusal is for a message box.
[[nodiscard]] std::optional<int> endWithoutWindow(int argc, char* argv[]);

// Loads the pictures into "Right", "Left" and "Center" in that order, each as a pick in
// the chooser would; one that cannot be loaded says why and the others still load. When
// the file names say the first two are the other way round ("x_left.jpg x_right.jpg"), a
// message box asks first, and nothing loads unless the user says how.
void loadStartPictures(duoscope& window, QStringList pictures);

// The whole program after QApplication is made: returns its exit code.
[[nodiscard]] int runProgram(QApplication& app);

} // namespace duo
