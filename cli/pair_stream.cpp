// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/pair_stream.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <QImage>

#include "cli/console.h"
#include "cli/output_metadata.h"
#include "cli/srgb_eyes.h"
#include "cli/standard_streams.h"
#include "platform/formats/jpegfile.h"
#include "platform/formats/loadresult.h"
#include "platform/metadata/metadata.h"

namespace duo::cli {

namespace {

std::atomic<bool> streamingAllowed{true};
std::atomic<int> streamedCount{0};
std::atomic<int> bandRowsWanted{0};

// Rows of an output band: about a million pixels, which the pixel operations split over
// their threads, and few enough that the rows held stay a small multiple of one row.
int bandRowsFor(int width)
{
    if (const int wanted = bandRowsWanted; wanted > 0)
        return wanted;
    return std::clamp((1 << 20) / std::max(1, width) + 1, 8, 1024);
}

// The rows of one eye on their way from the decoder to the picture made: a ring of
// `capacity` rows that the decoder's thread fills in order and the maker empties in order.
// Rows before the first one the picture takes, and those after its last, are decoded into one
// spare row and let go: the decoder still reads the whole file, so that a file damaged
// anywhere is refused as the whole-picture decoder refuses it.
class EyeStream {
public:
    EyeStream(JpegRows& reader, QString path, QByteArray icc, int firstNeeded, int endNeeded, int capacity)
        : reader_(reader), path_(std::move(path)), icc_(std::move(icc)), width_(reader.width()),
          height_(reader.height()), first_(std::clamp(firstNeeded, 0, height_)),
          end_(std::clamp(endNeeded, first_, height_)), capacity_(capacity), produced_(first_), released_(first_),
          ring_(std::size_t(width_) * std::size_t(capacity)), spare_(std::size_t(width_))
    {
    }

    // The decoder's thread; a failed allocation on the way is a refusal, not its end.
    void guardedRun()
    {
        try {
            run();
        } catch (const std::bad_alloc&) {
            failed(reason::loadRefusal(path_, reason::outOfMemory()));
        }
    }

private:
    void run()
    {
        if (!skipTo(first_))
            return;
        int y = first_;
        while (y < end_) {
            int n = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || y < released_ + capacity_; });
                if (stop_)
                    return;
                n = std::min({ChunkRows, end_ - y, released_ + capacity_ - y, capacity_ - y % capacity_});
            }
            QRgb* at = slot(y);
            if (!reader_.read(reinterpret_cast<unsigned char*>(at), std::ptrdiff_t(width_) * 4, n))
                return failed(reason::loadRefusal(path_, reader_.reason()));
            if (!toSrgb(at, n))
                return failed(srgbConversionShortOfMemory());
            y += n;
            {
                const std::lock_guard lock(mutex_);
                produced_ = y;
            }
            changed_.notify_all();
        }
        if (!skipTo(height_))
            return;
        if (!reader_.finish())
            return failed(reason::loadRefusal(path_, reader_.reason()));
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
    }

public:
    // Row y of the eye, once decoded; null where the eye has no row y, or when the decode
    // failed or was stopped (failure() then says why, if it failed).
    const QRgb* row(int y)
    {
        if (y < first_ || y >= end_)
            return nullptr;
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || !error_.isEmpty() || produced_ > y; });
        return produced_ > y ? slot(y) : nullptr;
    }
    // The rows before y are no longer wanted.
    void release(int y)
    {
        {
            const std::lock_guard lock(mutex_);
            released_ = std::max(released_, std::min(y, end_));
        }
        changed_.notify_all();
    }
    // Waits for the end of the file and its check.
    [[nodiscard]] bool waitDone()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || done_ || !error_.isEmpty(); });
        return done_;
    }
    void stop()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
    }
    [[nodiscard]] QString failure()
    {
        const std::lock_guard lock(mutex_);
        return error_;
    }

private:
    static constexpr int ChunkRows = 16;

    QRgb* slot(int y) { return ring_.data() + std::size_t(y % capacity_) * std::size_t(width_); }

    // Decodes and lets go of the rows up to row y.
    bool skipTo(int y)
    {
        while (reader_.rowsRead() < y) {
            {
                const std::lock_guard lock(mutex_);
                if (stop_)
                    return false;
            }
            if (!reader_.read(reinterpret_cast<unsigned char*>(spare_.data()), 0, 1)) {
                failed(reason::loadRefusal(path_, reader_.reason()));
                return false;
            }
        }
        return true;
    }

    // The eye's rows converted from the profile of its file, as convertEyesToSrgb converts
    // the whole eye (row by row, so a band gives the same pixels).
    bool toSrgb(QRgb* rows, int n)
    {
        if (icc_.isEmpty() || isSrgbProfile(icc_))
            return true;
        const QImage band(reinterpret_cast<const uchar*>(rows), width_, n, qsizetype(width_) * 4, QImage::Format_RGB32);
        const QImage converted = duo::toSrgb(band, icc_);
        if (converted.isNull())
            return false;
        if (converted.constBits() != band.constBits())
            for (int i = 0; i < n; ++i)
                std::copy_n(reinterpret_cast<const QRgb*>(converted.constScanLine(i)), width_,
                            rows + std::size_t(i) * std::size_t(width_));
        return true;
    }

    void failed(const QString& why)
    {
        {
            const std::lock_guard lock(mutex_);
            error_ = why;
        }
        changed_.notify_all();
    }

    JpegRows& reader_;
    const QString path_;
    const QByteArray icc_;
    const int width_;
    const int height_;
    const int first_; // the rows [first_, end_) are the anaglyph's
    const int end_;
    const int capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int produced_; // rows before this are in the ring
    int released_; // rows before this may be overwritten
    bool stop_ = false;
    bool done_ = false;
    QString error_;
    std::vector<QRgb> ring_;
    std::vector<QRgb> spare_;
};

bool streamable(const QString& path)
{
    if (path.isEmpty() || isStandardStream(path))
        return false;
    const PictureFormat kind = fileKind(path);
    return kind == PictureFormat::Jpeg || kind == PictureFormat::Mpo;
}

// Both decoders' threads, stopped and joined however the pipeline ends.
class Decoders {
public:
    Decoders(EyeStream& right, EyeStream& left) : right_(right), left_(left) {}
    ~Decoders() { join(); }
    Decoders(const Decoders&) = delete;
    Decoders& operator=(const Decoders&) = delete;
    // False when a thread cannot be had (no address space left for its stack).
    [[nodiscard]] bool start()
    {
        try {
            threads_.emplace_back([this] { right_.guardedRun(); });
            threads_.emplace_back([this] { left_.guardedRun(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    void join()
    {
        if (threads_.empty())
            return;
        right_.stop();
        left_.stop();
        threads_.clear(); // jthread joins
    }

private:
    EyeStream& right_;
    EyeStream& left_;
    std::vector<std::jthread> threads_;
};

// What each eye's rows are to the pipeline, worked out from the plan before any is read:
// every row of the area it takes, the first row still wanted from each row of the area on (so
// that the rows before it can go), and the ring that holds the most any band takes at once.
struct EyeNeeds {
    int first = 0; // the rows [first, end) are taken at all
    int end = 0;
    std::vector<int> lastOfBand; // per band, the last row it takes; -1 for none
    std::vector<int> wantedFrom; // per area row y0 + i, the first row any row from it on takes
    int capacity = 1;
};

EyeNeeds needsOf(const PairPlan& plan, bool right, int band, int height)
{
    const int y0 = plan.area.top(), rowsInArea = plan.area.height();
    EyeNeeds n;
    n.first = height;
    n.end = 0;
    n.wantedFrom.assign(std::size_t(rowsInArea) + 1, height);
    for (int i = rowsInArea - 1; i >= 0; --i) {
        const PairPlan::Rows r = right ? plan.rightRows(y0 + i) : plan.leftRows(y0 + i);
        const int from = r.empty() ? height : std::clamp(r.first, 0, height);
        n.wantedFrom[std::size_t(i)] = std::min(from, n.wantedFrom[std::size_t(i) + 1]);
        if (!r.empty()) {
            n.first = std::min(n.first, std::clamp(r.first, 0, height));
            n.end = std::max(n.end, std::clamp(r.end, 0, height));
        }
    }
    n.end = std::max(n.end, n.first);
    for (int i = 0; i < rowsInArea; i += band) {
        int last = -1;
        for (int j = i; j < std::min(rowsInArea, i + band); ++j) {
            const PairPlan::Rows r = right ? plan.rightRows(y0 + j) : plan.leftRows(y0 + j);
            if (!r.empty())
                last = std::max(last, std::min(r.end, height) - 1);
        }
        n.lastOfBand.push_back(last);
        if (last >= 0)
            n.capacity = std::max(n.capacity, last + 1 - n.wantedFrom[std::size_t(i)]);
    }
    // Room for the decoder to run a band ahead.
    n.capacity += band;
    return n;
}

} // namespace

StreamOutcome streamPair(const PairSources& sources, const PlanMaker& makePlan, const PairOutput& output)
{
    try {
        if (!streamingAllowed || !streamable(sources.rightPath) || !streamable(sources.leftPath)
            || !BandOutput::streams(output.path, output.format))
            return {};
        JpegRows right(sources.rightPath), left(sources.leftPath);
        if (!right.start() || !left.start() || right.orientation() != 1 || left.orientation() != 1)
            return {};
        const QSize size(right.width(), right.height());
        if (QSize(left.width(), left.height()) != size)
            return {};
        const std::optional<PairPlan> made = makePlan(size);
        if (!made || made->area.isEmpty())
            return {};
        const PairPlan& plan = *made;

        BandOutput out;
        ++streamedCount;
        if (const QString e = out.open(output.path, output.format, plan.area.size(), output.quality, output.sampling,
                                       output.metadata);
            !e.isEmpty())
            return {true, ExitFileProblem, e};
        if (out.wantsWhole()) {
            --streamedCount;
            return {};
        }

        const int y0 = plan.area.top(), y1 = plan.area.top() + plan.area.height();
        const int band = bandRowsFor(plan.frame.width());
        const EyeNeeds rn = needsOf(plan, true, band, size.height());
        const EyeNeeds ln = needsOf(plan, false, band, size.height());
        auto profile = [&](const QString& path) { return sources.toSrgb ? eyeProfile(path, Picture()) : QByteArray(); };
        EyeStream rightEye(right, sources.rightPath, profile(sources.rightPath), rn.first, rn.end, rn.capacity);
        EyeStream leftEye(left, sources.leftPath, profile(sources.leftPath), ln.first, ln.end, ln.capacity);
        const int frameWidth = plan.frame.width();
        std::vector<QRgb> composed(std::size_t(frameWidth) * std::size_t(band));

        Decoders decoders(rightEye, leftEye);
        if (!decoders.start()) {
            decoders.join();
            out.cancel();
            --streamedCount;
            return {};
        }
        // A failed eye: the right one's reason is told where both failed, as for whole pictures.
        auto eyeFailure = [&] {
            decoders.join();
            out.cancel();
            const QString r = rightEye.failure();
            return StreamOutcome{true, ExitFileProblem, r.isEmpty() ? leftEye.failure() : r};
        };
        for (int y = y0, b = 0; y < y1; y += band, ++b) {
            const int end = std::min(y1, y + band);
            // Waiting for each band's last rows is waiting for all of them: they come in order.
            const int rLast = rn.lastOfBand[std::size_t(b)], lLast = ln.lastOfBand[std::size_t(b)];
            if ((rLast >= 0 && !rightEye.row(rLast)) || (lLast >= 0 && !leftEye.row(lLast)))
                return eyeFailure();
            plan.make(
                y, end, [&](int r) { return rightEye.row(r); }, [&](int r) { return leftEye.row(r); },
                [&](int r) { return composed.data() + std::size_t(r - y) * std::size_t(frameWidth); });
            const auto* bits = reinterpret_cast<const unsigned char*>(composed.data() + plan.area.left());
            if (const QString e = out.write(bits, std::ptrdiff_t(frameWidth) * 4, end - y); !e.isEmpty()) {
                decoders.join();
                return {true, ExitFileProblem, e};
            }
            rightEye.release(rn.wantedFrom[std::size_t(end - y0)]);
            leftEye.release(ln.wantedFrom[std::size_t(end - y0)]);
        }
        // The files are read to their ends before the output is put in place: a damaged tail
        // refuses the pair as the whole-picture decode would.
        if (!rightEye.waitDone() || !leftEye.waitDone())
            return eyeFailure();
        decoders.join();
        if (const QString e = out.commit(); !e.isEmpty())
            return {true, ExitFileProblem, e};
        return {true, ExitOk, {}};
    } catch (const std::bad_alloc&) {
        return {true, ExitFileProblem, output.shortOfMemory};
    }
}

StreamOutcome streamAnaglyph(const StreamedAnaglyph& job)
{
    const AnaglyphOptions& o = job.options;
    std::unique_ptr<AnaglyphRows> rows;
    auto plan = [&](QSize size) -> std::optional<PairPlan> {
        if (std::abs(int(o.dx)) >= size.width() || std::abs(int(o.dy)) >= size.height())
            return std::nullopt;
        rows = std::make_unique<AnaglyphRows>(size, size, o);
        const AnaglyphRows& a = *rows;
        PairPlan p;
        p.frame = a.frame();
        p.area = job.keepFrame ? QRect(QPoint(0, 0), a.frame()) : bothEyesArea(size, size, o);
        const int dy = a.dy(), h = size.height();
        const bool firstIsLeft = a.firstIsLeft();
        // The first lens's eye's row y and the other's row y + dy make the frame's row y.
        auto firstRows = [h](int y) { return y < h ? PairPlan::Rows{y, y + 1} : PairPlan::Rows{}; };
        auto secondRows = [h, dy](int y) {
            return y + dy >= 0 && y + dy < h ? PairPlan::Rows{y + dy, y + dy + 1} : PairPlan::Rows{};
        };
        p.rightRows = firstIsLeft ? std::function<PairPlan::Rows(int)>(secondRows) : firstRows;
        p.leftRows = firstIsLeft ? std::function<PairPlan::Rows(int)>(firstRows) : secondRows;
        p.make = [&a, firstIsLeft, dy, h](int y0, int y1, const PairPlan::EyeRow& right, const PairPlan::EyeRow& left,
                                          const std::function<QRgb*(int)>& out) {
            const PairPlan::EyeRow& first = firstIsLeft ? left : right;
            const PairPlan::EyeRow& second = firstIsLeft ? right : left;
            a.rows(
                y0, y1, [&](int y) { return y < h ? first(y) : nullptr; },
                [&](int y) { return y + dy >= 0 && y + dy < h ? second(y + dy) : nullptr; }, out);
        };
        return p;
    };
    const PictureMetadata metadata = forSrgbPixels(carriedMetadata(job.leftPath, Picture(), job.strip, job.notes));
    return streamPair({job.rightPath, job.leftPath, true}, plan,
                      {job.outPath, job.format, job.quality, job.sampling, metadata,
                       QStringLiteral("Cannot make the anaglyph: there is not enough memory for it.")});
}

void setPairStreaming(bool allowed)
{
    streamingAllowed = allowed;
}

int pairsStreamed()
{
    return streamedCount;
}

void setStreamBandRows(int rows)
{
    bandRowsWanted = rows;
}

} // namespace duo::cli
