#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvane::cli {

// Threads started once and kept for a whole run: a batch of thousands of files would otherwise
// start and end threads for every group and every flush.
class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs step(k) for every k below `count`, at most `at_once` at a time, and returns once all
    // are done. With `helping` the calling thread takes items too, so that a pool thread may call
    // this without waiting for itself; otherwise it calls idle(), when given, every tenth of a
    // second while it waits. `step` must not throw.
    void ForEach(std::size_t count, unsigned at_once, const std::function<void(std::size_t)>& step,
                 bool helping = true, const std::function<void()>& idle = nullptr);

    // A task under way on a pool thread; Wait() returns once it is done.
    class Task {
    public:
        void Wait();

    private:
        friend class WorkerPool;
        struct State;
        std::shared_ptr<State> state_;
    };
    // Starts `task` (which must not throw) on a pool thread.
    Task Start(std::function<void()> task);

    unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

private:
    void Post(std::function<void()> job);
    void Serve();

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tolvane::cli
