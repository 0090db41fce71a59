// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/cmd.h"

#include <optional>

#include <QFileInfo>

#include "cli/align.h"
#include "cli/console.h"
#include "cli/options.h"
#include "cli/output_metadata.h"
#include "cli/own_pictures.h"
#include "cli/picture_io.h"
#include "cli/standard_streams.h"
#include "cli/stereo_pair.h"

namespace duo::cli {

namespace {

// One stereo file is cut into a right and a left picture, which can be aligned before they are
// written. Parsing fills the settings in a fixed order, with the input set before the outputs are
// checked, since the last check compares the two. The run then reads the pair, takes the metadata,
// aligns if asked and writes both pictures in one call. The outputs and their formats are matched
// by index, 0 for the right eye and 1 for the left.
struct SplitSettings {
    QString input;
    std::optional<SideBySide> layout; // how a side-by-side input is cut
    std::optional<StereoWindow> align;
    int quality = 90;
    bool strip = false;
    QStringList outputs; // the right eye's, then the left eye's
    OutputFormat formats[2] = {OutputFormat::Unknown, OutputFormat::Unknown};
};

void addSplitOptions(CommandLine& cl)
{
    cl.addPositional(QStringLiteral("SIDE-BY-SIDE"),
                     QStringLiteral("The side-by-side picture or MPO file") + StdinNote);
    cl.addOption({{"o", "output"},
                  "Write the right picture, then (given again) the left picture to FILE; one of them may be - "
                  "(standard output, with --format).",
                  "FILE"});
    addSharedOptions(cl,
                     {SharedOption::Format, SharedOption::SideBySide, SharedOption::Align, SharedOption::Quality,
                      SharedOption::Strip});
}

// The two outputs: two files, or one file and standard output.
std::optional<int> parseOutputs(CommandLine& cl, Console& c, SplitSettings& s)
{
    // All the values of the repeated -o come in the order given, which is what makes the first one
    // the right eye.
    s.outputs = cl.parser().values(OutputOption);
    const QStringList& outs = s.outputs;
    if (outs.size() != 2)
        return report(c, ExitBadArgument, QStringLiteral("split: give two outputs: -o RIGHT -o LEFT"));
    if (isStandardOutput(outs[0]) && isStandardOutput(outs[1]))
        return report(c, ExitBadArgument, QStringLiteral("split: only one of the two outputs can be standard output"));
    // Each output gets its own format, kept in the slot of the same index for runSplit to write
    // with.
    for (int i = 0; i < 2; ++i)
        if (auto r = checkOutput(cl, outs[i], c, s.formats[i]))
            return r;
    const bool toStandardOutput = isStandardOutput(outs[0]) || isStandardOutput(outs[1]);
    const auto firstId = fileIdentity(outs[0]);
    // Comparing paths catches the same name written twice, even for files not yet there. Comparing
    // identities catches two different paths that lead to one file. firstId is tested first
    // because two missing identities would compare equal and two separate outputs would be
    // refused. None of this applies when one output is standard output, which is not a path.
    if (!toStandardOutput
        && (QFileInfo(outs[0]).absoluteFilePath() == QFileInfo(outs[1]).absoluteFilePath()
            || (firstId && firstId == fileIdentity(outs[1]))))
        return report(c, ExitBadArgument, QStringLiteral("split: the right and the left output are the same file"));
    return checkOwnPictures({s.input}, outs, c);
}

std::optional<int> parseSplit(CommandLine& cl, Console& c, SplitSettings& s)
{
    if (auto r = parseQuality(cl, c, s.quality))
        return r;
    if (auto r = parseLayout(cl, c, s.layout))
        return r;
    if (auto r = parseAlign(cl, c, s.align))
        return r;
    // Must be set before parseOutputs, which passes it to checkOwnPictures.
    s.input = cl.parser().positionalArguments()[0];
    s.strip = cl.parser().isSet(StripOption);
    return parseOutputs(cl, c, s);
}

int runSplit(const SplitSettings& s, Console& c)
{
    // A null pointer tells the reader that no layout was given. Otherwise it points into s, which
    // outlives the call.
    EyePair eyes = readPairFile(s.input, s.layout ? &*s.layout : nullptr);
    if (!eyes.ok())
        return report(c, ExitFileProblem, eyes.message);
    MetadataNotes notes(c);
    // Taken from the left picture as it was read, before alignment can change it, and given to
    // both outputs.
    const PictureMetadata metadata = carriedMetadata(s.input, eyes.left, s.strip, &notes);
    // Without the option the two halves are written just as they were cut.
    if (s.align)
        if (const QString e = alignPair(eyes, *s.align); !e.isEmpty())
            return report(c, ExitFileProblem, e);
    if (const QString e = writePictures(
            {{eyes.right, s.outputs[0], s.formats[0], metadata}, {eyes.left, s.outputs[1], s.formats[1], metadata}},
            s.quality);
        !e.isEmpty())
        return report(c, ExitFileProblem, e);
    return ExitOk;
}

} // namespace

int cmdSplit(const QStringList& args, Console& c)
{
    CommandLine cl(
        QStringLiteral("split"),
        QStringLiteral("Cuts a side-by-side picture (or a camera stereo file, MPO) into its right and left pictures. "
                       "The first -o is the right picture, the second the left one."),
        QStringLiteral("one SIDE-BY-SIDE file"));
    addSplitOptions(cl);
    if (const Parsed p = cl.parse(args, c, 1, 1); p.exit)
        return *p.exit;
    SplitSettings s;
    if (auto r = parseSplit(cl, c, s))
        return *r;
    return runSplit(s, c);
}

} // namespace duo::cli
