#include "cli/commands.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <thread>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "cli/align.h"
#include "cli/anaglyph_methods.h"
#include "cli/batch.h"
#include "cli/matrix_file.h"
#include "cli/offset.h"
#include "cli/output_metadata.h"
#include "platform/pairing.h"
#include "cli/picture_io.h"
#include "cli/srgb_eyes.h"
#include "cli/stereo_outputs.h"
#include "cli/standard_streams.h"
#include "cli/stereo_pair.h"
#include "cli/testcard.h"
#include "image_fun/colour_match.h"
#include "image_fun/image_fun.h"
#include "image_fun/pair.h"
#include "platform/inputfile.h"
#include "platform/loadresult.h"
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
    void addOption(const QCommandLineOption& o)
    {
        parser_.addOption(o);
        offered_ += o.names();
    }
    // Whether the command takes the option (asking the parser of one it does not take warns).
    [[nodiscard]] bool offers(const QString& name) const { return offered_.contains(name); }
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
    QStringList offered_;
};

const QCommandLineOption OutputOption({"o", "output"},
                                      "Write to FILE (its extension picks BMP, PNG or JPEG); - writes standard output, "
                                      "with --format.",
                                      "FILE");
const QCommandLineOption
    FormatOption("format",
                 "The output's format, bmp, png or jpg: needed for standard output (-o -) and for a "
                 "name without such an extension; with one, the two must agree. With --pairs: the outputs' "
                 "format (default jpg).",
                 "EXT");
// The end of an input's help.
const QString StdinNote = QStringLiteral(" (- for standard input).");
const QCommandLineOption QualityOption("quality", "JPEG quality, 0 to 100 (default 90).", "Q", "90");
const QCommandLineOption SideBySideOption("side-by-side",
                                          "Which half of a side-by-side picture is which eye: parallel (left eye on the left; the "
                                          "default) or cross (left eye on the right; the default for .jps and .pns files).",
                                          "LAYOUT");
const QCommandLineOption
    MatchColoursOption("match-colours",
                       "Match the left eye's levels, channel by channel, to the right eye's over the "
                       "part of the scene both show, before anything else (for two cameras, or one "
                       "moved, that saw the light differently).");

// The left eye matched to the right one, when left(x + dx, y + dy) shows what right(x, y)
// does; empty when there is no memory for it.
Picture matchLeftToRight(const EyePair& eyes, int dx, int dy)
{
    return Picture(matchColours(eyes.left.image(), eyes.right.image(), dx, dy));
}

const QCommandLineOption
    StripOption("strip",
                "Write no metadata. Without it, JPEG, PNG and MPO outputs carry the EXIF (its orientation set "
                "upright, as the pixels are written), the XMP and the colour profile of the left eye's file (of a "
                "stereo file, its first view); an anaglyph, whose pixels are sRGB, carries no other profile.");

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

QCommandLineOption samplingOption(const QString& defaultValue, const QString& why)
{
    return {"sampling",
            QStringLiteral("JPEG chroma sampling: 444 (every colour sample kept), 422 or 420 (default %1%2).").arg(defaultValue, why),
            "444|422|420", defaultValue};
}

std::optional<int> parseSamplingOption(CommandLine& cl, Console& c, ChromaSampling& sampling)
{
    const QString text = cl.parser().value(QStringLiteral("sampling"));
    const auto v = parseSampling(text);
    if (!v)
        return report(c, ExitBadArgument, QStringLiteral("%1: --sampling must be 444, 422 or 420, not '%2'").arg(cl.command(), text));
    sampling = *v;
    return std::nullopt;
}

const QCommandLineOption
    AlignOption("align",
                "auto to align the eyes first: roll, scale and vertical offset removed, both cropped to "
                "the area they share (see --window); none (the default) uses them as they are.",
                "auto|none", "none");
const QCommandLineOption
    WindowOption("window",
                 "Where aligned eyes put the screen plane: near (the nearest point, the default), plane "
                 "(the dominant depth) or none (the parallax as shot).",
                 "near|plane|none", "near");

// --align and --window: the window to align with, or nothing when the eyes stay as they are.
std::optional<int> parseAlign(CommandLine& cl, Console& c, std::optional<StereoWindow>& align)
{
    const QString a = cl.parser().value(AlignOption).trimmed().toLower();
    if (a != QLatin1String("auto") && a != QLatin1String("none"))
        return report(c, ExitBadArgument,
                      QStringLiteral("%1: --align must be auto or none, not '%2'")
                          .arg(cl.command(), cl.parser().value(AlignOption)));
    const auto w = parseWindow(cl.parser().value(WindowOption));
    if (!w)
        return report(c, ExitBadArgument,
                      QStringLiteral("%1: --window must be near, plane or none, not '%2'")
                          .arg(cl.command(), cl.parser().value(WindowOption)));
    if (a != QLatin1String("auto") && cl.parser().isSet(WindowOption))
        return report(c, ExitBadArgument,
                      QStringLiteral("%1: --window places aligned eyes: give --align auto with it").arg(cl.command()));
    if (a == QLatin1String("auto"))
        align = *w;
    return std::nullopt;
}

// RIGHT LEFT, or one stereo file; or the eyes named with --right and --left.
void addPairPositionals(CommandLine& cl)
{
    cl.addPositional(
        QStringLiteral("RIGHT"),
        QStringLiteral("The right eye's picture, or a stereo file (MPO, .jps, .pns or side by side; - for standard "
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
// stereoFiles: the command checks its own extensions, the stereo files among them (combine).
std::optional<int> checkOutput(CommandLine& cl, const QString& path, Console& c, OutputFormat& format,
                               bool stereoFiles = false)
{
    const QString& command = cl.command();
    const bool standardOutput = isStandardStream(path);
    const OutputFormat byName = standardOutput ? OutputFormat::Unknown : outputFormatFor(path);
    format = byName;
    if (cl.offers(QStringLiteral("format")) && cl.parser().isSet(FormatOption)) {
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
    if (format == OutputFormat::Unknown && !stereoFiles)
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
    bool matchColours = false;
    std::optional<StereoWindow> align;
    int quality = 90;
    // The eyes live in different channels: subsampled colour would mix them at every edge.
    ChromaSampling sampling = ChromaSampling::S444;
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

// metadata: what the output carries (see forSrgbPixels: the anaglyph's pixels are sRGB).
Outcome makeAnaglyph(const EyePair& given, AnaglyphSettings s, const QString& outPath, const PictureMetadata& metadata)
{
    EyePair eyes = given;
    if (s.align) {
        // Alignment brings the eyes to one size and frame itself.
        if (const QString e = alignEyes(eyes, *s.align); !e.isEmpty())
            return {ExitFileProblem, e};
    } else if (eyes.right.size() != eyes.left.size()) {
        if (s.fit == Fit::Refuse)
            return {ExitBadArgument,
                    QStringLiteral("Cannot make the anaglyph: the eyes differ in size (right %1 x %2, left %3 x %4); "
                                   "--fit crop or --fit scale says what to do")
                        .arg(given.right.width())
                        .arg(given.right.height())
                        .arg(given.left.width())
                        .arg(given.left.height())};
        eyes = fitEyes(given, s.fit);
        if (eyes.right.isEmpty() || eyes.left.isEmpty())
            return {ExitFileProblem, QStringLiteral("Cannot make the anaglyph: there is not enough memory for it.")};
    }
    if (s.autoOffset) {
        const OffsetEstimate e = estimateOffset(eyes.right, eyes.left);
        if (!e.ok())
            return {ExitFileProblem, QStringLiteral("Cannot estimate the offset: %1.").arg(e.error)};
        s.dx = e.dx;
        s.dy = e.dy;
    }
    if (const QString p = offsetProblem(eyes.right, s.dx, s.dy); !p.isEmpty())
        return {ExitBadArgument, QStringLiteral("Cannot make the anaglyph: %1.").arg(p)};
    Picture left = eyes.left;
    if (s.matchColours) {
        left = matchLeftToRight(eyes, s.dx, s.dy);
        if (left.isEmpty())
            return {ExitFileProblem, QStringLiteral("Cannot match the colours: there is not enough memory for it.")};
    }
    // The renderer shifts the second lens's eye: the left one for glasses whose first lens is
    // over the right eye, else the right one, the other way.
    const int sign = s.options.glasses.firstLensLeft ? -1 : 1;
    s.options.dx = std::int16_t(sign * s.dx);
    s.options.dy = std::int16_t(sign * s.dy);
    Picture anaglyph = renderAnaglyph(eyes.right, left, s.options);
    if (!anaglyph.isEmpty() && !s.keepFrame) {
        const QRect both = bothEyesArea(eyes.right, left, s.options);
        if (both != anaglyph.image().rect())
            anaglyph = both.isEmpty() ? Picture() : Picture(anaglyph.image().copy(both));
    }
    if (anaglyph.isEmpty())
        return {ExitFileProblem, QStringLiteral("Cannot make the anaglyph: there is not enough memory for it.")};
    if (const QString e = writePicture(anaglyph, outPath, s.quality, s.sampling, s.format, metadata); !e.isEmpty())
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
        // A name that is no regular file is refused when its pair is read; reading its
        // header here could wait on a pipe for ever.
        if (!inputFileProblem(path).isEmpty())
            return 0;
        const QSize s = pictureSizeOfFile(path);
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

// What a batch does with each pair, its eyes read: the command's own work. rightPath and
// leftPath name the files (leftPath empty for one stereo file). Called from the batch's
// worker threads; empty on success, else the sentence to tell.
using PairWork =
    std::function<QString(EyePair& eyes, const QString& rightPath, const QString& leftPath, const QString& out)>;

struct BatchWork {
    PairWork run;
    // Why --format cannot be written by this command; empty when it can.
    std::function<QString(const QString& format)> formatProblem;
    std::optional<SideBySide> layout; // how one side-by-side file is cut
    int costFactor = 1;               // aligning holds a second copy of both eyes and their grey versions
};

// The options of a batch, what names the command's work in their help: "make an anaglyph of".
void addBatchOptions(CommandLine& cl, const QString& work)
{
    cl.addOption(
        {"pairs", QStringLiteral("%1 every stereo pair in DIR, into the folder given by -o.").arg(work), "DIR"});
    cl.addOption({"pairs-right",
                  "With --pairs-left: the right eyes' folder of a twin-camera rig; its files pair with the "
                  "left folder's by name, or by the camera's number in the name.",
                  "DIR"});
    cl.addOption({"pairs-left", "With --pairs-right: the left eyes' folder.", "DIR"});
    cl.addOption({"jobs",
                  "With --pairs: at most N pairs at a time (default: one per processor this process may use, as "
                  "memory allows).",
                  "N"});
    cl.addOption({"threads",
                  "Threads for one pair's passes (default: the processors this process may use, shared among the "
                  "pairs of a batch).",
                  "N"});
    cl.addOption({"shard",
                  "With --pairs: do only the K-th of N parts of the folder's pairs (by sorted pair name), so that N "
                  "machines or jobs share one folder with no coordination.",
                  "K/N"});
    cl.addOption({"skip-existing", "With --pairs: leave the pairs whose output exists already."});
    cl.addOption({{"q", "quiet"}, "With --pairs: no progress, and no summary when every pair was done."});
    cl.addOption({{"v", "verbose"}, "With --pairs: one line per pair with its time."});
}

bool namesBatch(const QStringList& args)
{
    return namesOption(args, QStringLiteral("pairs")) || namesOption(args, QStringLiteral("pairs-right"))
        || namesOption(args, QStringLiteral("pairs-left"));
}

int runBatchCommand(CommandLine& cl, Console& c, const BatchWork& work)
{
    QCommandLineParser& p = cl.parser();
    const QString& command = cl.command();
    const bool twoFolders = p.isSet(QStringLiteral("pairs-right")) || p.isSet(QStringLiteral("pairs-left"));
    if (twoFolders && (p.isSet(QStringLiteral("pairs")) || !p.isSet(QStringLiteral("pairs-right")) || !p.isSet(QStringLiteral("pairs-left"))))
        return report(
            c, ExitBadArgument,
            QStringLiteral(
                "%1: give one folder of pairs (--pairs DIR) or two of eyes (--pairs-right DIR --pairs-left DIR)")
                .arg(command));
    const QStringList outs = p.values(OutputOption);
    if (outs.size() != 1)
        return report(c, ExitBadArgument,
                      QStringLiteral("%1: --pairs needs one output folder: -o OUTDIR").arg(command));
    if (isStandardStream(outs[0]))
        return report(c, ExitBadArgument,
                      QStringLiteral("%1: --pairs writes into a folder, not to standard output").arg(command));
    // The commands share --format with their single outputs, where it has no default.
    const QString format = p.isSet(FormatOption) ? p.value(FormatOption).toLower() : QStringLiteral("jpg");
    if (const QString problem = work.formatProblem(format); !problem.isEmpty())
        return report(c, ExitBadArgument, QStringLiteral("%1: %2").arg(command, problem));
    int jobs = 0, threads = 0;
    if (auto r = positiveOption(cl, c, QStringLiteral("jobs"), jobs))
        return *r;
    if (auto r = positiveOption(cl, c, QStringLiteral("threads"), threads))
        return *r;
    std::optional<std::pair<int, int>> shard;
    if (p.isSet(QStringLiteral("shard"))) {
        shard = parseShard(p.value(QStringLiteral("shard")));
        if (!shard)
            return report(c, ExitBadArgument,
                          QStringLiteral("%1: --shard must be K/N with 1 <= K <= N, not '%2'")
                              .arg(command, p.value(QStringLiteral("shard"))));
    }
    if (p.isSet(QStringLiteral("quiet")) && p.isSet(QStringLiteral("verbose")))
        return report(c, ExitBadArgument, QStringLiteral("%1: -q and -v exclude each other").arg(command));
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
        [&](const PairJob& j) {
            return (j.singleFile() ? pairCost(rightOf(j), {}) : pairCost(rightOf(j), leftOf(j))) * work.costFactor;
        },
        [&](const PairJob& j) {
            const QString out = outputOf(j);
            if (QString refusal = inputs.refusal(out); !refusal.isEmpty())
                return refusal;
            EyePair eyes = j.singleFile() ? readPairFile(rightOf(j), work.layout ? &*work.layout : nullptr)
                                          : readEyes(rightOf(j), leftOf(j));
            if (!eyes.ok())
                return eyes.error;
            return work.run(eyes, rightOf(j), j.singleFile() ? QString() : leftOf(j), out);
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
    cl.addOption({"matrix",
                  QStringLiteral("Use your own 3 x 6 matrix from FILE instead of a method. ") + matrixFormatText(),
                  "FILE"});
    cl.addOption({"gamma-correct", "Do the projection in linear light (half-colour, grey, dubois, --matrix)."});
    cl.addOption(MatchColoursOption);
    cl.addOption(AlignOption);
    cl.addOption(WindowOption);
    cl.addOption(QualityOption);
    cl.addOption(samplingOption(QStringLiteral("444"), QStringLiteral(", which keeps the eyes apart")));
    cl.addOption(SideBySideOption);
    cl.addOption(StripOption);
    cl.addOption(FormatOption);
    addBatchOptions(cl, QStringLiteral("Make an anaglyph of"));

    const bool batch = namesBatch(args);
    const bool named = namesEyes(args);
    if (const Parsed p = cl.parse(args, c, batch || named ? 0 : 1, batch ? 0 : 2); p.exit)
        return *p.exit;
    QCommandLineParser& p = cl.parser();

    AnaglyphSettings s;
    if (auto r = parseQuality(cl, c, s.quality))
        return *r;
    if (auto r = parseSamplingOption(cl, c, s.sampling))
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
    s.matchColours = p.isSet(MatchColoursOption);
    if (p.isSet(QStringLiteral("matrix"))) {
        if (p.isSet(QStringLiteral("method")))
            return report(c, ExitBadArgument, QStringLiteral("anaglyph: give --method or --matrix, not both"));
        // Read before any picture, so that a slip in it costs nothing.
        const MatrixRead m = readMatrixFile(p.value(QStringLiteral("matrix")));
        if (!m.ok())
            return report(c, ExitFileProblem, m.error);
        s.options.matrix = m.matrix;
    }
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
    if (auto r = parseAlign(cl, c, s.align))
        return *r;
    if (s.align && s.autoOffset)
        return report(c, ExitBadArgument,
                      QStringLiteral("anaglyph: --align auto places the eyes itself; give no --offset auto with it"));

    const bool strip = p.isSet(StripOption);
    if (batch) {
        if (named)
            return report(c, ExitBadArgument, QStringLiteral("anaglyph: --pairs reads the eyes from the folder; --right and --left are for one pair"));
        BatchWork work;
        work.layout = layout;
        work.costFactor = s.align ? 2 : 1;
        work.formatProblem = [](const QString& format) {
            return outputFormatFor(QStringLiteral("x.") + format) == OutputFormat::Unknown
                ? QStringLiteral("--format must be bmp, png or jpg, not '%1'").arg(format)
                : QString();
        };
        work.run = [&](EyePair& eyes, const QString& rightPath, const QString& leftPath, const QString& out) {
            const PictureMetadata metadata =
                forSrgbPixels(carriedMetadata(leftPath.isEmpty() ? rightPath : leftPath, eyes.left, strip));
            if (const QString e = convertEyesToSrgb(eyes, rightPath, leftPath); !e.isEmpty())
                return e;
            return makeAnaglyph(eyes, s, out, metadata).message;
        };
        return runBatchCommand(cl, c, work);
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
    EyePair eyes = readSources(files, layout);
    if (!eyes.ok())
        return report(c, ExitFileProblem, eyes.error);
    const PictureMetadata metadata = forSrgbPixels(carriedMetadata(files.last(), eyes.left, strip));
    // The methods' matrices are defined on sRGB.
    if (const QString e = convertEyesToSrgb(eyes, files[0], files.size() == 2 ? files[1] : QString()); !e.isEmpty())
        return report(c, ExitFileProblem, e);
    int threads = 0;
    if (auto r = positiveOption(cl, c, QStringLiteral("threads"), threads))
        return *r;
    SetPixelThreads(threads);
    const Outcome o = makeAnaglyph(eyes, s, outs[0], metadata);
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
    cl.addOption(AlignOption);
    cl.addOption(WindowOption);
    cl.addOption(QualityOption);
    cl.addOption(StripOption);
    if (const Parsed p = cl.parse(args, c, 1, 1); p.exit)
        return *p.exit;
    int quality = 0;
    if (auto r = parseQuality(cl, c, quality))
        return *r;
    std::optional<SideBySide> layout;
    if (auto r = parseLayout(cl, c, layout))
        return *r;
    std::optional<StereoWindow> align;
    if (auto r = parseAlign(cl, c, align))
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
    const QString in = cl.parser().positionalArguments()[0];
    EyePair eyes = readPairFile(in, layout ? &*layout : nullptr);
    if (!eyes.ok())
        return report(c, ExitFileProblem, eyes.error);
    const PictureMetadata metadata = carriedMetadata(in, eyes.left, cl.parser().isSet(StripOption));
    if (align)
        if (const QString e = alignEyes(eyes, *align); !e.isEmpty())
            return report(c, ExitFileProblem, e);
    if (const QString e = writePictures({{eyes.right, outs[0], formats[0], metadata}, {eyes.left, outs[1], formats[1], metadata}},
                                        quality);
        !e.isEmpty())
        return report(c, ExitFileProblem, e);
    return ExitOk;
}

// What combine does with one pair, for one output and for a batch alike: the eyes aligned,
// their colours matched, the output written. bad is set when the failure lies in the
// arguments.
QString combinePair(EyePair& eyes, const CombineSettings& s, const std::optional<StereoWindow>& align, bool match,
                    const QString& out, bool& bad)
{
    bad = false;
    if (align)
        if (const QString e = alignEyes(eyes, *align); !e.isEmpty())
            return e;
    if (match) {
        // The layouts with an offset read the left picture at x + DX, y + DY; side by side,
        // --dy lowers the picture in the right half, so row y of the left half goes with
        // row y - dy of the right one (the other way round for cross).
        const bool cross = s.choice.layout == StereoLayout::Cross;
        eyes.left =
            s.offsetGiven ? matchLeftToRight(eyes, s.dx, s.offsetY) : matchLeftToRight(eyes, 0, cross ? -s.dy : s.dy);
        if (eyes.left.isEmpty())
            return QStringLiteral("Cannot match the colours: there is not enough memory for it.");
    }
    return writeCombined(eyes, s, out, bad);
}

int cmdCombine(const QStringList& args, Console& c)
{
    CommandLine cl(QStringLiteral("combine"),
                   QStringLiteral("Puts a right and a left picture into one picture in a viewer's layout (by default side by "
                                  "side on black, as the main window's Combine R/L does: left picture on the left, for "
                                  "parallel viewing), or writes them as a wiggle animation (.gif, .webp) or a stereo file: .mpo "
                                  "(both eyes, left first), .jps or .pns (cross-eyed side by side, marked as a pair)."),
                   QStringLiteral("RIGHT LEFT"));
    cl.addPositional(QStringLiteral("RIGHT"), QStringLiteral("The right eye's picture") + StdinNote);
    cl.addPositional(QStringLiteral("LEFT"), QStringLiteral("The left eye's picture") + StdinNote);
    cl.addOption({{"o", "output"},
                  "Write to FILE (its extension picks BMP, PNG or JPEG; MPO, JPS or PNS for a stereo file; GIF or, with "
                  "--layout wiggle, WebP for the wiggle).",
                  "FILE"});
    cl.addOption(FormatOption);
    cl.addOption({"layout",
                  QStringLiteral("%1. side-by-side: left eye on the left; cross: right eye on the left; over-under: left "
                                 "eye on top; under-over: right eye on top; half-side-by-side and half-over-under: each "
                                 "eye squeezed to half its width or height by averaging pixel pairs, left eye first (a "
                                 "frame of one eye's size; an odd size gains a column or row, its last one squeezed alone); rows, "
                                 "columns: row or column 0 from the left eye, 1 from the right, and so on; checkerboard: "
                                 "the left eye where x + y is even; wiggle: an animated GIF of the left and the right eye "
                                 "in turn, looping (the default for a .gif output; as an animated WebP into a .webp). Eyes of different sizes are placed on "
                                 "black; rows, columns, checkerboard and wiggle take the right eye's frame.")
                      .arg(layoutNamesText()),
                  "LAYOUT"});
    cl.addOption(RightOption);
    cl.addOption(LeftOption);
    cl.addOption({"dy", "side-by-side and cross: move the picture in the right half down by N pixels (default 0).", "N", "0"});
    cl.addOption({"offset",
                  "rows, columns, checkerboard and wiggle: the left picture is read at x + DX, y + DY (default 0,0), as "
                  "the anaglyph reads it; the frame is the right picture's size less the positive parts of DX and DY.",
                  "DX,DY", "0,0"});
    cl.addOption({"delay",
                  "wiggle: how long each eye is shown, in milliseconds (default 150; GIF keeps hundredths of a second; a "
                  "WebP wiggle is lossy at --quality).",
                  "MS", "150"});
    cl.addOption({"side-by-side", "parallel (the same as --layout side-by-side) or cross (--layout cross).", "LAYOUT"});
    cl.addOption(MatchColoursOption);
    cl.addOption(AlignOption);
    cl.addOption(WindowOption);
    cl.addOption(QualityOption);
    cl.addOption(samplingOption(QStringLiteral("420"), QString()));
    cl.addOption(StripOption);
    addBatchOptions(cl, QStringLiteral("Combine"));
    const bool batch = namesBatch(args);
    const bool eyesNamed = namesEyes(args);
    if (const Parsed p = cl.parse(args, c, batch || eyesNamed ? 0 : 2, batch ? 0 : 2); p.exit)
        return *p.exit;
    QCommandLineParser& p = cl.parser();
    CombineSettings s;
    if (auto r = parseQuality(cl, c, s.quality))
        return *r;
    if (auto r = parseSamplingOption(cl, c, s.sampling))
        return *r;
    std::optional<SideBySide> sideBySide;
    if (auto r = parseLayout(cl, c, sideBySide))
        return *r;
    if (p.isSet(QStringLiteral("layout"))) {
        const auto choice = parseLayoutName(p.value(QStringLiteral("layout")));
        if (!choice)
            return report(c, ExitBadArgument, QStringLiteral("combine: unknown --layout '%1' (%2)")
                                                  .arg(p.value(QStringLiteral("layout")), layoutNamesText()));
        s.choice = *choice;
    }
    if (sideBySide) {
        const StereoLayout named = *sideBySide == SideBySide::Cross ? StereoLayout::Cross : StereoLayout::SideBySide;
        if ((s.choice.layout || s.choice.wiggle) && s.choice.layout != named)
            return report(c, ExitBadArgument, QStringLiteral("combine: --side-by-side and --layout name different layouts"));
        s.choice.layout = named;
    }
    std::optional<StereoWindow> align;
    if (auto r = parseAlign(cl, c, align))
        return *r;
    bool ok = false;
    s.dy = p.value(QStringLiteral("dy")).toInt(&ok);
    if (!ok || s.dy < 0 || s.dy > std::numeric_limits<std::int16_t>::max())
        return report(c, ExitBadArgument, QStringLiteral("combine: --dy must be a whole number from 0 to 32767, not '%1'")
                                              .arg(p.value(QStringLiteral("dy"))));
    s.dyGiven = p.isSet(QStringLiteral("dy"));
    const auto offset = parseOffset(p.value(QStringLiteral("offset")));
    if (!offset)
        return report(c, ExitBadArgument,
                      QStringLiteral("combine: --offset must be DX,DY (whole numbers from -32767 to 32767), not '%1'")
                          .arg(p.value(QStringLiteral("offset"))));
    s.dx = offset->first;
    s.offsetY = offset->second;
    s.offsetGiven = p.isSet(QStringLiteral("offset")) && (s.dx != 0 || s.offsetY != 0);
    s.delayMs = p.value(QStringLiteral("delay")).toInt(&ok);
    if (!ok)
        s.delayMs = -1; // told by combineProblem
    const bool strip = p.isSet(StripOption);
    const bool match = p.isSet(MatchColoursOption);
    if (batch) {
        if (eyesNamed)
            return report(
                c, ExitBadArgument,
                QStringLiteral("combine: --pairs reads the eyes from the folder; --right and --left are for one pair"));
        BatchWork work;
        work.costFactor = align ? 2 : 1;
        work.formatProblem = [&](const QString& format) {
            const QString name = QStringLiteral("x.") + format;
            if (!stereoFileFor(name))
                return QStringLiteral("--format must be bmp, png, jpg, mpo, jps, pns, gif or webp, not '%1'")
                    .arg(format);
            return combineProblem(s, name);
        };
        work.run = [&](EyePair& eyes, const QString& rightPath, const QString& leftPath, const QString& out) {
            CombineSettings own = s;
            own.metadata = carriedMetadata(leftPath.isEmpty() ? rightPath : leftPath, eyes.left, strip);
            bool bad = false;
            return combinePair(eyes, own, align, match, out, bad);
        };
        return runBatchCommand(cl, c, work);
    }
    QStringList pos;
    if (auto r = eyeFiles(cl, c, pos))
        return *r;
    const QStringList outs = p.values(OutputOption);
    if (outs.size() != 1)
        return report(c, ExitBadArgument, QStringLiteral("combine: give one output: -o FILE"));
    if (auto r = checkOutput(cl, outs[0], c, s.format, true))
        return *r;
    // Standard output, or a name without a picture extension, takes its kind from --format.
    QString named = outs[0];
    if (s.format != OutputFormat::Unknown && stereoFileFor(named).value_or(StereoFile::Plain) != StereoFile::Plain)
        return report(c, ExitBadArgument, QStringLiteral("combine: --format names a picture format, but '%1' names a "
                                                         "stereo file or animation by its extension")
                                              .arg(named));
    if (s.format != OutputFormat::Unknown && outputFormatFor(named) == OutputFormat::Unknown)
        named = s.format == OutputFormat::Bmp ? QStringLiteral("x.bmp")
                : s.format == OutputFormat::Png ? QStringLiteral("x.png")
                                                : QStringLiteral("x.jpg");
    if (const QString problem = combineProblem(s, named); !problem.isEmpty())
        return report(c, ExitBadArgument, QStringLiteral("combine: %1").arg(problem));
    if (auto r = checkOwnPictures(pos, outs, c))
        return *r;
    int threads = 0;
    if (auto r = positiveOption(cl, c, QStringLiteral("threads"), threads))
        return *r;
    EyePair eyes = readEyes(pos[0], pos[1]);
    if (!eyes.ok())
        return report(c, ExitFileProblem, eyes.error);
    s.metadata = carriedMetadata(pos[1], eyes.left, strip);
    SetPixelThreads(threads);
    bool bad = false;
    const QString e = combinePair(eyes, s, align, match, outs[0], bad);
    SetPixelThreads(0);
    if (!e.isEmpty())
        return report(c, bad ? ExitBadArgument : ExitFileProblem, e);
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
    cl.addOption(StripOption);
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
    const QString inPath = cl.parser().positionalArguments()[0];
    const PictureLoad in = readPicture(inPath);
    if (!in.ok())
        return report(c, ExitFileProblem, in.error);
    const PictureMetadata metadata = carriedMetadata(inPath, in.picture, cl.parser().isSet(StripOption));
    if (const QString e = writePicture(in.picture, outs[0], quality, ChromaSampling::S420, format, metadata); !e.isEmpty())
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
        const PictureFormat kind = fileKind(path);
        if (kind == PictureFormat::Mpo) {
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
        c.out << inputName(path) << ": " << pictureFormatName(kind) << ", " << in.picture.width() << " x " << in.picture.height()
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

int cmdTestcard(const QStringList& args, Console& c)
{
    CommandLine cl(
        QStringLiteral("testcard"),
        QStringLiteral("Writes a card to check anaglyph glasses on this monitor: the glasses picker's pattern, and "
                       "labelled patches of each primary and secondary colour at four levels on black. Looking "
                       "through one lens at a time, a patch that lens should block but that glows shows "
                       "ghosting; pick or tune a --method or --matrix by it."),
        QStringLiteral("no files, only -o CARD"));
    cl.addOption({{"o", "output"},
                  "Write the card to FILE (its extension picks BMP, PNG or JPEG; PNG keeps it exact).",
                  "FILE"});
    cl.addOption(
        {"size",
         QStringLiteral("The card's size in pixels, WxH (default %1x%2, at least %3x%4; best the monitor's own): the "
                        "design keeps its 16:9 shape, centred on black.")
             .arg(DefaultCardSize.width())
             .arg(DefaultCardSize.height())
             .arg(MinimumCardSize.width())
             .arg(MinimumCardSize.height()),
         "WxH"});
    cl.addOption(QualityOption);
    if (const Parsed p = cl.parse(args, c, 0, 0); p.exit)
        return *p.exit;
    int quality = 0;
    if (auto r = parseQuality(cl, c, quality))
        return *r;
    QSize size = DefaultCardSize;
    if (cl.parser().isSet(QStringLiteral("size"))) {
        static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,6})\\s*[xX]\\s*(\\d{1,6})\\s*$"));
        const QString text = cl.parser().value(QStringLiteral("size"));
        const auto m = form.match(text);
        if (!m.hasMatch())
            return report(
                c, ExitBadArgument,
                QStringLiteral("testcard: --size must be WIDTHxHEIGHT in pixels, as 1920x1080, not '%1'").arg(text));
        size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        if (const QString problem = cardSizeProblem(size); !problem.isEmpty())
            return report(c, ExitBadArgument, QStringLiteral("testcard: --size %1: %2").arg(text, problem));
    }
    const QStringList outs = cl.parser().values(OutputOption);
    if (outs.size() != 1)
        return report(c, ExitBadArgument, QStringLiteral("testcard: give one output: -o FILE"));
    OutputFormat format = OutputFormat::Unknown;
    if (auto r = checkOutput(cl, outs[0], c, format))
        return *r;
    const TestCard card = drawTestCard(size);
    if (card.image.isNull())
        return report(c, ExitFileProblem, QStringLiteral("Cannot draw the card: there is not enough memory for it."));
    if (const QString e = writePicture(Picture(card.image), outs[0], quality); !e.isEmpty())
        return report(c, ExitFileProblem, e);
    return ExitOk;
}

int cmdAlign(const QStringList& args, Console& c)
{
    CommandLine cl(
        QStringLiteral("align"),
        QStringLiteral("Aligns the eyes of a pair: the left picture turned, scaled and moved so that no vertical "
                       "parallax is left, both cropped to the largest rectangle they share, the horizontal "
                       "parallax kept and the stereo window placed. The first -o is the right picture, the "
                       "second the left one."),
        QStringLiteral("RIGHT LEFT, or one PAIR file"));
    addPairPositionals(cl);
    cl.addOption({{"o", "output"},
                  "Write the aligned right picture, then (given again) the aligned left picture to FILE.",
                  "FILE"});
    cl.addOption(WindowOption);
    cl.addOption({"report",
                  "Print the rotation, scale, vertical shift, the vertical parallax left, the disparity range "
                  "the share of the frame kept and whether the left eye was rectified for a keystone (without -o: "
                  "only print them)."});
    cl.addOption(SideBySideOption);
    cl.addOption(QualityOption);
    cl.addOption(StripOption);
    if (const Parsed p = cl.parse(args, c, namesEyes(args) ? 0 : 1, 2); p.exit)
        return *p.exit;
    QCommandLineParser& p = cl.parser();
    QStringList files;
    if (auto r = eyeFiles(cl, c, files))
        return *r;
    int quality = 0;
    if (auto r = parseQuality(cl, c, quality))
        return *r;
    std::optional<SideBySide> layout;
    if (auto r = parseLayout(cl, c, layout))
        return *r;
    const auto window = parseWindow(p.value(WindowOption));
    if (!window)
        return report(
            c, ExitBadArgument,
            QStringLiteral("align: --window must be near, plane or none, not '%1'").arg(p.value(WindowOption)));
    const bool wantReport = p.isSet(QStringLiteral("report"));
    const QStringList outs = p.values(OutputOption);
    if (outs.size() != 2 && !(wantReport && outs.isEmpty()))
        return report(c, ExitBadArgument, QStringLiteral("align: give two outputs: -o RIGHT -o LEFT"));
    for (const QString& o : outs) {
        OutputFormat format = OutputFormat::Unknown;
        if (auto r = checkOutput(cl, o, c, format))
            return *r;
    }
    if (outs.size() == 2 && QFileInfo(outs[0]).absoluteFilePath() == QFileInfo(outs[1]).absoluteFilePath())
        return report(c, ExitBadArgument, QStringLiteral("align: the right and the left output are the same file"));
    if (auto r = checkOwnPictures(files, outs, c))
        return *r;
    EyePair eyes = readSources(files, layout);
    if (!eyes.ok())
        return report(c, ExitFileProblem, eyes.error);
    StereoAlignment estimate;
    if (outs.isEmpty()) {
        estimate = estimateStereoAlignment(eyes.right.image(), eyes.left.image(), *window);
        if (!estimate.ok())
            return report(c, ExitFileProblem, QStringLiteral("Cannot align the pictures: %1.").arg(estimate.error));
    } else {
        const PictureMetadata metadata = carriedMetadata(files.last(), eyes.left, p.isSet(StripOption));
        if (const QString e = alignEyes(eyes, *window, &estimate); !e.isEmpty())
            return report(c, ExitFileProblem, e);
        if (const QString e = writePictures({{eyes.right, outs[0], OutputFormat::Unknown, metadata}, {eyes.left, outs[1], OutputFormat::Unknown, metadata}}, quality);
            !e.isEmpty())
            return report(c, ExitFileProblem, e);
    }
    if (wantReport)
        c.out << alignmentReport(estimate) << Qt::flush;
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
    {"combine", "put a right and a left picture into one in a viewer's layout, a wiggle GIF or a stereo file", cmdCombine},
    {"convert", "read a picture as the window does and write it as BMP, PNG or JPEG", cmdConvert},
    {"info", "print a picture's kind and size", cmdInfo},
    {"offset", "suggest the offset between the eyes of a pair", cmdOffset},
    {"testcard", "write a card to check anaglyph glasses for ghosting", cmdTestcard},
    {"align", "align the eyes of a pair: no vertical parallax, the common area, the stereo window", cmdAlign},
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

} // namespace duo::cli
