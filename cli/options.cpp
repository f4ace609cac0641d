#include "cli/options.h"

#include <algorithm>
#include <optional>

namespace tolvane::cli {

Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    std::optional<Mode> mode;
    auto set_mode = [&](Mode wanted) {
        if (mode && *mode != wanted) {
            throw UsageError{"only one of --unix, --pc, --configured and --info may be given"};
        }
        mode = wanted;
    };
    bool names_only = false;
    for (const std::string& arg : args) {
        if (names_only || arg == "-" || arg.empty() || arg[0] != '-') {
            options.files.push_back(arg);
        } else if (arg == "--") {
            names_only = true;
        } else if (arg == "--unix") {
            set_mode(Mode::Unix);
        } else if (arg == "--pc") {
            set_mode(Mode::PC);
        } else if (arg == "--configured") {
            set_mode(Mode::Configured);
        } else if (arg == "--info") {
            set_mode(Mode::Info);
        } else if (arg == "--no-backup") {
            options.backup = false;
        } else if (arg == "--force") {
            options.force = true;
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg == "-v" || arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "-q" || arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else {
            throw UsageError{"unknown option '" + arg + "'"};
        }
    }
    if (options.help || options.version) return options;
    if (options.check && !mode) {
        throw UsageError{"--check needs the format to check for: --unix, --pc or --configured"};
    }
    if (options.check && *mode == Mode::Info) throw UsageError{"--check does not go with --info"};
    if (!mode) throw UsageError{"say what to do: --unix, --pc, --configured or --info"};
    options.mode = *mode;
    if (options.mode != Mode::Info && options.files.empty()) throw UsageError{"no files given"};
    // Standard input can be read once; a second "-" would silently get nothing.
    if (std::count(options.files.begin(), options.files.end(), "-") > 1) {
        throw UsageError{"'-' (standard input) may be given only once"};
    }
    // Standard input has no name, so no project to ask.
    if (options.mode == Mode::Configured &&
        std::find(options.files.begin(), options.files.end(), "-") != options.files.end()) {
        throw UsageError{"--configured needs file names: '-' (standard input) has no project"};
    }
    if (options.mode == Mode::Info && options.files.empty()) options.files.push_back("-");
    return options;
}

}  // namespace tolvane::cli
