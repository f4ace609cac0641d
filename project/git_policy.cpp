// Git's eol, text and binary attributes, as `git check-attr` reports them.
#include <cerrno>
#include <cstdlib>
#include <map>
#include <utility>

#include "document/paths.h"
#include "os/file.h"
#include "os/process.h"
#include "project/sources.h"

namespace tolvane::project {

namespace {

struct Attributes {
    std::string eol, text, binary;
};

// The project's repository configuration can name programs for git to run: the file-system
// monitor hook is started by reading the index, which check-attr does, and a bare repository
// planted in the project would bring a configuration of its own. Neither is let in. A pager is
// never started for a pipe, and is turned off anyway. safe.directory refusals stay in force: a
// repository git will not trust gives no answer.
// The names go in on standard input, NUL after each: any byte but NUL may be in a name, and no
// argument list is too long.
std::vector<std::string> CheckAttrCommand(const std::string& folder) {
    std::vector<std::string> command{
        "git", "--no-pager", "-c", "core.fsmonitor=false", "-c", "safe.bareRepository=explicit"};
    if (!folder.empty()) command.insert(command.end(), {"-C", folder});
    command.insert(command.end(), {"check-attr", "--stdin", "-z", "eol", "text", "binary"});
    return command;
}

// "PATH\0ATTRIBUTE\0VALUE\0" for each name and attribute, paths as they were given.
std::map<std::string, Attributes> ParseCheckAttr(const std::string& output) {
    std::map<std::string, Attributes> found;
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < output.size()) {
        const std::size_t end = output.find('\0', at);
        if (end == std::string::npos) break;  // cut short: the last field is not whole
        fields.push_back(output.substr(at, end - at));
        at = end + 1;
    }
    for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
        Attributes& attributes = found[fields[i]];
        if (fields[i + 1] == "eol") attributes.eol = fields[i + 2];
        if (fields[i + 1] == "text") attributes.text = fields[i + 2];
        if (fields[i + 1] == "binary") attributes.binary = fields[i + 2];
    }
    return found;
}

std::optional<LinePolicy> Decide(const Attributes& attributes) {
    LinePolicy policy;
    policy.source = PolicySource::GitAttribute;
    // Git converts nothing in such a file, and neither do we.
    if (attributes.binary == "set") {
        policy.reason = "binary in git";
    } else if (attributes.text == "unset") {
        policy.reason = "-text in git";
    } else if (attributes.eol == "lf") {
        policy.format = FileFormat::Unix;
        policy.reason = "eol=lf in git";
    } else if (attributes.eol == "crlf") {
        policy.format = FileFormat::PC;
        policy.reason = "eol=crlf in git";
    } else {
        return std::nullopt;
    }
    return policy;
}

struct Batch {
    std::string folder;              // git's -C; empty: the converter's own folder
    std::vector<std::string> names;  // relative to `folder`, or as the user gave them
    std::vector<std::size_t> indexes;
    std::size_t bytes = 0;
    void Add(std::string name, std::size_t index) {
        bytes += name.size() + 1;
        names.push_back(std::move(name));
        indexes.push_back(index);
    }
};

// What to do when a run fails as a whole: git stops at the first name it cannot answer for.
enum class OnFailure {
    Nothing,     // no name of it can be answered
    EachFolder,  // ask again from each name's own folder, as git would find its repository
    EachName,    // ask again name by name
};

class GitRunner {
public:
    GitRunner(int timeout_ms, std::vector<LinePolicy>& policies)
        : timeout_ms_(timeout_ms), policies_(policies) {}

    void Run(const Batch& batch, OnFailure on_failure) {
        if (!unavailable_.empty()) return Note(batch, unavailable_);
        std::string input;
        input.reserve(batch.bytes);
        for (const std::string& name : batch.names) input.append(name).push_back('\0');
        // Every name comes back three times with an attribute and a value of a few bytes.
        const std::size_t cap = 3 * (batch.bytes + 32 * batch.names.size()) + 4096;
        os::ProgramRun run;
        const os::Error started =
            os::RunProgram(CheckAttrCommand(batch.folder), timeout_ms_, cap, &run, input);
        if (started == ENOENT) {
            unavailable_ = "git is not installed";
            return Note(batch, unavailable_);
        }
        if (started != 0) {
            unavailable_ = started == ENOSYS ? "this build does not run git"
                                             : "git cannot be started: " + SystemErrorText(started);
            return Note(batch, unavailable_);
        }
        if (run.timed_out) return Note(batch, "git did not answer in time");
        if (run.output_cut) return Note(batch, "git answered more than was asked");
        // Outside a work tree, or in a repository git does not trust: nothing is known.
        if (run.exit_status != 0) return AgainApart(batch, on_failure);
        const std::map<std::string, Attributes> found = ParseCheckAttr(run.output);
        for (std::size_t i = 0; i < batch.names.size(); ++i) {
            const auto attributes = found.find(batch.names[i]);
            if (attributes == found.end()) continue;
            if (auto policy = Decide(attributes->second)) policies_[batch.indexes[i]] = *policy;
        }
    }

private:
    void AgainApart(const Batch& batch, OnFailure on_failure) {
        if (on_failure == OnFailure::Nothing || batch.names.size() == 1) return;
        if (on_failure == OnFailure::EachName) {
            for (std::size_t i = 0; i < batch.names.size(); ++i) {
                Batch one{batch.folder, {}, {}, 0};
                one.Add(batch.names[i], batch.indexes[i]);
                Run(one, OnFailure::Nothing);
            }
            return;
        }
        std::map<std::string, Batch> folders;
        for (std::size_t i = 0; i < batch.names.size(); ++i) {
            const std::string path = batch.folder + kSeparator + batch.names[i];
            const std::string folder = FolderOf(path);
            auto at = folders.try_emplace(folder, Batch{folder, {}, {}, 0}).first;
            at->second.Add(BaseName(path), batch.indexes[i]);
        }
        if (folders.size() == 1) return;
        for (const auto& [folder, apart] : folders) Run(apart, OnFailure::Nothing);
    }

    void Note(const Batch& batch, const std::string& why) {
        for (const std::size_t index : batch.indexes) policies_[index].reason += " (" + why + ")";
    }

    int timeout_ms_;
    std::vector<LinePolicy>& policies_;
    std::string unavailable_;
};

bool UserChoseRepository() {
    // The user's own choice of repository holds for every name, as it does for their git; it
    // may name folders relative to ours, which -C would move.
    return std::getenv("GIT_DIR") != nullptr || std::getenv("GIT_WORK_TREE") != nullptr;
}

// Where git would find a folder's repository, looked for once per folder: the nearest folder
// holding a ".git", as git's own search goes up from the folder it starts in, never past the file
// system it starts on. A nested repository or a submodule is its own. Where git's search could
// end elsewhere than ours (a ceiling the user set, a ".git" that is no file or folder, a folder
// we cannot look at), git is asked from the folder itself.
class Repositories {
public:
    enum class Kind { None, WorkTree, Itself };
    struct Found {
        Kind kind = Kind::None;
        std::string top;  // the work tree (WorkTree), the folder itself (Itself)
    };

    Repositories()
        : ceilings_(std::getenv("GIT_CEILING_DIRECTORIES") != nullptr ||
                    std::getenv("GIT_DISCOVERY_ACROSS_FILESYSTEM") != nullptr) {}

    Found Of(const std::string& folder) {
        if (ceilings_) return {Kind::Itself, folder};
        const auto known = found_.find(folder);
        if (known != found_.end()) return known->second;
        Found found;
        os::FileInfo here, mark;
        const std::string dot_git =
            folder + (IsSeparator(folder.back()) ? "" : std::string(1, kSeparator)) + ".git";
        const os::Error looked = os::InfoOfPath(dot_git, true, &mark);
        const bool marked = looked == 0;
        const bool unknown = !marked && looked != ENOENT && looked != ENOTDIR;
        const std::string parent = FolderOf(folder);
        if (marked && (mark.type == os::FileType::Folder || mark.type == os::FileType::Regular)) {
            found = {Kind::WorkTree, folder};
        } else if (marked || unknown || os::InfoOfPath(folder, true, &here) != 0) {
            // A ".git" git may wait on, or a folder we cannot look at: git's own answer.
            found = {Kind::Itself, folder};
        } else if (parent != folder) {
            // Git's search stops at the file system it starts on.
            os::FileInfo above;
            if (os::InfoOfPath(parent, true, &above) != 0) {
                found = {Kind::Itself, folder};
            } else if (above.device == here.device) {
                found = Of(parent);
                if (found.kind == Kind::Itself) found.top = folder;
            }
        }
        return found_.emplace(folder, found).first->second;
    }

private:
    bool ceilings_;
    std::map<std::string, Found> found_;
};

}  // namespace

void GitPolicies(const std::vector<PendingName>& pending, int timeout_ms,
                 std::vector<LinePolicy>& policies) {
    const bool in_place = UserChoseRepository();
    GitRunner runner(timeout_ms, policies);
    // One run per repository, in the order the repositories first come; one per folder where
    // only git can tell which repository it is in.
    Batch chosen;
    std::map<std::string, Batch> work_trees, by_folder;
    std::vector<std::pair<Batch*, OnFailure>> order;
    Repositories repositories;
    // Git reads each .gitattributes on the way by name, and would wait for ever on a FIFO; the
    // deadline would end it, but a tree of such folders would cost it each time. Git itself
    // ignores any larger than 100 MiB.
    CandidateGuard gitattributes(".gitattributes", std::int64_t{100} << 20);
    for (const PendingName& name : pending) {
        bool present = false;
        const std::string refusal = gitattributes.RefusalOnTheWay(name.path, &present);
        if (!refusal.empty()) {
            policies[name.index].source = PolicySource::GitAttribute;
            policies[name.index].reason = refusal;
            continue;
        }
        if (in_place) {
            if (chosen.names.empty()) order.emplace_back(&chosen, OnFailure::EachName);
            chosen.Add(name.path, name.index);
            continue;
        }
        const Repositories::Found found = repositories.Of(FolderOf(name.path));
        if (found.kind == Repositories::Kind::None) continue;
        const bool work_tree = found.kind == Repositories::Kind::WorkTree;
        auto& batches = work_tree ? work_trees : by_folder;
        const auto [at, fresh] = batches.try_emplace(found.top, Batch{found.top, {}, {}, 0});
        if (fresh) {
            order.emplace_back(&at->second, work_tree ? OnFailure::EachFolder : OnFailure::Nothing);
        }
        const std::size_t skip = found.top.size() + (IsSeparator(found.top.back()) ? 0 : 1);
        at->second.Add(name.path.substr(skip), name.index);
    }
    for (const auto& [batch, on_failure] : order) runner.Run(*batch, on_failure);
}

}  // namespace tolvane::project
