// Git's eol, text and binary attributes, as `git check-attr` reports them.
#include <cerrno>
#include <cstdlib>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "document/paths.h"
#include "os/file.h"
#include "os/process.h"
#include "project/sources.h"

namespace tolvane::project {

namespace {

// The project's repository configuration can name programs for git to run: the file-system
// monitor hook is started by reading the index, which check-attr does, and a bare repository
// planted in the project would bring a configuration of its own. Neither is let in. A pager is
// never started for a pipe, and is turned off anyway. safe.directory refusals stay in force: a
// repository git will not trust gives no answer.
std::vector<std::string> GitCommand(const std::string& folder) {
    std::vector<std::string> command{
        "git", "--no-pager", "-c", "core.fsmonitor=false", "-c", "safe.bareRepository=explicit"};
    if (!folder.empty()) command.insert(command.end(), {"-C", folder});
    return command;
}

std::vector<std::string> CheckAttrCommand(const std::string& folder) {
    std::vector<std::string> command = GitCommand(folder);
    // The names go in on standard input, NUL after each: any byte but NUL may be in a name, and
    // no argument list is ever too long, so a work tree is one run however large.
    command.insert(command.end(), {"check-attr", "--stdin", "-z", "eol", "text", "binary"});
    return command;
}

// Into a pipe git flushes after every name, a write for each and a wake-up of ours to read it;
// the answer is wanted whole, so it may fill its buffer first.
std::vector<std::string> CheckAttrEnvironment() {
    return {"GIT_FLUSH=0"};
}

// "PATH\0ATTRIBUTE\0VALUE\0" for each name and attribute, paths as they were given; the paths
// are views of `output`.
std::unordered_map<std::string_view, GitAttributes> ParseCheckAttr(std::string_view output) {
    std::unordered_map<std::string_view, GitAttributes> found;
    const auto field = [&](std::size_t* at, std::string_view* text) {
        const std::size_t end = output.find('\0', *at);
        if (end == std::string_view::npos) return false;  // cut short: the field is not whole
        *text = output.substr(*at, end - *at);
        *at = end + 1;
        return true;
    };
    std::string_view path, attribute, value;
    for (std::size_t at = 0; field(&at, &path) && field(&at, &attribute) && field(&at, &value);) {
        GitAttributes& attributes = found[path];
        if (attribute == "eol") attributes.eol = value;
        if (attribute == "text") attributes.text = value;
        if (attribute == "binary") attributes.binary = value;
    }
    return found;
}

struct Batch {
    std::string folder;              // git's -C; empty: the converter's own folder
    std::vector<std::string> names;  // relative to `folder`, or as the user gave them
    std::vector<std::size_t> indexes;
    std::size_t bytes = 0;
    bool at_top = false;  // `folder` holds a .git, taken for the top of a work tree
    void Add(std::string name, std::size_t index) {
        bytes += name.size() + 1;
        names.push_back(std::move(name));
        indexes.push_back(index);
    }
};

class GitRunner {
public:
    // `one_repository`: every name is asked of the user's own repository, where one name
    // outside it fails the whole run; such a run is asked again in halves.
    GitRunner(int timeout_ms, bool one_repository, std::vector<GitAttributes>& found)
        : timeout_ms_(timeout_ms), one_repository_(one_repository), found_(found) {}

    // `ahead`: git started for this batch already, which gets its names. False where git, run
    // in a work tree of its own, gave no answer at all.
    bool Run(const Batch& batch, os::StartedProgram* ahead = nullptr) {
        if (!unavailable_.empty()) return Missing(batch);
        std::string input;
        input.reserve(batch.bytes);
        for (const std::string& name : batch.names) input.append(name).push_back('\0');
        // Every name comes back three times with an attribute and a value of a few bytes.
        const std::size_t cap = 3 * (batch.bytes + 32 * batch.names.size()) + 4096;
        os::ProgramRun run;
        os::Error started = 0;
        if (ahead != nullptr) {
            ahead->Finish(input, timeout_ms_, cap, &run);
        } else {
            started = os::RunProgram(CheckAttrCommand(batch.folder), timeout_ms_, cap, &run, input,
                                     CheckAttrEnvironment());
        }
        if (started == ENOENT) {
            unavailable_ = "git is not installed";
            return Missing(batch);
        }
        if (started != 0) {
            unavailable_ = started == ENOSYS ? "this build does not run git"
                                             : "git cannot be started: " + SystemErrorText(started);
            return Missing(batch);
        }
        if (run.timed_out) return Failed(batch, "git did not answer in time");
        if (run.output_cut) return Failed(batch, "git answered more than was asked");
        // Outside a work tree, or in a repository git does not trust: nothing is known. Git
        // stops at the first name outside the user's repository; halves find the others'
        // answers in a few runs for each such name, where one run per name would cost them all.
        if (run.exit_status != 0) {
            if (!one_repository_) return false;
            if (batch.names.size() == 1) return true;
            const std::size_t half = batch.names.size() / 2;
            Batch first{batch.folder, {}, {}, 0}, second{batch.folder, {}, {}, 0};
            for (std::size_t i = 0; i < batch.names.size(); ++i)
                (i < half ? first : second).Add(batch.names[i], batch.indexes[i]);
            Run(first);
            Run(second);
            return true;
        }
        const std::unordered_map<std::string_view, GitAttributes> answers =
            ParseCheckAttr(run.output);
        for (std::size_t i = 0; i < batch.names.size(); ++i) {
            const auto attributes = answers.find(batch.names[i]);
            if (attributes != answers.end()) found_[batch.indexes[i]] = attributes->second;
        }
        return true;
    }

private:
    bool Missing(const Batch& batch) {
        for (const std::size_t index : batch.indexes) found_[index].missing = unavailable_;
        return true;
    }
    bool Failed(const Batch& batch, const std::string& why) {
        for (const std::size_t index : batch.indexes) found_[index].failed = why;
        return true;
    }

    int timeout_ms_;
    bool one_repository_;
    std::vector<GitAttributes>& found_;
    std::string unavailable_;
};

// The top of the work tree that the path as given is in: the nearest folder on it that holds a
// .git, looked for once per folder. Git run there answers for the path below it as the path
// reads, a folder reached through a link included, where git run in the file's own folder would
// take the folder the link points to. Git's own search finds no repository where no folder on
// the way holds a .git (a bare one it is not let find), so such a path costs no run; where a
// folder could not be looked at, git searches up from the file's folder itself.
class WorkTreeTops {
public:
    struct Top {
        std::string folder;  // empty: none found
        bool sure = true;    // false: git must look for itself
    };

    Top TopOf(const std::string& path) {
        std::vector<std::string> seen;
        std::string folder = FolderOf(path);
        Top top;
        bool sure = true;
        for (;;) {
            const auto known = tops_.find(folder);
            if (known != tops_.end()) {
                top = known->second;
                break;
            }
            seen.push_back(folder);
            os::FileInfo info;
            const std::string dot_git =
                folder + (IsSeparator(folder.back()) ? "" : std::string(1, kSeparator)) + ".git";
            const os::Error looked = os::InfoOfPath(dot_git, false, &info);
            if (looked == 0) {
                top.folder = folder;
                break;
            }
            if (looked != ENOENT && looked != ENOTDIR) sure = false;
            const std::string parent = FolderOf(folder);
            if (parent == folder) break;
            folder = parent;
        }
        top.sure = top.sure && sure;
        for (const std::string& on_the_way : seen) tops_[on_the_way] = top;
        return top;
    }

private:
    std::unordered_map<std::string, Top> tops_;
};

// Git refuses a work tree whose folder or .git another user owns, unless safe.directory names it:
// the one reason for no answer that is no lack of a repository.
bool OwnedByAnother(const std::string& top) {
    const std::uint32_t user = os::EffectiveUser();
    for (const std::string& path :
         {top, top + (IsSeparator(top.back()) ? "" : std::string(1, kSeparator)) + ".git"}) {
        os::FileInfo info;
        if (os::InfoOfPath(path, false, &info) == 0 && info.owner != user) return true;
    }
    return false;
}

std::string NotTrusted(const std::string& top) {
    return "git does not trust the work tree " + top + ", another user's (safe.directory)";
}

// The top of the work tree git refuses `folder` for, as git finds it from there; empty where its
// nearest .git is none another user owns.
std::string RefusedTop(const std::string& folder) {
    std::string top;
    if (os::ResolvedPath(folder, &top) != 0) return {};
    for (;;) {
        os::FileInfo info;
        const std::string dot_git =
            top + (IsSeparator(top.back()) ? "" : std::string(1, kSeparator)) + ".git";
        if (os::InfoOfPath(dot_git, false, &info) == 0) return OwnedByAnother(top) ? top : "";
        const std::string parent = FolderOf(top);
        if (parent == top) return {};
        top = parent;
    }
}

bool UserChoseRepository() {
    // The user's own choice of repository holds for every name, as it does for their git; it
    // may name folders relative to ours, which -C would move.
    return std::getenv("GIT_DIR") != nullptr || std::getenv("GIT_WORK_TREE") != nullptr;
}

// Where git is asked about `path` (absolute): `folder` is the run's -C (empty: our own folder),
// `given` the name as git gets it there. False where no git need be asked: no work tree holds it.
bool PlaceOf(const std::string& path, bool in_place, WorkTreeTops& tops, std::string* folder,
             std::string* given, bool* at_top) {
    folder->clear();
    *given = path;
    *at_top = false;
    if (in_place) return true;
    const WorkTreeTops::Top top = tops.TopOf(path);
    if (top.folder.empty() && top.sure) return false;
    *folder = top.folder;
    *at_top = !folder->empty();
    if (folder->empty()) {
        *folder = FolderOf(path);
        *given = BaseName(path);
    } else {
        *given = path.substr(folder->size() + (IsSeparator(folder->back()) ? 0 : 1));
    }
    return true;
}

}  // namespace

void PendingList::Add(PendingName name) {
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        names_.push_back(std::move(name));
        // A few at a time: a wake-up for each name would cost more than looking at it.
        wake = waiting_ && names_.size() >= 32;
    }
    if (wake) added_.notify_one();
}

void PendingList::Close() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    added_.notify_one();
}

bool PendingList::Next(PendingName* name) {
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_ = true;
    added_.wait(lock, [&] { return !names_.empty() || closed_; });
    waiting_ = false;
    if (names_.empty()) return false;
    *name = std::move(names_.front());
    names_.pop_front();
    return true;
}

void GitAttributesOf(PendingList& pending, int timeout_ms, std::vector<GitAttributes>& found,
                     GitAhead ahead) {
    const bool in_place = UserChoseRepository();
    // One run per work tree, in the order they first come; one per folder where only git can
    // tell which repository that is.
    std::map<std::string, std::size_t> batch_of;
    std::vector<Batch> batches;
    GitRunner runner(timeout_ms, in_place, found);
    // Git reads each .gitattributes on the way by name, and would wait for ever on a FIFO; the
    // deadline would end it, but a tree of such folders would cost it each time. Git itself
    // ignores any larger than 100 MiB.
    CandidateGuard gitattributes(".gitattributes", std::int64_t{100} << 20);
    WorkTreeTops tops;
    for (PendingName name; pending.Next(&name);) {
        bool present = false;
        const std::string refusal = gitattributes.RefusalOnTheWay(name.path, &present);
        if (!refusal.empty()) {
            found[name.index].failed = refusal;
            continue;
        }
        std::string folder, given;
        bool at_top = false;
        if (!PlaceOf(name.path, in_place, tops, &folder, &given, &at_top)) continue;
        auto batch = batch_of.find(folder);
        if (batch == batch_of.end()) {
            batch = batch_of.emplace(folder, batches.size()).first;
            batches.push_back({folder, {}, {}, 0});
        }
        batches[batch->second].Add(given, name.index);
        batches[batch->second].at_top = batches[batch->second].at_top || at_top;
    }
    // A .git that git takes for no repository (a junk file, a gitdir that is gone) ends no work
    // tree, and git run below it fails: the work tree above answers for its files, as git run at
    // that top does. Such a batch is asked again there, after the others.
    for (std::size_t b = 0; b < batches.size(); ++b) {
        const bool started = b == 0 && ahead.program && ahead.folder == batches[b].folder;
        if (runner.Run(batches[b], started ? ahead.program.get() : nullptr) || !batches[b].at_top)
            continue;
        const std::string folder = batches[b].folder;
        const WorkTreeTops::Top above = tops.TopOf(folder);
        if (above.folder.empty() || above.folder.size() >= folder.size()) {
            if (OwnedByAnother(folder)) {
                for (const std::size_t index : batches[b].indexes)
                    found[index].refused = NotTrusted(folder);
            }
            continue;
        }
        const std::string below =
            folder.substr(above.folder.size() + (IsSeparator(above.folder.back()) ? 0 : 1));
        Batch again{above.folder, {}, {}, 0, true};
        for (std::size_t i = 0; i < batches[b].names.size(); ++i)
            again.Add(below + kSeparator + batches[b].names[i], batches[b].indexes[i]);
        batches.push_back(std::move(again));
    }
}

GitAhead StartGitAhead(const std::string& path) {
    GitAhead ahead;
    WorkTreeTops tops;
    std::string folder, given;
    bool at_top = false;
    if (!PlaceOf(path, UserChoseRepository(), tops, &folder, &given, &at_top)) return ahead;
    auto program = std::make_unique<os::StartedProgram>();
    // One that cannot be started is tried again by the run proper, which says why.
    if (os::StartProgram(CheckAttrCommand(folder), CheckAttrEnvironment(), program.get()) != 0)
        return ahead;
    ahead.folder = folder;
    ahead.program = std::move(program);
    return ahead;
}

}  // namespace tolvane::project

namespace tolvane {

std::optional<std::vector<std::string>> GitListedFiles(const std::string& folder,
                                                       std::string* refused, int timeout_ms) {
    // The user's own repository names folders relative to ours: the folder is a path in it.
    const bool in_place = project::UserChoseRepository();
    std::vector<std::string> command = project::GitCommand(in_place ? std::string() : folder);
    command.insert(command.end(), {"--literal-pathspecs", "ls-files", "-z", "--cached", "--others",
                                   "--exclude-standard", "--"});
    if (in_place) command.push_back(folder);
    // Far more than the names of any real work tree.
    constexpr std::size_t kLargest = std::size_t{1} << 30;
    os::ProgramRun run;
    if (os::RunProgram(command, timeout_ms, kLargest, &run) != 0 || run.timed_out ||
        run.output_cut || run.exit_status != 0) {
        if (!in_place && run.exit_status > 0) {
            const std::string top = project::RefusedTop(folder);
            if (!top.empty()) *refused = project::NotTrusted(top);
        }
        return std::nullopt;
    }
    std::vector<std::string> names;
    const std::string prefix =
        in_place ? std::string()
                 : folder + (IsSeparator(folder.back()) ? "" : std::string(1, kSeparator));
    for (std::size_t at = 0; at < run.output.size();) {
        const std::size_t end = run.output.find('\0', at);
        if (end == std::string::npos) break;
        names.push_back(prefix + run.output.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

}  // namespace tolvane
