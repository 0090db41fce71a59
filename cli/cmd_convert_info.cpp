// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/command_line.h"

#include <limits>

#include "cli/output_metadata.h"
#include "cli/standard_streams.h"
#include "platform/formats/loadresult.h"

namespace duo::cli {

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
        return report(c, ExitFileProblem, in.message);
    MetadataNotes notes(c);
    const PictureMetadata metadata =
        carriedMetadata(inPath, in.picture, cl.parser().isSet(StripOption), &notes, QStringLiteral("the picture"));
    if (const QString e = writePicture(in.picture, outs[0], quality, ChromaSampling::S420, format, metadata);
        !e.isEmpty())
        return report(c, ExitFileProblem, e);
    return ExitOk;
}

int cmdInfo(const QStringList& args, Console& c)
{
    CommandLine cl(QStringLiteral("info"), QStringLiteral("Prints each picture's kind and size, reading it in full."),
                   QStringLiteral("one or more IN files"));
    cl.addPositional(QStringLiteral("IN..."), QStringLiteral("The pictures to read") + StdinNote);
    if (const Parsed p = cl.parse(args, c, 1, std::numeric_limits<int>::max()); p.exit)
        return *p.exit;
    int status = ExitOk;
    for (const QString& path : cl.parser().positionalArguments()) {
        const PictureFormat kind = fileKind(path);
        if (kind == PictureFormat::Mpo) {
            const EyePair eyes = readPairFile(path);
            if (!eyes.ok()) {
                status = report(c, ExitFileProblem, eyes.message);
                continue;
            }
            c.out << inputName(path) << ": MPO, " << eyes.pictures << " pictures, " << eyes.left.width() << " x "
                  << eyes.left.height() << '\n';
            continue;
        }
        if (kind == PictureFormat::Heic && isHeifStereoFile(path)) {
            const EyePair eyes = readPairFile(path);
            if (!eyes.ok()) {
                status = report(c, ExitFileProblem, eyes.message);
                continue;
            }
            c.out << inputName(path) << ": HEIC stereo pair, " << eyes.pictures << " views, " << eyes.left.width()
                  << " x " << eyes.left.height() << '\n';
            continue;
        }
        const PictureLoad in = readPicture(path);
        if (!in.ok()) {
            status = report(c, ExitFileProblem, in.message);
            continue;
        }
        c.out << inputName(path) << ": " << pictureFormatName(kind) << ", " << in.picture.width() << " x "
              << in.picture.height() << '\n';
    }
    c.out << Qt::flush;
    return status;
}

} // namespace duo::cli
