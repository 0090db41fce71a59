/*
 * Spreads the calls of one loop over the calling thread and a process-wide set of kept workers. A
 * pass with two or more calls becomes one shared batch, queued once for each helper wanted, and
 * whoever holds it claims indices from the same atomic counter. The caller drains the batch too,
 * then waits until the finished count reaches the total. One mutex guards the pool's queue,
 * threads and stop flag, another the batch's finished count and first error; neither is held while
 * a task runs.
 */
#include "platform/work_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace duo {

namespace {

// One parallelFor call. Whoever holds it claims indices until none is left; the caller
// waits until every claimed call has returned.
struct Batch {
    Batch(const std::function<void(int)>& t, int n) : task(t), count(n) {}

    // A reference to the caller's function. It stays valid for each call because run() returns
    // only when all are finished; a helper arriving later touches only next and count, which its
    // shared_ptr keeps alive.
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
            // After a failure the remaining indices are still claimed and counted, only not run.
            // Leaving the loop here would keep finished below count and the caller waiting
            // forever.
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
        // The caller is one of the threads: a count of 3 asks for 2 helpers, a count of 100 for 7.
        const int helpers = std::min(count, MaxWorkThreads) - 1;
        {
            const std::lock_guard lock(mutex_);
            startWorkers(helpers);
            // A helper that finds the batch already drained just drops it.
            for (int i = 0; i < helpers; ++i)
                queue_.push_back(batch);
        }
        if (helpers == 1)
            wake_.notify_one();
        else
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

    // Called with mutex_ held. A worker that cannot be started leaves its share to the
    // threads there are; the caller alone can finish every batch.
    void startWorkers(int wanted)
    {
        while (static_cast<int>(threads_.size()) < wanted) {
            try {
                // The thread may use this for its whole life because the destructor joins it
                // before the members go.
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                return;
            }
        }
    }

    void work()
    {
#if defined(__linux__)
        pthread_setname_np(pthread_self(), "duo-worker");
#endif
        for (;;) {
            std::shared_ptr<Batch> batch;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                // Tested instead of stopping_, so batches still queued at shutdown are drained
                // before the worker leaves.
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
    // hardware_concurrency() may return 0 when the number is unknown, hence the lower bound of 1.
    return std::max(1, int(std::thread::hardware_concurrency()));
}

int workersStarted()
{
    return WorkPool::instance().started();
}

} // namespace duo
