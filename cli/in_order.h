#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvane {
class StagedConversion;
}

namespace tolvane::cli {

struct Outcome {
    bool failed = false;
    bool not_started = false;  // stopped before it began
    std::string line;          // for standard output, or the failure message
    std::string warning;       // the file is done, but the user should hear this (stderr)
    std::string note;          // what was done with the file, for --verbose (stderr)
    bool differs = false;      // --check: not in the format asked for; `line` says how
    // Failed for want of a file descriptor before the file was touched: it may be done again
    // from its start.
    bool out_of_descriptors = false;
    // A conversion written but not yet in place, waiting for its group's flush (cli/batch.h).
    std::shared_ptr<StagedConversion> staged;
};

struct Schedule {
    unsigned workers = 1;
    // Items are taken in order, and one only while the weights of those under way stay within
    // the budget, or when nothing else is under way: a few large files are taken one after the
    // other, where many small ones share the workers.
    std::uint64_t budget = 0;
    std::function<std::uint64_t(std::size_t)> weight;
    // after[i]: the items that must be done before item i begins; may be empty.
    std::vector<std::vector<std::size_t>> after;
};

// Runs work(i) for every i below `count` on the schedule's workers, each item wholly by one of
// them, and hands the outcomes to deliver(i, outcome) on the calling thread in the order of i,
// as soon as each and all before it are done. Calls idle() every tenth of a second or so
// meanwhile. `weight` and `work` must not throw.
void RunInOrder(std::size_t count, const Schedule& schedule,
                const std::function<Outcome(std::size_t)>& work,
                const std::function<void(std::size_t, Outcome&)>& deliver,
                const std::function<void()>& idle);

}  // namespace tolvane::cli
