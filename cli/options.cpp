// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/options.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <QDir>
#include <QRegularExpression>

#include "cli/standard_streams.h"
#include "platform/formats/outputfile.h"
#include "platform/stereo/pairing.h"

namespace duo::cli {

namespace {

// Turns a command's arguments into checked values or a refusal with an exit status. A command
// first registers its options on a CommandLine, then runs CommandLine::parse, and only then calls
// the value parsers, which read what that parse stored. A function returning std::optional<int>
// gives nothing to go on and a status to stop, and hands its result back through a reference
// parameter. Defaults are kept as text in the option definitions, so they pass through the same
// checks as the user's own words. eyeFiles builds on namedEyeFiles, and oneOutput on checkOutput.
QCommandLineOption samplingOption(const QString& defaultValue, const QString& why)
{
    // The default goes both into the help text and into the parser, so the two cannot drift apart.
    // why follows the default without a space and brings its own punctuation: "444" with ", which
    // keeps the eyes apart" reads "(default 444, which keeps the eyes apart)".
    return {"sampling",
            QStringLiteral("JPEG chroma sampling: 444 (every colour sample kept), 422 or 420 (default %1%2).")
                .arg(defaultValue, why),
            "444|422|420", defaultValue};
}

void addPairPositionals(CommandLine& cl)
{
    // Positional arguments registered here only shape the help; how many are accepted is decided
    // by the limits passed to CommandLine::parse.
    cl.addPositional(
        QStringLiteral("RIGHT"),
        QStringLiteral("The right eye's picture, or a stereo file (MPO, .jps, .pns or side by side; - for standard "
                       "input, where side by side is parallel unless --side-by-side says otherwise)."));
    cl.addPositional(QStringLiteral("[LEFT]"), QStringLiteral("The left eye's picture") + StdinNote);
    // Needed by namedEyeFiles, which asks the parser about both options whether or not the user
    // gave them.
    cl.addOption(RightOption);
    cl.addOption(LeftOption);
}

// The files of the eyes: --right and --left where named, else the positional files. Files
// whose names say the other eye than their place ("x_left.jpg x_right.jpg", by the name
// rules of --pairs) are refused rather than made into a picture with its depth inverted.
std::optional<int> namedEyeFiles(CommandLine& cl, Console& c, QStringList& files)
{
    QCommandLineParser& p = cl.parser();
    // One of the two options is enough to enter this branch, so a half-named pair is refused
    // instead of falling back to the positional files. The size checks catch a repeated option, of
    // which value() would silently return just the last.
    if (p.isSet(RightOption) || p.isSet(LeftOption)) {
        if (!p.isSet(RightOption) || !p.isSet(LeftOption) || p.values(RightOption).size() > 1
            || p.values(LeftOption).size() > 1)
            return report(c, ExitBadArgument,
                          QStringLiteral("%1: name both eyes once: --right FILE --left FILE").arg(cl.command()));
        if (!p.positionalArguments().isEmpty())
            return report(c, ExitBadArgument,
                          QStringLiteral("%1: give the eyes either as RIGHT LEFT or with --right and --left, not both")
                              .arg(cl.command()));
        // The right eye comes first, the same order as the positional RIGHT LEFT, so callers need
        // not know which form was used.
        files = {p.value(RightOption), p.value(LeftOption)};
        // An empty QString equals a null one, so this catches --right= as well. CommandLine::parse
        // looks for empty names among the positionals only.
        if (files.contains(QString()))
            return report(c, ExitBadArgument, QStringLiteral("%1: a file name is empty").arg(cl.command()));
        return std::nullopt;
    }
    files = p.positionalArguments();
    // A single file has no order to check. Names given with --right and --left returned earlier
    // and skip this test, which leaves a way to use files whose names mislead.
    if (files.size() == 2 && namesSayEyesSwapped(files[0], files[1]))
        return report(
            c, ExitBadArgument,
            QStringLiteral("%1: '%2' is given as the right eye and '%3' as the left one, but their names say the "
                           "other way round; give them as RIGHT LEFT in that order, or name them with "
                           "--right FILE --left FILE")
                .arg(cl.command(), files[0], files[1]));
    return std::nullopt;
}

} // namespace

void addSharedOptions(CommandLine& cl, std::initializer_list<SharedOption> options)
{
    // The switch has no default, so a compiler that checks enum switches can point out a new
    // SharedOption left unhandled here.
    for (const SharedOption o : options)
        switch (o) {
        case SharedOption::PairInput: addPairPositionals(cl); break;
        case SharedOption::Output: cl.addOption(OutputOption); break;
        case SharedOption::Format: cl.addOption(FormatOption); break;
        case SharedOption::MatchColours: cl.addOption(MatchColoursOption); break;
        case SharedOption::Align:
            // parseAlign reads both options, so they are added together. A list with Align must
            // not name Window too, because QCommandLineParser refuses a name it already has.
            cl.addOption(AlignOption);
            cl.addOption(WindowOption);
            break;
        case SharedOption::Window: cl.addOption(WindowOption); break;
        case SharedOption::Quality: cl.addOption(QualityOption); break;
        case SharedOption::Sampling: cl.addOption(samplingOption(QStringLiteral("420"), QString())); break;
        case SharedOption::SamplingEyesApart:
            cl.addOption(samplingOption(QStringLiteral("444"), QStringLiteral(", which keeps the eyes apart")));
            break;
        case SharedOption::SideBySide: cl.addOption(SideBySideOption); break;
        case SharedOption::Strip: cl.addOption(StripOption); break;
        }
}

Parsed CommandLine::parse(const QStringList& args, Console& c, int minPositional, int maxPositional)
{
    // QCommandLineParser::parse skips the first entry as the program's name, so one is put in
    // front; without it the first real argument would be lost. Unlike process(), it returns on an
    // error instead of ending the program.
    if (!parser_.parse(QStringList{Program} + args)) {
        // Qt's sentence ends with a full stop; the pointer to the help follows it here.
        QString why = parser_.errorText();
        if (why.endsWith(u'.'))
            why.chop(1);
        return {report(c, ExitBadArgument, QStringLiteral("%1: %2 (see %3 %1 --help)").arg(command_, why, Program))};
    }
    // Version and help are answered before the files are counted, so "--help" works without any
    // file. With both given, the version wins.
    if (parser_.isSet(QStringLiteral("version"))) {
        c.out << versionText() << Qt::flush;
        return {ExitOk};
    }
    if (parser_.isSet(QStringLiteral("help"))) {
        c.out << helpText() << Qt::flush;
        return {ExitOk};
    }
    const auto n = parser_.positionalArguments().size();
    if (n < minPositional || n > maxPositional)
        return {report(c, ExitBadArgument,
                       QStringLiteral("%1: expected %2 (see %3 %1 --help)").arg(command_, syntax_, Program))};
    // The loader takes an empty name for "no picture" and succeeds; here it is an unset
    // shell variable or a slip.
    if (parser_.positionalArguments().contains(QString()))
        return {report(c, ExitBadArgument, QStringLiteral("%1: a file name is empty").arg(command_))};
    // An empty exit status tells the caller to go on with its work.
    return {};
}

QString CommandLine::helpText() const
{
    QString text = parser_.helpText();
    // Qt names the executable alone; the command belongs in the usage line.
    static const QRegularExpression usage(QStringLiteral("^Usage: \\S+"));
    // The pattern is anchored at the start and takes one run of non-blank characters, so just the
    // executable's name is replaced and the rest of Qt's usage line stays.
    text.replace(usage, QStringLiteral("Usage: %1 %2").arg(Program, command_));
    return text;
}

QCommandLineOption batchFormatOption(const QString& batchFormats)
{
    // Keeps the name "format", so checkOutput finds it by FormatOption as it does the plain
    // option. "mpo" as batchFormats ends the text with "(default jpg; also mpo)", an empty string
    // with "(default jpg)".
    return {"format",
            FormatOption.description()
                + QStringLiteral(" With --pairs: the outputs' format (default jpg%1).")
                      .arg(batchFormats.isEmpty() ? QString() : QStringLiteral("; also ") + batchFormats),
            "EXT"};
}

bool namesOption(const QStringList& args, const QString& name)
{
    const QString option = QStringLiteral("--") + name;
    // Compares the whole name or the name up to "=": for "right", both "--right" and
    // "--right=a.jpg" match, but "--rights" does not.
    return std::any_of(args.begin(), args.end(),
                       [&](const QString& a) { return a == option || a.startsWith(option + u'='); });
}

bool namesEyes(const QStringList& args)
{
    // One eye is enough: a lone --right counts too, and namedEyeFiles later refuses it for the
    // missing other.
    return namesOption(args, QStringLiteral("right")) || namesOption(args, QStringLiteral("left"));
}

std::optional<ChromaSampling> parseSampling(const QString& text)
{
    QString t = text.trimmed();
    // Dropping the colons makes "4:2:0" and "420" the same text.
    t.remove(u':');
    if (t == QLatin1String("444"))
        return ChromaSampling::S444;
    if (t == QLatin1String("422"))
        return ChromaSampling::S422;
    if (t == QLatin1String("420"))
        return ChromaSampling::S420;
    return std::nullopt;
}

std::optional<StereoWindow> parseWindow(const QString& text)
{
    const QString v = text.trimmed().toLower();
    if (v == QLatin1String("near"))
        return StereoWindow::Near;
    if (v == QLatin1String("plane"))
        return StereoWindow::Plane;
    if (v == QLatin1String("none"))
        return StereoWindow::None;
    // Nothing means an unknown word; it is not StereoWindow::None, which is the valid answer to
    // "none".
    return std::nullopt;
}

std::optional<std::pair<int, int>> parseOffset(const QString& text)
{
    // At most six digits each, so toInt cannot overflow below. Signs and blanks around the numbers
    // are optional: " +12, -3 " gives 12 and -3.
    static const QRegularExpression form(QStringLiteral("^\\s*([+-]?\\d{1,6})\\s*,\\s*([+-]?\\d{1,6})\\s*$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int dx = m.captured(1).toInt();
    const int dy = m.captured(2).toInt();
    // The limit is 32767 both ways, the same as in estimateOffset. "40000,0" fits the pattern but
    // is refused here, and so is -32768.
    constexpr int Limit = std::numeric_limits<std::int16_t>::max();
    if (std::abs(dx) > Limit || std::abs(dy) > Limit)
        return std::nullopt;
    return std::pair{dx, dy};
}

std::optional<int> parseSamplingOption(CommandLine& cl, Console& c, ChromaSampling& sampling)
{
    // When the option is not given, this is the default set by samplingOption, so the command must
    // have registered one of the two sampling variants.
    const QString text = cl.parser().value(QStringLiteral("sampling"));
    const auto v = parseSampling(text);
    if (!v)
        return report(c, ExitBadArgument,
                      QStringLiteral("%1: --sampling must be 444, 422 or 420, not '%2'").arg(cl.command(), text));
    sampling = *v;
    return std::nullopt;
}

std::optional<int> parseAlign(CommandLine& cl, Console& c, std::optional<StereoWindow>& align)
{
    const QString a = cl.parser().value(AlignOption).trimmed().toLower();
    if (a != QLatin1String("auto") && a != QLatin1String("none"))
        return report(c, ExitBadArgument,
                      QStringLiteral("%1: --align must be auto or none, not '%2'")
                          .arg(cl.command(), cl.parser().value(AlignOption)));
    // Checked even without alignment, so a misspelt window is reported first; the default "near"
    // passes.
    const auto w = parseWindow(cl.parser().value(WindowOption));
    if (!w)
        return report(c, ExitBadArgument,
                      QStringLiteral("%1: --window must be near, plane or none, not '%2'")
                          .arg(cl.command(), cl.parser().value(WindowOption)));
    // isSet is true only for an option the user gave, so the default window does not trigger this
    // refusal.
    if (a != QLatin1String("auto") && cl.parser().isSet(WindowOption))
        return report(c, ExitBadArgument,
                      QStringLiteral("%1: --window places aligned eyes: give --align auto with it").arg(cl.command()));
    // align is written only for auto. For none it keeps what the caller passed in, which must
    // therefore start empty.
    if (a == QLatin1String("auto"))
        align = *w;
    return std::nullopt;
}

std::optional<int> parseQuality(CommandLine& cl, Console& c, int& quality)
{
    bool ok = false;
    // quality is written before the check, so after a refusal it may hold a rejected number such
    // as 101, or 0 for text that is no whole number.
    quality = cl.parser().value(QualityOption).toInt(&ok);
    if (!ok || quality < 0 || quality > 100)
        return report(c, ExitBadArgument,
                      QStringLiteral("%1: --quality must be a whole number from 0 to 100, not '%2'")
                          .arg(cl.command(), cl.parser().value(QualityOption)));
    return std::nullopt;
}

std::optional<int> parseLayout(CommandLine& cl, Console& c, std::optional<SideBySide>& layout)
{
    // The option has no default value because the usual layout depends on the kind of file. Not
    // given, it leaves layout as the caller set it.
    if (!cl.parser().isSet(SideBySideOption))
        return std::nullopt;
    const QString v = cl.parser().value(SideBySideOption).toLower();
    if (v == QLatin1String("parallel"))
        layout = SideBySide::Parallel;
    else if (v == QLatin1String("cross"))
        layout = SideBySide::Cross;
    else
        return report(c, ExitBadArgument,
                      QStringLiteral("%1: --side-by-side must be parallel or cross, not '%2'")
                          .arg(cl.command(), cl.parser().value(SideBySideOption)));
    return std::nullopt;
}

std::optional<int> positiveOption(CommandLine& cl, Console& c, const QString& name, int& value)
{
    // Zero stands for "not given", which is why a 0 typed by the user is refused below along with
    // negative numbers.
    value = 0;
    if (!cl.parser().isSet(name))
        return std::nullopt;
    bool ok = false;
    value = cl.parser().value(name).toInt(&ok);
    if (!ok || value < 1)
        return report(c, ExitBadArgument,
                      QStringLiteral("%1: --%2 must be a whole number of 1 or more").arg(cl.command(), name));
    return std::nullopt;
}

std::optional<int> eyeFiles(CommandLine& cl, Console& c, QStringList& files)
{
    // Settles the names first, so the test below covers "- -" and "--right - --left -" alike.
    if (auto r = namedEyeFiles(cl, c, files))
        return r;
    // Standard input holds one file.
    if (files.count(QStringLiteral("-")) > 1)
        return report(c, ExitBadArgument,
                      QStringLiteral("%1: both eyes cannot come from standard input; give one of them as a "
                                     "file, or both in one stereo file (MPO or side by side) as -")
                          .arg(cl.command()));
    return std::nullopt;
}

std::optional<int> checkOutput(CommandLine& cl, const QString& path, Console& c, OutputFormat& format, bool stereoFiles)
{
    const QString& command = cl.command();
    const bool standardOutput = isStandardOutput(path);
    // Standard output has no extension to judge, so it starts as Unknown and relies on --format.
    const OutputFormat byName = standardOutput ? OutputFormat::Unknown : outputFormatFor(path);
    format = byName;
    if (cl.offers(QStringLiteral("format")) && cl.parser().isSet(FormatOption)) {
        const QString name = cl.parser().value(FormatOption);
        format = outputFormatNamed(name);
        if (format == OutputFormat::Unknown)
            return report(
                c, ExitBadArgument,
                QStringLiteral("%1: --format must be %2, not '%3'").arg(command, outputFormatValuesText(), name));
        // Only a known extension can contradict: "a.jpg" with --format png is refused, while a
        // name whose extension says nothing takes the named format.
        if (byName != OutputFormat::Unknown && byName != format)
            return report(c, ExitBadArgument,
                          QStringLiteral("%1: --format %2 contradicts the extension of '%3'; give one of them "
                                         "or make them agree")
                              .arg(command, name, path));
    }
    if (format == OutputFormat::Unknown && standardOutput)
        return report(c, ExitBadArgument,
                      QStringLiteral("%1: writing to standard output (-o -) needs --format %2")
                          .arg(command, outputFormatValuesText()));
    // With stereoFiles set, format may still be Unknown when this function succeeds, and the
    // caller has to settle it from the path.
    if (format == OutputFormat::Unknown && !stereoFiles)
        return report(c, ExitBadArgument,
                      QStringLiteral("%1: cannot write '%2': the output's extension must be %3, or "
                                     "--format must name the format")
                          .arg(command, path, outputFormatsText()));
    // There is no path on disk to examine, so the check below would make no sense for "-".
    if (standardOutput)
        return std::nullopt;
    // Comes last, so mistakes in the arguments are told before trouble with the disk, which has an
    // exit status of its own.
    if (const QString problem = outputPathProblem(path); !problem.isEmpty())
        return report(c, ExitFileProblem, reason::saveRefusal(path, problem));
    return std::nullopt;
}

std::optional<int> oneOutput(CommandLine& cl, Console& c, QString& path, OutputFormat& format, bool stereoFiles)
{
    const QStringList outs = cl.parser().values(OutputOption);
    // A missing -o gives no values and a repeated one gives two or more; both end here.
    if (outs.size() != 1)
        return report(c, ExitBadArgument, QStringLiteral("%1: give one output: -o FILE").arg(cl.command()));
    // Set before the check, so path holds the name even when checkOutput refuses it.
    path = outs[0];
    return checkOutput(cl, path, c, format, stereoFiles);
}

} // namespace duo::cli
