#include "app/command_line.h"

#include <utility>

#include "os/process.h"

namespace tolvane {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (std::string& argument : os::CommandLineArguments(argc, argv)) {
        if (!argument.empty()) arguments.push_back(std::move(argument));
    }
    return arguments;
}

ToolkitCommandLine::ToolkitCommandLine(int argc, char** argv)
    // A program started with no arguments at all still needs a name.
    : program_(argc > 0 && argv[0] != nullptr ? argv[0] : "tolvane") {
    argv_[0] = program_.data();
}

}  // namespace tolvane
