#pragma once

// The line breaks a file's project asks for: its .editorconfig's end_of_line, else git's eol
// attribute. Both are read by their own tools (libeditorconfig, `git check-attr`), never by a
// parser of ours, and nothing of the project is run.
#include <optional>
#include <string>
#include <vector>

#include "document/file_format.h"

namespace tolvane {

enum class PolicySource { None, EditorConfig, GitAttribute };

struct LinePolicy {
    // The format asked for; none when the file is to be left alone.
    std::optional<FileFormat> format;
    // Where the answer came from (also for a file left alone because of it).
    PolicySource source = PolicySource::None;
    // Why, in words that can follow the file's name: "end_of_line = crlf in .editorconfig",
    // "git marks it -text", "no .editorconfig end_of_line or git eol attribute covers it".
    std::string reason;
    // insert_final_newline of its .editorconfig: true ends the file with one line break, false
    // or none keeps the end as it is.
    std::optional<bool> final_newline;
    // Git's text=auto: what git's own test calls binary is left alone, as git leaves it.
    bool git_auto = false;
    // Why the file's wish cannot be known, which fails the file: its .editorconfig cannot be read.
    std::string failure;
};

// How long one run of git may take before the answer counts as none.
inline constexpr int kConverterGitTimeoutMs = 10000;
inline constexpr int kWindowGitTimeoutMs = 3000;

// The policy of each name, in order (the same length as `names`). A file git marks -text or
// binary is left alone whatever .editorconfig says. Git is run once per work tree, every
// name of it on its standard input, not once per name or folder. "-" (standard input) has no
// project.
std::vector<LinePolicy> ConfiguredFormats(const std::vector<std::string>& names,
                                          int git_timeout_ms = kConverterGitTimeoutMs);
LinePolicy ConfiguredFormat(const std::string& name, int git_timeout_ms = kConverterGitTimeoutMs);

// The files below `folder` that git has for its work tree, tracked or new and not ignored, as
// `git ls-files --cached --others --exclude-standard` lists them, each named by `folder` and
// its path below it; none where `folder` is in no work tree or git cannot say, and where git
// refuses the work tree, another user's, `refused` says so.
std::optional<std::vector<std::string>> GitListedFiles(const std::string& folder,
                                                       std::string* refused,
                                                       int timeout_ms = kConverterGitTimeoutMs);

// "lf", "crlf" or "-", as --info shows it.
const char* PolicyColumn(const LinePolicy& policy);
// ".editorconfig", "git eol attribute"; empty for none.
const char* PolicySourceName(PolicySource source);

// Empty where this build reads both sources; otherwise what it cannot do, in words.
std::string PolicyUnavailable();

}  // namespace tolvane
