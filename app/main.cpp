// SPDX-License-Identifier: GPL-3.0-or-later
// Duoscope: making and viewing stereo pictures.

#include <QApplication>

#include "app/startup.h"
#include "platform/picture/work_pool.h"

int main(int argc, char* argv[])
{
    duo::fitThreadsToAddressSpace();
    // --help, --version and a mistyped option answer without a display.
    if (const auto exitCode = duo::endWithoutWindow(argc, argv))
        return *exitCode;
    // Qt's own options (-platform ...) are taken here; the rest is the program's.
    QApplication app(argc, argv);
    return duo::runProgram(app);
}
