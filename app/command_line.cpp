#include "app/command_line.h"

namespace tolvane {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '\0') arguments.emplace_back(argv[i]);
    }
    return arguments;
}

ToolkitCommandLine::ToolkitCommandLine(int argc, char** argv)
    // A program started with no arguments at all still needs a name.
    : program_(argc > 0 && argv[0] != nullptr ? argv[0] : "tolvane") {
    argv_[0] = program_.data();
}

}  // namespace tolvane
