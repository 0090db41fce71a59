// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/pair_stream.h"

#include <atomic>
#include <cstdlib>
#include <memory>

#include "cli/console.h"
#include "cli/output_metadata.h"
#include "cli/srgb_eyes.h"
#include "cli/standard_streams.h"
#include "stream/pair_plans.h"

namespace duo::cli {

namespace {

// Decides whether a pair of files can go through the stream library and turns the outcome into an
// exit status and sentence. streamAnaglyph fills a PairJob and a plan maker and passes both to
// streamJob, which checks the inputs, then the output, then runs streamPair; nullopt at any step
// means nothing was streamed. This flag, shared by all threads, is read once at the start of a
// job, so a change affects only later ones.
std::atomic<bool> streamingAllowed{true};

// A regular JPEG or MPO file: the decoders read files, and standard input is read whole.
bool streamable(const QString& path)
{
    if (path.isEmpty() || isStandardStream(path))
        return false;
    const PictureFormat kind = fileKind(path);
    return kind == PictureFormat::Jpeg || kind == PictureFormat::Mpo;
}

} // namespace

std::optional<StreamedPair> streamJob(const PairJob& job, const PlanMaker& plan)
{
    // The flag is tested first, so with streaming off neither file is looked at. An empty path is
    // not streamable, which keeps out a job that names only one file.
    if (!streamingAllowed || !streamable(job.rightPath) || !streamable(job.leftPath))
        return std::nullopt;
    const std::optional<BandTarget> target =
        bandTarget(job.outPath, job.format, job.quality, job.sampling, job.metadata);
    if (!target)
        return std::nullopt;
    PairSources sources;
    sources.rightPath = job.rightPath;
    sources.leftPath = job.leftPath;
    if (job.toSrgb) {
        // No picture is decoded yet, so the empty Picture leaves the file's own profile as the
        // only source.
        sources.rightProfile = eyeProfile(job.rightPath, Picture());
        sources.leftProfile = eyeProfile(job.leftPath, Picture());
        sources.conversionShortOfMemory = srgbConversionShortOfMemory();
    }
    const StreamOutcome o = streamPair(sources, plan, *target);
    if (!o.streamed)
        return std::nullopt;
    // An eye's failure outranks a write failure, and both outrank the general memory sentence, so
    // the most specific cause is told.
    if (!o.eyeFailure.isEmpty())
        return StreamedPair{ExitFileProblem, o.eyeFailure};
    if (!o.writeReason.isEmpty())
        return StreamedPair{ExitFileProblem, pictureSaveFailure(job.outPath, o.writeReason)};
    if (o.shortOfMemory)
        return StreamedPair{ExitFileProblem, job.shortOfMemory};
    return StreamedPair{ExitOk, {}};
}

std::optional<StreamedPair> streamAnaglyph(const StreamedAnaglyph& job)
{
    const AnaglyphOptions& o = job.options;
    // Held outside the lambda so that the renderer outlives the call that makes it and lasts until
    // streamJob returns.
    std::unique_ptr<AnaglyphRows> rows;
    auto plan = [&](QSize size) -> std::optional<PairPlan> {
        // The eyes must still overlap: at a width of 100, a dx of 99 leaves one shared column,
        // while 100 or -100 leaves none and the plan is declined.
        if (std::abs(int(o.dx)) >= size.width() || std::abs(int(o.dy)) >= size.height())
            return std::nullopt;
        rows = std::make_unique<AnaglyphRows>(size, size, o);
        const QRect area = job.keepFrame ? QRect(QPoint(0, 0), rows->frame()) : bothEyesArea(size, size, o);
        return anaglyphPlan(*rows, size, area);
    };
    PairJob pair;
    pair.rightPath = job.rightPath;
    pair.leftPath = job.leftPath;
    pair.toSrgb = true;
    pair.outPath = job.outPath;
    pair.format = job.format;
    pair.quality = job.quality;
    pair.sampling = job.sampling;
    pair.metadata = forSrgbPixels(carriedMetadata(job.leftPath, Picture(), job.strip, job.notes));
    pair.shortOfMemory = QStringLiteral("Cannot make the anaglyph: there is not enough memory for it.");
    return streamJob(pair, plan);
}

void setPairStreaming(bool allowed)
{
    streamingAllowed = allowed;
}

} // namespace duo::cli
