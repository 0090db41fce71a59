// SPDX-License-Identifier: GPL-3.0-or-later

#include "image_fun/opencv_pool.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include <opencv2/core.hpp>
#include <opencv2/core/parallel/parallel_backend.hpp>

#include "platform/picture/work_pool.h"

namespace duo {

namespace {

class WorkPoolBackend final : public cv::parallel::ParallelForAPI {
public:
    void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override
    {
        if (tasks <= 0)
            return;
        const int threads = std::min(tasks, getNumThreads());
        if (threads <= 1) {
            body(0, tasks, data);
            return;
        }
        // OpenCV cuts its loop in stripes; each thread claims stripes until none is left, so
        // a stripe that takes longer keeps one thread, not all.
        std::atomic<int> next{0};
        duo::parallelFor(threads, [&](int) {
            for (int i = next.fetch_add(1, std::memory_order_relaxed); i < tasks;
                 i = next.fetch_add(1, std::memory_order_relaxed))
                body(i, i + 1, data);
        });
    }

    [[nodiscard]] int getThreadNum() const override { return workerIndex(); }

    [[nodiscard]] int getNumThreads() const override
    {
        const int set = wanted_.load(std::memory_order_relaxed);
        return set > 0 ? std::min(set, workThreads()) : workThreads();
    }

    int setNumThreads(int n) override
    {
        // OpenCV's own setting (cv::setNumThreads) bounds ours; 0 or less leaves it to ours.
        const int before = getNumThreads();
        wanted_.store(std::max(0, n), std::memory_order_relaxed);
        return before;
    }

    [[nodiscard]] const char* getName() const override { return "duoscope work pool"; }

private:
    std::atomic<int> wanted_{0};
};

} // namespace

void useWorkPoolForOpenCv()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // OpenCV hands its thread setting to the backend: leave ours in charge.
        cv::parallel::setParallelForBackend(std::make_shared<WorkPoolBackend>(), false);
    });
}

} // namespace duo
