#pragma once

#include <string>
#include <vector>

namespace tolvane {

// Splits a raw command line into arguments at runs of characters 1 to 32; a pair of double quotes
// groups what stands between them, blanks included, and is itself removed; an empty pair gives no
// argument. The program's own name is the first of the results.
std::vector<std::string> SplitCommandLine(const std::string& command_line);

// The arguments after the program's name, as this platform hands them over. Where the system has
// split the command line already (POSIX shells), its split is kept: joining and splitting again
// would tear a quoted name with a blank in two. Empty arguments count as none.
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
