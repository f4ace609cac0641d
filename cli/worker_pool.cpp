/*
 * A fixed set of threads runs jobs from one queue guarded by mutex_ and posted_. ForEach posts
 * takers that pull indexes from an atomic counter and waits until the remaining count reaches
 * zero. Start wraps one job so its Task can wait on a shared done flag.
 */
#include "cli/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace tolvane::cli {

struct WorkerPool::Task::State {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

namespace {

// One ForEach: its items are taken by whichever of its takers comes first. Shared, since a
// taker that starts after the last item is taken still looks at it.
struct Items {
    std::function<void(std::size_t)> step;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t left = 0;

    void Take() {
        // Each k comes from one atomic increment, so no two takers run the same item; next may
        // grow past count, which only stops takers.
        for (std::size_t k = next++; k < count; k = next++) {
            step(k);
            std::lock_guard<std::mutex> lock(mutex);
            if (--left == 0) finished.notify_all();
        }
    }
};

}  // namespace

WorkerPool::WorkerPool(unsigned threads) {
    // Zero threads still gives one, so posted jobs always run.
    for (unsigned t = 0; t < std::max(1u, threads); ++t) threads_.emplace_back([this] { Serve(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    posted_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void WorkerPool::Post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    posted_.notify_one();
}

void WorkerPool::Serve() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            posted_.wait(lock, [&] { return ending_ || !jobs_.empty(); });
            // Queued jobs still run after ending_ is set; a thread returns only once the queue is
            // empty.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

void WorkerPool::ForEach(std::size_t count, unsigned at_once,
                         const std::function<void(std::size_t)>& step, bool helping,
                         const std::function<void()>& idle) {
    if (count == 0) return;
    auto items = std::make_shared<Items>();
    items->step = step;
    items->count = count;
    items->left = count;
    // Example: count 3 and at_once 8 give 3 takers; with helping, 2 are posted and the caller is
    // the third.
    const std::size_t takers = std::min<std::size_t>(std::max(1u, at_once), count);
    for (std::size_t t = helping ? 1 : 0; t < takers; ++t) Post([items] { items->Take(); });
    if (helping) items->Take();
    std::unique_lock<std::mutex> lock(items->mutex);
    // Waking every 100 ms lets idle run even when no item finishes; the lock is dropped around
    // idle so takers can still count down.
    while (!items->finished.wait_for(lock, std::chrono::milliseconds(100),
                                     [&] { return items->left == 0; })) {
        if (!idle) continue;
        lock.unlock();
        idle();
        lock.lock();
    }
}

WorkerPool::Task WorkerPool::Start(std::function<void()> task) {
    Task started;
    started.state_ = std::make_shared<Task::State>();
    // The shared state outlives both the Task and the job, so Wait works whichever ends first.
    Post([state = started.state_, task = std::move(task)] {
        task();
        std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        state->finished.notify_all();
    });
    return started;
}

void WorkerPool::Task::Wait() {
    if (!state_) return;
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->finished.wait(lock, [&] { return state_->done; });
}

}  // namespace tolvane::cli
