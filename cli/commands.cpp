#include "cli/commands.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <thread>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "cli/anaglyph_methods.h"
#include "cli/batch.h"
#include "cli/offset.h"
#include "platform/pairing.h"
#include "cli/picture_io.h"
#include "cli/standard_streams.h"
#include "cli/stereo_pair.h"
#include "image_fun/image_fun.h"
#include "image_fun/pair.h"
#include "platform/outputfile.h"
#include "platform/surface.h"
#include "platform/work_pool.h"

namespace duo::cli {

namespace {

const QString Program = QStringLiteral("duoscope-cli");

QString versionText()
{
    return QStringLiteral("%1 %2\n").arg(Program, QCoreApplication::applicationVersion());
}

int report(Console& c, int status, QString message)
{
    message.replace(u'\n', u' ');
    c.err << Program << ": " << message << '\n' << Qt::flush;
    return status;
}

// A parse that did not end in work to do: the exit status to return.
struct Parsed {
    std::optional<int> exit;
};

// The options every command shares, the parse, --help and the check of the positional count.
class CommandLine {
public:
    CommandLine(QString command, QString description, QString positionalSyntax)
        : command_(std::move(command)), syntax_(std::move(positionalSyntax))
    {
        parser_.setApplicationDescription(description);
        parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser_.addHelpOption();
        // Not Qt's addVersionOption: its -v is taken to mean "verbose" by users of such tools.
        parser_.addOption(QCommandLineOption({"V", "version"}, QStringLiteral("Displays version information.")));
    }
    QCommandLineParser& parser() { return parser_; }
    void addOption(const QCommandLineOption& o) { parser_.addOption(o); }
    void addPositional(const QString& name, const QString& text) { parser_.addPositionalArgument(name, text); }

    // args: the command's own arguments (after the command's name).
    Parsed parse(const QStringList& args, Console& c, int minPositional, int maxPositional)
    {
        if (!parser_.parse(QStringList{Program} + args)) {
            // Qt's sentence ends with a full stop; the pointer to the help follows it here.
            QString why = parser_.errorText();
            if (why.endsWith(u'.'))
                why.chop(1);
            return {report(c, ExitBadArgument, QStringLiteral("%1: %2 (see %3 %1 --help)").arg(command_, why, Program))};
        }
        if (parser_.isSet(QStringLiteral("version"))) {
            c.out << versionText() << Qt::flush;
            return {ExitOk};
        }
        // --help-all is the help Qt offers with --help; a QCoreApplication has no options of
        // Qt's own to add to it.
        if (parser_.isSet(QStringLiteral("help")) || parser_.isSet(QStringLiteral("help-all"))) {
            c.out << helpText() << Qt::flush;
            return {ExitOk};
        }
        const auto n = parser_.positionalArguments().size();
        if (n < minPositional || n > maxPositional)
            return {report(c, ExitBadArgument, QStringLiteral("%1: expected %2 (see %3 %1 --help)").arg(command_, syntax_, Program))};
        // The loader takes an empty name for "no picture" and succeeds; here it is an unset
        // shell variable or a slip.
        if (parser_.positionalArguments().contains(QString()))
            return {report(c, ExitBadArgument, QStringLiteral("%1: a file name is empty").arg(command_))};
        return {};
    }
    [[nodiscard]] QString helpText() const
    {
        QString text = parser_.helpText();
        // Qt names the executable alone; the command belongs in the usage line.
        static const QRegularExpression usage(QStringLiteral("^Usage: \\S+"));
        text.replace(usage, QStringLiteral("Usage: %1 %2").arg(Program, command_));
        return text;
    }
    [[nodiscard]] const QString& command() const { return command_; }

private:
    QString command_;
    QString syntax_;
    QCommandLineParser parser_;
};

const QCommandLineOption OutputOption({"o", "output"},
                                      "Write to FILE (its extension picks BMP, PNG or JPEG); - writes standard output, "
                                      "with --format.",
                                      "FILE");
const QCommandLineOption
    FormatOption("format",
                 "The output's format, bmp, png or jpg: needed for standard output (-o -) and for a "
                 "name without such an extension; with one, the two must agree.",
                 "EXT");
// The end of an input's help.
const QString StdinNote = QStringLiteral(" (- for standard input).");
const QCommandLineOption QualityOption("quality", "JPEG quality, 0 to 100 (default 90).", "Q", "90");
const QCommandLineOption SideBySideOption("side-by-side",
                                          "Which half of a side-by-side picture is which eye: parallel (left eye on the left; the "
                                          "default) or cross (left eye on the right; the default for .jps files).",
                                          "LAYOUT");

const QCommandLineOption RightOption("right", "The right eye's picture, named instead of given as RIGHT.", "FILE");
const QCommandLineOption LeftOption("left", "The left eye's picture, named instead of given as LEFT.", "FILE");

// Whether args name an option, as --name VALUE or --name=VALUE, before the parse (which
// needs to know how many files to expect).
bool namesOption(const QStringList& args, const QString& name)
{
    const QString option = QStringLiteral("--") + name;
    return std::any_of(args.begin(), args.end(),
                       [&](const QString& a) { return a == option || a.startsWith(option + u'='); });
}

bool namesEyes(const QStringList& args)
{
    return namesOption(args, QStringLiteral("right")) || namesOption(args, QStringLiteral("left"));
}

// RIGHT LEFT, or one stereo file; or the eyes named with --right and --left.
void addPairPositionals(CommandLine& cl)
{
    cl.addPositional(
        QStringLiteral("RIGHT"),
        QStringLiteral("The right eye's picture, or a stereo file (MPO, .jps or side by side; - for standard "
                       "input, where side by side is parallel unless --side-by-side says otherwise)."));
    cl.addPositional(QStringLiteral("[LEFT]"), QStringLiteral("The left eye's picture") + StdinNote);
    cl.addOption(RightOption);
    cl.addOption(LeftOption);
}

// The files of the eyes: --right and --left where named, else the positional files. Files
// whose names say the other eye than their place ("x_left.jpg x_right.jpg", by the name
// rules of --pairs) are refused rather than made into a picture with its depth inverted.
std::optional<int> namedEyeFiles(CommandLine& cl, Console& c, QStringList& files)
{
    QCommandLineParser& p = cl.parser();
    if (p.isSet(RightOption) || p.isSet(LeftOption)) {
        if (!p.isSet(RightOption) || !p.isSet(LeftOption) || p.values(RightOption).size() > 1 || p.values(LeftOption).size() > 1)
            return report(c, ExitBadArgument, QStringLiteral("%1: name both eyes once: --right FILE --left FILE").arg(cl.command()));
        if (!p.positionalArguments().isEmpty())
            return report(c, ExitBadArgument, QStringLiteral("%1: give the eyes either as RIGHT LEFT or with --right and --left, not both")
                                                  .arg(cl.command()));
        files = {p.value(RightOption), p.value(LeftOption)};
        if (files.contains(QString()))
            return report(c, ExitBadArgument, QStringLiteral("%1: a file name is empty").arg(cl.command()));
        return std::nullopt;
    }
    files = p.positionalArguments();
    if (files.size() == 2 && namesSayEyesSwapped(files[0], files[1]))
        return report(c, ExitBadArgument,
                      QStringLiteral("%1: '%2' is given as the right eye and '%3' as the left one, but their names say the "
                                     "other way round; give them as RIGHT LEFT in that order, or name them with "
                                     "--right FILE --left FILE")
                          .arg(cl.command(), files[0], files[1]));
    return std::nullopt;
}

std::optional<int> eyeFiles(CommandLine& cl, Console& c, QStringList& files)
{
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

std::optional<int> parseQuality(CommandLine& cl, Console& c, int& quality)
{
    bool ok = false;
    quality = cl.parser().value(QualityOption).toInt(&ok);
    if (!ok || quality < 0 || quality > 100)
        return report(c, ExitBadArgument, QStringLiteral("%1: --quality must be a whole number from 0 to 100, not '%2'")
                                              .arg(cl.command(), cl.parser().value(QualityOption)));
    return std::nullopt;
}

std::optional<int> parseLayout(CommandLine& cl, Console& c, std::optional<SideBySide>& layout)
{
    if (!cl.parser().isSet(SideBySideOption))
        return std::nullopt;
    const QString v = cl.parser().value(SideBySideOption).toLower();
    if (v == QLatin1String("parallel"))
        layout = SideBySide::Parallel;
    else if (v == QLatin1String("cross"))
        layout = SideBySide::Cross;
    else
        return report(c, ExitBadArgument, QStringLiteral("%1: --side-by-side must be parallel or cross, not '%2'")
                                              .arg(cl.command(), cl.parser().value(SideBySideOption)));
    return std::nullopt;
}

// Output names are checked before anything is read, so that a typing slip costs nothing.
// format is the output's: --format where given, else its extension's. A --format that
// contradicts the extension is refused rather than giving a PNG named ".jpg"; standard
// output ("-") has no extension and needs --format.
std::optional<int> checkOutput(CommandLine& cl, const QString& path, Console& c, OutputFormat& format)
{
    const QString& command = cl.command();
    const bool standardOutput = isStandardStream(path);
    const OutputFormat byName = standardOutput ? OutputFormat::Unknown : outputFormatFor(path);
    format = byName;
    if (cl.parser().isSet(FormatOption)) {
        const QString name = cl.parser().value(FormatOption);
        format = outputFormatFor(QStringLiteral("x.") + name);
        if (format == OutputFormat::Unknown)
            return report(c, ExitBadArgument,
                          QStringLiteral("%1: --format must be bmp, png or jpg, not '%2'").arg(command, name));
        if (byName != OutputFormat::Unknown && byName != format)
            return report(c, ExitBadArgument,
                          QStringLiteral("%1: --format %2 contradicts the extension of '%3'; give one of them "
                                         "or make them agree")
                              .arg(command, name, path));
    }
    if (format == OutputFormat::Unknown && standardOutput)
        return report(
            c, ExitBadArgument,
            QStringLiteral("%1: writing to standard output (-o -) needs --format bmp, png or jpg").arg(command));
    if (format == OutputFormat::Unknown)
        return report(c, ExitBadArgument,
                      QStringLiteral("%1: cannot write '%2': the output's extension must be %3, or "
                                     "--format must name the format")
                          .arg(command, path, outputFormatsText()));
    if (standardOutput)
        return std::nullopt;
    if (const QString problem = outputPathProblem(path); !problem.isEmpty())
        return report(
            c, ExitFileProblem,
            QStringLiteral("Cannot save the picture to %1: %2.").arg(QDir::toNativeSeparators(path), problem));
    return std::nullopt;
}

// The files a command reads, by identity: an output that is one of them would replace a
// picture the command still stands on, whatever name it is given (the same name, a hard
// link, a symbolic link). One check for every command and for each output of a batch.
class OwnPictures {
public:
    OwnPictures() = default;
    explicit OwnPictures(const QStringList& inputs)
    {
        for (const QString& i : inputs)
            add(i);
    }
    void add(const QString& input)
    {
        // Standard input is read whole before anything is written.
        if (isStandardStream(input))
            return;
        if (const auto id = fileIdentity(input))
            ids_.append(*id);
    }
    // The sentence refusing output, or empty. A file that does not exist yet is no input.
    [[nodiscard]] QString refusal(const QString& output) const
    {
        const auto id = isStandardStream(output) ? std::nullopt : fileIdentity(output);
        if (!id || !ids_.contains(*id))
            return {};
        return QStringLiteral("Cannot save the picture to %1: it is one of the command's own pictures.")
            .arg(QDir::toNativeSeparators(output));
    }

private:
    QList<FileIdentity> ids_;
};

// Refuses, before anything is read, an output that is one of the command's inputs.
std::optional<int> checkOwnPictures(const QStringList& inputs, const QStringList& outputs, Console& c)
{
    const OwnPictures own(inputs);
    for (const QString& o : outputs)
        if (const QString e = own.refusal(o); !e.isEmpty())
            return report(c, ExitBadArgument, e);
    return std::nullopt;
}

// "DX,DY" with both in the range of the window's offsets.
std::optional<std::pair<int, int>> parseOffset(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\s*([+-]?\\d{1,6})\\s*,\\s*([+-]?\\d{1,6})\\s*$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int dx = m.captured(1).toInt();
    const int dy = m.captured(2).toInt();
    constexpr int Limit = std::numeric_limits<std::int16_t>::max();
    if (std::abs(dx) > Limit || std::abs(dy) > Limit)
        return std::nullopt;
    return std::pair{dx, dy};
}

EyePair readSources(const QStringList& positional, const std::optional<SideBySide>& layout)
{
    if (positional.size() == 2)
        return readEyes(positional[0], positional[1]);
    return readPairFile(positional[0], layout ? &*layout : nullptr);
}

// What the anaglyph command does to one pair, for one output and for a batch alike.
// What to do with eyes of different sizes.
enum class Fit { Refuse, Crop, Scale };

struct AnaglyphSettings {
    AnaglyphOptions options;
    // The offset as the user gives it, for every glasses choice: the left picture is read at
    // x + dx, y + dy against the right one (what the offset command prints).
    int dx = 0;
    int dy = 0;
    bool autoOffset = false;
    // The frame of the window's Render, with the band where only one eye has pixels; by
    // default the output is cut to the area both eyes cover.
    bool keepFrame = false;
    Fit fit = Fit::Refuse;
    int quality = 90;
    OutputFormat format = OutputFormat::Unknown; // Unknown: by the output's extension
};

struct Outcome {
    int status = ExitOk;
    QString message;
};

// The two eyes brought to one size as --fit says: the left eye scaled to the right's size, or
// both cut to the size they share around their centres. Empty pictures when memory ran out.
EyePair fitEyes(const EyePair& eyes, Fit fit)
{
    EyePair out = eyes;
    if (fit == Fit::Scale) {
        out.left = Picture(eyes.left.image().scaled(eyes.right.width(), eyes.right.height(), Qt::IgnoreAspectRatio,
                                                    Qt::SmoothTransformation));
    } else {
        const int w = std::min(eyes.right.width(), eyes.left.width());
        const int h = std::min(eyes.right.height(), eyes.left.height());
        auto centre = [&](const Picture& p) {
            return Picture(p.image().copy((p.width() - w) / 2, (p.height() - h) / 2, w, h));
        };
        out.right = centre(eyes.right);
        out.left = centre(eyes.left);
    }
    return out;
}

Outcome makeAnaglyph(const EyePair& given, AnaglyphSettings s, const QString& outPath)
{
    const bool sameSize = given.right.width() == given.left.width() && given.right.height() == given.left.height();
    if (!sameSize && s.fit == Fit::Refuse)
        return {ExitBadArgument,
                QStringLiteral("Cannot make the anaglyph: the eyes differ in size (right %1 x %2, left %3 x %4); "
                               "--fit crop or --fit scale says what to do")
                    .arg(given.right.width())
                    .arg(given.right.height())
                    .arg(given.left.width())
                    .arg(given.left.height())};
    const EyePair eyes = sameSize ? given : fitEyes(given, s.fit);
    if (eyes.right.isEmpty() || eyes.left.isEmpty())
        return {ExitFileProblem, QStringLiteral("Cannot make the anaglyph: there is not enough memory for it.")};
    if (s.autoOffset) {
        const OffsetEstimate e = estimateOffset(eyes.right, eyes.left);
        if (!e.ok())
            return {ExitFileProblem, QStringLiteral("Cannot estimate the offset: %1.").arg(e.error)};
        s.dx = e.dx;
        s.dy = e.dy;
    }
    if (const QString p = offsetProblem(eyes.right, s.dx, s.dy); !p.isEmpty())
        return {ExitBadArgument, QStringLiteral("Cannot make the anaglyph: %1.").arg(p)};
    // The renderer shifts the second lens's eye: the left one for glasses whose first lens is
    // over the right eye, else the right one, the other way.
    const int sign = s.options.glasses.firstLensLeft ? -1 : 1;
    s.options.dx = std::int16_t(sign * s.dx);
    s.options.dy = std::int16_t(sign * s.dy);
    Picture anaglyph = renderAnaglyph(eyes.right, eyes.left, s.options);
    if (!anaglyph.isEmpty() && !s.keepFrame) {
        const QRect both = bothEyesArea(eyes.right, eyes.left, s.options);
        if (both != anaglyph.image().rect())
            anaglyph = both.isEmpty() ? Picture() : Picture(anaglyph.image().copy(both));
    }
    if (anaglyph.isEmpty())
        return {ExitFileProblem, QStringLiteral("Cannot make the anaglyph: there is not enough memory for it.")};
    if (const QString e = writePicture(anaglyph, outPath, s.quality, s.format); !e.isEmpty())
        return {ExitFileProblem, e};
    return {};
}

// The peak memory of one pair, from the sizes in the files' headers (a picture whose size
// the header does not tell counts as 24 megapixels): the decoded eyes at 4 bytes a pixel,
// the output (one eye's size) and the encoded files and writer's buffers, about 8 bytes for
// each pixel of the two eyes together.
std::int64_t pairCost(const QString& right, const QString& left)
{
    auto pixels = [&](const QString& path) -> std::int64_t {
        const QSize s = pictureSize(path);
        return s.isValid() ? std::int64_t(s.width()) * s.height() : 24'000'000;
    };
    // A single stereo file holds both eyes.
    const std::int64_t px = left.isEmpty() ? 2 * pixels(right) : pixels(right) + pixels(left);
    return px * 8;
}

// "K/N" with 1 <= K <= N: the part of a batch to do.
std::optional<std::pair<int, int>> parseShard(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,6})\\s*/\\s*(\\d{1,6})\\s*$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int k = m.captured(1).toInt(), n = m.captured(2).toInt();
    if (k < 1 || n < 1 || k > n)
        return std::nullopt;
    return std::pair{k, n};
}

// A whole number of 1 or more for option name, or 0 when it is not given.
std::optional<int> positiveOption(CommandLine& cl, Console& c, const QString& name, int& value)
{
    value = 0;
    if (!cl.parser().isSet(name))
        return std::nullopt;
    bool ok = false;
    value = cl.parser().value(name).toInt(&ok);
    if (!ok || value < 1)
        return report(c, ExitBadArgument, QStringLiteral("%1: --%2 must be a whole number of 1 or more").arg(cl.command(), name));
    return std::nullopt;
}

int runBatchCommand(CommandLine& cl, Console& c, const AnaglyphSettings& settings, const std::optional<SideBySide>& layout)
{
    QCommandLineParser& p = cl.parser();
    const bool twoFolders = p.isSet(QStringLiteral("pairs-right")) || p.isSet(QStringLiteral("pairs-left"));
    if (twoFolders && (p.isSet(QStringLiteral("pairs")) || !p.isSet(QStringLiteral("pairs-right")) || !p.isSet(QStringLiteral("pairs-left"))))
        return report(c, ExitBadArgument,
                      QStringLiteral("anaglyph: give one folder of pairs (--pairs DIR) or two of eyes (--pairs-right DIR --pairs-left DIR)"));
    const QStringList outs = p.values(OutputOption);
    if (outs.size() != 1)
        return report(c, ExitBadArgument, QStringLiteral("anaglyph: --pairs needs one output folder: -o OUTDIR"));
    if (isStandardStream(outs[0]))
        return report(c, ExitBadArgument,
                      QStringLiteral("anaglyph: --pairs writes into a folder, not to standard output"));
    const QString format = p.value(QStringLiteral("format")).toLower();
    if (outputFormatFor(QStringLiteral("x.") + format) == OutputFormat::Unknown)
        return report(c, ExitBadArgument, QStringLiteral("anaglyph: --format must be bmp, png or jpg, not '%1'").arg(format));
    int jobs = 0, threads = 0;
    if (auto r = positiveOption(cl, c, QStringLiteral("jobs"), jobs))
        return *r;
    if (auto r = positiveOption(cl, c, QStringLiteral("threads"), threads))
        return *r;
    std::optional<std::pair<int, int>> shard;
    if (p.isSet(QStringLiteral("shard"))) {
        shard = parseShard(p.value(QStringLiteral("shard")));
        if (!shard)
            return report(c, ExitBadArgument, QStringLiteral("anaglyph: --shard must be K/N with 1 <= K <= N, not '%1'")
                                                  .arg(p.value(QStringLiteral("shard"))));
    }
    if (p.isSet(QStringLiteral("quiet")) && p.isSet(QStringLiteral("verbose")))
        return report(c, ExitBadArgument, QStringLiteral("anaglyph: -q and -v exclude each other"));
    const Verbosity verbosity = p.isSet(QStringLiteral("quiet"))     ? Verbosity::Quiet
                                : p.isSet(QStringLiteral("verbose")) ? Verbosity::Verbose
                                                                     : Verbosity::Progress;
    const QString rightFolder = twoFolders ? p.value(QStringLiteral("pairs-right")) : p.value(QStringLiteral("pairs"));
    const QString leftFolder = twoFolders ? p.value(QStringLiteral("pairs-left")) : rightFolder;
    for (const QString& folder : {rightFolder, leftFolder})
        if (!QFileInfo(folder).isDir())
            return report(c, ExitFileProblem, QStringLiteral("Cannot read the folder %1: it does not exist or is no folder.")
                                                  .arg(QDir::toNativeSeparators(folder)));
    const QDir inRight(rightFolder), inLeft(leftFolder);
    // Unreadable files too: each is then told as its pair's failure instead of vanishing
    // with its partner.
    Pairing pairing = twoFolders ? pairAcrossFolders(inRight.entryList(QDir::Files), inLeft.entryList(QDir::Files))
                                 : pairFiles(inRight.entryList(QDir::Files));
    if (pairing.jobs.isEmpty() && pairing.problems.isEmpty())
        return report(c, ExitFileProblem, QStringLiteral("no stereo pairs were found in %1").arg(QDir::toNativeSeparators(rightFolder)));
    if (shard)
        pairing = shardOf(pairing, shard->first - 1, shard->second);
    const QString outDir = outs[0];
    if (const QString why = makeFolder(outDir); !why.isEmpty())
        return report(
            c, ExitFileProblem,
            QStringLiteral("Cannot make the output folder %1: %2.").arg(QDir::toNativeSeparators(outDir), why));
    auto outputOf = [&](const PairJob& j) { return QDir(outDir).filePath(j.name + u'.' + format); };
    auto rightOf = [&](const PairJob& j) { return inRight.filePath(j.right); };
    auto leftOf = [&](const PairJob& j) { return inLeft.filePath(j.left); };

    // Pairs whose output is there already, left as they are.
    int skipped = 0;
    if (p.isSet(QStringLiteral("skip-existing"))) {
        QList<PairJob> todo;
        for (const PairJob& j : pairing.jobs) {
            if (QFileInfo::exists(outputOf(j)))
                ++skipped;
            else
                todo.append(j);
        }
        pairing.jobs = todo;
    }

    // With the outputs written into the folder read, an output must never replace a picture
    // of the batch.
    OwnPictures inputs;
    for (const PairJob& j : pairing.jobs) {
        inputs.add(rightOf(j));
        if (!j.singleFile())
            inputs.add(leftOf(j));
    }
    BatchLimits limits = machineLimits(jobs);
    // Each pair's own passes may use threads too; together they stay within the cores.
    const int running = std::clamp(limits.workers, 1, std::max(1, int(pairing.jobs.size())));
    SetPixelThreads(threads > 0 ? threads : std::max(1, usableCpus() / running));

    const BatchResult result = runBatch(
        pairing.jobs, limits,
        [&](const PairJob& j) { return j.singleFile() ? pairCost(rightOf(j), {}) : pairCost(rightOf(j), leftOf(j)); },
        [&](const PairJob& j) {
            const QString out = outputOf(j);
            if (QString refusal = inputs.refusal(out); !refusal.isEmpty())
                return refusal;
            const EyePair eyes = j.singleFile() ? readPairFile(rightOf(j), layout ? &*layout : nullptr)
                                                : readEyes(rightOf(j), leftOf(j));
            if (!eyes.ok())
                return eyes.error;
            return makeAnaglyph(eyes, settings, out).message;
        },
        c.err, c.errIsTerminal, verbosity);
    SetPixelThreads(0);

    // The pairs counted here are those the progress counted; files that make no pair are
    // told after them.
    const int total = int(pairing.jobs.size());
    const int failures = int(result.failures.size());
    const int unpaired = int(pairing.problems.size());
    if (failures == 0 && unpaired == 0) {
        if (verbosity != Verbosity::Quiet) {
            c.err << Program << ": " << result.done << " of " << total << " pairs done";
            if (skipped > 0)
                c.err << "; " << skipped << " skipped, their outputs exist";
            c.err << '\n' << Qt::flush;
        }
        return ExitOk;
    }
    c.err << Program << ": " << result.done << " of " << total << " pairs done";
    if (skipped > 0)
        c.err << "; " << skipped << " skipped, their outputs exist";
    if (failures > 0)
        c.err << "; " << failures << " failed";
    if (unpaired > 0)
        c.err << "; " << unpaired << (unpaired == 1 ? " file makes" : " files make") << " no pair";
    c.err << ":\n";
    for (const BatchFailure& f : result.failures)
        c.err << "  " << f.name << ": " << f.reason << '\n';
    for (const PairingProblem& pp : pairing.problems)
        c.err << "  " << pp.file << ": " << pp.reason << '\n';
    c.err << Qt::flush;
    return ExitFileProblem;
}

int cmdAnaglyph(const QStringList& args, Console& c)
{
    CommandLine cl(QStringLiteral("anaglyph"),
                   QStringLiteral("Makes an anaglyph of a stereo pair: from a right and a left picture, from one camera "
                                  "stereo file (MPO) or side-by-side picture, or from every pair in a folder (--pairs)."),
                   QStringLiteral("RIGHT LEFT, or one PAIR file"));
    addPairPositionals(cl);
    cl.addOption(OutputOption);
    cl.addOption({"offset",
                  "How far the left picture is shifted against the right one: DX,DY in pixels, the left picture read "
                  "at x + DX, y + DY, with any glasses (default 0,0; the value the offset command prints), or auto "
                  "to have it estimated.",
                  "DX,DY|auto", "0,0"});
    cl.addOption({"glasses",
                  "The lenses, the left eye's first: red-cyan (red lens over the left eye, cyan over the right; the "
                  "default, the glasses most people have), cyan-red (red over the right eye; the main window's "
                  "default Blue/Red), green-magenta (green over the left eye), magenta-green (green over the "
                  "right eye), amber-blue (amber over the left eye) or blue-amber (amber over the right eye); "
                  "red-blue and blue-red name red-cyan and cyan-red.",
                  "TYPE", "red-cyan"});
    cl.addOption({"keep-frame",
                  "Keep the main window's frame, with the band where only one eye has pixels, instead of cutting "
                  "the output to the area both eyes cover."});
    cl.addOption({"fit",
                  "Eyes of different sizes: crop (both cut to the size they share, around their centres) or scale "
                  "(the left picture scaled to the right one's size); without it they are refused.",
                  "crop|scale"});
    cl.addOption({"method",
                  "channels (the main window's Render; the default), half-colour, grey or dubois (least-squares "
                  "projection).",
                  "METHOD", "channels"});
    cl.addOption({"gamma-correct", "Do the projection in linear light (half-colour, grey, dubois)."});
    cl.addOption(QualityOption);
    cl.addOption(SideBySideOption);
    cl.addOption({"pairs", "Make an anaglyph of every stereo pair in DIR, into the folder given by -o.", "DIR"});
    cl.addOption({"pairs-right", "With --pairs-left: the right eyes' folder of a twin-camera rig; its files pair with the "
                                 "left folder's by name, or by the camera's number in the name.",
                  "DIR"});
    cl.addOption({"pairs-left", "With --pairs-right: the left eyes' folder.", "DIR"});
    cl.addOption({"format",
                  "The output's format, bmp, png or jpg: needed for standard output (-o -) and for a name without such "
                  "an extension, with which it must agree otherwise; with --pairs, the outputs' format (default jpg).",
                  "EXT", "jpg"});
    cl.addOption({"jobs", "With --pairs: at most N pairs at a time (default: one per processor this process may use, as "
                          "memory allows).",
                  "N"});
    cl.addOption({"threads", "Threads for one pair's passes (default: the processors this process may use, shared among the "
                             "pairs of a batch).",
                  "N"});
    cl.addOption({"shard", "With --pairs: do only the K-th of N parts of the folder's pairs (by sorted pair name), so that N "
                           "machines or jobs share one folder with no coordination.",
                  "K/N"});
    cl.addOption({"skip-existing", "With --pairs: leave the pairs whose output exists already."});
    cl.addOption({{"q", "quiet"}, "With --pairs: no progress, and no summary when every pair was done."});
    cl.addOption({{"v", "verbose"}, "With --pairs: one line per pair with its time."});

    const bool batch = namesOption(args, QStringLiteral("pairs")) || namesOption(args, QStringLiteral("pairs-right"))
                       || namesOption(args, QStringLiteral("pairs-left"));
    const bool named = namesEyes(args);
    if (const Parsed p = cl.parse(args, c, batch || named ? 0 : 1, batch ? 0 : 2); p.exit)
        return *p.exit;
    QCommandLineParser& p = cl.parser();

    AnaglyphSettings s;
    if (auto r = parseQuality(cl, c, s.quality))
        return *r;
    const auto glasses = parseGlasses(p.value(QStringLiteral("glasses")));
    if (!glasses)
        return report(c, ExitBadArgument, QStringLiteral("anaglyph: unknown --glasses '%1' (red-cyan, cyan-red, green-magenta, "
                                                         "magenta-green, amber-blue or blue-amber)")
                                              .arg(p.value(QStringLiteral("glasses"))));
    s.options.glasses = *glasses;
    const auto method = parseMethod(p.value(QStringLiteral("method")));
    if (!method)
        return report(c, ExitBadArgument, QStringLiteral("anaglyph: unknown --method '%1' (channels, half-colour, grey or dubois)")
                                              .arg(p.value(QStringLiteral("method"))));
    s.options.method = *method;
    s.options.gammaCorrect = p.isSet(QStringLiteral("gamma-correct"));
    const QString offsetText = p.value(QStringLiteral("offset"));
    if (offsetText.trimmed().compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
        s.autoOffset = true;
    } else if (const auto o = parseOffset(offsetText)) {
        s.dx = o->first;
        s.dy = o->second;
    } else {
        return report(c, ExitBadArgument,
                      QStringLiteral("anaglyph: --offset must be DX,DY (whole numbers from -32767 to 32767) or auto, not '%1'").arg(offsetText));
    }
    s.keepFrame = p.isSet(QStringLiteral("keep-frame"));
    if (p.isSet(QStringLiteral("fit"))) {
        const QString fit = p.value(QStringLiteral("fit")).toLower();
        if (fit == QLatin1String("crop"))
            s.fit = Fit::Crop;
        else if (fit == QLatin1String("scale"))
            s.fit = Fit::Scale;
        else
            return report(c, ExitBadArgument, QStringLiteral("anaglyph: --fit must be crop or scale, not '%1'").arg(p.value(QStringLiteral("fit"))));
    }
    std::optional<SideBySide> layout;
    if (auto r = parseLayout(cl, c, layout))
        return *r;

    if (batch) {
        if (named)
            return report(c, ExitBadArgument, QStringLiteral("anaglyph: --pairs reads the eyes from the folder; --right and --left are for one pair"));
        return runBatchCommand(cl, c, s, layout);
    }

    QStringList files;
    if (auto r = eyeFiles(cl, c, files))
        return *r;
    const QStringList outs = p.values(OutputOption);
    if (outs.size() != 1)
        return report(c, ExitBadArgument, QStringLiteral("anaglyph: give one output: -o FILE"));
    if (auto r = checkOutput(cl, outs[0], c, s.format))
        return *r;
    if (auto r = checkOwnPictures(files, outs, c))
        return *r;
    const EyePair eyes = readSources(files, layout);
    if (!eyes.ok())
        return report(c, ExitFileProblem, eyes.error);
    int threads = 0;
    if (auto r = positiveOption(cl, c, QStringLiteral("threads"), threads))
        return *r;
    SetPixelThreads(threads);
    const Outcome o = makeAnaglyph(eyes, s, outs[0]);
    SetPixelThreads(0);
    return o.status == ExitOk ? ExitOk : report(c, o.status, o.message);
}

int cmdSplit(const QStringList& args, Console& c)
{
    CommandLine cl(QStringLiteral("split"),
                   QStringLiteral("Cuts a side-by-side picture (or a camera stereo file, MPO) into its right and left pictures. "
                                  "The first -o is the right picture, the second the left one."),
                   QStringLiteral("one SIDE-BY-SIDE file"));
    cl.addPositional(QStringLiteral("SIDE-BY-SIDE"),
                     QStringLiteral("The side-by-side picture or MPO file") + StdinNote);
    cl.addOption({{"o", "output"},
                  "Write the right picture, then (given again) the left picture to FILE; one of them may be - "
                  "(standard output, with --format).",
                  "FILE"});
    cl.addOption(FormatOption);
    cl.addOption(SideBySideOption);
    cl.addOption(QualityOption);
    if (const Parsed p = cl.parse(args, c, 1, 1); p.exit)
        return *p.exit;
    int quality = 0;
    if (auto r = parseQuality(cl, c, quality))
        return *r;
    std::optional<SideBySide> layout;
    if (auto r = parseLayout(cl, c, layout))
        return *r;
    const QStringList outs = cl.parser().values(OutputOption);
    if (outs.size() != 2)
        return report(c, ExitBadArgument, QStringLiteral("split: give two outputs: -o RIGHT -o LEFT"));
    if (isStandardStream(outs[0]) && isStandardStream(outs[1]))
        return report(c, ExitBadArgument, QStringLiteral("split: only one of the two outputs can be standard output"));
    OutputFormat formats[2];
    for (int i = 0; i < 2; ++i)
        if (auto r = checkOutput(cl, outs[i], c, formats[i]))
            return *r;
    const bool toStandardOutput = isStandardStream(outs[0]) || isStandardStream(outs[1]);
    const auto firstId = fileIdentity(outs[0]);
    if (!toStandardOutput
        && (QFileInfo(outs[0]).absoluteFilePath() == QFileInfo(outs[1]).absoluteFilePath()
            || (firstId && firstId == fileIdentity(outs[1]))))
        return report(c, ExitBadArgument, QStringLiteral("split: the right and the left output are the same file"));
    if (auto r = checkOwnPictures(cl.parser().positionalArguments(), outs, c))
        return *r;
    const EyePair eyes = readPairFile(cl.parser().positionalArguments()[0], layout ? &*layout : nullptr);
    if (!eyes.ok())
        return report(c, ExitFileProblem, eyes.error);
    if (const QString e = writePictures({{eyes.right, outs[0], formats[0]}, {eyes.left, outs[1], formats[1]}}, quality);
        !e.isEmpty())
        return report(c, ExitFileProblem, e);
    return ExitOk;
}

int cmdCombine(const QStringList& args, Console& c)
{
    CommandLine cl(QStringLiteral("combine"),
                   QStringLiteral("Puts a right and a left picture side by side on black, as the main window's Combine R/L "
                                  "does (left picture on the left, for parallel viewing)."),
                   QStringLiteral("RIGHT LEFT"));
    cl.addPositional(QStringLiteral("RIGHT"), QStringLiteral("The right eye's picture") + StdinNote);
    cl.addPositional(QStringLiteral("LEFT"), QStringLiteral("The left eye's picture") + StdinNote);
    cl.addOption(RightOption);
    cl.addOption(LeftOption);
    cl.addOption(OutputOption);
    cl.addOption(FormatOption);
    cl.addOption({"dy", "Move the picture in the right half down by N pixels (default 0).", "N", "0"});
    cl.addOption({"side-by-side", "parallel (left eye on the left; the default) or cross (left eye on the right).", "LAYOUT"});
    cl.addOption(QualityOption);
    if (const Parsed p = cl.parse(args, c, namesEyes(args) ? 0 : 2, 2); p.exit)
        return *p.exit;
    QStringList pos;
    if (auto r = eyeFiles(cl, c, pos))
        return *r;
    int quality = 0;
    if (auto r = parseQuality(cl, c, quality))
        return *r;
    std::optional<SideBySide> layout;
    if (auto r = parseLayout(cl, c, layout))
        return *r;
    bool ok = false;
    const int dy = cl.parser().value(QStringLiteral("dy")).toInt(&ok);
    if (!ok || dy < 0 || dy > std::numeric_limits<std::int16_t>::max())
        return report(c, ExitBadArgument, QStringLiteral("combine: --dy must be a whole number from 0 to 32767, not '%1'")
                                              .arg(cl.parser().value(QStringLiteral("dy"))));
    const QStringList outs = cl.parser().values(OutputOption);
    if (outs.size() != 1)
        return report(c, ExitBadArgument, QStringLiteral("combine: give one output: -o FILE"));
    OutputFormat format = OutputFormat::Unknown;
    if (auto r = checkOutput(cl, outs[0], c, format))
        return *r;
    if (auto r = checkOwnPictures(pos, outs, c))
        return *r;
    const EyePair eyes = readEyes(pos[0], pos[1]);
    if (!eyes.ok())
        return report(c, ExitFileProblem, eyes.error);

    const bool cross = layout == SideBySide::Cross;
    PictureSurface inRight, inLeft; // the surfaces for the right and the left half
    inRight.setPicture(cross ? eyes.left : eyes.right);
    inLeft.setPicture(cross ? eyes.right : eyes.left);
    // The combine keeps the main surface's height: the taller of the two halves.
    PictureSurface main, scratch;
    const int height = std::max(inLeft.ScaleHeight(), inRight.ScaleHeight() + dy);
    if (!main.setSize(main.Width(), height + 4))
        return report(c, ExitFileProblem, QStringLiteral("Cannot combine the pictures: the result would be too large."));
    if (!CombineSideBySide(main, scratch, inRight, inLeft, std::int16_t(dy)))
        return report(c, ExitFileProblem, QStringLiteral("Cannot combine the pictures: the result would be too large."));
    // The sequence ends with one black column that belongs to neither picture.
    const QImage& pair = main.picture().image();
    const Picture result(pair.copy(0, 0, pair.width() - 1, pair.height()));
    if (const QString e = writePicture(result, outs[0], quality, format); !e.isEmpty())
        return report(c, ExitFileProblem, e);
    return ExitOk;
}

int cmdConvert(const QStringList& args, Console& c)
{
    CommandLine cl(
        QStringLiteral("convert"),
        QStringLiteral(
            "Reads a picture as the main window does (BMP, GIF, JPEG, WMF; also PNG, TIFF, WebP and the "
            "first picture of an MPO) and writes it in the format of the output's extension or of --format."),
        QStringLiteral("one IN file"));
    cl.addPositional(QStringLiteral("IN"), QStringLiteral("The picture to read") + StdinNote);
    cl.addOption(OutputOption);
    cl.addOption(FormatOption);
    cl.addOption(QualityOption);
    if (const Parsed p = cl.parse(args, c, 1, 1); p.exit)
        return *p.exit;
    int quality = 0;
    if (auto r = parseQuality(cl, c, quality))
        return *r;
    const QStringList outs = cl.parser().values(OutputOption);
    if (outs.size() != 1)
        return report(c, ExitBadArgument, QStringLiteral("convert: give one output: -o FILE"));
    OutputFormat format = OutputFormat::Unknown;
    if (auto r = checkOutput(cl, outs[0], c, format))
        return *r;
    if (auto r = checkOwnPictures(cl.parser().positionalArguments(), outs, c))
        return *r;
    const PictureLoad in = readPicture(cl.parser().positionalArguments()[0]);
    if (!in.ok())
        return report(c, ExitFileProblem, in.error);
    if (const QString e = writePicture(in.picture, outs[0], quality, format); !e.isEmpty())
        return report(c, ExitFileProblem, e);
    return ExitOk;
}

int cmdInfo(const QStringList& args, Console& c)
{
    CommandLine cl(QStringLiteral("info"), QStringLiteral("Prints each picture's kind and size, reading it in full."),
                   QStringLiteral("one or more IN files"));
    cl.addPositional(QStringLiteral("IN"), QStringLiteral("The pictures to read") + StdinNote);
    if (const Parsed p = cl.parse(args, c, 1, std::numeric_limits<int>::max()); p.exit)
        return *p.exit;
    int status = ExitOk;
    for (const QString& path : cl.parser().positionalArguments()) {
        const FileKind kind = fileKind(path);
        if (kind == FileKind::Mpo) {
            const EyePair eyes = readPairFile(path);
            if (!eyes.ok()) {
                status = report(c, ExitFileProblem, eyes.error);
                continue;
            }
            c.out << inputName(path) << ": MPO, " << eyes.pictures << " pictures, " << eyes.left.width() << " x "
                  << eyes.left.height() << '\n';
            continue;
        }
        const PictureLoad in = readPicture(path);
        if (!in.ok()) {
            status = report(c, ExitFileProblem, in.error);
            continue;
        }
        c.out << inputName(path) << ": " << kindName(kind) << ", " << in.picture.width() << " x " << in.picture.height()
              << '\n';
    }
    c.out << Qt::flush;
    return status;
}

int cmdOffset(const QStringList& args, Console& c)
{
    CommandLine cl(QStringLiteral("offset"),
                   QStringLiteral("Prints the suggested offset DX,DY between the eyes: the left picture read at x + DX, y + DY "
                                  "matches the right one (the value for --offset, with any glasses)."),
                   QStringLiteral("RIGHT LEFT, or one PAIR file"));
    addPairPositionals(cl);
    cl.addOption(SideBySideOption);
    if (const Parsed p = cl.parse(args, c, namesEyes(args) ? 0 : 1, 2); p.exit)
        return *p.exit;
    QStringList files;
    if (auto r = eyeFiles(cl, c, files))
        return *r;
    std::optional<SideBySide> layout;
    if (auto r = parseLayout(cl, c, layout))
        return *r;
    const EyePair eyes = readSources(files, layout);
    if (!eyes.ok())
        return report(c, ExitFileProblem, eyes.error);
    const OffsetEstimate e = estimateOffset(eyes.right, eyes.left);
    if (!e.ok())
        return report(c, ExitFileProblem, QStringLiteral("Cannot estimate the offset: %1.").arg(e.error));
    c.out << e.dx << ',' << e.dy << '\n' << Qt::flush;
    return ExitOk;
}

struct CommandEntry {
    const char* name;
    const char* summary;
    int (*run)(const QStringList&, Console&);
};

const CommandEntry Commands[] = {
    {"anaglyph", "make an anaglyph of a pair, a stereo file, or every pair in a folder", cmdAnaglyph},
    {"split", "cut a side-by-side picture or an MPO into its right and left pictures", cmdSplit},
    {"combine", "put a right and a left picture side by side", cmdCombine},
    {"convert", "read a picture as the window does and write it as BMP, PNG or JPEG", cmdConvert},
    {"info", "print a picture's kind and size", cmdInfo},
    {"offset", "suggest the offset between the eyes of a pair", cmdOffset},
};

QString usage()
{
    QString text = QStringLiteral("Usage: %1 COMMAND [options] FILES...\n\nStereo pictures from the command line.\n\nCommands:\n").arg(Program);
    for (const CommandEntry& e : Commands)
        text += QStringLiteral("  %1  %2\n").arg(QString::fromLatin1(e.name).leftJustified(9), QString::fromLatin1(e.summary));
    text += QStringLiteral("\nA file named - is standard input, and -o - standard output (with --format bmp, png or "
                           "jpg).\n");
    text += QStringLiteral("\nRun '%1 COMMAND --help' for a command's options. Exit status: 0 done, 1 bad argument, "
                           "2 a file could not be read or written.\n")
                .arg(Program);
    return text;
}

} // namespace

int runCli(const QStringList& args, Console& c)
{
    if (args.size() < 2) {
        c.err << usage() << Qt::flush;
        return ExitBadArgument;
    }
    const QString first = args[1];
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        if (first == QLatin1String("help") && args.size() > 2)
            return runCli(QStringList{args[0], args[2], QStringLiteral("--help")}, c);
        c.out << usage() << Qt::flush;
        return ExitOk;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-V")) {
        c.out << versionText() << Qt::flush;
        return ExitOk;
    }
    for (const CommandEntry& e : Commands)
        if (first == QLatin1String(e.name))
            return e.run(args.mid(2), c);
    return report(c, ExitBadArgument, QStringLiteral("unknown command '%1' (see %2 --help)").arg(first, Program));
}

} // namespace duo::cli
