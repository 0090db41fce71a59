// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/cmd.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "cli/align.h"
#include "image_fun/anaglyph_methods.h"
#include "cli/pair_stream.h"
#include "cli/batch_command.h"
#include "cli/console.h"
#include "cli/match_colours.h"
#include "cli/matrix_file.h"
#include "cli/offset.h"
#include "cli/options.h"
#include "cli/output_metadata.h"
#include "cli/own_pictures.h"
#include "cli/picture_io.h"
#include "cli/srgb_eyes.h"
#include "cli/stereo_pair.h"
#include "image_fun/image_fun.h"
#include "platform/picture/image_convert.h"
#include "platform/picture/surface.h"

namespace duo::cli {

namespace {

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
    // What is read and written, for one pair (a batch reads its folders' own).
    std::optional<SideBySide> layout; // how one side-by-side file is cut
    bool strip = false;
    QStringList files;
    QString output;
    int threads = 0; // 0: as many as the processors allow
};

// The message is empty on success. A batch passes on the message alone, so a failure must carry
// one or the pair would count as done.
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
        out.left = Picture(smoothScaled(eyes.left.image(), eyes.right.size()));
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

// The renderer shifts the second lens's eye: the left one for glasses whose first lens is
// over the right eye, else the right one, the other way.
AnaglyphOptions rendererOptions(const AnaglyphSettings& s)
{
    AnaglyphOptions o = s.options;
    const int sign = s.options.lenses.firstLensLeft ? -1 : 1;
    o.dx = std::int16_t(sign * s.dx);
    o.dy = std::int16_t(sign * s.dy);
    return o;
}

// The pair of two files streamed where they and the settings allow: nullopt where it takes
// the whole-picture path (a stereo file, which --side-by-side cuts, is one file).
std::optional<Outcome> streamed(const QStringList& files, const AnaglyphSettings& s, const QString& outPath, bool strip,
                                MetadataNotes& notes)
{
    if (files.size() != 2 || s.align || s.autoOffset || s.matchColours)
        return std::nullopt;
    StreamedAnaglyph job;
    job.rightPath = files[0];
    job.leftPath = files[1];
    job.outPath = outPath;
    job.options = rendererOptions(s);
    job.keepFrame = s.keepFrame;
    job.quality = s.quality;
    job.sampling = s.sampling;
    job.format = s.format;
    job.strip = strip;
    job.notes = &notes;
    const std::optional<StreamedPair> o = streamAnaglyph(job);
    if (!o)
        return std::nullopt;
    return Outcome{o->status, o->message};
}

// metadata: what the output carries (see forSrgbPixels: the anaglyph's pixels are sRGB).
Outcome makeAnaglyph(const EyePair& given, AnaglyphSettings s, const QString& outPath, const PictureMetadata& metadata)
{
    EyePair eyes = given;
    if (s.align) {
        // Alignment brings the eyes to one size and frame itself.
        if (const QString e = alignPair(eyes, *s.align); !e.isEmpty())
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
            return {ExitFileProblem, QStringLiteral("Cannot estimate the offset: %1.").arg(e.reason)};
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
    s.options = rendererOptions(s);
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

void addAnaglyphOptions(CommandLine& cl)
{
    addSharedOptions(cl, {SharedOption::PairInput, SharedOption::Output});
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
                  "channels|half-colour|grey|dubois", "channels"});
    cl.addOption({"matrix",
                  QStringLiteral("Use your own 3 x 6 matrix from FILE instead of a method. ") + matrixFormatText(),
                  "FILE"});
    cl.addOption({"gamma-correct", "Do the projection in linear light (half-colour, grey, dubois, --matrix)."});
    addSharedOptions(cl,
                     {SharedOption::MatchColours, SharedOption::Align, SharedOption::Quality,
                      SharedOption::SamplingEyesApart, SharedOption::SideBySide, SharedOption::Strip});
    cl.addOption(batchFormatOption(QString()));
    addBatchOptions(cl, QStringLiteral("Make an anaglyph of"));
}

// --glasses, --method, --gamma-correct and --matrix: how the eyes become one picture.
std::optional<int> parseLenses(CommandLine& cl, Console& c, AnaglyphSettings& s)
{
    QCommandLineParser& p = cl.parser();
    const auto glasses = parseLensPair(p.value(QStringLiteral("glasses")));
    if (!glasses)
        return report(c, ExitBadArgument,
                      QStringLiteral("anaglyph: unknown --glasses '%1' (red-cyan, cyan-red, green-magenta, "
                                     "magenta-green, amber-blue or blue-amber)")
                          .arg(p.value(QStringLiteral("glasses"))));
    s.options.lenses = *glasses;
    const auto method = parseAnaglyphMethod(p.value(QStringLiteral("method")));
    if (!method)
        return report(c, ExitBadArgument,
                      QStringLiteral("anaglyph: unknown --method '%1' (channels, half-colour, grey or dubois)")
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
            return report(c, m.badContent ? ExitBadArgument : ExitFileProblem, m.message);
        s.options.matrix = m.matrix;
    }
    return std::nullopt;
}

// --offset, --keep-frame and --fit: where the eyes meet.
std::optional<int> parsePlacement(CommandLine& cl, Console& c, AnaglyphSettings& s)
{
    QCommandLineParser& p = cl.parser();
    const QString offsetText = p.value(QStringLiteral("offset"));
    if (offsetText.trimmed().compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
        s.autoOffset = true;
    } else if (const auto o = parseOffset(offsetText)) {
        s.dx = o->first;
        s.dy = o->second;
    } else {
        return report(
            c, ExitBadArgument,
            QStringLiteral("anaglyph: --offset must be DX,DY (whole numbers from -32767 to 32767) or auto, not '%1'")
                .arg(offsetText));
    }
    s.keepFrame = p.isSet(QStringLiteral("keep-frame"));
    if (p.isSet(QStringLiteral("fit"))) {
        const QString fit = p.value(QStringLiteral("fit")).toLower();
        if (fit == QLatin1String("crop"))
            s.fit = Fit::Crop;
        else if (fit == QLatin1String("scale"))
            s.fit = Fit::Scale;
        else
            return report(
                c, ExitBadArgument,
                QStringLiteral("anaglyph: --fit must be crop or scale, not '%1'").arg(p.value(QStringLiteral("fit"))));
    }
    return std::nullopt;
}

// The settings every anaglyph shares, one pair's or a batch's.
std::optional<int> parseAnaglyph(CommandLine& cl, Console& c, AnaglyphSettings& s)
{
    if (auto r = parseQuality(cl, c, s.quality))
        return r;
    if (auto r = parseSamplingOption(cl, c, s.sampling))
        return r;
    if (auto r = parseLenses(cl, c, s))
        return r;
    if (auto r = parsePlacement(cl, c, s))
        return r;
    if (auto r = parseLayout(cl, c, s.layout))
        return r;
    if (auto r = parseAlign(cl, c, s.align))
        return r;
    if (s.align && s.autoOffset)
        return report(c, ExitBadArgument,
                      QStringLiteral("anaglyph: --align auto places the eyes itself; give no --offset auto with it"));
    s.strip = cl.parser().isSet(StripOption);
    return std::nullopt;
}

// One pair's files, output and threads.
std::optional<int> parseOnePair(CommandLine& cl, Console& c, AnaglyphSettings& s)
{
    if (auto r = eyeFiles(cl, c, s.files))
        return r;
    if (auto r = oneOutput(cl, c, s.output, s.format))
        return r;
    if (auto r = checkOwnPictures(s.files, {s.output}, c))
        return r;
    return positiveOption(cl, c, QStringLiteral("threads"), s.threads);
}

int runAnaglyph(const AnaglyphSettings& s, Console& c)
{
    const QStringList& files = s.files;
    setOperationThreads(s.threads);
    MetadataNotes notes(c);
    if (const std::optional<Outcome> o = streamed(files, s, s.output, s.strip, notes)) {
        setOperationThreads(0);
        return o->status == ExitOk ? ExitOk : report(c, o->status, o->message);
    }
    setOperationThreads(0);
    EyePair eyes = readSources(files, s.layout);
    if (!eyes.ok())
        return report(c, ExitFileProblem, eyes.message);
    const PictureMetadata metadata = forSrgbPixels(carriedMetadata(files.last(), eyes.left, s.strip, &notes));
    // The methods' matrices are defined on sRGB.
    if (const QString e = convertEyesToSrgb(eyes, files[0], files.size() == 2 ? files[1] : QString()); !e.isEmpty())
        return report(c, ExitFileProblem, e);
    setOperationThreads(s.threads);
    const Outcome o = makeAnaglyph(eyes, s, s.output, metadata);
    setOperationThreads(0);
    return o.status == ExitOk ? ExitOk : report(c, o.status, o.message);
}

// named: the eyes were named with --right or --left, which a batch refuses.
int runAnaglyphBatch(CommandLine& cl, Console& c, const AnaglyphSettings& s, bool named)
{
    if (named)
        return report(
            c, ExitBadArgument,
            QStringLiteral("anaglyph: --pairs reads the eyes from the folder; --right and --left are for one pair"));
    MetadataNotes notes(c, true);
    BatchWork work;
    work.notes = &notes;
    work.layout = s.layout;
    work.costFactor = s.align ? 2 : 1;
    work.formatProblem = [](const QString& format) {
        return outputFormatNamed(format) == OutputFormat::Unknown
            ? QStringLiteral("--format must be %1, not '%2'").arg(outputFormatValuesText(), format)
            : QString();
    };
    work.stream = [&](const QString& rightPath, const QString& leftPath, const QString& out) -> std::optional<QString> {
        if (const std::optional<Outcome> o = streamed({rightPath, leftPath}, s, out, s.strip, notes))
            return o->message;
        return std::nullopt;
    };
    work.run = [&](EyePair& eyes, const QString& rightPath, const QString& leftPath, const QString& out) {
        const PictureMetadata metadata =
            forSrgbPixels(carriedMetadata(leftPath.isEmpty() ? rightPath : leftPath, eyes.left, s.strip, &notes));
        if (const QString e = convertEyesToSrgb(eyes, rightPath, leftPath); !e.isEmpty())
            return e;
        return makeAnaglyph(eyes, s, out, metadata).message;
    };
    return runBatchCommand(cl, c, work);
}

} // namespace

int cmdAnaglyph(const QStringList& args, Console& c)
{
    CommandLine cl(
        QStringLiteral("anaglyph"),
        QStringLiteral("Makes an anaglyph of a stereo pair: from a right and a left picture, from one camera "
                       "stereo file (MPO) or side-by-side picture, or from every pair in a folder (--pairs). Two "
                       "JPEG files stored upright, written to a JPEG or a BMP file, are made as they are read, a "
                       "band of rows at a time, in memory that grows with their width, not their area; --align, "
                       "--match-colours, --offset auto, --fit for eyes of different sizes, a stereo file, standard "
                       "input, other formats and a PNG output (or a BMP to standard output) need whole pictures."),
        QStringLiteral("RIGHT LEFT, or one PAIR file"));
    addAnaglyphOptions(cl);
    const bool batch = namesBatch(args);
    const bool named = namesEyes(args);
    if (const Parsed p = cl.parse(args, c, batch || named ? 0 : 1, batch ? 0 : 2); p.exit)
        return *p.exit;
    AnaglyphSettings s;
    if (auto r = parseAnaglyph(cl, c, s))
        return *r;
    if (batch)
        return runAnaglyphBatch(cl, c, s, named);
    if (auto r = parseOnePair(cl, c, s))
        return *r;
    return runAnaglyph(s, c);
}

} // namespace duo::cli
