#pragma once

#include <functional>
#include <string>

#include "cli/in_order.h"

namespace tolvane::cli {

// A failed file's outcome, `message` its line.
Outcome Failed(const std::string& message);

// The outcome of `step` for the file `name`, or the failure it raised, in one line. A failure
// for want of a descriptor, with the file untouched, is marked to be tried again.
Outcome OutcomeOrFailure(const std::string& name, const std::function<Outcome()>& step);

}  // namespace tolvane::cli
