// SPDX-License-Identifier: GPL-3.0-or-later
// The eyes of a streamed pair on their way from the files: each eye's rows in a ring that its
// decoder's thread fills in order and the pipeline (stream/pair_stream.h) empties in order,
// and the two decoders' threads.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QString>

#include "platform/formats/jpegfile.h"
#include "platform/formats/loadresult.h"
#include "platform/metadata/metadata.h"

namespace duo {

// The rows of one eye on their way from its decoder to the picture made: a ring of
// `capacity` rows that the decoder's thread fills in order and the maker empties in order.
// Rows before the first one the picture takes, and those after its last, are decoded into one
// spare row and let go: the decoder still reads the whole file, so that a file damaged
// anywhere is refused as the whole-picture decoder refuses it.
class EyeStream {
public:
    EyeStream(JpegRows& reader, QString path, QByteArray icc, QString convertShortOfMemory, int firstNeeded,
              int endNeeded, int capacity)
        : reader_(reader), path_(std::move(path)), icc_(std::move(icc)),
          convertShortOfMemory_(std::move(convertShortOfMemory)), width_(reader.width()), height_(reader.height()),
          first_(std::clamp(firstNeeded, 0, height_)), end_(std::clamp(endNeeded, first_, height_)),
          capacity_(capacity), produced_(first_), released_(first_), ring_(std::size_t(width_) * std::size_t(capacity)),
          spare_(std::size_t(width_))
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
                return failed(convertShortOfMemory_);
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
    const QString convertShortOfMemory_; // the sentence when a converted band cannot be had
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

} // namespace duo
