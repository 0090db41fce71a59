// SPDX-License-Identifier: GPL-3.0-or-later
// A command's command line: the options the commands share (each with one text), their
// addition to a command's parser, the parse with --help and --version, and the parsers of
// the shared values. A parser gives nothing when the value is good, else the exit status of
// the refusal it told; every refusal comes before anything is read.
#pragma once

#include <initializer_list>
#include <optional>
#include <utility>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include "cli/console.h"
#include "cli/picture_io.h"
#include "image_fun/stereo_align.h"
#include "platform/formats/jpegwrite.h"
#include "platform/stereo/stereopair.h"

namespace duo::cli {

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

// The shared options a command takes, in the order its --help lists them. A command adds
// them with addSharedOptions and its own options with CommandLine::addOption around them.
enum class SharedOption {
    PairInput,         // RIGHT [LEFT] (or one stereo file), or --right and --left
    Output,            // -o FILE with the text of a command writing one picture
    Format,            // --format, of a command without --pairs
    MatchColours,      // --match-colours
    Align,             // --align and --window
    Window,            // --window alone, of a command that always aligns
    Quality,           // --quality
    Sampling,          // --sampling, 420 by default
    SamplingEyesApart, // --sampling, 444 by default: each eye lives in its own channels
    SideBySide,        // --side-by-side, how a side-by-side input is cut
    Strip,             // --strip
};
void addSharedOptions(CommandLine& cl, std::initializer_list<SharedOption> options);

// Whether args name an option, as --name VALUE or --name=VALUE, before the parse (which
// needs to know how many files to expect).
[[nodiscard]] bool namesOption(const QStringList& args, const QString& name);
[[nodiscard]] bool namesEyes(const QStringList& args);

// The values: "444", "422" or "420" (also "4:4:4" and so on); near, plane or none; "DX,DY"
// with both in the range of the window's offsets.
[[nodiscard]] std::optional<ChromaSampling> parseSampling(const QString& text);
[[nodiscard]] std::optional<StereoWindow> parseWindow(const QString& text);
[[nodiscard]] std::optional<std::pair<int, int>> parseOffset(const QString& text);

// The parsers of the shared options.
std::optional<int> parseSamplingOption(CommandLine& cl, Console& c, ChromaSampling& sampling);
// --align and --window: the window to align with, or nothing when the eyes stay as they are.
std::optional<int> parseAlign(CommandLine& cl, Console& c, std::optional<StereoWindow>& align);
std::optional<int> parseQuality(CommandLine& cl, Console& c, int& quality);
std::optional<int> parseLayout(CommandLine& cl, Console& c, std::optional<SideBySide>& layout);
// A whole number of 1 or more for option name, or 0 when it is not given.
std::optional<int> positiveOption(CommandLine& cl, Console& c, const QString& name, int& value);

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
// The one output of a command that writes one picture (-o given once), checked as checkOutput does.
std::optional<int> oneOutput(CommandLine& cl, Console& c, QString& path, OutputFormat& format,
                             bool stereoFiles = false);

} // namespace duo::cli
