// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/batch_command.h"

#include <algorithm>
#include <cstdint>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "cli/batch.h"
#include "cli/own_pictures.h"
#include "cli/standard_streams.h"
#include "image_fun/image_fun.h"
#include "platform/formats/inputfile.h"
#include "platform/stereo/pairing.h"
#include "platform/stereo/stereopair.h"
#include "platform/formats/picturefile.h"
#include "platform/picture/work_pool.h"

namespace duo::cli {

namespace {

// The peak memory of one pair, from the sizes in the files' headers (a picture whose size
// the header does not tell counts as 24 megapixels): the decoded eyes at 4 bytes a pixel,
// the output (one eye's size) and the encoded files and writer's buffers, about 8 bytes for
// each pixel of the two eyes together.
std::int64_t pairCost(const QString& right, const QString& left)
{
    auto pixels = [&](const QString& path) -> std::int64_t {
        // A name that is no regular file is refused when its pair is read; reading its
        // header here could wait on a pipe for ever.
        if (!inputFileProblem(path).isEmpty())
            return 0;
        const QSize s = pictureSizeOfFile(path);
        return s.isValid() ? std::int64_t(s.width()) * s.height() : 24'000'000;
    };
    // A single stereo file holds both eyes.
    const std::int64_t px = left.isEmpty() ? 2 * pixels(right) : pixels(right) + pixels(left);
    return px * 8;
}

// "K/N" with 1 <= K <= N: the part of a batch to do.
std::optional<std::pair<int, int>> parseShard(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,6})\\s*/\\s*(\\d{1,6})\\s*$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int k = m.captured(1).toInt(), n = m.captured(2).toInt();
    if (k < 1 || n < 1 || k > n)
        return std::nullopt;
    return std::pair{k, n};
}

// What a batch is asked: where its pairs are, where its outputs go, and how it runs.
struct BatchSettings {
    bool twoFolders = false; // --pairs-right and --pairs-left, else --pairs
    QString rightFolder;
    QString leftFolder; // the same as rightFolder for --pairs
    QString outDir;
    QString format; // the outputs' extension
    int jobs = 0;
    int threads = 0;
    std::optional<std::pair<int, int>> shard;
    Verbosity verbosity = Verbosity::Progress;
    bool skipExisting = false;
};

std::optional<int> parseBatch(CommandLine& cl, Console& c, const BatchWork& work, BatchSettings& s)
{
    QCommandLineParser& p = cl.parser();
    const QString& command = cl.command();
    s.twoFolders = p.isSet(QStringLiteral("pairs-right")) || p.isSet(QStringLiteral("pairs-left"));
    if (s.twoFolders
        && (p.isSet(QStringLiteral("pairs")) || !p.isSet(QStringLiteral("pairs-right"))
            || !p.isSet(QStringLiteral("pairs-left"))))
        return report(
            c, ExitBadArgument,
            QStringLiteral(
                "%1: give one folder of pairs (--pairs DIR) or two of eyes (--pairs-right DIR --pairs-left DIR)")
                .arg(command));
    const QStringList outs = p.values(OutputOption);
    if (outs.size() != 1)
        return report(c, ExitBadArgument,
                      QStringLiteral("%1: --pairs needs one output folder: -o OUTDIR").arg(command));
    if (isStandardOutput(outs[0]))
        return report(c, ExitBadArgument,
                      QStringLiteral("%1: --pairs writes into a folder, not to standard output").arg(command));
    s.outDir = outs[0];
    // The commands share --format with their single outputs, where it has no default.
    s.format = p.isSet(FormatOption) ? p.value(FormatOption).toLower() : QStringLiteral("jpg");
    if (const QString problem = work.formatProblem(s.format); !problem.isEmpty())
        return report(c, ExitBadArgument, QStringLiteral("%1: %2").arg(command, problem));
    if (auto r = positiveOption(cl, c, QStringLiteral("jobs"), s.jobs))
        return r;
    if (auto r = positiveOption(cl, c, QStringLiteral("threads"), s.threads))
        return r;
    if (p.isSet(QStringLiteral("shard"))) {
        s.shard = parseShard(p.value(QStringLiteral("shard")));
        if (!s.shard)
            return report(c, ExitBadArgument,
                          QStringLiteral("%1: --shard must be K/N with 1 <= K <= N, not '%2'")
                              .arg(command, p.value(QStringLiteral("shard"))));
    }
    if (p.isSet(QStringLiteral("quiet")) && p.isSet(QStringLiteral("verbose")))
        return report(c, ExitBadArgument, QStringLiteral("%1: -q and -v exclude each other").arg(command));
    s.verbosity = p.isSet(QStringLiteral("quiet")) ? Verbosity::Quiet
        : p.isSet(QStringLiteral("verbose"))       ? Verbosity::Verbose
                                                   : Verbosity::Progress;
    s.rightFolder = s.twoFolders ? p.value(QStringLiteral("pairs-right")) : p.value(QStringLiteral("pairs"));
    s.leftFolder = s.twoFolders ? p.value(QStringLiteral("pairs-left")) : s.rightFolder;
    s.skipExisting = p.isSet(QStringLiteral("skip-existing"));
    return std::nullopt;
}

// The batch's pairs, this shard's of them; a refusal where the folders cannot be right.
std::optional<int> findPairs(Console& c, const QString& command, const BatchSettings& s, Pairing& pairing)
{
    const QString& rightFolder = s.rightFolder;
    const QString& leftFolder = s.leftFolder;
    // As for the eyes of one pair, names that contradict their places are refused rather than
    // made into a folder of pictures with their depth inverted.
    auto swappedFolders = [&](const QString& why) {
        return report(
            c, ExitBadArgument,
            QStringLiteral("%1: '%2' is given as the right eyes' folder (--pairs-right) and '%3' as the left "
                           "eyes' (--pairs-left), but %4; exchange them")
                .arg(command, QDir::toNativeSeparators(rightFolder), QDir::toNativeSeparators(leftFolder), why));
    };
    if (s.twoFolders && namesSayFoldersSwapped(rightFolder, leftFolder))
        return swappedFolders(QStringLiteral("their names say the other way round"));
    for (const QString& folder : {rightFolder, leftFolder})
        if (!QFileInfo(folder).isDir())
            return report(c, ExitFileProblem,
                          QStringLiteral("Cannot read the folder %1: it does not exist or is no folder.")
                              .arg(QDir::toNativeSeparators(folder)));
    const QDir inRight(rightFolder), inLeft(leftFolder);
    // Unreadable files too: each is then told as its pair's failure instead of vanishing
    // with its partner.
    pairing = s.twoFolders ? pairAcrossFolders(inRight.entryList(QDir::Files), inLeft.entryList(QDir::Files))
                           : pairFiles(inRight.entryList(QDir::Files),
                                       [&inRight](const QString& f) { return isHeifStereoFile(inRight.filePath(f)); });
    if (s.twoFolders)
        for (const PairJob& j : pairing.jobs)
            if (namesSayEyesSwapped(j.right, j.left))
                return swappedFolders(QStringLiteral("the names of their files say the other way round (%1 and %2)")
                                          .arg(j.right, j.left));
    if (pairing.jobs.isEmpty() && pairing.problems.isEmpty())
        return report(c, ExitFileProblem,
                      QStringLiteral("no stereo pairs were found in %1").arg(QDir::toNativeSeparators(rightFolder)));
    if (s.shard)
        pairing = shardOf(pairing, s.shard->first - 1, s.shard->second);
    return std::nullopt;
}

// The summary on err, and the batch's exit status.
int summarise(Console& c, const BatchResult& result, const Pairing& pairing, int skipped, Verbosity verbosity)
{
    // The pairs counted here are those the progress counted; files that make no pair are
    // told after them.
    const int total = int(pairing.jobs.size());
    const int failures = int(result.failures.size());
    const int unpaired = int(pairing.problems.size());
    if (failures == 0 && unpaired == 0) {
        if (verbosity != Verbosity::Quiet) {
            c.err << Program << ": " << result.done << " of " << total << " pairs done";
            if (skipped > 0)
                c.err << "; " << skipped << " skipped, their outputs exist";
            c.err << '\n' << Qt::flush;
        }
        return ExitOk;
    }
    c.err << Program << ": " << result.done << " of " << total << " pairs done";
    if (skipped > 0)
        c.err << "; " << skipped << " skipped, their outputs exist";
    if (failures > 0)
        c.err << "; " << failures << " failed";
    if (unpaired > 0)
        c.err << "; " << unpaired << (unpaired == 1 ? " file makes" : " files make") << " no pair";
    c.err << ":\n";
    for (const BatchFailure& f : result.failures)
        c.err << "  " << f.name << ": " << f.reason << '\n';
    for (const PairingProblem& pp : pairing.problems)
        c.err << "  " << pp.file << ": " << pp.reason << '\n';
    c.err << Qt::flush;
    return ExitFileProblem;
}

} // namespace

// The options of a batch, what names the command's work in their help: "make an anaglyph of".
void addBatchOptions(CommandLine& cl, const QString& work)
{
    cl.addOption(
        {"pairs", QStringLiteral("%1 every stereo pair in DIR, into the folder given by -o.").arg(work), "DIR"});
    cl.addOption({"pairs-right",
                  "With --pairs-left: the right eyes' folder of a twin-camera rig; its files pair with the "
                  "left folder's by name, or by the camera's number in the name.",
                  "DIR"});
    cl.addOption({"pairs-left", "With --pairs-right: the left eyes' folder.", "DIR"});
    cl.addOption({"jobs",
                  "With --pairs: at most N pairs at a time (default: one per processor this process may use, as "
                  "memory allows).",
                  "N"});
    cl.addOption({"threads",
                  "Threads for one pair's passes (default: the processors this process may use, shared among the "
                  "pairs of a batch).",
                  "N"});
    cl.addOption({"shard",
                  "With --pairs: do only the K-th of N parts of the folder's pairs (by sorted pair name), so that N "
                  "machines or jobs share one folder with no coordination.",
                  "K/N"});
    cl.addOption({"skip-existing", "With --pairs: leave the pairs whose output exists already."});
    cl.addOption({{"q", "quiet"}, "With --pairs: no progress, and no summary when every pair was done."});
    cl.addOption({{"v", "verbose"}, "With --pairs: one line per pair with its time."});
}

bool namesBatch(const QStringList& args)
{
    return namesOption(args, QStringLiteral("pairs")) || namesOption(args, QStringLiteral("pairs-right"))
        || namesOption(args, QStringLiteral("pairs-left"));
}

int runBatchCommand(CommandLine& cl, Console& c, const BatchWork& work)
{
    BatchSettings s;
    if (auto r = parseBatch(cl, c, work, s))
        return *r;
    Pairing pairing;
    if (auto r = findPairs(c, cl.command(), s, pairing))
        return *r;
    const QString& outDir = s.outDir;
    if (const QString why = makeFolder(outDir); !why.isEmpty())
        return report(
            c, ExitFileProblem,
            QStringLiteral("Cannot make the output folder %1: %2.").arg(QDir::toNativeSeparators(outDir), why));
    const QDir inRight(s.rightFolder), inLeft(s.leftFolder);
    auto outputOf = [&](const PairJob& j) { return QDir(outDir).filePath(j.name + u'.' + s.format); };
    auto rightOf = [&](const PairJob& j) { return inRight.filePath(j.right); };
    auto leftOf = [&](const PairJob& j) { return inLeft.filePath(j.left); };

    // Pairs whose output is there already, left as they are.
    int skipped = 0;
    if (s.skipExisting) {
        QList<PairJob> todo;
        for (const PairJob& j : pairing.jobs) {
            if (QFileInfo::exists(outputOf(j)))
                ++skipped;
            else
                todo.append(j);
        }
        pairing.jobs = todo;
    }

    // With the outputs written into the folder read, an output must never replace a picture
    // of the batch.
    OwnPictures inputs;
    for (const PairJob& j : pairing.jobs) {
        inputs.add(rightOf(j));
        if (!j.singleFile())
            inputs.add(leftOf(j));
    }
    BatchLimits limits = machineLimits(s.jobs);
    // Each pair's own passes may use threads too; together they stay within the cores.
    const int running = std::clamp(limits.workers, 1, std::max(1, int(pairing.jobs.size())));
    setOperationThreads(s.threads > 0 ? s.threads : std::max(1, usableCpus() / running));

    const BatchResult result = runBatch(
        pairing.jobs, limits,
        [&](const PairJob& j) {
            return (j.singleFile() ? pairCost(rightOf(j), {}) : pairCost(rightOf(j), leftOf(j))) * work.costFactor;
        },
        [&](const PairJob& j) {
            const QString out = outputOf(j);
            if (QString refusal = inputs.refusal(out); !refusal.isEmpty())
                return refusal;
            if (work.stream && !j.singleFile())
                if (std::optional<QString> streamed = work.stream(rightOf(j), leftOf(j), out))
                    return *streamed;
            EyePair eyes = j.singleFile() ? readPairFile(rightOf(j), work.layout ? &*work.layout : nullptr)
                                          : readEyes(rightOf(j), leftOf(j));
            if (!eyes.ok())
                return eyes.message;
            return work.run(eyes, rightOf(j), j.singleFile() ? QString() : leftOf(j), out);
        },
        c.err, c.errIsTerminal, s.verbosity);
    setOperationThreads(0);
    if (work.notes)
        work.notes->tellHeld();
    return summarise(c, result, pairing, skipped, s.verbosity);
}

} // namespace duo::cli
