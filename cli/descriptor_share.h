#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "cli/in_order.h"

namespace tolvane::cli {

// Whether a call failed for want of a file descriptor, of the process (EMFILE) or of the system
// (ENFILE): no fact about the file, and gone once others close theirs.
bool NoDescriptorLeft(int err);

// How many of `workers` files fit at once where `limit` descriptors may be open. Started all at
// once, they would run out half-way, one after its ".bak" was made, and be done again: with that
// ".bak" to replace now, one descriptor more than before, which a limit that fits only one file
// does not have.
unsigned FilesThatFit(std::uint64_t limit, unsigned workers);

// The workers' files share the descriptors the process may have. A file that runs out of them
// while other files hold some is done again from its start once one of those is done, and from
// then on no more files than fit are under way at once; only one that runs out while no other
// file holds any has truly failed.
class DescriptorShare {
public:
    explicit DescriptorShare(unsigned at_once) : at_once_(at_once == 0 ? 1 : at_once) {}

    // Runs `attempt` (one whole file, from its read on) until its outcome is not
    // out_of_descriptors, or is while it was alone; returns that outcome.
    Outcome Run(const std::function<Outcome()>& attempt);

private:
    std::mutex mutex_;
    std::condition_variable room_;
    unsigned at_once_;
    unsigned holding_ = 0;     // attempts under way
    unsigned waiting_ = 0;     // attempts waiting for room
    std::uint64_t ended_ = 0;  // attempts ended so far
};

}  // namespace tolvane::cli
