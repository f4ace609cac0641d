#include "document/convert_save.h"

#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "document/byte_file.h"
#include "document/failure.h"
#include "document/file_text.h"
#include "document/git_text.h"
#include "document/paths.h"
#include "document/save/backup_copy.h"
#include "document/save/block_writer.h"
#include "document/save/file_handle.h"
#include "document/save/new_file.h"
#include "document/save/place.h"
#include "document/save/plan.h"
#include "document/save_pipeline.h"
#include "document/text_loader.h"

namespace tolvane {

namespace {

// Writes the editor text of the file being read into the new file as it comes.
class ConvertingSink : public TextSink {
public:
    // With `keep_bytes`, a file no larger than a block keeps its bytes, for a ".bak" written from
    // them rather than read a second time.
    ConvertingSink(const ConversionRequest& request, BlockWriter& out, bool keep_bytes)
        : request_(request), out_(out), keep_bytes_(keep_bytes) {}

    void Decoding(const TextEncoding& encoding) override { encoding_ = encoding; }
    void Begin(std::uint64_t /*file_size*/) override {
        writer_.emplace(encoding_, request_.format, out_, request_.end);
    }
    void Bytes(std::string_view block) override {
        if (keep_bytes_) {
            if (bytes_.size() + block.size() <= kBlockSize) {
                bytes_.append(block);
            } else {
                keep_bytes_ = false;
                std::string().swap(bytes_);
            }
        }
        if (!request_.as_git_auto) return;
        git_.Feed(block);
        if (git_.Decided()) throw GitBinaryLeftAlone{};
    }
    void Append(std::string_view text, std::uint64_t bytes_read) override {
        // Editor text of an 8-bit file has the file's own bytes, CR LF aside: a binary byte ends
        // the read at once.
        if (!request_.force && !encoding_.Decoded() && HoldsBinaryByte(text))
            throw BinaryTextSkipped();
        last_ = LastTextByte(encoding_, text, last_);
        empty_ = false;
        if (!writer_->Write(text)) throw NotEncodable(encoding_);
        if (request_.read) request_.read(bytes_read - seen_);
        seen_ = bytes_read;
    }
    void Finish() {
        if (request_.as_git_auto && git_.Binary()) throw GitBinaryLeftAlone{};
        if (!writer_->Finish()) throw NotEncodable(encoding_);
    }
    char last() const { return last_; }
    bool empty() const { return empty_; }
    // Every byte of the file, where they were kept.
    std::optional<std::string> TakeBytes() {
        if (!keep_bytes_) return std::nullopt;
        keep_bytes_ = false;
        return std::move(bytes_);
    }

private:
    const ConversionRequest& request_;
    BlockWriter& out_;
    TextEncoding encoding_;
    std::optional<EncodedTextWriter<BlockWriter>> writer_;
    GitTextTest git_;
    char last_ = 0;
    bool empty_ = true;
    std::uint64_t seen_ = 0;
    bool keep_bytes_;
    std::string bytes_;
};

}  // namespace

struct StagedConversion::State {
    ConversionRequest request;
    Durability durability = Durability::Sync;
    Place place;
    Target target;
    bool same_file = true;  // the text replaces the file read
    // Where the target's folder takes no new file, the text waits in the folder for temporary
    // files, and the target is written in place.
    SavePlan plan;
    os::File read_file;  // the file read, kept for its ".bak"
    FileIdentity read;   // the version read
    TextEncoding encoding;
    Conversion result = Conversion::Converted;
    std::optional<WrittenBackup> backup;
    bool backup_named = false;  // the ".bak" is in place already
    // The ".bak" is to be the file read itself (`read_file`, kept open), named just before the new
    // text takes the file's name; `backup_is_file`: it is that already.
    bool link_backup = false;
    bool backup_is_file = false;
    std::string warning;
};

StagedConversion::StagedConversion(std::unique_ptr<State> state) : state_(std::move(state)) {}
StagedConversion::~StagedConversion() = default;

Conversion StagedConversion::result() const {
    return state_->result;
}

std::vector<os::File*> StagedConversion::FilesToFlush() {
    std::vector<os::File*> files;
    State& s = *state_;
    if (s.result != Conversion::Converted || s.plan.in_place()) return files;
    files.push_back(&s.plan.fresh->file());
    // Another program's latest bytes may not be on the disk yet: they are the ".bak"'s.
    if (s.link_backup) files.push_back(&s.read_file);
    if (s.backup && s.backup->fresh && !s.backup_named) files.push_back(&s.backup->fresh->file());
    if (s.backup && s.backup->in_place) files.push_back(&s.plan.slot.existing);
    return files;
}

std::vector<const os::Folder*> StagedConversion::Folders() const {
    std::vector<const os::Folder*> folders;
    const State& s = *state_;
    if (s.result != Conversion::Converted || s.plan.in_place()) return folders;
    folders.push_back(&s.place.folder());
    if (s.backup && &s.place.named_folder != &s.place.folder())
        folders.push_back(&s.place.named_folder);
    return folders;
}

namespace {

// The file systems, by device, that gave a file no second name in this run: their ".bak"s are
// copies from the start.
std::mutex unlinkable_mutex;
std::set<std::uint64_t>& Unlinkable() {
    static std::set<std::uint64_t> devices;
    return devices;
}

// Whether the ".bak" of the file read can be the file itself, given a second name beside it: its
// folder is the one the name is in (no link leads elsewhere), and its file system gives names.
bool BackupCanBeLinked(const StagedConversion::State& s, const os::FileInfo& read) {
    if (!os::kFilesTakeSecondNames || !s.same_file || s.place.elsewhere) return false;
    const std::lock_guard<std::mutex> lock(unlinkable_mutex);
    return Unlinkable().count(read.device) == 0;
}

// Opens the file to be read, checked as the editor's load checks it.
os::File OpenSource(const ConversionRequest& request, const Place& place, bool same_name) {
    if (same_name) {
        // The look that followed the links has just seen the name; the open checks it again.
        os::FileInfo info;
        const bool seen = place.looked ? (info = *place.looked, true)
                                       : place.folder().InfoOf(place.base, false, &info) == 0;
        if (seen && info.type != os::FileType::Regular && info.type != os::FileType::Link)
            throw NotRegularFile(NotRegularFile::When::Opening, request.source);
        return OpenToReadIn(place.folder(), place.base, place.file);
    }
    os::FileInfo info;
    if (os::InfoOfPath(request.source, true, &info) == 0 && info.type != os::FileType::Regular)
        throw NotRegularFile(NotRegularFile::When::Opening, request.source);
    return OpenToRead(request.source);
}

// A failure that is the target's, where the target is not the file read, says so: the line the
// user sees names the file read.
template <typename Step>
auto NamingTarget(const ConversionRequest& request, Step step) -> decltype(step()) {
    try {
        return step();
    } catch (const IoFailure& failure) {
        if (request.source == request.target || !failure.detail().empty() ||
            failure.path() == request.source)
            throw;
        throw failure.WithDetail("The file \"" + FullPath(request.target) +
                                 "\" could not be written.");
    }
}

// The target's folders, open, and for another name than the file read, a name that is no
// regular file refused before anything is read.
void OpenTargetPlace(const ConversionRequest& request, Place& place) {
    OpenPlace(request.target, place);
    if (!place.folder().valid()) {
        os::Folder probe;
        const os::Error err = os::OpenFolder(FolderOf(place.file), &probe);
        ThrowIoFailure(err != 0 ? err : EBADF, request.target);
    }
    if (request.source == request.target) return;
    os::FileInfo info;
    if (place.folder().InfoOf(place.base, false, &info) == 0 &&
        info.type != os::FileType::Regular && info.type != os::FileType::Link)
        throw NotRegularFile(NotRegularFile::When::Saving, request.target, info.type);
}

// Reads the file through the editor's load rules into the plan's new file, converted; `last` gets
// the text's last byte, `empty` whether it had none, `bytes` every byte of a small file whose
// ".bak" is to be made from it.
LoadedText ReadConverted(StagedConversion::State& s, ByteReader& reader, bool keep_bytes,
                         char& last, bool& empty, std::optional<std::string>& bytes) {
    // Named by its folder, so that its failures are told from those of the file read; made whole
    // only for a failure, which spares every file a look at the current folder.
    const std::string fresh_folder =
        s.plan.spill_folder.valid() ? os::TempFolder() : FolderOf(s.place.file);
    BlockWriter out(s.plan.fresh->file(), fresh_folder);
    ConvertingSink sink(s.request, out, keep_bytes);
    try {
        LoadedText loaded = ReadEditorTextUnchecked(reader, s.request.source, sink);
        sink.Finish();
        out.Flush();
        last = sink.last();
        empty = sink.empty();
        bytes = sink.TakeBytes();
        // Only the whole of the version read stands for it: the size is the one it was opened
        // with, and the look at the end (Stage's) finds it unchanged.
        if (bytes && static_cast<std::int64_t>(bytes->size()) != loaded.identity.size)
            bytes.reset();
        return loaded;
    } catch (const IoFailure& failure) {
        if (failure.path() != fresh_folder || !failure.detail().empty()) throw;
        const std::string full = FullPath(fresh_folder);
        throw failure.OnPath(full).WithDetail("The temporary file in \"" + full +
                                              "\" could not be written.");
    }
}

// The ".bak" of the target, copied from the very file read where that is the target (from
// `read_bytes` where they are all of it).
void StageBackup(StagedConversion::State& s, std::optional<std::string> read_bytes) {
    const ConversionRequest& request = s.request;
    const bool planned = s.link_backup;
    if (s.link_backup) {
        PlanBackup(s.plan, s.place, request.target, request.target + ".bak", false,
                   request.backup_absent);
        if (s.backup_is_file || !BackupIsFile(s.plan.slot, s.target.meta.info)) return;
        // The file's one name is its own ".bak" name (a link to its ".bak" was named): a second
        // name would keep nothing once the new text takes it. Copied, it fails as the editor's
        // save does, the file as it was.
        s.link_backup = false;
    }
    std::optional<BackupSource> source;
    if (s.same_file) {
        source.emplace();
        source->name = s.target.file;
        source->file = std::move(s.read_file);
        source->bytes = std::move(read_bytes);
        if (!source->bytes) {
            if (const os::Error err = source->file.Rewind()) ThrowIoFailure(err, s.target.file);
        }
        // The file read is the one examined, its identity checked.
        source->meta = s.target.meta;
    } else {
        source = TargetAsBackupSource(request.target, s.place, s.target);
    }
    source->keep_date = request.keep_date;
    if (!planned)
        PlanBackup(s.plan, s.place, request.target, request.target + ".bak", false,
                   request.backup_absent);
    const bool now = s.durability == Durability::Sync;
    s.backup.emplace(
        WriteBackup(s.place.named_folder, *source, s.plan.slot, request.target, s.durability, now));
    s.backup_named = now || !s.backup->fresh;
}

// Names the ".bak" that is the file read itself, or, where its file system gives it no second
// name, copies it there after all, from the file read, whose version was checked just now.
void NameLinkedBackup(StagedConversion::State& s) {
    s.link_backup = false;
    const os::Folder& folder = s.place.folder();
    if (!s.backup_is_file && !LinkBackup(folder, s.read_file, s.plan.slot)) {
        {
            const std::lock_guard<std::mutex> lock(unlinkable_mutex);
            Unlinkable().insert(s.read.device);
        }
        BackupSource source;
        source.name = s.target.file;
        source.file = std::move(s.read_file);
        if (const os::Error err = source.file.Rewind()) ThrowIoFailure(err, s.target.file);
        source.meta = s.target.meta;
        source.keep_date = s.request.keep_date;
        s.backup.emplace(WriteBackup(s.place.named_folder, source, s.plan.slot, s.request.target,
                                     Durability::Sync));
        s.backup_named = true;
        return;
    }
    s.backup_named = true;
    // The second name moved the file's change time: the version the name must still stand for is
    // the one read with that change. One with other bytes is another program's, and the look
    // before the rename then finds the name changed.
    os::FileInfo now;
    if (!s.backup_is_file && s.read_file.Info(&now) == 0) {
        const FileIdentity linked = IdentityOfInfo(now);
        if (linked.SameContents(s.target.identity)) s.target.identity = linked;
    }
    if (s.durability != Durability::Sync) return;
    if (const os::Error err = folder.Flush()) {
        try {
            ThrowIoFailure(err, s.plan.slot.name);
        } catch (const IoFailure& failure) {
            throw failure.WithDetail(BackupDetail(s.plan.slot.name));
        }
    }
}

std::unique_ptr<StagedConversion> Stage(const ConversionRequest& request, Durability durability) {
    auto state = std::make_unique<StagedConversion::State>();
    StagedConversion::State& s = *state;
    s.request = request;
    s.durability = durability;
    OpenTargetPlace(request, s.place);
    SweepLeftovers(request.leftovers, s.place, request.target);
    const bool same_name = request.source == request.target;
    // Another name is examined first, so that a target that cannot be written costs no read. The
    // file itself is read first: one the user may not write but which is in the format already is
    // no failure, and its version is checked against the one read when it is opened to be written.
    if (!same_name) s.target = ExamineTarget(s.place);
    os::File in = OpenSource(request, s.place, same_name);
    const os::FileInfo in_info = InfoSinceOpen(in, request.source);
    s.same_file = same_name || (s.target.exists() && SameFile(in_info, s.target.meta.info));
    const bool exists = s.same_file || s.target.exists();
    std::uint64_t links = s.same_file ? in_info.links : s.target.meta.info.links;
    s.link_backup = request.backup && BackupCanBeLinked(s, in_info);
    if (s.link_backup && links == 2) {
        // A conversion killed between giving the file its ".bak" name and giving its name to the
        // new text: the second name is the ".bak" this one would make, and no name to write
        // through.
        os::FileInfo bak;
        s.backup_is_file =
            s.place.named_folder.InfoOf(BaseName(request.target) + ".bak", false, &bak) == 0 &&
            bak.device == in_info.device && bak.inode == in_info.inode;
        if (s.backup_is_file) links = 1;
    }

    // The text waits in the new file even where it then goes in place.
    PlanWrite(s.plan, s.place, request.target, exists, links, true, false);

    ByteReader reader(std::move(in), request.source);
    char last = 0;
    bool empty = true;
    // Held no longer than the staging: a group of files waits for its flush together.
    std::optional<std::string> read_bytes;
    const LoadedText loaded = ReadConverted(
        s, reader, request.backup && s.same_file && !s.link_backup, last, empty, read_bytes);
    s.read = loaded.identity;
    s.encoding = loaded.encoding;
    // A file changed while it was read is told by a look at it now, unless it is to be replaced:
    // the file then opened to be written must be the version the read began with, which tells
    // that change as well.
    const bool changes = SaveWouldChange(request.format, request.end, loaded.breaks, empty, last);
    if (!same_name || !changes || (!request.force && loaded.encoding.Damaged()))
        CheckUnchangedWhileRead(reader, request.source, loaded);
    // A file whose mark its units do not live up to is not clean text: left alone as a binary one
    // is, and with force converted by its units as the editor's Save does.
    if (!request.force && loaded.encoding.Damaged()) throw BinaryTextSkipped();
    if (s.same_file && !changes) {
        s.result = Conversion::AlreadyInFormat;
        s.plan.fresh.reset();
        return std::unique_ptr<StagedConversion>(new StagedConversion(std::move(state)));
    }
    if (same_name) {
        s.target = ExamineTarget(s.place);
        // Told as the editor's save tells it: a link put at the name, the file gone, another.
        if (!s.target.exists() || s.target.identity != s.read)
            ThrowChanged(request.target, s.place);
    }
    s.read_file = std::move(reader.file());

    // The new file carries what the old one did, or what the file read does for a new name.
    if (!s.plan.in_place()) {
        os::File& file = s.plan.fresh->file();
        if (s.same_file) {
            if (!os::TakeOnAll(file, s.target.meta)) s.plan.GoInPlace(SavePlan::Why::CarriesMore);
        } else {
            const os::FileInfo& from = in_info;
            (void)os::GiveOwnerAndMode(file, from.owner, from.group, from.mode);
        }
    }
    if (s.plan.in_place()) {
        // The editor's save writes it in place, with its ".bak", from the text written here. It
        // opens and checks the file again against the version read, so these two are of no
        // more use: held, they would leave a run allowed few descriptors without enough for it.
        s.read_file = os::File();
        s.target.writable = os::File();
        s.link_backup = false;
        return std::unique_ptr<StagedConversion>(new StagedConversion(std::move(state)));
    }
    if (request.keep_date) {
        if (const os::Error err = os::SetModificationTime(s.plan.fresh->file(), s.read.mtime_ns))
            ThrowIoFailure(err, s.place.file);
    }

    s.link_backup = s.link_backup && s.target.exists();
    if (request.backup && s.target.exists()) StageBackup(s, std::move(read_bytes));
    // One file alone takes its ".bak" name now, as the editor's save makes its ".bak" first; a
    // group's files take theirs once the group is on the disk.
    if (s.link_backup && durability == Durability::Sync) {
        SyncFile(s.read_file, s.place.file);
        NameLinkedBackup(s);
    }
    if (!s.link_backup) s.read_file = os::File();
    if (durability == Durability::Sync) SyncFile(s.plan.fresh->file(), s.place.file);
    return std::unique_ptr<StagedConversion>(new StagedConversion(std::move(state)));
}

}  // namespace

std::unique_ptr<StagedConversion> StageConversion(const ConversionRequest& request,
                                                  Durability durability) {
    return NamingTarget(request, [&] { return Stage(request, durability); });
}

std::string StagedConversion::Commit() {
    return NamingTarget(state_->request, [&] { return CommitNow(); });
}

std::string StagedConversion::CommitNow() {
    State& s = *state_;
    if (s.result != Conversion::Converted) return {};
    const ConversionRequest& request = s.request;
    if (s.plan.in_place()) {
        SaveRequest save;
        save.target = request.target;
        if (request.backup) save.backup_source = request.target;
        save.format = request.format;
        save.leftovers = request.leftovers;
        save.encoding = s.encoding;
        save.written_text = &s.plan.fresh->file();
        save.replaces = s.same_file ? s.read : s.target.identity;
        if (request.keep_date) save.mtime_ns = s.read.mtime_ns;
        // Flushed whatever the caller does for the others: it is written over the file itself.
        save.durability = Durability::Sync;
        return SavePipeline(save).warning;
    }
    if (s.backup && !s.backup_named) {
        CommitBackup(*s.backup, s.plan.slot);
        s.backup_named = true;
    }
    // Before the look: another program's version put at the name once the ".bak" appears is seen.
    if (s.link_backup) NameLinkedBackup(s);
    if (!StillThere(s.place, s.target))
        ThrowReplacedDuringSave(request.target, s.place, s.plan.fresh, s.durability, nullptr);
    s.plan.fresh->Commit(s.target.file,
                         s.target.exists() ? NewFile::NameThere::Taken : NewFile::NameThere::Free);
    if (s.durability == Durability::Sync) {
        if (const int err = s.place.folder().Flush()) return PowerCutWarning(request.target, err);
    }
    return {};
}

std::string StagedConversion::FolderNotFlushed(int err) const {
    return PowerCutWarning(state_->request.target, err);
}

Conversion ConvertFileText(const ConversionRequest& request, std::string& warning) {
    const std::unique_ptr<StagedConversion> staged = StageConversion(request, Durability::Sync);
    warning = staged->Commit();
    return staged->result();
}

}  // namespace tolvane
