#include "cli/descriptor_share.h"

#include <algorithm>
#include <cerrno>

namespace tolvane::cli {

namespace {

// The most one file holds at once: written in place, its text waiting in a new file, both in
// folders of their own, with the file open to write and to copy, its old ".bak" beside the new
// one and the mark of an unfinished save.
constexpr std::uint64_t kDescriptorsOfAFile = 9;
constexpr std::uint64_t kStandardStreams = 3;

}  // namespace

bool NoDescriptorLeft(int err) {
    return err == EMFILE || err == ENFILE;
}

unsigned FilesThatFit(std::uint64_t limit, unsigned workers) {
    const std::uint64_t room = limit > kStandardStreams ? limit - kStandardStreams : 0;
    return static_cast<unsigned>(
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(workers, room / kDescriptorsOfAFile)));
}

Outcome DescriptorShare::Run(const std::function<Outcome()>& attempt) {
    for (;;) {
        std::uint64_t ended_before = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (holding_ >= at_once_) {
                ++waiting_;
                room_.wait(lock, [&] { return holding_ < at_once_; });
                --waiting_;
            }
            ++holding_;
            ended_before = ended_;
        }
        Outcome outcome = attempt();
        std::lock_guard<std::mutex> lock(mutex_);
        --holding_;
        // Others held descriptors while this one ran: those still under way, and those that
        // ended meanwhile.
        const bool shared = holding_ > 0 || ended_ != ended_before;
        ++ended_;
        if (waiting_ > 0) room_.notify_all();
        if (!outcome.out_of_descriptors || !shared) return outcome;
        // Those still under way fit, this one did not beside them.
        at_once_ = std::min(at_once_, std::max(1u, holding_));
    }
}

}  // namespace tolvane::cli
