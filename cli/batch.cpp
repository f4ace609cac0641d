#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "document/convert_save.h"
#include "os/file.h"
#include "os/folder.h"
#include "os/process.h"

namespace tolvane::cli {

namespace {

// Descriptors a staged file holds until its group's folders are flushed: its folder (twice
// through a link), the file checked, its new text and its new ".bak"; three groups are open at
// once (cli/batch.cpp's RunInGroups).
constexpr std::uint64_t kDescriptorsPerFile = 3 * 5;
// Kept for the workers' own reads and writes, standard streams and the like.
constexpr std::uint64_t kDescriptorsSpare = 128;

using FolderKey = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

// Runs step(k) for every k below `count` on up to `workers` threads, this one among them.
void OnWorkers(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& step) {
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        for (std::size_t k = next++; k < count; k = next++) step(k);
    };
    std::vector<std::thread> threads;
    const std::size_t wanted = std::min<std::size_t>(std::max(1u, workers), count);
    for (std::size_t t = 1; t < wanted; ++t) threads.emplace_back(run);
    run();
    for (auto& thread : threads) thread.join();
}

// Flushes from several threads overlap in the disk's queue.
os::Error FlushEach(const std::vector<os::File*>& files, unsigned workers) {
    std::atomic<int> failure{0};
    OnWorkers(files.size(), workers, [&](std::size_t i) {
        int none = 0;
        if (const os::Error err = files[i]->Flush()) failure.compare_exchange_strong(none, err);
    });
    return failure.load();
}

// A group on its way: staged, then flushed, then renamed, then its folders flushed.
struct Group {
    std::size_t first = 0;
    std::vector<Outcome> outcomes;
    // Of the staged files that write anything: their folders, by identity, and one folder on
    // each file system, through which it is flushed whole.
    std::map<FolderKey, const os::Folder*> folders;
    std::map<std::uint64_t, const os::Folder*> systems;
    std::vector<os::File*> files;
    // What those point into, kept until the group is delivered, whatever its commits did with
    // their outcomes.
    std::vector<std::shared_ptr<StagedConversion>> kept;
    bool unknown = false;  // a folder that could not be looked at: flush each file and folder
};

void Collect(Group& group) {
    for (Outcome& outcome : group.outcomes) {
        if (!outcome.staged) continue;
        group.kept.push_back(outcome.staged);
        const std::vector<os::File*> mine = outcome.staged->FilesToFlush();
        group.files.insert(group.files.end(), mine.begin(), mine.end());
        for (const os::Folder* folder : outcome.staged->Folders()) {
            os::FileInfo info;
            if (folder->InfoOf(".", true, &info) != 0) {
                group.unknown = true;
                continue;
            }
            group.folders.emplace(FolderKey{info.device, info.inode}, folder);
            group.systems.emplace(info.device, folder);
        }
    }
}

// One flush of every file system in `systems`; ENOTSUP where the system has none.
os::Error FlushSystems(const std::map<std::uint64_t, const os::Folder*>& systems) {
    for (const auto& [device, folder] : systems) {
        if (const os::Error err = folder->FlushFileSystem()) return err;
    }
    return 0;
}

// The folders of a renamed group, each flushed once; the first failure.
os::Error FlushFolders(const Group& group) {
    os::Error first = 0;
    for (const auto& [key, folder] : group.folders) {
        const os::Error err = folder->Flush();
        if (first == 0) first = err;
    }
    return first;
}

// A renamed group whose folders' flush failed with `err`: its files are in place, but may not
// survive a power cut.
void Warn(Group& group, os::Error err) {
    if (err == 0) return;
    for (Outcome& outcome : group.outcomes) {
        if (outcome.staged && !outcome.failed && outcome.warning.empty())
            outcome.warning = outcome.staged->FolderNotFlushed(err);
    }
}

void Deliver(Group& group, unsigned workers,
             const std::function<void(std::size_t, Outcome&)>& deliver) {
    // Closing a replaced file frees it, which costs the file system as much as writing it did:
    // on several threads, outside the folder's lock.
    for (Outcome& outcome : group.outcomes) outcome.staged.reset();
    OnWorkers(group.kept.size(), workers, [&](std::size_t k) { group.kept[k].reset(); });
    for (std::size_t k = 0; k < group.outcomes.size(); ++k) {
        deliver(group.first + k, group.outcomes[k]);
    }
}

// Stages every item of `group` on the workers, as many at once as their blocks may take
// together. A worker takes the next item as soon as it is free: nothing waits for order here,
// the outcomes are delivered in order later.
void StageGroup(Group& group, const Schedule& schedule,
                const std::function<Outcome(std::size_t)>& work,
                const std::function<void()>& idle) {
    const std::size_t n = group.outcomes.size();
    std::uint64_t heaviest = 1;
    for (std::size_t k = 0; k < n; ++k) {
        heaviest = std::max(heaviest, schedule.weight ? schedule.weight(group.first + k) : 0);
    }
    const std::uint64_t fit =
        schedule.budget == 0 ? 1 : std::max<std::uint64_t>(1, schedule.budget / heaviest);
    const std::size_t workers =
        static_cast<std::size_t>(std::min<std::uint64_t>({std::max(1u, schedule.workers), fit, n}));
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> running{workers};
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < workers; ++t) {
        threads.emplace_back([&] {
            for (std::size_t k = next++; k < n; k = next++) {
                group.outcomes[k] = work(group.first + k);
            }
            if (--running == 0) {
                std::lock_guard<std::mutex> lock(mutex);
                finished.notify_one();
            }
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished.wait_for(lock, std::chrono::milliseconds(100),
                                  [&] { return running.load() == 0; })) {
            lock.unlock();
            idle();
            lock.lock();
        }
    }
    for (auto& thread : threads) thread.join();
}

// One flush for the new files of `staged` and the renames of `renamed`: each file system they are
// on flushed whole, or where that cannot be, each file and each folder. `folders` gets how the
// renames fared, the return value how the new files did.
os::Error FlushStep(const Group* staged, const Group* renamed, unsigned workers,
                    os::Error* folders) {
    std::map<std::uint64_t, const os::Folder*> systems;
    bool whole = true;
    for (const Group* group : {staged, renamed}) {
        if (group == nullptr) continue;
        systems.insert(group->systems.begin(), group->systems.end());
        whole = whole && !group->unknown;
    }
    os::Error flushed = whole ? FlushSystems(systems) : ENOTSUP;
    *folders = flushed;
    if (flushed == ENOTSUP) {
        flushed =
            staged == nullptr || staged->files.empty() ? 0 : FlushEach(staged->files, workers);
        *folders = renamed == nullptr ? 0 : FlushFolders(*renamed);
    }
    return flushed;
}

}  // namespace

GroupLimits AffordableGroupLimits() {
    GroupLimits limits;
    const std::uint64_t descriptors = os::OpenFileLimit();
    const std::uint64_t room = descriptors > 2 * kDescriptorsSpare
                                   ? (descriptors - kDescriptorsSpare) / kDescriptorsPerFile
                                   : descriptors / (4 * kDescriptorsPerFile);
    limits.files = static_cast<std::size_t>(
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(limits.files, room)));
    return limits;
}

void RunInGroups(std::size_t count, const Schedule& schedule, const GroupLimits& limits,
                 const std::function<Outcome(std::size_t)>& work,
                 const std::function<void(std::size_t, Outcome&, os::Error flushed)>& commit,
                 const std::function<void(std::size_t, Outcome&)>& deliver,
                 const std::function<void()>& idle) {
    // Three groups are under way at once: one being staged, the one before it being flushed
    // meanwhile (the disk's time hidden behind the staging), and the one before that, renamed,
    // whose folders that same flush brings to the disk.
    std::optional<Group> staged;
    std::optional<Group> renamed;
    // Puts the flushed group in place and delivers the one before, now on the disk.
    const auto advance = [&](os::Error flushed, os::Error folders) {
        if (renamed) {
            Warn(*renamed, folders);
            Deliver(*renamed, schedule.workers, deliver);
            renamed.reset();
        }
        if (!staged) return;
        // One after the other: renames in one folder wait for each other anyway, and threads
        // waiting for the folder's lock only spin.
        for (std::size_t k = 0; k < staged->outcomes.size(); ++k) {
            if (staged->outcomes[k].staged) commit(staged->first + k, staged->outcomes[k], flushed);
        }
        renamed = std::move(staged);
        staged.reset();
    };
    for (std::size_t first = 0; first < count;) {
        // Consecutive items, none of which must wait for another of them or for one not yet in
        // place.
        const std::size_t settled = staged ? staged->first : first;
        std::size_t end = first + 1;
        std::uint64_t bytes = limits.size ? limits.size(first) : 0;
        for (; end < count && end - first < limits.files; ++end) {
            const std::uint64_t more = limits.size ? limits.size(end) : 0;
            if (bytes + more > limits.bytes) break;
            const bool waits = end < schedule.after.size() &&
                               std::any_of(schedule.after[end].begin(), schedule.after[end].end(),
                                           [&](std::size_t k) { return k >= settled; });
            if (waits) break;
            bytes += more;
        }
        const bool waits_for_staged =
            staged && first < schedule.after.size() &&
            std::any_of(schedule.after[first].begin(), schedule.after[first].end(),
                        [&](std::size_t k) { return k >= settled; });
        if (waits_for_staged) {
            os::Error folders = 0;
            const os::Error flushed =
                FlushStep(&*staged, renamed ? &*renamed : nullptr, schedule.workers, &folders);
            advance(flushed, folders);
            continue;
        }

        os::Error folders = 0;
        os::Error flushed = 0;
        std::thread flusher;
        if (staged || renamed) {
            flusher = std::thread([&] {
                flushed = FlushStep(staged ? &*staged : nullptr, renamed ? &*renamed : nullptr,
                                    schedule.workers, &folders);
            });
        }
        Group group;
        group.first = first;
        group.outcomes.resize(end - first);
        StageGroup(group, schedule, work, idle);
        Collect(group);
        if (flusher.joinable()) flusher.join();
        advance(flushed, folders);
        staged = std::move(group);
        first = end;
    }
    while (staged || renamed) {
        os::Error folders = 0;
        const os::Error flushed = FlushStep(
            staged ? &*staged : nullptr, renamed ? &*renamed : nullptr, schedule.workers, &folders);
        advance(flushed, folders);
    }
}

}  // namespace tolvane::cli
