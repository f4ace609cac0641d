#pragma once

// The one way os/ reports a failure: the system's error number, with the names of <cerrno>. A
// system whose own codes differ maps them onto those names, so callers compare with ENOENT,
// EACCES, ... wherever they run.
namespace tolvane::os {

// 0 on success, otherwise an errno value or one of the values below.
using Error = int;

// The name stands for something that is no regular file (a folder, a FIFO, a device, a socket);
// the call that says so also says what it found.
constexpr Error kNotRegularFile = -1;

}  // namespace tolvane::os
