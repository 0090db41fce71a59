#include "app/startup.h"

#include <cstdio>

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QTimer>

#include "workspace/duoscope.h"
#include "platform/ui/toolkit.h"

namespace duo {

namespace {
constexpr duoscope::Source StartOrder[] = {duoscope::Source::Right, duoscope::Source::Left,
                                            duoscope::Source::Center};
} // namespace

StartRequest readCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes and views stereo (3D) pictures. The pictures named are loaded at start:\n"
                       "the right-eye picture, the left-eye picture and the centre picture."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("right"), QStringLiteral("The right-eye picture (BMP, GIF, JPEG)."),
                                 QStringLiteral("[RIGHT"));
    parser.addPositionalArgument(QStringLiteral("left"), QStringLiteral("The left-eye picture (BMP, GIF, JPEG)."),
                                 QStringLiteral("[LEFT"));
    parser.addPositionalArgument(QStringLiteral("center"),
                                 QStringLiteral("The centre picture (BMP, GIF, JPEG, JPS, WMF)."),
                                 QStringLiteral("[CENTER]]]"));

    StartRequest request;
    if (!parser.parse(arguments)) {
        request.exitCode = 2;
        request.output = parser.errorText() + QLatin1Char('\n') + parser.helpText();
        return request;
    }
    if (parser.isSet(help)) {
        request.exitCode = 0;
        request.output = parser.helpText();
        return request;
    }
    if (parser.isSet(version)) {
        request.exitCode = 0;
        request.output = QCoreApplication::applicationName() + QLatin1Char(' ')
                         + QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return request;
    }
    request.pictures = parser.positionalArguments();
    if (request.pictures.size() > int(std::size(StartOrder))) {
        request.exitCode = 2;
        request.output = QStringLiteral("At most three pictures: RIGHT, LEFT and CENTER.\n") + parser.helpText();
        request.pictures.clear();
    }
    return request;
}

void loadStartPictures(duoscope& window, const QStringList& pictures)
{
    for (qsizetype i = 0; i < pictures.size() && i < qsizetype(std::size(StartOrder)); ++i)
        window.loadSourceFile(StartOrder[i], pictures[i]);
}

int runProgram(QApplication& app)
{
    applyApplicationLook();
    QCoreApplication::setApplicationVersion(QStringLiteral(DUOSCOPE_VERSION));
    // The desktop entry's name, so that the desktop matches the windows to its entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("duoscope"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/duoscope/icons/duoscope-48.png"));
    icon.addFile(QStringLiteral(":/duoscope/icons/duoscope-256.png"));
    QApplication::setWindowIcon(icon);

    const StartRequest request = readCommandLine(QCoreApplication::arguments());
    if (request.exitCode) {
        std::FILE* to = *request.exitCode == 0 ? stdout : stderr;
        std::fputs(qPrintable(request.output), to);
        return *request.exitCode;
    }

    duoscope window;
    window.showMaximized();
    // Once the window is up, so that a message about a picture has its window to stand on.
    QTimer::singleShot(0, &window, [&window, pictures = request.pictures] { loadStartPictures(window, pictures); });
    return app.exec();
}

} // namespace duo
