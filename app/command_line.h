#pragma once

#include <string>
#include <vector>

namespace tolvane {

// The arguments after the program's name, as the system split them: joining and splitting again
// would tear a quoted name with a blank in two. In UTF-8 on Windows, from the wide command line:
// `argv` there is in the ANSI code page. Empty arguments count as none.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The toolkit's share of the command line: the program's name and nothing of the user's, so that
// an argument such as "-reverse" or "-style" names a file, not an option. Outlives the
// application object, which keeps referring to it.
class ToolkitCommandLine {
public:
    ToolkitCommandLine(int argc, char** argv);
    ToolkitCommandLine(const ToolkitCommandLine&) = delete;
    ToolkitCommandLine& operator=(const ToolkitCommandLine&) = delete;

    int& argc() { return argc_; }
    char** argv() { return argv_; }

private:
    std::string program_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
};

}  // namespace tolvane
