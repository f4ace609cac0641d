/*
 * Turns the argument list into Options in two passes. The first splits bundled short options into
 * single ones, and copies unsplit the two names after -n or --new-file and everything after "--".
 * The second matches each argument to a field or a file. The mode is kept apart, so that a
 * different second mode fails at once; the rules between options are checked only after the whole
 * line is read, and not at all when --help or --version was given.
 */
#include "cli/options.h"

#include <algorithm>
#include <optional>

namespace tolvane::cli {

Options ParseOptions(const std::vector<std::string>& given) {
    Options options;
    std::optional<Mode> mode;
    // Repeating a mode is accepted; only a different one fails, so "--unix --unix" is "--unix".
    auto set_mode = [&](Mode wanted) {
        if (mode && *mode != wanted) {
            throw UsageError{"only one of --unix, --pc, --configured and --info may be given"};
        }
        mode = wanted;
    };
    // Short options bundle as getopt lets them: "-kv" is "-k -v"; -n, which takes two names,
    // may only end a bundle, and its names are never taken apart.
    std::vector<std::string> args;
    for (std::size_t at = 0; at < given.size(); ++at) {
        const std::string& arg = given[at];
        // Arguments of two characters or fewer, such as "-k", "-0" or "-", and every long option
        // pass through whole.
        const bool bundle = arg.size() > 2 && arg[0] == '-' && arg[1] != '-';
        if (!bundle) {
            args.push_back(arg);
        } else {
            for (std::size_t i = 1; i < arg.size(); ++i) {
                // "-kn" becomes "-k -n", but "-nk" fails: the letters after n could not be its two
                // names.
                if (arg[i] == 'n' && i + 1 < arg.size()) {
                    throw UsageError{"'-n' takes two names and must end '" + arg + "'"};
                }
                args.push_back(std::string("-") + arg[i]);
            }
        }
        // What follows "--" is copied as it stands, so no later argument is split; "--" itself
        // stays in args, so the second pass takes only files from there on.
        if (arg == "--") {
            args.insert(args.end(), given.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                        given.end());
            break;
        }
        // The next two arguments are taken as they are, even when they look like options, so "-n
        // -x out" names the file "-x"; with fewer than two left, the size check below fails it.
        if (args.back() == "-n" || args.back() == "--new-file") {
            for (int name = 0; name < 2 && at + 1 < given.size(); ++name)
                args.push_back(given[++at]);
        }
    }
    bool only_files = false;
    for (std::size_t at = 0; at < args.size(); ++at) {
        const std::string& arg = args[at];
        // Each file gets an empty new_files entry, so the two vectors stay the same length.
        if (only_files || arg == "-" || arg.empty() || arg[0] != '-') {
            options.files.push_back(arg);
            options.new_files.emplace_back();
        } else if (arg == "-n" || arg == "--new-file") {
            // For "-n IN" at the very end, args.size() - at is 2, below 3, so it fails.
            if (args.size() - at < 3) {
                throw UsageError{"'" + arg + "' needs two names, IN and OUT"};
            }
            const std::string& in = args[at + 1];
            const std::string& out = args[at + 2];
            if (in == "-" || out == "-") {
                throw UsageError{"'" + arg + "' takes files, not '-' (standard input)"};
            }
            options.files.push_back(in);
            options.new_files.push_back(out);
            // Skips IN and OUT so that they are not read again as options.
            at += 2;
        } else if (arg == "--") {
            only_files = true;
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
        } else if (arg == "-k" || arg == "--keep-date") {
            options.keep_date = true;
        } else if (arg == "--force") {
            options.force = true;
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg == "-v" || arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "-q" || arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "-r" || arg == "--recursive") {
            options.recursive = true;
        } else if (arg == "-l" || arg == "--names-only") {
            options.names_only = true;
        } else if (arg == "-0" || arg == "--null") {
            options.null = true;
        } else if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else {
            throw UsageError{"unknown option '" + arg + "'"};
        }
    }
    // Returning here skips every rule below, so "--help --check" succeeds without a mode; an
    // unknown option has already failed in the loop.
    if (options.help || options.version) return options;
    if (options.check && !mode) {
        throw UsageError{"--check needs the format to check for: --unix, --pc or --configured"};
    }
    // mode is set here, since the rule just above fails without it.
    if (options.check && *mode == Mode::Info) throw UsageError{"--check does not go with --info"};
    if (!mode) throw UsageError{"say what to do: --unix, --pc, --configured or --info"};
    options.mode = *mode;
    // --info alone may have no files; it gets standard input at the end.
    if (options.mode != Mode::Info && options.files.empty()) throw UsageError{"no files given"};
    if (options.mode == Mode::Info &&
        std::any_of(options.new_files.begin(), options.new_files.end(),
                    [](const std::string& out) { return !out.empty(); })) {
        throw UsageError{"--info writes nothing: -n goes with --unix, --pc or --configured"};
    }
    // Standard input can be read once; a second "-" would silently get nothing.
    if (std::count(options.files.begin(), options.files.end(), "-") > 1) {
        throw UsageError{"'-' (standard input) may be given only once"};
    }
    // Standard input has no name, so no project to ask.
    if (options.mode == Mode::Configured &&
        std::find(options.files.begin(), options.files.end(), "-") != options.files.end()) {
        throw UsageError{"--configured needs file names: '-' (standard input) has no project"};
    }
    if (options.check && std::any_of(options.new_files.begin(), options.new_files.end(),
                                     [](const std::string& out) { return !out.empty(); })) {
        throw UsageError{"--check writes nothing: '-n' goes with converting"};
    }
    if ((options.names_only || options.null) && !options.check) {
        throw UsageError{std::string(options.null ? "-0" : "-l") + " goes with --check"};
    }
    // Names ended by NUL are for xargs -0: nothing else may come between them.
    if (options.null) options.names_only = true;
    if (options.recursive && std::any_of(options.new_files.begin(), options.new_files.end(),
                                         [](const std::string& out) { return !out.empty(); })) {
        throw UsageError{"-r takes folders: '-n' names one file"};
    }
    // Added after the rules about "-", so this "-" is never counted against them.
    if (options.mode == Mode::Info && options.files.empty()) {
        options.files.push_back("-");
        options.new_files.emplace_back();
    }
    return options;
}

}  // namespace tolvane::cli
