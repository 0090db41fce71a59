// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/cmd.h"

#include <limits>
#include <optional>

#include "cli/console.h"
#include "cli/info_details.h"
#include "cli/options.h"
#include "cli/output_metadata.h"
#include "cli/own_pictures.h"
#include "cli/picture_io.h"
#include "cli/standard_streams.h"
#include "cli/stereo_pair.h"
#include "platform/formats/inputfile.h"
#include "platform/formats/loadresult.h"
#include "platform/picture/picturelimit.h"

namespace duo::cli {

namespace {

// Two commands share one pattern here: parse the arguments into settings, then act on them.
// Converting takes one input and one output, reads the picture, gathers the metadata to carry over
// and writes the result. Printing information walks a list of files, picks a reader by the kind of
// each file and goes on past those it cannot read. In the parse steps an empty optional means
// carry on, while a value is the exit code to end with.
struct ConvertSettings {
    QString input;
    QString output;
    OutputFormat format = OutputFormat::Unknown; // Unknown: by the output's extension
    int quality = 90;
    bool strip = false;
};

// Fills s step by step and stops at the first refusal, so s may be half filled when a value comes
// back and must not be used then. The tests ask whether r holds a value, not what it is: an exit
// code of 0 would end the command too.
std::optional<int> parseConvert(CommandLine& cl, Console& c, ConvertSettings& s)
{
    if (auto r = parseQuality(cl, c, s.quality))
        return r;
    if (auto r = oneOutput(cl, c, s.output, s.format))
        return r;
    // Index 0 exists because cmdConvert lets the parser accept exactly one file.
    s.input = cl.parser().positionalArguments()[0];
    s.strip = cl.parser().isSet(StripOption);
    // Runs last because it needs both the input and the output filled in.
    return checkOwnPictures({s.input}, {s.output}, c);
}

int runConvert(const ConvertSettings& s, Console& c)
{
    const PictureLoad in = readPicture(s.input);
    if (!in.ok())
        return report(c, ExitFileProblem, in.message);
    MetadataNotes notes(c);
    const PictureMetadata metadata =
        carriedMetadata(s.input, in.picture, s.strip, &notes, QStringLiteral("the picture"));
    // An empty string from writePicture means success; other text is the message to report. With
    // s.format Unknown the output's extension decides the format.
    if (const QString e = writePicture(in.picture, s.output, s.quality, ChromaSampling::S420, s.format, metadata);
        !e.isEmpty())
        return report(c, ExitFileProblem, e);
    return ExitOk;
}

// The whole file again, for what info tells beyond the picture; empty when it cannot be had
// (the picture itself was read, so nothing more is said).
QByteArray infoBytes(const QString& path)
{
    // Standard input cannot be opened a second time by path, so the bytes come from what
    // standardInput() holds.
    if (isStandardStream(path))
        return standardInput().bytes;
    return readInputFile(path, MaxPictureFileBytes).data;
}

void printDetails(Console& c, const QStringList& lines)
{
    for (const QString& line : lines)
        c.out << line << '\n';
}

// One line on standard output for each picture that can be read, a refusal for each other,
// and below a line what the file holds (cli/info_details.h).
int runInfo(const QStringList& files, Console& c)
{
    // A later success never sets this back, so one unreadable file among many makes the whole run
    // end with the failure code, though the others are still printed.
    int status = ExitOk;
    for (const QString& path : files) {
        const PictureFormat kind = fileKind(path);
        // Files holding several pictures are taken before the general case below, which would
        // describe a single picture only. The size printed is that of the left eye.
        if (kind == PictureFormat::Mpo) {
            const EyePair eyes = readPairFile(path);
            if (!eyes.ok()) {
                status = report(c, ExitFileProblem, eyes.message);
                continue;
            }
            c.out << inputName(path) << ": MPO, " << eyes.pictures << " pictures, " << eyes.left.width() << " x "
                  << eyes.left.height() << '\n';
            const QByteArray bytes = infoBytes(path);
            // The index points into the details call only for this kind; the other two calls leave
            // that argument out.
            const MpoIndex index = readMpoIndex(bytes);
            printDetails(c, infoDetails(bytes, path, kind, &index));
            continue;
        }
        // The stereo test is made only for HEIC files. A HEIC file with a single picture falls
        // through to readPicture below.
        if (kind == PictureFormat::Heic && isHeifStereoFile(path)) {
            const EyePair eyes = readPairFile(path);
            if (!eyes.ok()) {
                status = report(c, ExitFileProblem, eyes.message);
                continue;
            }
            c.out << inputName(path) << ": HEIC stereo pair, " << eyes.pictures << " views, " << eyes.left.width()
                  << " x " << eyes.left.height() << '\n';
            printDetails(c, infoDetails(infoBytes(path), path, kind));
            continue;
        }
        const PictureLoad in = readPicture(path);
        if (!in.ok()) {
            status = report(c, ExitFileProblem, in.message);
            continue;
        }
        // Fetched before the line is printed, since a JPEG's summary on that line is made from the
        // bytes, and used again for the details.
        const QByteArray bytes = infoBytes(path);
        c.out << inputName(path) << ": " << pictureFormatName(kind) << ", " << in.picture.width() << " x "
              << in.picture.height() << (kind == PictureFormat::Jpeg ? jpegSummary(bytes) : QString()) << '\n';
        printDetails(c, infoDetails(bytes, path, kind));
    }
    // Reached after failures too, because the loop continues past a bad file and does not return.
    c.out << Qt::flush;
    return status;
}

} // namespace

int cmdConvert(const QStringList& args, Console& c)
{
    CommandLine cl(
        QStringLiteral("convert"),
        QStringLiteral("Reads a picture as the main window does (%1) and writes it in the format of the output's "
                       "extension or of --format.")
            .arg(readableFormatNamesText()),
        QStringLiteral("one IN file"));
    cl.addPositional(QStringLiteral("IN"), QStringLiteral("The picture to read") + StdinNote);
    addSharedOptions(cl, {SharedOption::Output, SharedOption::Format, SharedOption::Quality, SharedOption::Strip});
    if (const Parsed p = cl.parse(args, c, 1, 1); p.exit)
        return *p.exit;
    ConvertSettings s;
    if (auto r = parseConvert(cl, c, s))
        return *r;
    return runConvert(s, c);
}

int cmdInfo(const QStringList& args, Console& c)
{
    CommandLine cl(QStringLiteral("info"), QStringLiteral("Prints each picture's kind and size, reading it in full."),
                   QStringLiteral("one or more IN files"));
    cl.addPositional(QStringLiteral("IN..."), QStringLiteral("The pictures to read") + StdinNote);
    // At least one file is required, and the largest int stands for no upper limit.
    if (const Parsed p = cl.parse(args, c, 1, std::numeric_limits<int>::max()); p.exit)
        return *p.exit;
    // The settings are the files alone.
    return runInfo(cl.parser().positionalArguments(), c);
}

} // namespace duo::cli
