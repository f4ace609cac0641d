#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "cli/in_order.h"
#include "os/error.h"

namespace tolvane::cli {

// How far a group of conversions may grow before it is flushed and put in place: each staged
// file holds a few descriptors until then, and its unflushed bytes wait in memory for the disk.
struct GroupLimits {
    std::size_t files = 256;
    std::uint64_t bytes = 256 << 20;
    // The bytes item i will write, about.
    std::function<std::uint64_t(std::size_t)> size;
};

// The limits this process can afford: fewer files where few descriptors may be open.
GroupLimits AffordableGroupLimits();

// RunInOrder for conversions that `work` leaves staged (Outcome::staged, written unflushed),
// taken in groups of consecutive items within `limits`, none of which overlaps another of its
// group (`schedule.after`). Once a group is staged, every new file of it reaches the disk in one
// flush per file system, then commit(i, outcome, flushed) puts each in place in the order of i
// (`flushed`: the failure of that flush, which must fail the item, nothing in place), then each
// folder is flushed once; the outcomes then go to deliver in order. A group that stops half-way
// leaves each of its files old or new, never cut.
void RunInGroups(std::size_t count, const Schedule& schedule, const GroupLimits& limits,
                 const std::function<Outcome(std::size_t)>& work,
                 const std::function<void(std::size_t, Outcome&, os::Error flushed)>& commit,
                 const std::function<void(std::size_t, Outcome&)>& deliver,
                 const std::function<void()>& idle);

}  // namespace tolvane::cli
