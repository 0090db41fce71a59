// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/picture/raster_alloc.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#include "platform/picture/picturelimit.h"
#include "platform/picture/raster_blocks.h"

namespace duo {

namespace {

// Whether a block of `capacity` serves a raster that needs `needed` (both rounded to whole
// huge pages): big enough, and wasting at most an eighth of what is asked.
bool serves(std::size_t capacity, std::size_t needed)
{
    return capacity >= needed && capacity - needed <= needed / 8;
}

// The block bytes a raster of that size takes; 0 for one that is not pooled.
std::size_t blockBytesOf(const QSize& s)
{
    if (s.width() <= 0 || s.height() <= 0 || !pictureAreaAllowed(s.width(), s.height()))
        return 0;
    const std::size_t bytes = std::size_t(s.width()) * std::size_t(s.height()) * 4;
    return bytes < LargeRasterBytes ? 0 : roundUp(bytes, HugePage);
}

// Which of `wanted` the blocks of `kept` serve, one block each: a planned raster takes the
// smallest free block that serves it, the largest rasters first (a small raster must not
// take the block a large one needs). served[i] tells for wanted[i], used[j] for kept[j].
void matchPlan(const std::vector<std::size_t>& wanted, const std::vector<Block>& kept, std::vector<bool>& served,
               std::vector<bool>& used)
{
    served.assign(wanted.size(), false);
    used.assign(kept.size(), false);
    std::vector<std::size_t> order(wanted.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return wanted[a] > wanted[b]; });
    for (const std::size_t i : order) {
        std::size_t best = kept.size();
        for (std::size_t j = 0; j < kept.size(); ++j)
            if (!used[j] && serves(kept[j].capacity, wanted[i])
                && (best == kept.size() || kept[j].capacity < kept[best].capacity))
                best = j;
        if (best != kept.size()) {
            used[best] = true;
            served[i] = true;
        }
    }
}

// Released blocks waiting for reuse. Bounded so that a program that once handled big
// pictures does not keep hundreds of megabytes for nothing: by a fixed bound, or once the
// program tells what it will need next, by that plan.
class BlockPool {
public:
    static BlockPool& instance()
    {
        // Never destroyed: rasters that outlive static destruction still return their block.
        static BlockPool* pool = new BlockPool;
        return *pool;
    }

    // A block of at least `bytes`, kept or new; data is null when none can be had.
    Block take(std::size_t bytes)
    {
        const std::size_t capacity = roundUp(bytes, HugePage);
        {
            const std::lock_guard lock(mutex_);
            // The smallest kept block that fits without wasting more than an eighth.
            auto best = kept_.end();
            for (auto it = kept_.begin(); it != kept_.end(); ++it)
                if (serves(it->capacity, capacity) && (best == kept_.end() || it->capacity < best->capacity))
                    best = it;
            countTake(capacity);
            if (best != kept_.end()) {
                const Block b = *best;
                kept_.erase(best);
                keptBytes_ -= b.capacity;
                ++reused_;
                return b;
            }
            ++allocated_;
        }
        return Block{mapBlock(capacity), capacity};
    }

    void give(const Block& b)
    {
        std::vector<Block> dropped;
        {
            const std::lock_guard lock(mutex_);
            if (counting_ > 0)
                returned_.push_back(b.capacity);
            const std::size_t maxBytes = planned_ ? plannedBytes_ + plannedBytes_ / 8 : MaxBytes;
            const std::size_t maxCount = planned_ ? std::max(MaxCount, wanted_.size()) : MaxCount;
            if (b.capacity > maxBytes) {
                dropped.push_back(b);
            } else {
                while (!kept_.empty() && (kept_.size() >= maxCount || keptBytes_ + b.capacity > maxBytes)) {
                    keptBytes_ -= kept_.front().capacity;
                    dropped.push_back(kept_.front());
                    kept_.erase(kept_.begin());
                }
                kept_.push_back(b);
                keptBytes_ += b.capacity;
            }
        }
        for (const Block& d : dropped)
            unmapBlock(d);
    }

    void clear()
    {
        std::vector<Block> dropped;
        {
            const std::lock_guard lock(mutex_);
            dropped.swap(kept_);
            keptBytes_ = 0;
        }
        for (const Block& d : dropped)
            unmapBlock(d);
    }

    // Binds the pool to a plan (block sizes) and frees every kept block it does not serve.
    void setPlan(std::vector<std::size_t> wanted)
    {
        std::vector<Block> dropped;
        {
            const std::lock_guard lock(mutex_);
            wanted_ = std::move(wanted);
            planned_ = true;
            plannedBytes_ = 0;
            for (const std::size_t w : wanted_)
                plannedBytes_ += w;
            ++generation_;
            std::vector<bool> served, used;
            matchPlan(wanted_, kept_, served, used);
            std::vector<Block> keep;
            for (std::size_t j = 0; j < kept_.size(); ++j)
                (used[j] ? keep : dropped).push_back(kept_[j]);
            kept_.swap(keep);
            keptBytes_ = 0;
            for (const Block& k : kept_)
                keptBytes_ += k.capacity;
        }
        for (const Block& d : dropped)
            unmapBlock(d);
    }

    void beginCount()
    {
        const std::lock_guard lock(mutex_);
        if (counting_++ == 0) {
            returned_.clear();
            counted_ = 0;
        }
    }

    int endCount()
    {
        const std::lock_guard lock(mutex_);
        if (counting_ == 0 || --counting_ > 0)
            return -1;
        returned_.clear();
        return counted_;
    }

    void dropPlan()
    {
        std::vector<Block> dropped;
        {
            const std::lock_guard lock(mutex_);
            planned_ = false;
            wanted_.clear();
            plannedBytes_ = 0;
            ++generation_;
            while (!kept_.empty() && (kept_.size() > MaxCount || keptBytes_ > MaxBytes)) {
                keptBytes_ -= kept_.front().capacity;
                dropped.push_back(kept_.front());
                kept_.erase(kept_.begin());
            }
        }
        for (const Block& d : dropped)
            unmapBlock(d);
    }

    // The block sizes of the plan's rasters that no kept block serves, and the plan's
    // generation.
    std::vector<std::size_t> missing(std::uint64_t& generation)
    {
        const std::lock_guard lock(mutex_);
        generation = generation_;
        std::vector<bool> served, used;
        matchPlan(wanted_, kept_, served, used);
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < wanted_.size(); ++i)
            if (!served[i])
                out.push_back(wanted_[i]);
        return out;
    }

    [[nodiscard]] std::uint64_t generation()
    {
        const std::lock_guard lock(mutex_);
        return generation_;
    }

    // A prepared block joins the pool while the plan has a raster it serves that no kept
    // block serves yet (the plan may have changed, or a command returned blocks meanwhile);
    // otherwise it is freed.
    void addPrepared(const Block& b)
    {
        bool keep = false;
        {
            const std::lock_guard lock(mutex_);
            std::vector<bool> served, used;
            matchPlan(wanted_, kept_, served, used);
            for (std::size_t i = 0; i < wanted_.size() && !keep; ++i)
                keep = !served[i] && serves(b.capacity, wanted_[i]);
            if (keep) {
                kept_.push_back(b);
                keptBytes_ += b.capacity;
                ++prepared_;
            }
        }
        if (!keep)
            unmapBlock(b);
    }

    SpareRasterStats stats()
    {
        const std::lock_guard lock(mutex_);
        SpareRasterStats s;
        s.keptBlocks = kept_.size();
        s.keptBytes = keptBytes_;
        s.reused = reused_;
        s.allocated = allocated_;
        s.prepared = prepared_;
        s.plannedBytes = plannedBytes_;
        s.planned = planned_;
        return s;
    }

private:
    // Called with mutex_ held, for every large take while a count runs: a block given back
    // since the count began serves it, or the pool had to hold one.
    void countTake(std::size_t capacity)
    {
        if (counting_ == 0)
            return;
        auto best = returned_.end();
        for (auto it = returned_.begin(); it != returned_.end(); ++it)
            if (serves(*it, capacity) && (best == returned_.end() || *it < *best))
                best = it;
        if (best != returned_.end())
            returned_.erase(best);
        else
            ++counted_;
    }

    static constexpr std::size_t MaxCount = 8;
    static constexpr std::size_t MaxBytes = std::size_t{512} << 20;

    std::mutex mutex_;
    std::vector<Block> kept_; // oldest first
    std::size_t keptBytes_ = 0;
    std::uint64_t reused_ = 0;
    std::uint64_t allocated_ = 0;
    std::uint64_t prepared_ = 0;
    bool planned_ = false;
    std::vector<std::size_t> wanted_;
    std::size_t plannedBytes_ = 0;
    std::uint64_t generation_ = 0;
    int counting_ = 0;
    std::vector<std::size_t> returned_;
    int counted_ = 0;
};

// The thread that prepares the planned blocks. It is started by the first plan and kept;
// each plan makes it go once over that plan's rasters, preparing those the pool lacks at
// that moment: a block that a command took meanwhile is the command's, and is not made
// again until the next plan.
class Preparer {
public:
    static Preparer& instance()
    {
        // Destroyed at exit, which stops and joins the thread; the pool it feeds stays.
        static Preparer preparer;
        return preparer;
    }

    ~Preparer() { stop(); }

    void request()
    {
        const std::lock_guard lock(mutex_);
        ++requests_;
        stopping_ = false;
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                // No thread to be had: the commands make their rasters themselves.
                return;
            }
        }
        wake_.notify_one();
    }

    void stop()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
            thread_.join();
        const std::lock_guard lock(mutex_);
        done_ = requests_;
    }

    bool busy()
    {
        const std::lock_guard lock(mutex_);
        return thread_.joinable() && done_ != requests_;
    }

private:
    Preparer() = default;

    void run()
    {
#if defined(__linux__)
        pthread_setname_np(pthread_self(), "duo-prepare");
#endif
        for (;;) {
            std::uint64_t request = 0;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || done_ != requests_; });
                if (stopping_)
                    return;
                request = requests_;
            }
            prepareAll();
            const std::lock_guard lock(mutex_);
            if (done_ < request)
                done_ = request;
        }
    }

    bool stopping()
    {
        const std::lock_guard lock(mutex_);
        return stopping_;
    }

    // One pass over what the plan lacks as it starts; a newer plan ends the pass, and the
    // next one goes over that.
    void prepareAll()
    {
        BlockPool& pool = BlockPool::instance();
        std::uint64_t generation = 0;
        for (const std::size_t bytes : pool.missing(generation)) {
            if (pool.generation() != generation || stopping())
                return;
            // Preparing is worth no risk of running the machine short: memory that is not
            // free now is left for the commands to ask for themselves.
            const long freePages = sysconf(_SC_AVPHYS_PAGES);
            const long pageSize = sysconf(_SC_PAGESIZE);
            if (freePages > 0 && pageSize > 0 && bytes > std::size_t(freePages) / 2 * std::size_t(pageSize))
                return;
            void* data = mapBlock(bytes);
            if (!data)
                return; // short of memory: nothing to prepare then
            const Block b{data, bytes};
            if (!touch(b)) {
                unmapBlock(b);
                return;
            }
            pool.addPrepared(b);
        }
    }

    // Writes every page of the block, so that the kernel maps it now; false when told to
    // stop first.
    bool touch(const Block& b)
    {
        auto* bytes = static_cast<volatile unsigned char*>(b.data);
        constexpr std::size_t Page = 4096;
        for (std::size_t at = 0; at < b.capacity; at += HugePage) {
            if (stopping())
                return false;
            for (std::size_t p = at; p < at + HugePage && p < b.capacity; p += Page)
                bytes[p] = 0;
        }
        return true;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool stopping_ = false;
    std::uint64_t requests_ = 0;
    std::uint64_t done_ = 0;
};

std::atomic<std::uint64_t> g_shortfalls{0};
// The rasters still allowed before the injected failure, or -1 when none is set.
std::atomic<int> g_allowed{-1};

// True when a test's injected failure says this raster is not to be had.
bool injectedFailure()
{
    int left = g_allowed.load();
    while (left >= 0) {
        if (left == 0)
            return true;
        if (g_allowed.compare_exchange_weak(left, left - 1))
            return false;
    }
    return false;
}

QImage smallRaster(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    if (img.isNull()) {
        // The kept blocks may be what the heap lacks.
        BlockPool::instance().clear();
        img = QImage(w, h, QImage::Format_RGB32);
    }
    return img;
}

void returnBlock(void* info)
{
    auto* b = static_cast<Block*>(info);
    BlockPool::instance().give(*b);
    delete b;
}

} // namespace

QImage takeSpareRaster(int w, int h)
{
    if (w <= 0 || h <= 0 || !pictureAreaAllowed(w, h))
        return {};
    if (injectedFailure()) {
        noteRasterShortfall();
        return {};
    }
    const auto rowBytes = static_cast<qsizetype>(w) * 4;
    const std::size_t bytes = static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(h);
    if (bytes < LargeRasterBytes) {
        QImage img = smallRaster(w, h);
        if (img.isNull())
            noteRasterShortfall();
        return img;
    }

    Block b = BlockPool::instance().take(bytes);
    if (!b.data) {
        // Blocks kept for reuse hold address space that a limit (ulimit -v) counts: let
        // them go and try once more before giving up.
        BlockPool::instance().clear();
        b = BlockPool::instance().take(bytes);
    }
    if (!b.data) {
        noteRasterShortfall();
        return {};
    }
    auto* info = new (std::nothrow) Block(b);
    if (!info) {
        BlockPool::instance().give(b);
        noteRasterShortfall();
        return {};
    }
    QImage img(static_cast<uchar*>(b.data), w, h, rowBytes, QImage::Format_RGB32, &returnBlock, info);
    if (img.isNull()) // does not happen for the sizes checked above; Qt then owns nothing
        returnBlock(info);
    return img;
}

void releaseSpareRasters()
{
    BlockPool::instance().clear();
}

std::uint64_t rasterShortfalls()
{
    return g_shortfalls.load();
}

void noteRasterShortfall()
{
    ++g_shortfalls;
}

void failRastersAfter(int allowed)
{
    g_allowed.store(allowed < 0 ? -1 : allowed);
}

void planSpareRasters(const std::vector<QSize>& rasters)
{
    std::vector<std::size_t> wanted;
    for (const QSize& r : rasters)
        if (const std::size_t bytes = blockBytesOf(r))
            wanted.push_back(bytes);
    BlockPool::instance().setPlan(std::move(wanted));
    Preparer::instance().request();
}

void beginSpareRasterCount()
{
    BlockPool::instance().beginCount();
}

int endSpareRasterCount()
{
    return BlockPool::instance().endCount();
}

void dropSpareRasterPlan()
{
    BlockPool::instance().dropPlan();
}

void stopPreparingSpareRasters()
{
    Preparer::instance().stop();
}

bool preparingSpareRasters()
{
    return Preparer::instance().busy();
}

SpareRasterStats spareRasterStats()
{
    return BlockPool::instance().stats();
}

} // namespace duo
