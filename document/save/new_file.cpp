#include "document/save/new_file.h"

#include <cerrno>
#include <random>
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

}  // namespace

NewFile::NewFile(const os::Folder& folder, const std::string& beside, unsigned mode)
    : folder_(FolderOf(beside)), base_(BaseName(beside)), open_folder_(folder) {
    if (!open_folder_.valid()) ThrowCreateFailure(open_folder_, ENOENT, folder_ + "/" + base_);
    const os::Error unnamed = open_folder_.CreateUnnamed(mode, &file_);
    if (unnamed == 0) return;
    if (unnamed != EOPNOTSUPP) ThrowCreateFailure(open_folder_, unnamed, folder_ + "/" + base_);
    for (int attempt = 0;; ++attempt) {
        temp_name_ = UniqueName();
        const os::Error err = open_folder_.CreateNew(BaseName(temp_name_), mode, &file_);
        if (err == 0) break;
        if (err != EEXIST || attempt == 100) {
            temp_name_.clear();
            ThrowCreateFailure(open_folder_, err, folder_ + "/" + base_);
        }
    }
}

NewFile::NewFile(NewFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      base_(std::move(other.base_)),
      open_folder_(other.open_folder_),
      file_(std::move(other.file_)),
      temp_name_(std::exchange(other.temp_name_, {})),
      committed_(other.committed_) {}

NewFile::~NewFile() {
    if (!committed_ && !temp_name_.empty()) (void)open_folder_.Remove(BaseName(temp_name_));
}

std::string NewFile::UniqueName() const {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string number = std::to_string(random() % 1000000000ULL);
    std::string name = "." + base_ + "." + number + ".tmp";
    // A name near the limit still gets a temporary beside it, under a shorter name.
    if (static_cast<long>(name.size()) > open_folder_.NameLimit())
        name = ".tolvane." + number + ".tmp";
    return folder_ + "/" + name;
}

void NewFile::LinkToTempName() {
    for (int attempt = 0;; ++attempt) {
        temp_name_ = UniqueName();
        const os::Error err = open_folder_.LinkUnnamed(file_, BaseName(temp_name_));
        if (err == 0) break;
        if (err != EEXIST || attempt == 100) {
            temp_name_.clear();
            ThrowIoFailure(err, folder_ + "/" + base_);
        }
    }
}

void NewFile::Commit(const std::string& path) {
    // A name nobody has yet is given at once: one change of the folder instead of two, and no
    // moment in which a temporary name exists.
    os::FileInfo there;
    if (temp_name_.empty() && open_folder_.InfoOf(BaseName(path), false, &there) == ENOENT) {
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
    if (temp_name_.empty()) LinkToTempName();
    committed_ = true;
    return temp_name_;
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
