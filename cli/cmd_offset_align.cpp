// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/cmd.h"

#include <optional>

#include <QFileInfo>

#include "cli/align.h"
#include "cli/console.h"
#include "cli/offset.h"
#include "cli/options.h"
#include "cli/output_metadata.h"
#include "cli/own_pictures.h"
#include "cli/picture_io.h"
#include "cli/stereo_pair.h"

namespace duo::cli {

namespace {

// Two commands work on a pair of eyes, given as two files or as one that holds both. One prints
// the estimated offset between them; the other aligns them and writes both pictures, prints a
// report, or does both. Each fills its settings first and reads pictures only once all arguments
// have passed. Right comes before left throughout, in the files, in the outputs and in the calls,
// and swapping them would exchange the eyes.
struct OffsetSettings {
    QStringList files;
    std::optional<SideBySide> layout; // how one side-by-side file is cut
};

struct AlignSettings {
    QStringList files;
    std::optional<SideBySide> layout; // how one side-by-side file is cut
    StereoWindow window = StereoWindow::Near;
    int quality = 90;
    bool strip = false;
    bool wantReport = false; // --report
    QStringList outputs;     // none (with --report only), or the right eye's, then the left eye's
};

std::optional<int> parseOffsetCommand(CommandLine& cl, Console& c, OffsetSettings& s)
{
    if (auto r = eyeFiles(cl, c, s.files))
        return r;
    return parseLayout(cl, c, s.layout);
}

int runOffset(const OffsetSettings& s, Console& c)
{
    const EyePair eyes = readSources(s.files, s.layout);
    if (!eyes.ok())
        return report(c, ExitFileProblem, eyes.message);
    // The right eye is the reference. With a result of 12,-3 the point at 100,50 in the right
    // picture is found at 112,47 in the left one.
    const OffsetEstimate e = estimateOffset(eyes.right, eyes.left);
    if (!e.ok())
        return report(c, ExitFileProblem, QStringLiteral("Cannot estimate the offset: %1.").arg(e.reason));
    c.out << e.dx << ',' << e.dy << '\n' << Qt::flush;
    return ExitOk;
}

void addAlignOptions(CommandLine& cl)
{
    addSharedOptions(cl, {SharedOption::PairInput});
    cl.addOption({{"o", "output"},
                  "Write the aligned right picture, then (given again) the aligned left picture to FILE.",
                  "FILE"});
    addSharedOptions(cl, {SharedOption::Window});
    cl.addOption({"report",
                  "Print the rotation, scale, vertical shift, the vertical parallax left, the disparity range "
                  "the share of the frame kept and whether the left eye was rectified for a keystone (without -o: "
                  "only print them)."});
    addSharedOptions(cl, {SharedOption::SideBySide, SharedOption::Quality, SharedOption::Strip});
}

// Checks everything that can be refused from the arguments alone, so that a bad option is reported
// before any picture is decoded.
std::optional<int> parseAlignCommand(CommandLine& cl, Console& c, AlignSettings& s)
{
    QCommandLineParser& p = cl.parser();
    if (auto r = eyeFiles(cl, c, s.files))
        return r;
    if (auto r = parseQuality(cl, c, s.quality))
        return r;
    if (auto r = parseLayout(cl, c, s.layout))
        return r;
    // The option's text is parsed even when it was not given, so its default comes from the
    // option's definition and the value set in AlignSettings is always replaced.
    const auto window = parseWindow(p.value(WindowOption));
    if (!window)
        return report(
            c, ExitBadArgument,
            QStringLiteral("align: --window must be near, plane or none, not '%1'").arg(p.value(WindowOption)));
    s.window = *window;
    s.wantReport = p.isSet(QStringLiteral("report"));
    s.strip = p.isSet(StripOption);
    s.outputs = p.values(OutputOption);
    const QStringList& outs = s.outputs;
    // Two outputs pass with or without --report, and none pass only with it. One output, or three,
    // are refused in either case.
    if (outs.size() != 2 && !(s.wantReport && outs.isEmpty()))
        return report(c, ExitBadArgument, QStringLiteral("align: give two outputs: -o RIGHT -o LEFT"));
    for (const QString& o : outs) {
        // Only the check matters here. The format found is dropped, and runAlign passes Unknown so
        // that each file's extension decides.
        OutputFormat format = OutputFormat::Unknown;
        if (auto r = checkOutput(cl, o, c, format))
            return r;
    }
    // The count is tested first because the list may be empty here with --report, and indexing it
    // would then be out of range.
    if (outs.size() == 2 && QFileInfo(outs[0]).absoluteFilePath() == QFileInfo(outs[1]).absoluteFilePath())
        return report(c, ExitBadArgument, QStringLiteral("align: the right and the left output are the same file"));
    return checkOwnPictures(s.files, outs, c);
}

int runAlign(const AlignSettings& s, Console& c)
{
    // Not const, because alignPair works on these pictures in place and they are what gets written
    // afterwards.
    EyePair eyes = readSources(s.files, s.layout);
    if (!eyes.ok())
        return report(c, ExitFileProblem, eyes.message);
    StereoAlignment estimate;
    // With no outputs the alignment is only estimated and the pictures stay as read. Otherwise
    // alignPair hands back its estimate through the pointer, so either way the report below has
    // one to print.
    if (s.outputs.isEmpty()) {
        estimate = estimateStereoAlignment(eyes.right.image(), eyes.left.image(), s.window);
        if (!estimate.ok())
            return report(c, ExitFileProblem, QStringLiteral("Cannot align the pictures: %1.").arg(estimate.reason));
    } else {
        MetadataNotes notes(c);
        // The last file is the left eye's when two are given, and the pair itself when there is
        // one. This is done before alignPair changes eyes.left, and both outputs get the same
        // metadata.
        const PictureMetadata metadata = carriedMetadata(s.files.last(), eyes.left, s.strip, &notes);
        if (const QString e = alignPair(eyes, s.window, &estimate); !e.isEmpty())
            return report(c, ExitFileProblem, e);
        if (const QString e = writePictures({{eyes.right, s.outputs[0], OutputFormat::Unknown, metadata},
                                             {eyes.left, s.outputs[1], OutputFormat::Unknown, metadata}},
                                            s.quality);
            !e.isEmpty())
            return report(c, ExitFileProblem, e);
    }
    // Comes after the writing, so a failed write ends the command without a report.
    if (s.wantReport)
        c.out << alignmentReport(estimate) << Qt::flush;
    return ExitOk;
}

} // namespace

int cmdOffset(const QStringList& args, Console& c)
{
    CommandLine cl(
        QStringLiteral("offset"),
        QStringLiteral("Prints the suggested offset DX,DY between the eyes: the left picture read at x + DX, y + DY "
                       "matches the right one (the offset to give the anaglyph command, with any glasses)."),
        QStringLiteral("RIGHT LEFT, or one PAIR file"));
    addSharedOptions(cl, {SharedOption::PairInput, SharedOption::SideBySide});
    // The raw arguments are looked at because the parser has not run yet. When they name the eyes
    // by option, no plain file is required; otherwise at least one is. Two is the limit in both
    // cases.
    if (const Parsed p = cl.parse(args, c, namesEyes(args) ? 0 : 1, 2); p.exit)
        return *p.exit;
    OffsetSettings s;
    if (auto r = parseOffsetCommand(cl, c, s))
        return *r;
    return runOffset(s, c);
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
    addAlignOptions(cl);
    if (const Parsed p = cl.parse(args, c, namesEyes(args) ? 0 : 1, 2); p.exit)
        return *p.exit;
    AlignSettings s;
    if (auto r = parseAlignCommand(cl, c, s))
        return *r;
    return runAlign(s, c);
}

} // namespace duo::cli
