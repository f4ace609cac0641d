#include "document/save/new_file.h"

#include <cerrno>
#include <climits>
#include <mutex>
#include <random>
#include <set>
#include <utility>

#include "document/failure.h"
#include "document/paths.h"

namespace tolvane {

namespace {

// A folder that exists yet answers ENOENT takes no new files at all (/proc, /sys): to the user,
// access is denied there, the file is not missing.
[[noreturn]] void ThrowCreateFailure(const os::Folder& at, int err, const std::string& name) {
    os::FileInfo folder;
    if (err == ENOENT && at.InfoOf(".", true, &folder) == 0 &&
        folder.type == os::FileType::Folder) {
        throw IoFailure(ShownCode::AccessDenied, err);
    }
    ThrowIoFailure(err, name);
}

constexpr char kMark[] = ".tolvane-";
constexpr std::size_t kMarkSize = sizeof kMark - 1;
constexpr std::size_t kDigits = 16;
constexpr char kTemporaryEnding[] = ".tmp";
constexpr std::size_t kEndingSize = sizeof kTemporaryEnding - 1;

// The NewFiles alive in this process, by device and inode: where its locks are the process's
// (flock over NFS), a sweep must not take this process's own temporary files for leftovers.
std::mutex live_mutex;
std::set<std::pair<std::uint64_t, std::uint64_t>>& Live() {
    static std::set<std::pair<std::uint64_t, std::uint64_t>> live;
    return live;
}

}  // namespace

std::string TemporaryName(const std::string& base, const char* ending, long limit) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static const char kHex[] = "0123456789abcdef";
    std::uint64_t number = random();
    std::string digits(kDigits, '0');
    for (std::size_t i = 0; i < kDigits; ++i, number >>= 4) digits[i] = kHex[number & 15];
    std::string name = "." + base + kMark + digits + ending;
    // A name near the limit still gets a temporary beside it, under a shorter name.
    if (static_cast<long>(name.size()) > limit) name = kMark + digits + ending;
    return name;
}

std::string FileOfTemporary(const std::string& name) {
    const std::size_t tail = kMarkSize + kDigits + kEndingSize;
    if (name.size() < 2 + tail || name[0] != '.') return {};
    const std::size_t at = name.size() - tail;
    if (name.compare(at, kMarkSize, kMark) != 0 ||
        name.compare(name.size() - kEndingSize, kEndingSize, kTemporaryEnding) != 0)
        return {};
    for (std::size_t i = at + kMarkSize; i < at + kMarkSize + kDigits; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
    }
    return name.substr(1, at - 1);
}

os::Error LinkUnderTemporaryName(const os::Folder& folder, const std::string& base, long& limit,
                                 const std::function<os::Error(const std::string&)>& link,
                                 std::string* made) {
    for (int attempt = 0;; ++attempt) {
        *made = TemporaryName(base, kTemporaryEnding, limit);
        const os::Error err = link(*made);
        if (err == 0) return 0;
        // The longest name the folder takes is asked only once a name was too long: most fit.
        if (err == ENAMETOOLONG && limit == LONG_MAX) {
            limit = folder.NameLimit();
            continue;
        }
        if (err != EEXIST || attempt == 100) {
            made->clear();
            return err;
        }
    }
}

bool IsLiveTemporary(const os::FileInfo& info) {
    const std::lock_guard<std::mutex> lock(live_mutex);
    return Live().count({info.device, info.inode}) != 0;
}

NewFile::NewFile(const os::Folder& folder, const std::string& beside, unsigned mode)
    : folder_(FolderOf(beside)),
      base_(BaseName(beside)),
      open_folder_(folder),
      name_limit_(LONG_MAX) {
    if (!open_folder_.valid()) ThrowCreateFailure(open_folder_, ENOENT, folder_ + "/" + base_);
    const os::Error unnamed = open_folder_.CreateUnnamed(mode, &file_);
    if (unnamed == 0) {
        // Locked only once it has a temporary name: nobody can open it before.
        Register();
        return;
    }
    if (unnamed != EOPNOTSUPP) ThrowCreateFailure(open_folder_, unnamed, folder_ + "/" + base_);
    for (int attempt = 0;; ++attempt) {
        temp_name_ = UniqueName(kTemporaryEnding);
        const os::Error err = open_folder_.CreateNew(BaseName(temp_name_), mode, &file_);
        if (LearnedLimit(err)) continue;
        if (err == 0 && HeldUnder(BaseName(temp_name_))) break;
        if (err == 0) {
            // A sweep took it between its making and its lock: the name is not ours any more.
            file_ = os::File();
        }
        if ((err != 0 && err != EEXIST) || attempt == 100) {
            temp_name_.clear();
            ThrowCreateFailure(open_folder_, err != 0 ? err : EEXIST, folder_ + "/" + base_);
        }
    }
    Register();
}

bool NewFile::HeldUnder(const std::string& name) {
    const os::Error locked = file_.TryLock();
    // Where there are no locks there are no sweeps either.
    if (locked == ENOTSUP) return true;
    if (locked != 0) return false;
    os::FileInfo mine, there;
    return Made(&mine) && open_folder_.InfoOf(name, false, &there) == 0 &&
           mine.device == there.device && mine.inode == there.inode;
}

bool NewFile::Made(os::FileInfo* info) const {
    const os::FileInfo* made = file_.InfoAtOpen();
    if (made == nullptr) return file_.Info(info) == 0;
    *info = *made;
    return true;
}

void NewFile::Register() {
    os::FileInfo info;
    if (!Made(&info)) return;
    const std::pair<std::uint64_t, std::uint64_t> key(info.device, info.inode);
    {
        const std::lock_guard<std::mutex> lock(live_mutex);
        if (!Live().insert(key).second) return;
    }
    device_ = key.first;
    inode_ = key.second;
}

NewFile::NewFile(NewFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      base_(std::move(other.base_)),
      open_folder_(other.open_folder_),
      file_(std::move(other.file_)),
      temp_name_(std::exchange(other.temp_name_, {})),
      committed_(other.committed_),
      device_(std::exchange(other.device_, 0)),
      inode_(std::exchange(other.inode_, 0)),
      name_limit_(other.name_limit_) {}

NewFile::~NewFile() {
    if (!committed_ && !temp_name_.empty()) (void)open_folder_.Remove(BaseName(temp_name_));
    if (device_ != 0 || inode_ != 0) {
        const std::lock_guard<std::mutex> lock(live_mutex);
        Live().erase({device_, inode_});
    }
}

std::string NewFile::UniqueName(const char* ending) const {
    return folder_ + "/" + TemporaryName(base_, ending, name_limit_);
}

bool NewFile::LearnedLimit(os::Error err) {
    if (err != ENAMETOOLONG || name_limit_ != LONG_MAX) return false;
    name_limit_ = open_folder_.NameLimit();
    return true;
}

void NewFile::LinkToTempName() {
    // Before the name: a sweep must never find it there unlocked.
    (void)file_.TryLock();
    std::string name;
    const os::Error err = LinkUnderTemporaryName(
        open_folder_, base_, name_limit_,
        [&](const std::string& temp) { return open_folder_.LinkUnnamed(file_, temp); }, &name);
    if (err != 0) ThrowIoFailure(err, folder_ + "/" + base_);
    temp_name_ = folder_ + "/" + name;
}

void NewFile::Commit(const std::string& path, NameThere there) {
    // A name nobody has yet is given at once: one change of the folder instead of two, and no
    // moment in which a temporary name exists.
    os::FileInfo info;
    if (temp_name_.empty() && there != NameThere::Taken &&
        (there == NameThere::Free || open_folder_.InfoOf(BaseName(path), false, &info) == ENOENT)) {
        const os::Error err = open_folder_.LinkUnnamed(file_, BaseName(path));
        if (err == 0) {
            committed_ = true;
            return;
        }
        if (err != EEXIST) ThrowIoFailure(err, path);
    }
    if (temp_name_.empty()) LinkToTempName();
    if (const os::Error err = open_folder_.Rename(BaseName(temp_name_), BaseName(path))) {
        ThrowIoFailure(err, path);
    }
    committed_ = true;
}

std::string NewFile::Keep() {
    name_limit_ = open_folder_.NameLimit();
    // Not under a temporary name, which the next save would take for a killed save's.
    for (int attempt = 0;; ++attempt) {
        const std::string kept = UniqueName(".kept");
        os::Error err;
        os::FileInfo there;
        if (temp_name_.empty()) {
            err = open_folder_.LinkUnnamed(file_, BaseName(kept));
        } else if (open_folder_.InfoOf(BaseName(kept), false, &there) != ENOENT) {
            err = EEXIST;
        } else {
            err = open_folder_.Rename(BaseName(temp_name_), BaseName(kept));
        }
        if (err == 0) {
            committed_ = true;
            temp_name_ = kept;
            return kept;
        }
        if (err != EEXIST || attempt == 100) ThrowIoFailure(err, folder_ + "/" + base_);
    }
}

std::string NewFile::KeepAs(const std::string& name) {
    if (static_cast<long>(name.size()) + 2 > open_folder_.NameLimit()) return Keep();
    for (int number = 0; number < 10; ++number) {
        const std::string candidate = number == 0 ? name : name + "." + std::to_string(number);
        os::Error err;
        if (temp_name_.empty()) {
            err = open_folder_.LinkUnnamed(file_, candidate);
        } else {
            // No rename that refuses to replace is portable: look first. Only our own kind of
            // name could be lost in the moment between.
            os::FileInfo there;
            if (open_folder_.InfoOf(candidate, false, &there) != ENOENT) continue;
            err = open_folder_.Rename(BaseName(temp_name_), candidate);
        }
        if (err == EEXIST) continue;
        if (err != 0) ThrowIoFailure(err, folder_ + "/" + candidate);
        committed_ = true;
        temp_name_ = folder_ + "/" + candidate;
        return temp_name_;
    }
    return Keep();
}

}  // namespace tolvane
