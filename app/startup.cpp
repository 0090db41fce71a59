// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/startup.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QRegularExpression>
#include <QTimer>

#include "workspace/duoscope.h"
#include "platform/base/licence.h"
#include "platform/formats/pictureformat.h"
#include "platform/stereo/pairing.h"
#include "platform/ui/toolkit.h"

namespace duo {

namespace {
constexpr duoscope::Source StartOrder[] = {duoscope::Source::Right, duoscope::Source::Left, duoscope::Source::Center};

// The name and version --version prints, set before QApplication exists.
// The formats the window loads into source, for the help: every photo that is one picture
// (it loads by its content) and what the chooser's pattern of the source takes.
QString loadableNames(duoscope::Source source)
{
    QStringList patterned;
    for (const QString& part : duoscope::sourcePattern(source).split(u';', Qt::SkipEmptyParts))
        patterned.append(part.section(u'.', -1).toLower());
    const QList<const FormatRow*> rows = formatRows([&](const FormatRow& r) {
        if (r.photo && !r.holdsPair)
            return true;
        return std::any_of(r.extensions.begin(), r.extensions.end(),
                           [&](const char* e) { return patterned.contains(QLatin1String(e)); });
    });
    return sortedFormatNames(rows).join(QStringLiteral(", "));
}

// The stereo files, which hold both eyes: "MPO, JPS, PNS".
QString pairFormatNames()
{
    QStringList names;
    for (const FormatRow* r : formatRows([](const FormatRow& r) { return r.holdsPair; }))
        names.append(QString::fromLatin1(r->name));
    return names.join(QStringLiteral(", "));
}

void nameProgram()
{
    QCoreApplication::setApplicationName(QString::fromLatin1(AppTitle));
    QCoreApplication::setApplicationVersion(QStringLiteral(DUOSCOPE_VERSION));
}

// Whether a window or a message box can be shown: what QApplication looks at to find one.
bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void tell(const StartRequest& request)
{
    std::FILE* to = *request.exitCode == 0 ? stdout : stderr;
    std::fputs(qPrintable(request.output), to);
    std::fflush(to);
}
} // namespace

StartRequest readCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes and views stereo (3D) pictures. The pictures named are loaded at start:\n"
                       "the right-eye picture, the left-eye picture and the centre picture.\n"
                       "Qt's own options, such as -platform NAME or -style NAME, are taken too."));
    // Not Qt's addHelpOption, whose --help-all needs the QApplication that is not made for
    // the help; not its addVersionOption, for -V as duoscope-cli has it (and -v as Qt has it).
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    const QCommandLineOption version({QStringLiteral("V"), QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays version information."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("right"),
                                 QStringLiteral("The right-eye picture (%1), or alone a stereo file (%2) that holds "
                                                "both eyes.")
                                     .arg(loadableNames(duoscope::Source::Right), pairFormatNames()),
                                 QStringLiteral("[RIGHT"));
    parser.addPositionalArgument(
        QStringLiteral("left"), QStringLiteral("The left-eye picture (%1).").arg(loadableNames(duoscope::Source::Left)),
        QStringLiteral("[LEFT"));
    parser.addPositionalArgument(
        QStringLiteral("center"),
        QStringLiteral("The centre picture (%1).").arg(loadableNames(duoscope::Source::Center)),
        QStringLiteral("[CENTER]]]"));

    // Qt names the program by the path it was started by; the usage line names the program.
    const QString name = arguments.isEmpty() ? QStringLiteral("duoscope") : QFileInfo(arguments[0]).fileName();
    auto helpText = [&] {
        static const QRegularExpression usage(QStringLiteral("^Usage: \\S*"));
        return parser.helpText().replace(usage, QStringLiteral("Usage: ") + name);
    };
    StartRequest request;
    auto refuse = [&](const QString& why) {
        request.exitCode = ExitBadArgument;
        request.refusal = why;
        request.output = why + QLatin1Char('\n') + helpText();
        request.pictures.clear();
        return request;
    };
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    if (parser.isSet(help)) {
        request.exitCode = 0;
        request.output = helpText();
        return request;
    }
    if (parser.isSet(version)) {
        request.exitCode = 0;
        request.output = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()
            + QLatin1Char('\n') + QLatin1String(LicenceNotice);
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

QStringList withoutToolkitOptions(const QStringList& arguments)
{
    // QGuiApplication's and QApplication's options, with one dash or two.
    static const QStringList withValue = {"platform",      "platformpluginpath",
                                          "platformtheme", "plugin",
                                          "qmljsdebugger", "qwindowgeometry",
                                          "qwindowicon",   "qwindowtitle",
                                          "session",       "display",
                                          "geometry",      "title",
                                          "name",          "style",
                                          "stylesheet"};
    static const QStringList flags = {"reverse", "widgetcount", "nograb", "dograb"};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (i == 0 || !a.startsWith(u'-') || a == QLatin1String("-")) {
            kept << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            kept += arguments.mid(i);
            break;
        }
        const QString word = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        const QString key = word.section(u'=', 0, 0);
        if (flags.contains(word))
            continue;
        if (withValue.contains(key)) {
            if (!word.contains(u'='))
                ++i; // its value
            continue;
        }
        kept << a;
    }
    return kept;
}

std::optional<int> endWithoutWindow(int argc, char* argv[])
{
    nameProgram();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const StartRequest request = readCommandLine(withoutToolkitOptions(arguments));
    if (!request.exitCode)
        return std::nullopt;
    // A refusal from a file manager, which has no terminal, is for a message box.
    if (*request.exitCode != 0 && !::isatty(STDERR_FILENO) && displayAvailable())
        return std::nullopt;
    tell(request);
    return request.exitCode;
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
    nameProgram();
    // The desktop entry's name, so that the desktop matches the windows to its entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("duoscope"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/duoscope/icons/duoscope-48.png"));
    icon.addFile(QStringLiteral(":/duoscope/icons/duoscope-256.png"));
    QApplication::setWindowIcon(icon);

    const StartRequest request = readCommandLine(QCoreApplication::arguments());
    if (request.exitCode) {
        tell(request);
        // In a terminal the message there is enough; a box would hold the prompt back.
        if (!request.refusal.isEmpty() && !::isatty(STDERR_FILENO))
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
