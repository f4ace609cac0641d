#pragma once

// The converter's save: a file's text converted into its new file block by block as it is read,
// so that a file of any size takes a few blocks of memory, with the editor's safety kept.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/file_format.h"
#include "document/leftovers.h"
#include "document/save_types.h"
#include "os/file.h"
#include "os/folder.h"

namespace tolvane {

// A file git's text=auto would not normalise, asked to be left as git leaves it: git's own test
// (document/git_text.h) calls it binary. Nothing was written.
struct GitBinaryLeftAlone {};

struct ConversionRequest {
    std::string source;  // the file read
    std::string target;  // where its text goes: `source` itself, or a file of another name
    FileFormat format = FileFormat::Unix;
    TextEnd end = TextEnd::Saved;  // how the written text ends
    bool backup = true;            // the target's previous contents go to target + ".bak"
    bool force = false;            // binary files are converted too, byte by byte
    bool keep_date = false;    // the text keeps the source's modification time, the ".bak" its own
    bool as_git_auto = false;  // GitBinaryLeftAlone where git's text=auto would leave it alone
    // Told of every block read, with the bytes read since the last call. Must not throw.
    std::function<void(std::uint64_t)> read;
    // As SaveRequest's: one for a whole run, so that each folder is read once.
    LeftoverSweep* leftovers = nullptr;
    // A listing of the target's folder a moment ago had no target + ".bak": a guess that spares
    // the look at it, never a promise (a ".bak" made since is replaced all the same).
    bool backup_absent = false;
};

enum class Conversion {
    Converted,        // the target holds the text in the format asked for, its old bytes replaced
    AlreadyInFormat,  // the file was in the format already: nothing written, no ".bak" either
};

// A conversion read and written beside its target, not yet in its place. With Durability::Sync
// it is flushed as it goes, its ".bak" already in place; with NoSync nothing of it is flushed or
// named: the caller flushes FilesToFlush() (or their file systems), then Commit()s, then flushes
// Folders(). Until Commit() nothing the user sees has changed, and a killed process leaves no
// file behind where the system has unnamed files.
class StagedConversion {
public:
    ~StagedConversion();
    StagedConversion(const StagedConversion&) = delete;
    StagedConversion& operator=(const StagedConversion&) = delete;

    Conversion result() const;
    // The new files written so far: the text, and the ".bak" when it is a new file.
    std::vector<os::File*> FilesToFlush();
    // The folders whose entries Commit() changes.
    std::vector<const os::Folder*> Folders() const;
    // Puts the ".bak", then the text, in place, each where its name still stands for what was
    // examined. Returns what the user should hear of a save that worked (its folder could not be
    // flushed). Raises IoFailure or SaveStopped (another version took the name meanwhile: it is
    // kept, and the text goes beside it).
    std::string Commit();
    // The warning for a save whose folder, flushed after Commit(), failed with `err`.
    std::string FolderNotFlushed(int err) const;

    // What StageConversion made; its parts are the save's own business.
    struct State;
    explicit StagedConversion(std::unique_ptr<State> state);

private:
    std::string CommitNow();
    std::unique_ptr<State> state_;
};

// Reads request.source once, through the editor's load rules, into a new file beside
// request.target in the format asked for; the version read is the one checked, and the ".bak"
// is copied from the very file read. Raises IoFailure (NotRegularFile for a name that is none),
// EditorFileFailure (ChangedWhileRead), SaveStopped, BinaryTextSkipped or GitBinaryLeftAlone;
// nothing is left behind then.
std::unique_ptr<StagedConversion> StageConversion(const ConversionRequest& request,
                                                  Durability durability);

// StageConversion then Commit, flushed, in the order the editor's Save keeps. `warning` as
// Commit's.
Conversion ConvertFileText(const ConversionRequest& request, std::string& warning);

}  // namespace tolvane
