// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/picture/work_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#endif

namespace duo {

namespace {

std::atomic<int> threadSetting{0};
thread_local int thisWorker = 0;

// One parallelFor call. Whoever holds it claims indices until none is left; the caller
// waits until every claimed call has returned.
struct Batch {
    Batch(const std::function<void(int)>& t, int n) : task(t), count(n) {}

    const std::function<void(int)>& task;
    const int count;
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};

    std::mutex mutex;
    std::condition_variable allDone;
    int finished = 0;
    std::exception_ptr error;

    void drain()
    {
        int ran = 0;
        for (int i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            ++ran;
            if (failed.load(std::memory_order_relaxed))
                continue;
            try {
                task(i);
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (!error)
                    error = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
            }
        }
        if (ran == 0)
            return;
        // The mutex also publishes the task's writes to the waiting caller.
        const std::lock_guard lock(mutex);
        finished += ran;
        if (finished == count)
            allDone.notify_all();
    }
};

class WorkPool {
public:
    static WorkPool& instance()
    {
        static WorkPool pool;
        return pool;
    }

    ~WorkPool()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    void run(int count, const std::function<void(int)>& task)
    {
        if (count <= 0)
            return;
        if (count == 1) {
            task(0);
            return;
        }
        const auto batch = std::make_shared<Batch>(task, count);
        int helpers = std::min(count, MaxWorkThreads) - 1;
        {
            const std::lock_guard lock(mutex_);
            helpers = startWorkers(helpers);
            // A helper that finds the batch already drained just drops it. Only workers that
            // exist are handed it: a place for one that never started would hold the batch,
            // and the task it refers to, past this call.
            for (int i = 0; i < helpers; ++i)
                queue_.push_back(batch);
        }
        if (helpers == 1)
            wake_.notify_one();
        else if (helpers > 1)
            wake_.notify_all();
        batch->drain();
        {
            std::unique_lock lock(batch->mutex);
            batch->allDone.wait(lock, [&] { return batch->finished == batch->count; });
        }
        if (batch->error)
            std::rethrow_exception(batch->error);
    }

    int started()
    {
        const std::lock_guard lock(mutex_);
        return static_cast<int>(threads_.size());
    }

private:
    WorkPool() = default;

    // Called with mutex_ held. A worker that cannot be started (no address space for its
    // stack, a process limit reached) leaves its share to the threads there are; the caller
    // alone can finish every batch. Returns how many workers there are.
    int startWorkers(int wanted)
    {
        while (static_cast<int>(threads_.size()) < wanted) {
            try {
                const int index = static_cast<int>(threads_.size()) + 1;
                threads_.emplace_back([this, index] { work(index); });
            } catch (const std::system_error&) {
                break;
            } catch (const std::bad_alloc&) {
                break;
            }
        }
        return std::min(wanted, static_cast<int>(threads_.size()));
    }

    void work(int index)
    {
        thisWorker = index;
#if defined(__linux__)
        pthread_setname_np(pthread_self(), "duo-worker");
#endif
        for (;;) {
            std::shared_ptr<Batch> batch;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (queue_.empty())
                    return;
                batch = std::move(queue_.front());
                queue_.pop_front();
            }
            batch->drain();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Batch>> queue_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

} // namespace

void parallelFor(int count, const std::function<void(int)>& task)
{
    WorkPool::instance().run(count, task);
}

int usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

int workersStarted()
{
    return WorkPool::instance().started();
}

void setWorkThreads(int n)
{
    threadSetting.store(std::clamp(n, 0, MaxWorkThreads), std::memory_order_relaxed);
}

int workThreads()
{
    const int set = threadSetting.load(std::memory_order_relaxed);
    if (set > 0)
        return set;
    return std::clamp(usableCpus(), 1, MaxWorkThreads);
}

void fitThreadsToAddressSpace()
{
#if defined(__linux__)
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    // glibc gives threads arenas of their own (up to eight a core), each reserving 64 MB of
    // address space: under a limit those reservations, not the pictures, run out first.
    ::mallopt(M_ARENA_MAX, 2);
    // The passes keep their rows on the heap; no thread of the program, of Qt, libjpeg or
    // OpenCV needs a deep stack.
    constexpr std::size_t Stack = std::size_t{4} << 20;
    pthread_attr_t attr;
    if (::pthread_getattr_default_np(&attr) != 0)
        return;
    std::size_t size = 0;
    if (::pthread_attr_getstacksize(&attr, &size) == 0 && size > Stack
        && ::pthread_attr_setstacksize(&attr, Stack) == 0)
        ::pthread_setattr_default_np(&attr);
    ::pthread_attr_destroy(&attr);
#endif
}

int workerIndex()
{
    return thisWorker;
}

} // namespace duo
