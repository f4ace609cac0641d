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

#include "cli/worker_pool.h"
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

// Flushes from several threads overlap in the disk's queue.
os::Error FlushEach(const std::vector<os::File*>& files, WorkerPool& pool) {
    std::atomic<int> failure{0};
    pool.ForEach(files.size(), pool.threads(), [&](std::size_t i) {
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
            FolderKey key;
            if (folder->Identity(&key.first, &key.second) != 0) {
                group.unknown = true;
                continue;
            }
            group.folders.emplace(key, folder);
            group.systems.emplace(key.first, folder);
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

void Deliver(Group& group, WorkerPool& pool,
             const std::function<void(std::size_t, Outcome&)>& deliver) {
    // Closing a replaced file frees it, which costs the file system as much as writing it did:
    // on several threads, outside the folder's lock.
    for (Outcome& outcome : group.outcomes) outcome.staged.reset();
    pool.ForEach(group.kept.size(), pool.threads(), [&](std::size_t k) { group.kept[k].reset(); });
    for (std::size_t k = 0; k < group.outcomes.size(); ++k) {
        deliver(group.first + k, group.outcomes[k]);
    }
}

// Stages every item of `group` on the workers, as many at once as their blocks may take
// together. A worker takes the next item as soon as it is free: nothing waits for order here,
// the outcomes are delivered in order later.
void StageGroup(Group& group, const Schedule& schedule,
                const std::function<Outcome(std::size_t)>& work, const std::function<void()>& idle,
                WorkerPool& pool) {
    const std::size_t n = group.outcomes.size();
    std::uint64_t heaviest = 1;
    for (std::size_t k = 0; k < n; ++k) {
        heaviest = std::max(heaviest, schedule.weight ? schedule.weight(group.first + k) : 0);
    }
    const std::uint64_t fit =
        schedule.budget == 0 ? 1 : std::max<std::uint64_t>(1, schedule.budget / heaviest);
    const unsigned workers =
        static_cast<unsigned>(std::min<std::uint64_t>({std::max(1u, schedule.workers), fit, n}));
    pool.ForEach(
        n, workers, [&](std::size_t k) { group.outcomes[k] = work(group.first + k); }, false, idle);
}

// One flush for the new files of `staged` and the renames of `renamed`: each file system they are
// on flushed whole, or where that cannot be, each file and each folder. `folders` gets how the
// renames fared, the return value how the new files did.
os::Error FlushStep(const Group* staged, const Group* renamed, WorkerPool& pool,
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
        flushed = staged == nullptr || staged->files.empty() ? 0 : FlushEach(staged->files, pool);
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
    // The workers stage the files, and one of them flushes the group before meanwhile; they are
    // the run's only threads.
    WorkerPool pool(std::max(1u, schedule.workers));
    std::optional<Group> staged;
    std::optional<Group> renamed;
    // Puts the flushed group in place and delivers the one before, now on the disk.
    const auto advance = [&](os::Error flushed, os::Error folders) {
        if (renamed) {
            Warn(*renamed, folders);
            Deliver(*renamed, pool, deliver);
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
                FlushStep(&*staged, renamed ? &*renamed : nullptr, pool, &folders);
            advance(flushed, folders);
            continue;
        }

        os::Error folders = 0;
        os::Error flushed = 0;
        WorkerPool::Task flusher;
        if (staged || renamed) {
            flusher = pool.Start([&] {
                flushed = FlushStep(staged ? &*staged : nullptr, renamed ? &*renamed : nullptr,
                                    pool, &folders);
            });
        }
        Group group;
        group.first = first;
        group.outcomes.resize(end - first);
        StageGroup(group, schedule, work, idle, pool);
        Collect(group);
        flusher.Wait();
        advance(flushed, folders);
        staged = std::move(group);
        first = end;
    }
    while (staged || renamed) {
        os::Error folders = 0;
        const os::Error flushed =
            FlushStep(staged ? &*staged : nullptr, renamed ? &*renamed : nullptr, pool, &folders);
        advance(flushed, folders);
    }
}

}  // namespace tolvane::cli
