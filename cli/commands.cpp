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
#include <QSet>

#include "cli/anaglyph_methods.h"
#include "cli/batch.h"
#include "cli/offset.h"
#include "cli/pairing.h"
#include "cli/picture_io.h"
#include "cli/stereo_pair.h"
#include "image_fun/image_fun.h"
#include "image_fun/pair.h"
#include "platform/surface.h"

namespace duo::cli {

namespace {

const QString Program = QStringLiteral("duoscope-cli");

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
    }
    QCommandLineParser& parser() { return parser_; }
    void addOption(const QCommandLineOption& o) { parser_.addOption(o); }
    void addPositional(const QString& name, const QString& text) { parser_.addPositionalArgument(name, text); }

    // args: the command's own arguments (after the command's name).
    Parsed parse(const QStringList& args, Console& c, int minPositional, int maxPositional)
    {
        if (!parser_.parse(QStringList{Program} + args))
            return {report(c, ExitBadArgument, QStringLiteral("%1: %2 (see %3 %1 --help)").arg(command_, parser_.errorText(), Program))};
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

const QCommandLineOption OutputOption({"o", "output"}, "Write to FILE (its extension picks BMP, PNG or JPEG).", "FILE");
const QCommandLineOption QualityOption("quality", "JPEG quality, 0 to 100 (default 90).", "Q", "90");
const QCommandLineOption SideBySideOption("side-by-side",
                                          "Which half of a side-by-side picture is which eye: parallel (left eye on the left; the "
                                          "default) or cross (left eye on the right; the default for .jps files).",
                                          "LAYOUT");

// RIGHT LEFT, or one stereo file.
void addPairPositionals(CommandLine& cl)
{
    cl.addPositional(QStringLiteral("RIGHT"), QStringLiteral("The right eye's picture, or a stereo file (MPO, .jps or side by side)."));
    cl.addPositional(QStringLiteral("[LEFT]"), QStringLiteral("The left eye's picture."));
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
std::optional<int> checkOutput(const QString& command, const QString& path, Console& c)
{
    if (outputFormatFor(path) == OutputFormat::Unknown)
        return report(c, ExitBadArgument, QStringLiteral("%1: cannot write '%2': the output's extension must be %3")
                                              .arg(command, path, outputFormatsText()));
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        return report(c, ExitFileProblem, QStringLiteral("Cannot save the picture to %1: the folder %2 does not exist.")
                                              .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(info.absolutePath())));
    if (info.isDir())
        return report(c, ExitFileProblem, QStringLiteral("Cannot save the picture to %1: a folder of that name exists.")
                                              .arg(QDir::toNativeSeparators(path)));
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
struct AnaglyphSettings {
    AnaglyphOptions options;
    bool autoOffset = false;
    int quality = 90;
};

struct Outcome {
    int status = ExitOk;
    QString message;
};

Outcome makeAnaglyph(const EyePair& eyes, AnaglyphSettings s, const QString& outPath)
{
    if (s.autoOffset) {
        const OffsetEstimate e = estimateOffset(eyes.right, eyes.left);
        if (!e.ok())
            return {ExitFileProblem, QStringLiteral("Cannot estimate the offset: %1.").arg(e.error)};
        // The estimate reads the left picture; glasses with the first lens on the left
        // shift the right one, the other way.
        const int sign = s.options.glasses.firstLensLeft ? -1 : 1;
        s.options.dx = std::int16_t(sign * e.dx);
        s.options.dy = std::int16_t(sign * e.dy);
    }
    if (const QString p = offsetProblem(eyes.right, s.options.dx, s.options.dy); !p.isEmpty())
        return {ExitBadArgument, QStringLiteral("Cannot make the anaglyph: %1.").arg(p)};
    const Picture anaglyph = renderAnaglyph(eyes.right, eyes.left, s.options);
    if (anaglyph.isEmpty())
        return {ExitFileProblem, QStringLiteral("Cannot make the anaglyph: there is not enough memory for it.")};
    if (const QString e = writePicture(anaglyph, outPath, s.quality); !e.isEmpty())
        return {ExitFileProblem, e};
    return {};
}

// The peak memory of one pair, from the sizes in the files' headers (a picture whose size
// the header does not tell counts as 24 megapixels): the decoded eyes at 4 bytes a pixel,
// the output (one eye's size) and the encoded files and writer's buffers, about 8 bytes for
// each pixel of the two eyes together.
std::int64_t pairCost(const QString& folder, const PairJob& job)
{
    auto pixels = [&](const QString& name) -> std::int64_t {
        const QSize s = pictureSizeOfFile(QDir(folder).filePath(name));
        return s.isValid() ? std::int64_t(s.width()) * s.height() : 24'000'000;
    };
    const std::int64_t px = job.singleFile() ? 2 * pixels(job.right) : pixels(job.right) + pixels(job.left);
    return px * 8;
}

int runBatchCommand(CommandLine& cl, Console& c, const AnaglyphSettings& settings, const std::optional<SideBySide>& layout)
{
    QCommandLineParser& p = cl.parser();
    const QString folder = p.value(QStringLiteral("pairs"));
    const QStringList outs = p.values(OutputOption);
    if (outs.size() != 1)
        return report(c, ExitBadArgument, QStringLiteral("anaglyph: --pairs needs one output folder: -o OUTDIR"));
    const QString format = p.value(QStringLiteral("format")).toLower();
    if (outputFormatFor(QStringLiteral("x.") + format) == OutputFormat::Unknown)
        return report(c, ExitBadArgument, QStringLiteral("anaglyph: --format must be bmp, png or jpg, not '%1'").arg(format));
    bool ok = true;
    const int jobs = p.isSet(QStringLiteral("jobs")) ? p.value(QStringLiteral("jobs")).toInt(&ok) : 0;
    if (!ok || jobs < 0)
        return report(c, ExitBadArgument, QStringLiteral("anaglyph: --jobs must be a whole number of 1 or more"));
    const QDir in(folder);
    if (!QFileInfo(folder).isDir())
        return report(c, ExitFileProblem, QStringLiteral("Cannot read the folder %1: it does not exist or is no folder.")
                                              .arg(QDir::toNativeSeparators(folder)));
    // Unreadable files too: each is then told as its pair's failure instead of vanishing
    // with its partner.
    const Pairing pairing = pairFiles(in.entryList(QDir::Files));
    if (pairing.jobs.isEmpty() && pairing.problems.isEmpty())
        return report(c, ExitFileProblem, QStringLiteral("no stereo pairs were found in %1").arg(QDir::toNativeSeparators(folder)));
    const QString outDir = outs[0];
    if (!QDir().mkpath(outDir))
        return report(c, ExitFileProblem, QStringLiteral("Cannot make the output folder %1.").arg(QDir::toNativeSeparators(outDir)));

    // With the outputs written into the folder read, an output must never replace a picture
    // of the batch.
    QSet<QString> inputs;
    for (const PairJob& j : pairing.jobs)
        for (const QString& f : {j.right, j.left})
            if (!f.isEmpty())
                inputs.insert(QFileInfo(in.filePath(f)).absoluteFilePath());
    BatchLimits limits = machineLimits(jobs);
    // Each pair's own passes may use threads too; together they stay within the cores.
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    const int running = std::clamp(limits.workers, 1, std::max(1, int(pairing.jobs.size())));
    SetPixelThreads(std::max(1, cores / running));

    const BatchResult result = runBatch(
        pairing.jobs, limits, [&](const PairJob& j) { return pairCost(folder, j); },
        [&](const PairJob& j) {
            const QString out = QDir(outDir).filePath(j.name + u'.' + format);
            if (inputs.contains(QFileInfo(out).absoluteFilePath()))
                return QStringLiteral("Cannot save the picture to %1: it is one of the batch's own pictures.")
                    .arg(QDir::toNativeSeparators(out));
            const EyePair eyes = j.singleFile() ? readPairFile(in.filePath(j.right), layout ? &*layout : nullptr)
                                                : readEyes(in.filePath(j.right), in.filePath(j.left));
            if (!eyes.ok())
                return eyes.error;
            return makeAnaglyph(eyes, settings, out).message;
        },
        c.err, c.errIsTerminal);
    SetPixelThreads(0);

    const int total = int(pairing.jobs.size() + pairing.problems.size());
    const int failures = int(result.failures.size() + pairing.problems.size());
    c.err << Program << ": " << result.done << " of " << total << " pairs done";
    if (failures == 0) {
        c.err << '\n' << Qt::flush;
        return ExitOk;
    }
    c.err << "; " << failures << " failed:\n";
    for (const PairingProblem& pp : pairing.problems)
        c.err << "  " << pp.file << ": " << pp.reason << '\n';
    for (const BatchFailure& f : result.failures)
        c.err << "  " << f.name << ": " << f.reason << '\n';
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
                  "How far the second lens's eye is shifted: DX,DY in pixels (default 0,0; with the default glasses the "
                  "left picture is read at x + DX, y + DY), or auto to have it estimated.",
                  "DX,DY|auto", "0,0"});
    cl.addOption({"glasses",
                  "blue-red (red lens over the right eye; the default), red-blue (red lens over the left eye), "
                  "green-magenta, magenta-green, amber-blue or blue-amber (the first colour is the left lens's; "
                  "red-cyan and cyan-red name red-blue and blue-red).",
                  "TYPE", "blue-red"});
    cl.addOption({"method",
                  "channels (the main window's Render; the default), half-colour, grey or dubois (least-squares "
                  "projection).",
                  "METHOD", "channels"});
    cl.addOption({"gamma-correct", "Do the projection in linear light (half-colour, grey, dubois)."});
    cl.addOption(QualityOption);
    cl.addOption(SideBySideOption);
    cl.addOption({"pairs", "Make an anaglyph of every stereo pair in DIR, into the folder given by -o.", "DIR"});
    cl.addOption({"format", "With --pairs: the outputs' format, bmp, png or jpg (default jpg).", "EXT", "jpg"});
    cl.addOption({"jobs", "With --pairs: at most N pairs at a time (default: one per core, as memory allows).", "N"});

    const bool batch = args.contains(QStringLiteral("--pairs")) ||
                       std::any_of(args.begin(), args.end(), [](const QString& a) { return a.startsWith("--pairs="); });
    if (const Parsed p = cl.parse(args, c, batch ? 0 : 1, batch ? 0 : 2); p.exit)
        return *p.exit;
    QCommandLineParser& p = cl.parser();

    AnaglyphSettings s;
    if (auto r = parseQuality(cl, c, s.quality))
        return *r;
    const auto glasses = parseGlasses(p.value(QStringLiteral("glasses")));
    if (!glasses)
        return report(c, ExitBadArgument, QStringLiteral("anaglyph: unknown --glasses '%1' (blue-red, red-blue, green-magenta, "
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
        s.options.dx = std::int16_t(o->first);
        s.options.dy = std::int16_t(o->second);
    } else {
        return report(c, ExitBadArgument,
                      QStringLiteral("anaglyph: --offset must be DX,DY (whole numbers from -32767 to 32767) or auto, not '%1'").arg(offsetText));
    }
    std::optional<SideBySide> layout;
    if (auto r = parseLayout(cl, c, layout))
        return *r;

    if (batch)
        return runBatchCommand(cl, c, s, layout);

    const QStringList outs = p.values(OutputOption);
    if (outs.size() != 1)
        return report(c, ExitBadArgument, QStringLiteral("anaglyph: give one output: -o FILE"));
    if (auto r = checkOutput(cl.command(), outs[0], c))
        return *r;
    const EyePair eyes = readSources(p.positionalArguments(), layout);
    if (!eyes.ok())
        return report(c, ExitFileProblem, eyes.error);
    const Outcome o = makeAnaglyph(eyes, s, outs[0]);
    return o.status == ExitOk ? ExitOk : report(c, o.status, o.message);
}

int cmdSplit(const QStringList& args, Console& c)
{
    CommandLine cl(QStringLiteral("split"),
                   QStringLiteral("Cuts a side-by-side picture (or a camera stereo file, MPO) into its right and left pictures. "
                                  "The first -o is the right picture, the second the left one."),
                   QStringLiteral("one SIDE-BY-SIDE file"));
    cl.addPositional(QStringLiteral("SIDE-BY-SIDE"), QStringLiteral("The side-by-side picture or MPO file."));
    cl.addOption({{"o", "output"}, "Write the right picture, then (given again) the left picture to FILE.", "FILE"});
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
    for (const QString& o : outs)
        if (auto r = checkOutput(cl.command(), o, c))
            return *r;
    if (QFileInfo(outs[0]).absoluteFilePath() == QFileInfo(outs[1]).absoluteFilePath())
        return report(c, ExitBadArgument, QStringLiteral("split: the right and the left output are the same file"));
    const EyePair eyes = readPairFile(cl.parser().positionalArguments()[0], layout ? &*layout : nullptr);
    if (!eyes.ok())
        return report(c, ExitFileProblem, eyes.error);
    if (const QString e = writePictures({{eyes.right, outs[0]}, {eyes.left, outs[1]}}, quality); !e.isEmpty())
        return report(c, ExitFileProblem, e);
    return ExitOk;
}

int cmdCombine(const QStringList& args, Console& c)
{
    CommandLine cl(QStringLiteral("combine"),
                   QStringLiteral("Puts a right and a left picture side by side on black, as the main window's Combine R/L "
                                  "does (left picture on the left, for parallel viewing)."),
                   QStringLiteral("RIGHT LEFT"));
    cl.addPositional(QStringLiteral("RIGHT"), QStringLiteral("The right eye's picture."));
    cl.addPositional(QStringLiteral("LEFT"), QStringLiteral("The left eye's picture."));
    cl.addOption(OutputOption);
    cl.addOption({"dy", "Move the picture in the right half down by N pixels (default 0).", "N", "0"});
    cl.addOption({"side-by-side", "parallel (left eye on the left; the default) or cross (left eye on the right).", "LAYOUT"});
    cl.addOption(QualityOption);
    if (const Parsed p = cl.parse(args, c, 2, 2); p.exit)
        return *p.exit;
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
    if (auto r = checkOutput(cl.command(), outs[0], c))
        return *r;
    const QStringList pos = cl.parser().positionalArguments();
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
    if (const QString e = writePicture(result, outs[0], quality); !e.isEmpty())
        return report(c, ExitFileProblem, e);
    return ExitOk;
}

int cmdConvert(const QStringList& args, Console& c)
{
    CommandLine cl(QStringLiteral("convert"),
                   QStringLiteral("Reads a picture as the main window does (BMP, GIF, JPEG, WMF; also PNG, TIFF, WebP and the "
                                  "first picture of an MPO) and writes it in the format of the output's extension."),
                   QStringLiteral("one IN file"));
    cl.addPositional(QStringLiteral("IN"), QStringLiteral("The picture to read."));
    cl.addOption(OutputOption);
    cl.addOption(QualityOption);
    if (const Parsed p = cl.parse(args, c, 1, 1); p.exit)
        return *p.exit;
    int quality = 0;
    if (auto r = parseQuality(cl, c, quality))
        return *r;
    const QStringList outs = cl.parser().values(OutputOption);
    if (outs.size() != 1)
        return report(c, ExitBadArgument, QStringLiteral("convert: give one output: -o FILE"));
    if (auto r = checkOutput(cl.command(), outs[0], c))
        return *r;
    const PictureLoad in = readPicture(cl.parser().positionalArguments()[0]);
    if (!in.ok())
        return report(c, ExitFileProblem, in.error);
    if (const QString e = writePicture(in.picture, outs[0], quality); !e.isEmpty())
        return report(c, ExitFileProblem, e);
    return ExitOk;
}

int cmdInfo(const QStringList& args, Console& c)
{
    CommandLine cl(QStringLiteral("info"), QStringLiteral("Prints each picture's kind and size, reading it in full."),
                   QStringLiteral("one or more IN files"));
    cl.addPositional(QStringLiteral("IN"), QStringLiteral("The pictures to read."));
    if (const Parsed p = cl.parse(args, c, 1, std::numeric_limits<int>::max()); p.exit)
        return *p.exit;
    int status = ExitOk;
    for (const QString& path : cl.parser().positionalArguments()) {
        const PictureFormat kind = pictureFormatOfFile(path);
        if (kind == PictureFormat::Mpo) {
            const EyePair eyes = readPairFile(path);
            if (!eyes.ok()) {
                status = report(c, ExitFileProblem, eyes.error);
                continue;
            }
            c.out << path << ": MPO, " << eyes.pictures << " pictures, " << eyes.left.width()
                  << " x " << eyes.left.height() << '\n';
            continue;
        }
        const PictureLoad in = readPicture(path);
        if (!in.ok()) {
            status = report(c, ExitFileProblem, in.error);
            continue;
        }
        c.out << path << ": " << pictureFormatName(kind) << ", " << in.picture.width() << " x " << in.picture.height() << '\n';
    }
    c.out << Qt::flush;
    return status;
}

int cmdOffset(const QStringList& args, Console& c)
{
    CommandLine cl(QStringLiteral("offset"),
                   QStringLiteral("Prints the suggested offset DX,DY between the eyes: the left picture read at x + DX, y + DY "
                                  "matches the right one (the value for --offset with the default glasses)."),
                   QStringLiteral("RIGHT LEFT, or one PAIR file"));
    addPairPositionals(cl);
    cl.addOption(SideBySideOption);
    if (const Parsed p = cl.parse(args, c, 1, 2); p.exit)
        return *p.exit;
    std::optional<SideBySide> layout;
    if (auto r = parseLayout(cl, c, layout))
        return *r;
    const EyePair eyes = readSources(cl.parser().positionalArguments(), layout);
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
    if (first == QLatin1String("--version")) {
        c.out << Program << ' ' << QCoreApplication::applicationVersion() << '\n' << Qt::flush;
        return ExitOk;
    }
    for (const CommandEntry& e : Commands)
        if (first == QLatin1String(e.name))
            return e.run(args.mid(2), c);
    return report(c, ExitBadArgument, QStringLiteral("unknown command '%1' (see %2 --help)").arg(first, Program));
}

} // namespace duo::cli
