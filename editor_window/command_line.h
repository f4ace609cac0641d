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

}  // namespace tolvane
