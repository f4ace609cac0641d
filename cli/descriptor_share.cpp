#include "cli/descriptor_share.h"

#include <algorithm>
#include <cerrno>

namespace tolvane::cli {

bool NoDescriptorLeft(int err) {
    return err == EMFILE || err == ENFILE;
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
