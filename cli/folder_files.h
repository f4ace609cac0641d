#pragma once

#include <string>
#include <vector>

namespace tolvane::cli {

// The files a FOLDER argument of -r stands for, each named by `folder` and its path below it,
// sorted: in a git work tree those git has (tracked, or new and not ignored), elsewhere every
// regular file below it. Never a file in a .git folder, never one reached through a link, and
// never a link itself: the file it points to is not the project's. A folder that cannot be read
// is told in `failures` ("NAME: MESSAGE"), and the rest is still listed.
std::vector<std::string> FilesBelow(const std::string& folder, std::vector<std::string>* failures);

// Whether `name` is a folder (a link to one counts: the user named it).
bool IsFolder(const std::string& name);

}  // namespace tolvane::cli
