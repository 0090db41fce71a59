// Duoscope: making and viewing stereo pictures.

#include <QApplication>

#include "app/startup.h"

int main(int argc, char* argv[])
{
    // Qt's own options (-platform ...) are taken here; the rest is the program's.
    QApplication app(argc, argv);
    return duo::runProgram(app);
}
