/*
 * Runs numbered items on a pool of threads and delivers their outcomes in index order on the
 * caller's thread. Workers claim indices from an atomic counter but are admitted strictly in index
 * order (started), within a weight budget (running), and then wait for the items listed in
 * schedule.after. Finished outcomes are parked in done until the caller, waking at least every 100
 * ms to call idle, hands them over. One mutex guards all shared state.
 */
#include "cli/in_order.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tolvane::cli {

void RunInOrder(std::size_t count, const Schedule& schedule,
                const std::function<Outcome(std::size_t)>& work,
                const std::function<void(std::size_t, Outcome&)>& deliver,
                const std::function<void()>& idle) {
    // done holds an outcome from the end of its item until delivery; finished_items stays set for
    // good, for the after waits.
    std::vector<std::optional<Outcome>> done(count);
    std::vector<char> finished_items(count, 0);
    std::mutex mutex;
    std::condition_variable finished;
    std::condition_variable room;
    std::atomic<std::size_t> next{0};
    std::size_t started = 0;
    std::uint64_t running = 0;
    // There is at least one worker and never more workers than items; with count 0 no thread
    // starts and nothing is delivered.
    const std::size_t wanted =
        std::min<std::size_t>(schedule.workers == 0 ? 1 : schedule.workers, count);
    std::size_t ready = 0;

    auto worker = [&] {
        {
            // A thread's first allocation may open a descriptor of the C library's own (glibc
            // reads which processors are online for its arenas): made before any item begins, it
            // takes none from an item that needs every one the limit leaves.
            void* volatile first = std::malloc(1);
            std::free(first);
            std::unique_lock<std::mutex> lock(mutex);
            // The last thread to arrive wakes the rest, so no item starts before every thread has
            // made its first allocation.
            if (++ready == wanted) room.notify_all();
            room.wait(lock, [&] { return ready == wanted; });
        }
        for (;;) {
            const std::size_t i = next++;
            if (i >= count) return;
            const std::uint64_t w = schedule.weight(i);
            {
                std::unique_lock<std::mutex> lock(mutex);
                room.wait(lock, [&] {
                    // Item i is admitted only after every lower item. With a budget of 100 and 60
                    // under way, an item of weight 50 waits, but once nothing is running it goes
                    // in whatever its weight.
                    return started == i && (running == 0 || running + w <= schedule.budget);
                });
                ++started;
                running += w;
                // Wakes the worker holding the next index, which may already be waiting for its
                // turn.
                room.notify_all();
                // Admitted first, so that the items behind this one need not wait with it.
                if (i < schedule.after.size()) {
                    // The lock is released while waiting, and this item's weight stays counted in
                    // running meanwhile.
                    room.wait(lock, [&] {
                        for (const std::size_t k : schedule.after[i]) {
                            if (!finished_items[k]) return false;
                        }
                        return true;
                    });
                }
            }
            Outcome outcome = work(i);
            {
                std::lock_guard<std::mutex> lock(mutex);
                running -= w;
                done[i] = std::move(outcome);
                finished_items[i] = 1;
            }
            // Only the delivering thread waits on finished; room wakes the admission and after
            // waits that this item's end may unblock.
            finished.notify_one();
            room.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < wanted; ++t) threads.emplace_back(worker);

    for (std::size_t i = 0; i < count; ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        while (!done[i]) {
            if (!finished.wait_for(lock, std::chrono::milliseconds(100),
                                   [&] { return done[i].has_value(); })) {
                lock.unlock();
                idle();
                lock.lock();
            }
        }
        Outcome outcome = std::move(*done[i]);
        done[i].reset();
        lock.unlock();
        // deliver runs unlocked, so workers go on finishing later items meanwhile.
        deliver(i, outcome);
    }
    // Every worker returns once the claimed index passes count, which has happened by the time all
    // items are delivered.
    for (auto& thread : threads) thread.join();
}

}  // namespace tolvane::cli
