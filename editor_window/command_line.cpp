/*
 * Turns the process's command line into the user's arguments, and gives the toolkit a command line
 * of the program's name alone. On Windows the raw command line is split here and its first result,
 * the program's name, dropped; elsewhere argv is kept as the system split it.
 */
#include "editor_window/command_line.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tolvane {

std::vector<std::string> SplitCommandLine(const std::string& command_line) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t n = command_line.size();
    const auto blank = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Characters 1 to 32, the control characters and space, count as blanks; a NUL never does.
        return u >= 1 && u <= 32;
    };
    for (;;) {
        while (i < n && blank(command_line[i])) ++i;
        if (i >= n) break;
        std::string argument;
        bool quoted = false;
        // Inside quotes a blank does not end the argument: a "b c"d gives "a" and "b cd".
        for (; i < n && (quoted || !blank(command_line[i])); ++i) {
            if (command_line[i] == '"') {
                quoted = !quoted;
            } else {
                argument += command_line[i];
            }
        }
        // This is why a lone pair of quotes yields no argument.
        if (!argument.empty()) arguments.push_back(argument);
    }
    return arguments;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    arguments = SplitCommandLine(GetCommandLineA());
    if (!arguments.empty()) arguments.erase(arguments.begin());
#else
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '\0') arguments.emplace_back(argv[i]);
    }
#endif
    return arguments;
}

ToolkitCommandLine::ToolkitCommandLine(int argc, char** argv)
    // A program started with no arguments at all still needs a name.
    : program_(argc > 0 && argv[0] != nullptr ? argv[0] : "tolvane") {
    // argv_[1] stays null to end the list; argv_[0] points into program_, which must not change
    // while the toolkit holds it.
    argv_[0] = program_.data();
}

}  // namespace tolvane
