#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tolvane::cli {

struct Outcome {
    bool failed = false;
    bool not_started = false;  // stopped before it began
    std::string line;  // for standard output, or the failure message
};

// Runs work(i) for every i below `count` on `workers` threads, each item wholly by one of them,
// and hands the outcomes to deliver(i, outcome) on the calling thread in the order of i, as soon
// as each and all before it are done. Calls idle() every tenth of a second or so meanwhile.
// Items start in order, and one starts only while the weights of those running stay within
// `budget`, or when nothing else runs: a few large files are taken one after the other, where
// many small ones share the workers. `weight` and `work` must not throw.
void RunInOrder(std::size_t count, unsigned workers, std::uint64_t budget,
                const std::function<std::uint64_t(std::size_t)>& weight,
                const std::function<Outcome(std::size_t)>& work,
                const std::function<void(std::size_t, Outcome&)>& deliver,
                const std::function<void()>& idle);

}  // namespace tolvane::cli
