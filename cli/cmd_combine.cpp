// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/cmd.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "cli/align.h"
#include "cli/batch_command.h"
#include "cli/console.h"
#include "cli/match_colours.h"
#include "cli/options.h"
#include "cli/output_metadata.h"
#include "cli/own_pictures.h"
#include "cli/picture_io.h"
#include "cli/stereo_outputs.h"
#include "cli/stereo_pair.h"
#include "image_fun/image_fun.h"

namespace duo::cli {

namespace {

// What combine is asked: the output's own settings, and what is done to the eyes first.
struct CombineCommandSettings {
    // Its metadata is not set by the parse: runCombine and the batch fill it in a copy for each
    // pair, and leave these settings as parsed.
    CombineSettings written; // the layout, its offsets, the format and what the output carries
    std::optional<StereoWindow> align;
    bool matchColours = false;
    bool strip = false;
    // One pair's files, output and threads (a batch reads its folders' own).
    QStringList files;
    QString output;
    int threads = 0; // 0: as many as the processors allow
};

// What combine does with one pair, for one output and for a batch alike: the eyes aligned,
// their colours matched, the output written. bad is set when the failure lies in the
// arguments.
QString combinePair(EyePair& eyes, const CombineSettings& s, const std::optional<StereoWindow>& align, bool match,
                    const QString& out, bool& bad)
{
    // Cleared first, so a failure to align or to match colours counts as a file problem; after
    // this only writeCombined is handed the flag to set.
    bad = false;
    // Aligning comes before matching, since matching compares the eyes at the offsets they will
    // have in the output. Both steps change the caller's eyes in place.
    if (align)
        if (const QString e = alignPair(eyes, *align); !e.isEmpty())
            return e;
    if (match) {
        // The layouts with an offset read the left picture at x + DX, y + DY; side by side,
        // --dy lowers the picture in the right half, so row y of the left half goes with
        // row y - dy of the right one (the other way round for cross).
        const bool cross = s.choice.layout == StereoLayout::Cross;
        // With --offset 4,-2 the match is made at 4,-2. With --dy 10 it is made at 0,10 side by
        // side and at 0,-10 for cross, where the left eye is in the lowered half. With neither
        // option both values are 0.
        eyes.left =
            s.offsetGiven ? matchLeftToRight(eyes, s.dx, s.offsetY) : matchLeftToRight(eyes, 0, cross ? -s.dy : s.dy);
        if (eyes.left.isEmpty())
            return QStringLiteral("Cannot match the colours: there is not enough memory for it.");
    }
    return writeCombined(eyes, s, out, bad);
}

// The default values given here are parsed like typed ones: parseOffsets reads "0", "0,0" and
// "150" even when the user gives none of these options, so each default must stay a value it
// accepts.
void addCombineOptions(CommandLine& cl)
{
    cl.addPositional(QStringLiteral("RIGHT"), QStringLiteral("The right eye's picture") + StdinNote);
    cl.addPositional(QStringLiteral("LEFT"), QStringLiteral("The left eye's picture") + StdinNote);
    cl.addOption({{"o", "output"},
                  QStringLiteral("Write to FILE (its extension picks %1; %2 for a stereo file; GIF or, with --layout "
                                 "wiggle, WebP for the wiggle).")
                      .arg(outputFormatNamesText(), stereoPairNamesText()),
                  "FILE"});
    cl.addOption(batchFormatOption(stereoFormatValuesText()));
    cl.addOption({"layout",
                  QStringLiteral(
                      "%1. side-by-side: left eye on the left; cross: right eye on the left; over-under: left "
                      "eye on top; under-over: right eye on top; half-side-by-side and half-over-under: each "
                      "eye squeezed to half its width or height by averaging pixel pairs, left eye first (a "
                      "frame of one eye's size; an odd size gains a column or row, its last one squeezed alone); rows, "
                      "columns: row or column 0 from the left eye, 1 from the right, and so on; checkerboard: "
                      "the left eye where x + y is even; wiggle: an animated GIF of the left and the right eye "
                      "in turn, looping (the default for a .gif output; as an animated WebP into a .webp). Eyes of "
                      "different sizes are placed on "
                      "black; rows, columns, checkerboard and wiggle take the right eye's frame.")
                      .arg(layoutNamesText()),
                  "LAYOUT"});
    // Another way to name the eyes than the positionals, which is why cmdCombine asks for no
    // positional once one of these is there.
    cl.addOption(RightOption);
    cl.addOption(LeftOption);
    cl.addOption(
        {"dy", "side-by-side and cross: move the picture in the right half down by N pixels (default 0).", "N", "0"});
    cl.addOption(
        {"offset",
         "rows, columns, checkerboard and wiggle: the left picture is read at x + DX, y + DY (default 0,0), as "
         "the anaglyph reads it; the frame is the right picture's size less the positive parts of DX and DY.",
         "DX,DY", "0,0"});
    cl.addOption(
        {"delay",
         "wiggle: how long each eye is shown, in milliseconds (default 150; GIF keeps hundredths of a second; a "
         "WebP wiggle is lossy at --quality).",
         "MS", "150"});
    // Here the option names the layout that is written, not how an input file is cut as in
    // anaglyph, so it has its own help text although parseLayouts reads it with the shared
    // parseLayout.
    cl.addOption(
        {"side-by-side", "parallel (the same as --layout side-by-side) or cross (--layout cross).", "parallel|cross"});
    addSharedOptions(cl,
                     {SharedOption::MatchColours, SharedOption::Align, SharedOption::Quality, SharedOption::Sampling,
                      SharedOption::Strip});
    addBatchOptions(cl, QStringLiteral("Combine"));
}

// --layout and --side-by-side, which names two of the layouts.
std::optional<int> parseLayouts(CommandLine& cl, Console& c, CombineSettings& s)
{
    QCommandLineParser& p = cl.parser();
    std::optional<SideBySide> sideBySide;
    if (auto r = parseLayout(cl, c, sideBySide))
        return r;
    // Without --layout the choice stays as it was, which lets the check below tell a layout the
    // user named from none at all.
    if (p.isSet(QStringLiteral("layout"))) {
        const auto choice = parseLayoutName(p.value(QStringLiteral("layout")));
        if (!choice)
            return report(c, ExitBadArgument,
                          QStringLiteral("combine: unknown --layout '%1' (%2)")
                              .arg(p.value(QStringLiteral("layout")), layoutNamesText()));
        s.choice = *choice;
    }
    if (sideBySide) {
        const StereoLayout named = *sideBySide == SideBySide::Cross ? StereoLayout::Cross : StereoLayout::SideBySide;
        // Both options may be given if they agree: --layout cross with --side-by-side cross
        // passes, --layout rows with it is refused. A wiggle that holds no layout differs from
        // either name, so it is refused too.
        if ((s.choice.layout || s.choice.wiggle) && s.choice.layout != named)
            return report(c, ExitBadArgument,
                          QStringLiteral("combine: --side-by-side and --layout name different layouts"));
        s.choice.layout = named;
    }
    return std::nullopt;
}

// --dy, --offset and --delay.
std::optional<int> parseOffsets(CommandLine& cl, Console& c, CombineSettings& s)
{
    QCommandLineParser& p = cl.parser();
    bool ok = false;
    s.dy = p.value(QStringLiteral("dy")).toInt(&ok);
    // The conversion yields 0 for text that is no number, so ok has to be tested as well as the
    // range: "abc", "-1" and "40000" are all refused, 0 and 32767 pass.
    if (!ok || s.dy < 0 || s.dy > std::numeric_limits<std::int16_t>::max())
        return report(c, ExitBadArgument,
                      QStringLiteral("combine: --dy must be a whole number from 0 to 32767, not '%1'")
                          .arg(p.value(QStringLiteral("dy"))));
    s.dyGiven = p.isSet(QStringLiteral("dy"));
    const auto offset = parseOffset(p.value(QStringLiteral("offset")));
    if (!offset)
        return report(c, ExitBadArgument,
                      QStringLiteral("combine: --offset must be DX,DY (whole numbers from -32767 to 32767), not '%1'")
                          .arg(p.value(QStringLiteral("offset"))));
    s.dx = offset->first;
    s.offsetY = offset->second;
    // An explicit 0,0 counts as not given, unlike dyGiven, which is set even by --dy 0. In
    // combinePair a false value here makes the colour match follow dy instead of the offset.
    s.offsetGiven = p.isSet(QStringLiteral("offset")) && (s.dx != 0 || s.offsetY != 0);
    // A bad delay does not end the parse here as a bad --dy does. Text that is no number would
    // leave 0, so it is turned into -1.
    s.delayMs = p.value(QStringLiteral("delay")).toInt(&ok);
    if (!ok)
        s.delayMs = -1; // told by combineProblem
    return std::nullopt;
}

// The settings every combine shares, one pair's or a batch's.
std::optional<int> parseCombine(CommandLine& cl, Console& c, CombineCommandSettings& s)
{
    // Each step returns an exit status once it has told its error, and nullopt to go on, so the
    // first mistake ends the parse. The output format is not settled here: parseOnePair fills it
    // for one pair, and a batch checks its own through formatProblem.
    if (auto r = parseQuality(cl, c, s.written.quality))
        return r;
    if (auto r = parseSamplingOption(cl, c, s.written.sampling))
        return r;
    if (auto r = parseLayouts(cl, c, s.written))
        return r;
    if (auto r = parseAlign(cl, c, s.align))
        return r;
    if (auto r = parseOffsets(cl, c, s.written))
        return r;
    s.strip = cl.parser().isSet(StripOption);
    s.matchColours = cl.parser().isSet(MatchColoursOption);
    return std::nullopt;
}

// The output checked against the settings: its extension, --format and the layout agree.
std::optional<int> checkCombinedOutput(Console& c, const CombineSettings& s, const QString& named)
{
    // Standard output, or a name without a picture extension, takes its kind from --format.
    if (s.format != OutputFormat::Unknown && stereoFileFor(named).value_or(StereoFile::Plain) != StereoFile::Plain)
        return report(c, ExitBadArgument,
                      QStringLiteral("combine: --format names a picture format, but '%1' names a "
                                     "stereo file or animation by its extension")
                          .arg(named));
    // With --format png, an output named "out" has no format of its own and is judged as a plain
    // picture, while "out.png" is judged by its name. Without --format the name alone decides.
    const QString problem = s.format != OutputFormat::Unknown && outputFormatFor(named) == OutputFormat::Unknown
        ? combineProblem(s, StereoFile::Plain)
        : combineProblem(s, named);
    if (!problem.isEmpty())
        return report(c, ExitBadArgument, QStringLiteral("combine: %1").arg(problem));
    return std::nullopt;
}

// One pair's files, output and threads.
std::optional<int> parseOnePair(CommandLine& cl, Console& c, CombineCommandSettings& s)
{
    // The order matters: oneOutput fills the output name and format that checkCombinedOutput
    // reads, and checkOwnPictures needs both the eye files and the output.
    if (auto r = eyeFiles(cl, c, s.files))
        return r;
    if (auto r = oneOutput(cl, c, s.output, s.written.format, true))
        return r;
    if (auto r = checkCombinedOutput(c, s.written, s.output))
        return r;
    if (auto r = checkOwnPictures(s.files, {s.output}, c))
        return r;
    return positiveOption(cl, c, QStringLiteral("threads"), s.threads);
}

// Tries to make the output while the files are read, and falls back to whole pictures where
// streamCombined declines. Expects two files, the right eye's first, as parseOnePair leaves them.
int runCombine(const CombineCommandSettings& cs, Console& c)
{
    const QStringList& pos = cs.files;
    CombineSettings s = cs.written;
    MetadataNotes notes(c);
    // Aligning and matching need whole eyes, and streamCombined is not told of either, so trying
    // it with them would write a picture without them.
    if (!cs.align && !cs.matchColours) {
        // A JPEG eye's decode carries no colour space of Qt's: its file's segments say it all.
        s.metadata = carriedMetadata(pos[1], Picture(), cs.strip, &notes);
        setOperationThreads(cs.threads);
        const std::optional<QString> streamed = streamCombined(pos[0], pos[1], s, cs.output);
        // Reset before the result is looked at, so that returning and falling through to the
        // whole-picture path both leave the thread limit at 0.
        setOperationThreads(0);
        // Three answers: nullopt means the pair was not streamed and goes on below, an empty
        // string means the output is written, and any other text is the error to tell.
        if (streamed)
            return streamed->isEmpty() ? ExitOk : report(c, ExitFileProblem, *streamed);
    }
    EyePair eyes = readEyes(pos[0], pos[1]);
    if (!eyes.ok())
        return report(c, ExitFileProblem, eyes.message);
    // Worked out again now that the left eye is decoded, replacing what the streaming attempt
    // used. It has to come before combinePair, which may replace eyes.left.
    s.metadata = carriedMetadata(pos[1], eyes.left, cs.strip, &notes);
    setOperationThreads(cs.threads);
    bool bad = false;
    const QString e = combinePair(eyes, s, cs.align, cs.matchColours, cs.output, bad);
    setOperationThreads(0);
    if (!e.isEmpty())
        return report(c, bad ? ExitBadArgument : ExitFileProblem, e);
    return ExitOk;
}

// eyesNamed: the eyes were named with --right or --left, which a batch refuses.
int runCombineBatch(CommandLine& cl, Console& c, const CombineCommandSettings& cs, bool eyesNamed)
{
    if (eyesNamed)
        return report(
            c, ExitBadArgument,
            QStringLiteral("combine: --pairs reads the eyes from the folder; --right and --left are for one pair"));
    const CombineSettings& s = cs.written;
    // The lambdas below hold this, the settings and cs by reference, so the batch has to run
    // before this function returns.
    MetadataNotes notes(c, true);
    // The batch's layout stays unset, because combine takes --side-by-side as the layout to write,
    // not as a way to cut an input.
    BatchWork work;
    work.notes = &notes;
    work.costFactor = cs.align ? 2 : 1;
    // A known format is also checked against the layout and the other settings by combineProblem,
    // whose empty answer means it can be written.
    work.formatProblem = [&](const QString& format) {
        const std::optional<StereoFile> file = stereoFileOf(formatRowForExtension(format));
        if (!file)
            return QStringLiteral("--format must be %1, not '%2'").arg(combineFormatValuesText(), format);
        return combineProblem(s, *file);
    };
    // Left empty when aligning or matching, which makes the batch read every pair whole.
    if (!cs.align && !cs.matchColours)
        work.stream = [&](const QString& rightPath, const QString& leftPath, const QString& out) {
            // A copy for each call: worker threads share s, and writing one pair's metadata into
            // it would mix it up with another's.
            CombineSettings own = s;
            own.metadata = carriedMetadata(leftPath, Picture(), cs.strip, &notes);
            return streamCombined(rightPath, leftPath, own, out);
        };
    work.run = [&](EyePair& eyes, const QString& rightPath, const QString& leftPath, const QString& out) {
        CombineSettings own = s;
        // For a single stereo file leftPath is empty, so the metadata comes from the one file
        // there is.
        own.metadata = carriedMetadata(leftPath.isEmpty() ? rightPath : leftPath, eyes.left, cs.strip, &notes);
        // Needed for the call but not read afterwards, since a batch takes only the sentence for
        // each pair and no exit status.
        bool bad = false;
        return combinePair(eyes, own, cs.align, cs.matchColours, out, bad);
    };
    return runBatchCommand(cl, c, work);
}

} // namespace

// Parses the settings common to both ways of running, then hands over to the batch or to one pair.
// The batch branches off before parseOnePair, which wants eye files and an output of its own.
int cmdCombine(const QStringList& args, Console& c)
{
    CommandLine cl(
        QStringLiteral("combine"),
        QStringLiteral("Puts a right and a left picture into one picture in a viewer's layout (by default side by "
                       "side on black, as the main window's Combine R/L does: left picture on the left, for "
                       "parallel viewing), or writes them as a wiggle animation (.gif, .webp) or a stereo file: .mpo "
                       "(both eyes, left first), .jps or .pns (cross-eyed side by side, marked as a pair). Two JPEG "
                       "files of one size stored upright, in a layout written to a JPEG or a BMP file, are made as "
                       "they are read, a band of rows at a time, in memory that grows with their width, not their "
                       "area; --align, --match-colours, the wiggle, the stereo files, standard input, other formats "
                       "and a PNG output (or a BMP to standard output) need whole pictures."),
        QStringLiteral("RIGHT LEFT"));
    addCombineOptions(cl);
    // Both are looked up in the raw arguments because the parse itself needs to know how many
    // positionals to accept.
    const bool batch = namesBatch(args);
    const bool eyesNamed = namesEyes(args);
    // A plain call needs exactly two positionals, one with --right or --left takes none to two,
    // and a batch takes none.
    if (const Parsed p = cl.parse(args, c, batch || eyesNamed ? 0 : 2, batch ? 0 : 2); p.exit)
        return *p.exit;
    CombineCommandSettings s;
    if (auto r = parseCombine(cl, c, s))
        return *r;
    if (batch)
        return runCombineBatch(cl, c, s, eyesNamed);
    if (auto r = parseOnePair(cl, c, s))
        return *r;
    return runCombine(s, c);
}

} // namespace duo::cli
