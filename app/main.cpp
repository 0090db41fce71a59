// Duoscope: making and viewing stereo pictures.

#include <QApplication>

#include "workspace/duoscope.h"
#include "platform/ui/toolkit.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    duo::applyApplicationLook();
    // The program takes no command line; Qt's own options (-platform ...) still work.
    duo::duoscope window;
    window.showMaximized();
    return app.exec();
}
