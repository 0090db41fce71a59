// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/commands.h"

#include <new>

#include <QIODevice>

#include "cli/cmd.h"
#include "cli/console.h"
#include "cli/picture_io.h"
#include "platform/formats/loadresult.h"

namespace duo::cli {

namespace {

// Takes the program's arguments to an exit status. A table pairs each command's name with its
// summary and its function; usage() lists the table and runCommand looks names up in it, so a new
// row makes a command both listed and runnable. runCommand hands the function the arguments after
// the command's name, and runCli passes the status it gets to checkWrittenText, which flushes both
// streams and can turn a success into a failure. That check has to come last, as it judges only
// what was written before it.
struct CommandEntry {
    const char* name;
    // A function rather than a string, so that the text is built when usage() asks for it and not
    // while static data is being set up.
    QString (*summary)();
    int (*run)(const QStringList&, Console&);
};

const CommandEntry Commands[] = {
    {"anaglyph", [] { return QStringLiteral("make an anaglyph of a pair, a stereo file, or every pair in a folder"); },
     cmdAnaglyph},
    {"split", [] { return QStringLiteral("cut a side-by-side picture or an MPO into its right and left pictures"); },
     cmdSplit},
    {"combine",
     [] {
         return QStringLiteral(
             "put a right and a left picture into one in a viewer's layout, a wiggle GIF or a stereo file");
     },
     cmdCombine},
    {"convert",
     [] { return QStringLiteral("read a picture as the window does and write it as %1").arg(outputFormatNamesText()); },
     cmdConvert},
    {"info", [] { return QStringLiteral("print a picture's kind and size"); }, cmdInfo},
    {"offset", [] { return QStringLiteral("suggest the offset between the eyes of a pair"); }, cmdOffset},
    {"testcard", [] { return QStringLiteral("write a card to check anaglyph glasses for ghosting"); }, cmdTestcard},
    {"align",
     [] {
         return QStringLiteral("align the eyes of a pair: no vertical parallax, the common area, the stereo window");
     },
     cmdAlign},
};

QString usage()
{
    QString text =
        QStringLiteral("Usage: %1 COMMAND [options] FILES...\n\nStereo pictures from the command line.\n\nCommands:\n")
            .arg(Program);
    // Names are padded to 9 columns, one more than the longest (anaglyph and testcard have 8).
    // leftJustified does not cut: a longer name would push its own summary to the right.
    for (const CommandEntry& e : Commands)
        text += QStringLiteral("  %1  %2\n").arg(QString::fromLatin1(e.name).leftJustified(9), e.summary());
    text += QStringLiteral("\nA file named - is standard input, and -o - standard output (with --format %1).\n")
                .arg(outputFormatValuesText());
    text += QStringLiteral("\nRun '%1 COMMAND --help' for a command's options. Exit status: 0 done, 1 bad argument, "
                           "2 a file could not be read or written.\n")
                .arg(Program);
    return text;
}

int runCommand(const QStringList& args, Console& c)
{
    // args[0] is the program's name. With no command the usage goes to err with status 1, whereas
    // help that was asked for goes to out with status 0.
    if (args.size() < 2) {
        c.err << usage() << Qt::flush;
        return ExitBadArgument;
    }
    const QString first = args[1];
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        // "help align" runs again as "align --help". "help help" ends as well: it becomes "help
        // --help", then "--help --help", which prints the usage.
        if (first == QLatin1String("help") && args.size() > 2)
            return runCommand(QStringList{args[0], args[2], QStringLiteral("--help")}, c);
        c.out << usage() << Qt::flush;
        return ExitOk;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-V")) {
        c.out << versionText() << Qt::flush;
        return ExitOk;
    }
    for (const CommandEntry& e : Commands)
        if (first == QLatin1String(e.name)) {
            // The readers and the passes refuse a picture the memory cannot hold where they
            // allocate; an allocation anywhere else that fails (a copy, a list, a buffer of
            // Qt's) ends the command with the same refusal instead of an abort.
            try {
                return e.run(args.mid(2), c);
            } catch (const std::bad_alloc&) {
                return report(c, ExitFileProblem,
                              QStringLiteral("Cannot finish the command %1: %2.")
                                  .arg(QLatin1String(e.name), reason::outOfMemory()));
            }
        }
    return report(c, ExitBadArgument, QStringLiteral("unknown command '%1' (see %2 --help)").arg(first, Program));
}

// Checked once here, not at every print: a QTextStream keeps its first failed write in its
// status, and the file under it the reason.
int checkWrittenText(Console& c, int status)
{
    // out comes before err because its failure is told on err, whose own check below then covers
    // that message too.
    c.out.flush();
    if (c.out.status() != QTextStream::Ok) {
        const QIODevice* device = c.out.device();
        const QString why = device && !device->errorString().isEmpty() ? device->errorString()
                                                                       : QStringLiteral("the text cannot be written");
        // A command that failed already keeps its own status; its reason was told first.
        status = report(c, status == ExitOk ? ExitFileProblem : status,
                        QStringLiteral("Cannot write the text to standard output: %1.").arg(why));
    }
    c.err.flush();
    // Only the status can tell of this failure, and a status that already tells of another one is
    // kept.
    if (c.err.status() != QTextStream::Ok && status == ExitOk)
        status = ExitFileProblem;
    return status;
}

} // namespace

int runCli(const QStringList& args, Console& c)
{
    return checkWrittenText(c, runCommand(args, c));
}

} // namespace duo::cli
