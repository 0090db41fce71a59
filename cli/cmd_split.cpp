// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/command_line.h"

#include <QFileInfo>

#include "cli/align.h"
#include "cli/output_metadata.h"
#include "cli/standard_streams.h"

namespace duo::cli {

int cmdSplit(const QStringList& args, Console& c)
{
    CommandLine cl(
        QStringLiteral("split"),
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
    if (isStandardOutput(outs[0]) && isStandardOutput(outs[1]))
        return report(c, ExitBadArgument, QStringLiteral("split: only one of the two outputs can be standard output"));
    OutputFormat formats[2];
    for (int i = 0; i < 2; ++i)
        if (auto r = checkOutput(cl, outs[i], c, formats[i]))
            return *r;
    const bool toStandardOutput = isStandardOutput(outs[0]) || isStandardOutput(outs[1]);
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
        return report(c, ExitFileProblem, eyes.message);
    MetadataNotes notes(c);
    const PictureMetadata metadata = carriedMetadata(in, eyes.left, cl.parser().isSet(StripOption), &notes);
    if (align)
        if (const QString e = alignPair(eyes, *align); !e.isEmpty())
            return report(c, ExitFileProblem, e);
    if (const QString e = writePictures(
            {{eyes.right, outs[0], formats[0], metadata}, {eyes.left, outs[1], formats[1], metadata}}, quality);
        !e.isEmpty())
        return report(c, ExitFileProblem, e);
    return ExitOk;
}

} // namespace duo::cli
