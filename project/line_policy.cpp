#include "project/line_policy.h"

#include <cerrno>
#include <future>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "document/paths.h"
#include "os/file.h"
#include "os/process.h"
#include "project/sources.h"

namespace tolvane {

namespace {

const char kNotCovered[] = "no .editorconfig end_of_line or git eol attribute covers it";

LinePolicy Unknown(std::string reason) {
    LinePolicy policy;
    policy.reason = std::move(reason);
    return policy;
}

// Folders as given, made absolute (or the failure to), for the names of one batch.
using GivenFolders = std::unordered_map<std::string, std::pair<os::Error, std::string>>;

// The name as an absolute path, as both tools want it. The path is the one given: a folder
// reached through a link is looked up where its name is, as EditorConfig's own reader and git
// do. Only what leads up to a "..", which goes to the parent of wherever the link points, is
// resolved; a ".." kept would have libeditorconfig look for .editorconfig in the folder it leaves.
os::Error AbsoluteFolder(const std::string& folder, std::string* absolute) {
    std::size_t up = std::string::npos;
    for (std::size_t at = 0; (at = folder.find("..", at)) != std::string::npos; at += 2) {
        const bool starts = at == 0 || IsSeparator(folder[at - 1]);
        const bool ends = at + 2 == folder.size() || IsSeparator(folder[at + 2]);
        if (starts && ends) up = at + 2;
    }
    // The start that is taken as it is: the resolved folder up to the last "..", the root of an
    // absolute name, or the current folder (which the system keeps resolved).
    std::string path;
    std::string rest;
    if (up != std::string::npos || !IsAbsolute(folder)) {
        const std::string base = up != std::string::npos ? folder.substr(0, up) : ".";
        rest = up != std::string::npos ? folder.substr(up) : folder;
        if (const os::Error err = os::ResolvedPath(base, &path)) return err;
    } else {
        path = folder.substr(0, RootLength(folder));
        rest = folder.substr(path.size());
    }
    std::size_t at = 0;
    while (at < rest.size()) {
        std::size_t end = at;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        const std::string part = rest.substr(at, end - at);
        if (!part.empty() && part != ".") {
            if (path.empty() || !IsSeparator(path.back())) path += kSeparator;
            path += part;
        }
        at = end + 1;
    }
    if (path.empty()) path = std::string(1, kSeparator);
    os::FileInfo info;
    if (const os::Error err = os::InfoOfPath(path, true, &info)) return err;
    if (info.type != os::FileType::Folder) return ENOTDIR;
    *absolute = path;
    return 0;
}

bool Absolute(const std::string& name, GivenFolders& folders, std::string* path, std::string* why) {
    const std::string base = BaseName(name);
    if (base.empty() || base == "." || base == "..") {
        *why = "not a file's name";
        return false;
    }
    const std::string given = FolderOf(name);
    auto found = folders.find(given);
    if (found == folders.end()) {
        std::string folder;
        const os::Error failed = AbsoluteFolder(given, &folder);
        found = folders.emplace(given, std::make_pair(failed, folder)).first;
    }
    const auto& [failed, folder] = found->second;
    if (failed != 0) {
        *why = "its folder cannot be reached: " + SystemErrorText(failed);
        return false;
    }
    *path = folder + (IsSeparator(folder.back()) ? "" : std::string(1, kSeparator)) + base;
    return true;
}

LinePolicy FromGit(const char* reason, std::optional<FileFormat> format = std::nullopt) {
    LinePolicy policy;
    policy.source = PolicySource::GitAttribute;
    policy.format = format;
    policy.reason = reason;
    return policy;
}

// Both answers together. Git's marks come first: git converts nothing in a -text or binary file,
// and a project's [*] in .editorconfig is not meant for its images.
LinePolicy Decide(const project::EditorConfigAnswer& editorconfig,
                  const project::GitAttributes& git) {
    LinePolicy policy;
    if (git.binary == "set") {
        policy = FromGit("git marks it binary");
    } else if (git.text == "unset") {
        policy = FromGit("git marks it -text");
    } else if (!git.failed.empty()) {
        // Whether git marks it is unknown.
        policy = FromGit(git.failed.c_str());
    } else if (editorconfig.decided) {
        policy = *editorconfig.decided;
    } else if (git.eol == "lf") {
        policy = FromGit("eol=lf in git", FileFormat::Unix);
    } else if (git.eol == "crlf") {
        policy = FromGit("eol=crlf in git", FileFormat::PC);
    } else {
        policy.reason = editorconfig.ignored.empty() ? kNotCovered : editorconfig.ignored;
        if (!git.missing.empty()) policy.reason += " (" + git.missing + ")";
    }
    policy.final_newline = editorconfig.final_newline;
    policy.git_auto = git.text == "auto";
    // The format stays as the window shows it; the converter does not guess past git's refusal.
    policy.failure = git.refused;
    return policy;
}

}  // namespace

std::vector<LinePolicy> ConfiguredFormats(const std::vector<std::string>& names,
                                          int git_timeout_ms) {
    std::vector<LinePolicy> policies(names.size());
    std::vector<project::PendingName> pending;
    std::vector<project::GitAttributes> git(names.size());
    // Git's own start takes longer than anything else here: it is started, on a thread of its
    // own, as soon as the first name is known, and that thread looks at each name for git as it
    // is listed. Git then runs while the .editorconfig files are looked for and read: neither
    // waits for the other. A name whose .editorconfig fails it has git's answer asked for nothing.
    project::PendingList for_git;
    const auto ask_git = [&](const std::string& first) {
        project::GitAhead ahead = project::StartGitAhead(first);
        project::GitAttributesOf(for_git, git_timeout_ms, git, std::move(ahead));
    };
    std::future<void> asked;
    // Whatever happens here, git's thread learns that the list is whole before it is waited for.
    struct Listed {
        project::PendingList& list;
        ~Listed() { list.Close(); }
    } closing{for_git};
    GivenFolders folders;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "-") {
            policies[i] = Unknown("standard input has no project");
            continue;
        }
        std::string path, why;
        if (!Absolute(names[i], folders, &path, &why)) {
            policies[i] = Unknown(why);
            continue;
        }
        pending.push_back({i, path});
        for_git.Add(pending.back());
        if (pending.size() > 1) continue;
        try {
            asked = std::async(std::launch::async, ask_git, path);
        } catch (const std::system_error&) {
            // No thread to be had: git is asked after the list, with nothing started ahead.
        }
    }
    for_git.Close();
    if (!pending.empty() && !asked.valid()) project::GitAttributesOf(for_git, git_timeout_ms, git);
    std::vector<project::EditorConfigAnswer> editorconfig(names.size());
    // Larger than any real one.
    project::CandidateGuard editorconfig_guard(".editorconfig", 1 << 20);
    for (const project::PendingName& name : pending)
        editorconfig[name.index] = project::EditorConfigPolicy(name.path, editorconfig_guard);
    if (asked.valid()) asked.get();
    for (const project::PendingName& name : pending) {
        const project::EditorConfigAnswer& answer = editorconfig[name.index];
        LinePolicy& policy = policies[name.index];
        if (!answer.failure.empty()) {
            policy.source = PolicySource::EditorConfig;
            policy.failure = policy.reason = answer.failure;
            continue;
        }
        policy = Decide(answer, git[name.index]);
    }
    return policies;
}

LinePolicy ConfiguredFormat(const std::string& name, int git_timeout_ms) {
    return ConfiguredFormats({name}, git_timeout_ms).front();
}

const char* PolicyColumn(const LinePolicy& policy) {
    if (!policy.format) return "-";
    return *policy.format == FileFormat::PC ? "crlf" : "lf";
}

const char* PolicySourceName(PolicySource source) {
    switch (source) {
        case PolicySource::EditorConfig:
            return ".editorconfig";
        case PolicySource::GitAttribute:
            return "git eol attribute";
        case PolicySource::None:
            break;
    }
    return "";
}

std::string PolicyUnavailable() {
    const bool git = os::CanRunPrograms();
    if (project::kEditorConfigRead && git) return {};
    if (!project::kEditorConfigRead && !git) {
        return "this build reads neither .editorconfig files nor git attributes";
    }
    return project::kEditorConfigRead ? "this build does not read git attributes"
                                      : "this build does not read .editorconfig files";
}

}  // namespace tolvane
