#include "cli/anaglyph_stream.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <QImage>

#include "cli/commands.h"
#include "cli/output_metadata.h"
#include "cli/srgb_eyes.h"
#include "cli/standard_streams.h"
#include "platform/jpegfile.h"
#include "platform/loadresult.h"
#include "platform/metadata.h"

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

// The rows of one eye on their way from the decoder to the anaglyph: a ring of `capacity`
// rows that the decoder's thread fills in order and the composer empties in order. Rows
// before the first one the anaglyph takes, and those after its last, are decoded into one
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
    [[nodiscard]] bool needs(int y) const { return y >= first_ && y < end_; }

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

QString shortOfMemory()
{
    return QStringLiteral("Cannot make the anaglyph: there is not enough memory for it.");
}

StreamOutcome stream(const StreamedAnaglyph& job)
{
    if (!streamingAllowed || !streamable(job.rightPath) || !streamable(job.leftPath)
        || !BandOutput::streams(job.outPath, job.format))
        return {};
    JpegRows right(job.rightPath), left(job.leftPath);
    if (!right.start() || !left.start() || right.orientation() != 1 || left.orientation() != 1)
        return {};
    const QSize size(right.width(), right.height());
    if (QSize(left.width(), left.height()) != size)
        return {};
    const AnaglyphOptions& o = job.options;
    if (std::abs(int(o.dx)) >= size.width() || std::abs(int(o.dy)) >= size.height())
        return {};
    const AnaglyphRows rows(size, size, o);
    const QRect area = job.keepFrame ? QRect(QPoint(0, 0), rows.frame()) : bothEyesArea(size, size, o);
    if (area.isEmpty())
        return {};

    const PictureMetadata metadata = forSrgbPixels(carriedMetadata(job.leftPath, Picture(), job.strip));
    BandOutput out;
    ++streamedCount;
    if (const QString e = out.open(job.outPath, job.format, area.size(), job.quality, job.sampling, metadata);
        !e.isEmpty())
        return {true, ExitFileProblem, e};
    if (out.wantsWhole()) {
        --streamedCount;
        return {};
    }

    // The frame's rows [area.top(), area.bottom()] take the first lens's eye's rows at the
    // same place and the other eye's dy rows on.
    const int y0 = area.top(), y1 = area.top() + area.height();
    const int band = bandRowsFor(size.width());
    const int capacity = 2 * band;
    const int dy = rows.dy();
    const bool firstIsLeft = rows.firstIsLeft();
    auto firstRange = [&](bool isFirst) { return isFirst ? std::pair{y0, y1} : std::pair{y0 + dy, y1 + dy}; };
    const auto [rFirst, rEnd] = firstRange(!firstIsLeft);
    const auto [lFirst, lEnd] = firstRange(firstIsLeft);
    EyeStream rightEye(right, job.rightPath, eyeProfile(job.rightPath, Picture()), rFirst, rEnd, capacity);
    EyeStream leftEye(left, job.leftPath, eyeProfile(job.leftPath, Picture()), lFirst, lEnd, capacity);
    EyeStream& first = firstIsLeft ? leftEye : rightEye;
    EyeStream& second = firstIsLeft ? rightEye : leftEye;
    const int frameWidth = rows.frame().width();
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
    for (int y = y0; y < y1; y += band) {
        const int end = std::min(y1, y + band);
        // Waiting for each band's last rows is waiting for all of them: they come in order.
        if ((first.needs(end - 1) && !first.row(end - 1)) || (second.needs(end - 1 + dy) && !second.row(end - 1 + dy))
            || (second.needs(y + dy) && !second.row(y + dy)))
            return eyeFailure();
        rows.rows(
            y, end, [&](int r) { return first.row(r); }, [&](int r) { return second.row(r + dy); },
            [&](int r) { return composed.data() + std::size_t(r - y) * std::size_t(frameWidth); });
        const auto* bits = reinterpret_cast<const unsigned char*>(composed.data() + area.left());
        if (const QString e = out.write(bits, std::ptrdiff_t(frameWidth) * 4, end - y); !e.isEmpty()) {
            decoders.join();
            return {true, ExitFileProblem, e};
        }
        first.release(end);
        second.release(end + dy);
    }
    // The files are read to their ends before the output is put in place: a damaged tail
    // refuses the pair as the whole-picture decode would.
    if (!rightEye.waitDone() || !leftEye.waitDone())
        return eyeFailure();
    decoders.join();
    if (const QString e = out.commit(); !e.isEmpty())
        return {true, ExitFileProblem, e};
    return {true, ExitOk, {}};
}

} // namespace

StreamOutcome streamAnaglyph(const StreamedAnaglyph& job)
{
    try {
        return stream(job);
    } catch (const std::bad_alloc&) {
        return {true, ExitFileProblem, shortOfMemory()};
    }
}

void setAnaglyphStreaming(bool allowed)
{
    streamingAllowed = allowed;
}

int anaglyphsStreamed()
{
    return streamedCount;
}

void setStreamBandRows(int rows)
{
    bandRowsWanted = rows;
}

} // namespace duo::cli
