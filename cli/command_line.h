// SPDX-License-Identifier: GPL-3.0-or-later
// What every duoscope-cli command shares: its command line (the options, their parse and
// help), the refusals of bad arguments before anything is read, and the exit statuses
// (cli/commands.h). Internal to the commands' files.
#pragma once

#include <optional>
#include <utility>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QString>
#include <QStringList>

#include "cli/commands.h"
#include "cli/picture_io.h"
#include "cli/standard_streams.h"
#include "cli/stereo_pair.h"
#include "image_fun/stereo_align.h"
#include "platform/formats/loadresult.h"
#include "platform/formats/outputfile.h"

namespace duo::cli {

inline const QString Program = QStringLiteral("duoscope-cli");

[[nodiscard]] QString versionText();

// Tells message on stderr, on one line, and gives status back.
int report(Console& c, int status, QString message);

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
        // Not Qt's addHelpOption: its --help-all lists Qt's own options, which a command has none of.
        parser_.addOption(QCommandLineOption({"h", "help"}, QStringLiteral("Displays this help.")));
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
    Parsed parse(const QStringList& args, Console& c, int minPositional, int maxPositional);
    [[nodiscard]] QString helpText() const;
    [[nodiscard]] const QString& command() const { return command_; }

private:
    QString command_;
    QString syntax_;
    QCommandLineParser parser_;
    QStringList offered_;
};

inline const QCommandLineOption
    OutputOption({"o", "output"},
                 QStringLiteral("Write to FILE (its extension picks %1); - writes standard output, with --format.")
                     .arg(outputFormatNamesText()),
                 "FILE");
inline const QCommandLineOption FormatOption(
    "format",
    QStringLiteral("The output's format, %1: needed for standard output (-o -) and for a name without such an "
                   "extension; with one, the two must agree.")
        .arg(outputFormatValuesText()),
    "EXT");
// --format of a command that also takes --pairs: batchFormats, the formats a batch writes
// besides bmp, png and jpg ("" for none).
[[nodiscard]] QCommandLineOption batchFormatOption(const QString& batchFormats);
// The end of an input's help.
inline const QString StdinNote = QStringLiteral(" (- for standard input).");
inline const QCommandLineOption QualityOption("quality", "JPEG quality, 0 to 100 (default 90).", "Q", "90");
inline const QCommandLineOption
    SideBySideOption("side-by-side",
                     "Which half of a side-by-side picture is which eye: parallel (left eye on the left; the "
                     "default) or cross (left eye on the right; the default for .jps and .pns files).",
                     "parallel|cross");
inline const QCommandLineOption
    MatchColoursOption("match-colours",
                       "Match the left eye's levels, channel by channel, to the right eye's over the "
                       "part of the scene both show, before anything else (for two cameras, or one "
                       "moved, that saw the light differently).");

inline const QCommandLineOption
    StripOption("strip",
                "Write no metadata. Without it, JPEG, PNG and MPO outputs carry the EXIF (its orientation set "
                "upright, as the pixels are written), the XMP and the colour profile of the left eye's file (of a "
                "stereo file, its first view); an anaglyph, whose pixels are sRGB, carries no other profile.");

inline const QCommandLineOption RightOption("right", "The right eye's picture, named instead of given as RIGHT.",
                                            "FILE");
inline const QCommandLineOption LeftOption("left", "The left eye's picture, named instead of given as LEFT.", "FILE");

inline const QCommandLineOption
    AlignOption("align",
                "auto to align the eyes first: roll, scale and vertical offset removed, both cropped to "
                "the area they share (see --window); none (the default) uses them as they are.",
                "auto|none", "none");
inline const QCommandLineOption
    WindowOption("window",
                 "Where aligned eyes put the screen plane: near (the nearest point, the default), plane "
                 "(the dominant depth) or none (the parallax as shot).",
                 "near|plane|none", "near");

// The left eye matched to the right one, when left(x + dx, y + dy) shows what right(x, y)
// does; empty when there is no memory for it.
[[nodiscard]] Picture matchLeftToRight(const EyePair& eyes, int dx, int dy);

// Whether args name an option, as --name VALUE or --name=VALUE, before the parse (which
// needs to know how many files to expect).
[[nodiscard]] bool namesOption(const QStringList& args, const QString& name);
[[nodiscard]] bool namesEyes(const QStringList& args);

[[nodiscard]] QCommandLineOption samplingOption(const QString& defaultValue, const QString& why);

// The parsers of the shared options: nothing when the value is good, else the exit status
// of the refusal already told.
std::optional<int> parseSamplingOption(CommandLine& cl, Console& c, ChromaSampling& sampling);
// --align and --window: the window to align with, or nothing when the eyes stay as they are.
std::optional<int> parseAlign(CommandLine& cl, Console& c, std::optional<StereoWindow>& align);
std::optional<int> parseQuality(CommandLine& cl, Console& c, int& quality);
std::optional<int> parseLayout(CommandLine& cl, Console& c, std::optional<SideBySide>& layout);
// A whole number of 1 or more for option name, or 0 when it is not given.
std::optional<int> positiveOption(CommandLine& cl, Console& c, const QString& name, int& value);

// RIGHT LEFT, or one stereo file; or the eyes named with --right and --left.
void addPairPositionals(CommandLine& cl);

// The files of the eyes: --right and --left where named, else the positional files. Files
// whose names say the other eye than their place ("x_left.jpg x_right.jpg", by the name
// rules of --pairs) are refused rather than made into a picture with its depth inverted, and
// so are both eyes from standard input.
std::optional<int> eyeFiles(CommandLine& cl, Console& c, QStringList& files);

// Output names are checked before anything is read, so that a typing slip costs nothing.
// format is the output's: --format where given, else its extension's. A --format that
// contradicts the extension is refused rather than giving a PNG named ".jpg"; standard
// output ("-") has no extension and needs --format.
// stereoFiles: the command checks its own extensions, the stereo files among them (combine).
std::optional<int> checkOutput(CommandLine& cl, const QString& path, Console& c, OutputFormat& format,
                               bool stereoFiles = false);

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
        const auto id = isStandardOutput(output) ? std::nullopt : fileIdentity(output);
        if (!id || !ids_.contains(*id))
            return {};
        return reason::saveRefusal(output, QStringLiteral("it is one of the command's own pictures"));
    }

private:
    QList<FileIdentity> ids_;
};

// Refuses, before anything is read, an output that is one of the command's inputs.
std::optional<int> checkOwnPictures(const QStringList& inputs, const QStringList& outputs, Console& c);

// "DX,DY" with both in the range of the window's offsets.
[[nodiscard]] std::optional<std::pair<int, int>> parseOffset(const QString& text);

// Two eye files, or one stereo file cut by layout where it is side by side.
[[nodiscard]] EyePair readSources(const QStringList& positional, const std::optional<SideBySide>& layout);

// The commands, each in its cmd_*.cpp: args are the command's own (after its name).
int cmdAnaglyph(const QStringList& args, Console& c);
int cmdSplit(const QStringList& args, Console& c);
int cmdCombine(const QStringList& args, Console& c);
int cmdConvert(const QStringList& args, Console& c);
int cmdInfo(const QStringList& args, Console& c);
int cmdOffset(const QStringList& args, Console& c);
int cmdTestcard(const QStringList& args, Console& c);
int cmdAlign(const QStringList& args, Console& c);

} // namespace duo::cli
