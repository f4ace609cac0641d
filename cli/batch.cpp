#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "document/convert_save.h"
#include "os/file.h"
#include "os/folder.h"
#include "os/process.h"

namespace tolvane::cli {

namespace {

// Descriptors a staged file holds until its group is in place: its folder (twice through a
// link), the file checked, its new text and its new ".bak".
constexpr std::uint64_t kDescriptorsPerFile = 5;
// Kept for the workers' own reads and writes, standard streams and the like.
constexpr std::uint64_t kDescriptorsSpare = 128;

using FolderKey = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

os::Error FlushEach(const std::vector<os::File*>& files, unsigned workers) {
    std::atomic<std::size_t> next{0};
    std::atomic<int> failure{0};
    auto flush = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            const os::Error err = files[i]->Flush();
            int none = 0;
            if (err != 0) failure.compare_exchange_strong(none, err);
        }
    };
    // Flushes from several threads overlap in the disk's queue.
    std::vector<std::thread> threads;
    const std::size_t wanted = std::min<std::size_t>(std::max(1u, workers), files.size());
    for (std::size_t t = 1; t < wanted; ++t) threads.emplace_back(flush);
    flush();
    for (auto& thread : threads) thread.join();
    return failure.load();
}

// Brings every new file of the group to the disk: one flush of each file system they are on,
// or each file where the system cannot flush a file system.
os::Error FlushGroup(const std::vector<std::shared_ptr<StagedConversion>>& staged,
                     unsigned workers) {
    std::vector<os::File*> files;
    std::map<std::uint64_t, const os::Folder*> systems;
    bool each = false;
    for (const auto& conversion : staged) {
        const std::vector<os::File*> mine = conversion->FilesToFlush();
        if (mine.empty()) continue;
        files.insert(files.end(), mine.begin(), mine.end());
        for (const os::Folder* folder : conversion->Folders()) {
            os::FileInfo info;
            if (folder->InfoOf(".", true, &info) != 0) {
                each = true;
            } else {
                systems.emplace(info.device, folder);
            }
        }
    }
    if (files.empty()) return 0;
    if (!each) {
        for (const auto& [device, folder] : systems) {
            const os::Error err = folder->FlushFileSystem();
            if (err == ENOTSUP) {
                each = true;
                break;
            }
            if (err != 0) return err;
        }
    }
    return each ? FlushEach(files, workers) : 0;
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
    for (std::size_t first = 0; first < count;) {
        // The group: consecutive items, none of which must wait for another of them.
        std::size_t end = first + 1;
        std::uint64_t bytes = limits.size ? limits.size(first) : 0;
        for (; end < count && end - first < limits.files; ++end) {
            const std::uint64_t more = limits.size ? limits.size(end) : 0;
            if (bytes + more > limits.bytes) break;
            const bool waits = end < schedule.after.size() &&
                               std::any_of(schedule.after[end].begin(), schedule.after[end].end(),
                                           [&](std::size_t k) { return k >= first; });
            if (waits) break;
            bytes += more;
        }
        const std::size_t n = end - first;
        Schedule group;
        group.workers = schedule.workers;
        group.budget = schedule.budget;
        group.weight = [&](std::size_t k) { return schedule.weight(first + k); };
        std::vector<Outcome> outcomes(n);
        RunInOrder(
            n, group, [&](std::size_t k) { return work(first + k); },
            [&](std::size_t k, Outcome& outcome) { outcomes[k] = std::move(outcome); }, idle);

        std::vector<std::shared_ptr<StagedConversion>> staged;
        for (const Outcome& outcome : outcomes) {
            if (outcome.staged) staged.push_back(outcome.staged);
        }
        const os::Error flushed = FlushGroup(staged, schedule.workers);
        for (std::size_t k = 0; k < n; ++k) {
            if (outcomes[k].staged) commit(first + k, outcomes[k], flushed);
        }
        // Each folder once, whatever was renamed in it: a kept ".tolvane-unsaved" too.
        std::map<FolderKey, os::Error> folders;
        if (flushed == 0) {
            for (const auto& conversion : staged) {
                for (const os::Folder* folder : conversion->Folders()) {
                    os::FileInfo info;
                    if (folder->InfoOf(".", true, &info) != 0) continue;
                    const auto [at, fresh] = folders.try_emplace({info.device, info.inode}, 0);
                    if (fresh) at->second = folder->Flush();
                }
            }
        }
        for (std::size_t k = 0; k < n; ++k) {
            Outcome& outcome = outcomes[k];
            if (outcome.staged && !outcome.failed) {
                for (const os::Folder* folder : outcome.staged->Folders()) {
                    os::FileInfo info;
                    if (folder->InfoOf(".", true, &info) != 0) continue;
                    const auto at = folders.find({info.device, info.inode});
                    if (at != folders.end() && at->second != 0 && outcome.warning.empty())
                        outcome.warning = outcome.staged->FolderNotFlushed(at->second);
                }
            }
            outcome.staged.reset();
        }
        staged.clear();
        for (std::size_t k = 0; k < n; ++k) deliver(first + k, outcomes[k]);
        first = end;
    }
}

}  // namespace tolvane::cli
