#pragma once

#include <string>
#include <vector>

#include "document/failure.h"

namespace tolvane::cli {

// Configured: each file to the line breaks its project asks for (.editorconfig, git).
enum class Mode { Unix, PC, Configured, Info };

struct Options {
    Mode mode = Mode::Info;
    bool backup = true;
    bool force = false;      // binary files are converted too
    bool keep_date = false;  // converted files keep their modification time
    bool check = false;  // only tell which files are not in the asked format; nothing is written
    bool verbose = false;
    bool quiet = false;
    bool recursive = false;   // a FOLDER argument stands for the files below it
    bool names_only = false;  // --check prints the names alone
    bool null = false;        // ... each ended by a NUL instead of a line break
    bool help = false;
    bool version = false;
    // As given; "-" is standard input.
    std::vector<std::string> files;
    // As long as `files`: where -n IN OUT sends the text of files[i] (its IN), OUT; empty for a
    // FILE converted in place.
    std::vector<std::string> new_files;
};

// A command line that asks for nothing sensible; what() says why, for the usage message.
class UsageError : public Failure {
public:
    using Failure::Failure;
};

// Reads the arguments after the program name. Raises UsageError. --help and --version win over
// everything else that is valid, so that they work whatever else is typed.
Options ParseOptions(const std::vector<std::string>& args);

}  // namespace tolvane::cli
