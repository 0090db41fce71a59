/*
 * Turns the command line into either a text with an exit code or a list of pictures, and acts on
 * the result. readCommandLine does the parsing and neither prints nor ends the process; runProgram
 * looks at the StartRequest it returns. If an exit code is set, the text is printed and no main
 * window is made. Otherwise the pictures go to loadStartPictures once the event loop runs, which
 * settles swapped eyes and stereo files before it hands file names to the window.
 */
#include "app/startup.h"

#include <cstdio>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QTimer>

#include "workspace/duoscope.h"
#include "platform/pairing.h"
#include "platform/ui/toolkit.h"

namespace duo {

namespace {
// Argument i loads into StartOrder[i], so this order must match the positional arguments declared
// in readCommandLine. Its length is also the limit on how many pictures are accepted.
constexpr duoscope::Source StartOrder[] = {duoscope::Source::Right, duoscope::Source::Left, duoscope::Source::Center};
} // namespace

StartRequest readCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes and views stereo (3D) pictures. The pictures named are loaded at start:\n"
                       "the right-eye picture, the left-eye picture and the centre picture."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // The help's usage line joins the three syntax strings to "[RIGHT [LEFT [CENTER]]]": the
    // brackets opened here and for LEFT are closed by CENTER's.
    parser.addPositionalArgument(QStringLiteral("right"),
                                 QStringLiteral("The right-eye picture (BMP, GIF, JPEG, PNG, TIFF, WebP), or alone a "
                                                "stereo file (MPO, JPS, PNS) that holds both eyes."),
                                 QStringLiteral("[RIGHT"));
    parser.addPositionalArgument(QStringLiteral("left"),
                                 QStringLiteral("The left-eye picture (BMP, GIF, JPEG, PNG, TIFF, WebP)."),
                                 QStringLiteral("[LEFT"));
    parser.addPositionalArgument(QStringLiteral("center"),
                                 QStringLiteral("The centre picture (BMP, GIF, JPEG, JPS, PNG, TIFF, WebP, WMF)."),
                                 QStringLiteral("[CENTER]]]"));

    StartRequest request;
    // Clears the pictures because the later checks run after they have been stored; a refused
    // request never carries any.
    auto refuse = [&](const QString& why) {
        request.exitCode = ExitBadArgument;
        request.refusal = why;
        request.output = why + QLatin1Char('\n') + parser.helpText();
        request.pictures.clear();
        return request;
    };
    // parse() reports an error by its result, where process() would print and exit by itself.
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    if (parser.isSet(help)) {
        request.exitCode = 0;
        request.output = parser.helpText();
        return request;
    }
    if (parser.isSet(version)) {
        request.exitCode = 0;
        request.output = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()
            + QLatin1Char('\n');
        return request;
    }
    request.pictures = parser.positionalArguments();
    if (request.pictures.size() > int(std::size(StartOrder)))
        return refuse(QStringLiteral("At most three pictures: RIGHT, LEFT and CENTER."));
    // An unset shell variable or a slip; loading "" would quietly load nothing.
    if (request.pictures.contains(QString()))
        return refuse(QStringLiteral("A picture's file name is empty."));
    return request;
}

void loadStartPictures(duoscope& window, QStringList pictures)
{
    if (pictures.size() >= 2 && namesSayEyesSwapped(pictures[0], pictures[1])) {
        // Both names go into one arg() call, so a "%2" inside the first file name is not taken for
        // a placeholder.
        const QString text =
            QStringLiteral("The file names say the eyes are the other way round: %1 is given as the right "
                           "eye but is named as a left eye, and %2 is given as the left eye but is named as a "
                           "right eye.\n\nLoaded as given, the depth comes out inverted.")
                .arg(QDir::toNativeSeparators(pictures[0]), QDir::toNativeSeparators(pictures[1]));
        // The values 0, 1 and 2 follow the order of the buttons below, as the answer is matched
        // against them.
        enum Answer { Exchange, AsGiven, Cancel };
        switch (MessageService::ask(
            &window, text,
            {QStringLiteral("Exchange them"), QStringLiteral("Load as given"), QStringLiteral("Cancel")})) {
        case Exchange: pictures.swapItemsAt(0, 1); break;
        case AsGiven: break;
        default: return;
        }
    }
    // A stereo file named alone holds both eyes.
    if (pictures.size() == 1 && duoscope::loadsAsPair(duoscope::Source::Right, pictures[0])) {
        window.loadStereoFile(pictures[0]);
        return;
    }
    // One ordinary picture gives only a Right entry, two give Right and Left.
    QList<QPair<duoscope::Source, QString>> files;
    for (qsizetype i = 0; i < pictures.size() && i < qsizetype(std::size(StartOrder)); ++i)
        files.append({StartOrder[i], pictures[i]});
    window.loadSourceFiles(files);
}

int runProgram(QApplication& app)
{
    applyApplicationLook();
    // Must come before readCommandLine, which puts the version into the --version text.
    QCoreApplication::setApplicationVersion(QStringLiteral(DUOSCOPE_VERSION));
    // The desktop entry's name, so that the desktop matches the windows to its entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("duoscope"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/duoscope/icons/duoscope-48.png"));
    icon.addFile(QStringLiteral(":/duoscope/icons/duoscope-256.png"));
    QApplication::setWindowIcon(icon);

    const StartRequest request = readCommandLine(QCoreApplication::arguments());
    // Tests whether a code is present, not its value: --help sets 0 and must still end here.
    if (request.exitCode) {
        std::FILE* to = *request.exitCode == 0 ? stdout : stderr;
        std::fputs(qPrintable(request.output), to);
        if (!request.refusal.isEmpty())
            MessageService::show(nullptr, request.refusal);
        return *request.exitCode;
    }

    duoscope window;
    window.showMaximized();
    // Once the window is up, so that a message about a picture has its window to stand on.
    QTimer::singleShot(0, &window, [&window, pictures = request.pictures] { loadStartPictures(window, pictures); });
    return app.exec();
}

} // namespace duo
