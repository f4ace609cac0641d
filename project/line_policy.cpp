#include "project/line_policy.h"

#include <map>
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

// Folders as given, resolved (or the failure to), for the names of one batch.
using ResolvedFolders = std::map<std::string, std::pair<os::Error, std::string>>;

// The name with its folder resolved, as both tools need it: libeditorconfig matches sections
// against the absolute path and looks for .editorconfig in each folder above it, which a "..",
// or a link to a folder, would send elsewhere. The last part stays as given: a file that is a
// link is styled where its name is, as editors do.

bool Resolve(const std::string& name, ResolvedFolders& resolved, std::string* path,
             std::string* why) {
    const std::string base = BaseName(name);
    if (base.empty() || base == "." || base == "..") {
        *why = "not a file's name";
        return false;
    }
    const std::string given = FolderOf(name);
    auto found = resolved.find(given);
    if (found == resolved.end()) {
        std::string folder;
        const os::Error failed = os::ResolvedPath(given, &folder);
        found = resolved.emplace(given, std::make_pair(failed, folder)).first;
    }
    const auto& [failed, folder] = found->second;
    if (failed != 0) {
        *why = "its folder cannot be reached: " + SystemErrorText(failed);
        return false;
    }
    *path = folder + (IsSeparator(folder.back()) ? "" : std::string(1, kSeparator)) + base;
    return true;
}

}  // namespace

std::vector<LinePolicy> ConfiguredFormats(const std::vector<std::string>& names,
                                          int git_timeout_ms) {
    std::vector<LinePolicy> policies;
    policies.reserve(names.size());
    std::vector<project::PendingName> pending;
    // Larger than any real one.
    project::CandidateGuard editorconfig(".editorconfig", 1 << 20);
    ResolvedFolders folders;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "-") {
            policies.push_back(Unknown("standard input has no project"));
            continue;
        }
        std::string path, why;
        if (!Resolve(names[i], folders, &path, &why)) {
            policies.push_back(Unknown(why));
            continue;
        }
        if (auto policy = project::EditorConfigPolicy(path, editorconfig)) {
            policies.push_back(*policy);
            continue;
        }
        policies.push_back(Unknown(kNotCovered));
        pending.push_back({i, path});
    }
    if (!pending.empty()) project::GitPolicies(pending, git_timeout_ms, policies);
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
