// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/command_line.h"

#include <QFileInfo>

#include "cli/align.h"
#include "cli/offset.h"
#include "cli/output_metadata.h"

namespace duo::cli {

int cmdOffset(const QStringList& args, Console& c)
{
    CommandLine cl(
        QStringLiteral("offset"),
        QStringLiteral("Prints the suggested offset DX,DY between the eyes: the left picture read at x + DX, y + DY "
                       "matches the right one (the offset to give the anaglyph command, with any glasses)."),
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
        return report(c, ExitFileProblem, eyes.message);
    const OffsetEstimate e = estimateOffset(eyes.right, eyes.left);
    if (!e.ok())
        return report(c, ExitFileProblem, QStringLiteral("Cannot estimate the offset: %1.").arg(e.reason));
    c.out << e.dx << ',' << e.dy << '\n' << Qt::flush;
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
        return report(c, ExitFileProblem, eyes.message);
    StereoAlignment estimate;
    if (outs.isEmpty()) {
        estimate = estimateStereoAlignment(eyes.right.image(), eyes.left.image(), *window);
        if (!estimate.ok())
            return report(c, ExitFileProblem, QStringLiteral("Cannot align the pictures: %1.").arg(estimate.reason));
    } else {
        MetadataNotes notes(c);
        const PictureMetadata metadata = carriedMetadata(files.last(), eyes.left, p.isSet(StripOption), &notes);
        if (const QString e = alignPair(eyes, *window, &estimate); !e.isEmpty())
            return report(c, ExitFileProblem, e);
        if (const QString e = writePictures({{eyes.right, outs[0], OutputFormat::Unknown, metadata},
                                             {eyes.left, outs[1], OutputFormat::Unknown, metadata}},
                                            quality);
            !e.isEmpty())
            return report(c, ExitFileProblem, e);
    }
    if (wantReport)
        c.out << alignmentReport(estimate) << Qt::flush;
    return ExitOk;
}

} // namespace duo::cli
