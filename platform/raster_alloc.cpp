#include "platform/raster_alloc.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/picturelimit.h"

namespace duo {

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;

std::size_t roundUp(std::size_t n, std::size_t to)
{
    return (n + to - 1) / to * to;
}

// Pixel memory of one large raster.
struct Block {
    void* data;
    std::size_t capacity;
};

// A 2 MB aligned mapping of `bytes` (a multiple of HugePage), marked for huge pages. The
// kernel fills it on first touch, a 2 MB page at a time where it has them.
void* mapBlock(std::size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer heap memory shows overruns that a mapping would hide.
    return std::aligned_alloc(HugePage, bytes);
#else
    const std::size_t span = bytes + HugePage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = roundUp(start, HugePage);
    if (aligned > start)
        munmap(raw, aligned - start);
    if (const std::uintptr_t tail = start + span - (aligned + bytes); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    void* p = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
    // Refused where the kernel has no transparent huge pages; the block works either way.
    (void)madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
#endif
}

void unmapBlock(const Block& b)
{
#if defined(__SANITIZE_ADDRESS__)
    std::free(b.data);
#else
    munmap(b.data, b.capacity);
#endif
}

// Released blocks waiting for reuse. Bounded so that a program that once handled big
// pictures does not keep hundreds of megabytes for nothing.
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
                if (it->capacity >= capacity && it->capacity - capacity <= capacity / 8
                    && (best == kept_.end() || it->capacity < best->capacity))
                    best = it;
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
            if (b.capacity > MaxBytes) {
                dropped.push_back(b);
            } else {
                while (!kept_.empty() && (kept_.size() >= MaxCount || keptBytes_ + b.capacity > MaxBytes)) {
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

    SpareRasterStats stats()
    {
        const std::lock_guard lock(mutex_);
        return {kept_.size(), keptBytes_, reused_, allocated_};
    }

private:
    static constexpr std::size_t MaxCount = 8;
    static constexpr std::size_t MaxBytes = std::size_t{512} << 20;

    std::mutex mutex_;
    std::vector<Block> kept_; // oldest first
    std::size_t keptBytes_ = 0;
    std::uint64_t reused_ = 0;
    std::uint64_t allocated_ = 0;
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

SpareRasterStats spareRasterStats()
{
    return BlockPool::instance().stats();
}

} // namespace duo
