#include "document/save_pipeline.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/byte_file.h"
#include "document/io_failure.h"
#include "document/paths.h"

namespace tolvane {

namespace {

// Follows symbolic links so that the file a link points to is replaced, not the link.
std::string ResolveLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size()) return path;
        link.resize(static_cast<std::size_t>(n));
        path = link[0] == '/' ? link : FolderOf(path) + "/" + link;
    }
    return path;
}

// A new file beside `path`, under a name nobody else uses; removed again unless Commit()ed.
class SiblingFile {
public:
    explicit SiblingFile(const std::string& path) {
        std::random_device entropy;
        std::mt19937_64 random(entropy());
        const std::string stem = FolderOf(path) + "/." + BaseName(path) + ".";
        for (int attempt = 0;; ++attempt) {
            name_ = stem + std::to_string(random() % 1000000000ULL) + ".tmp";
            try {
                writer_.emplace(ByteWriter::CreateNew(name_, 0666));
                return;
            } catch (const IoFailure& failure) {
                if (failure.sys_errno() != EEXIST || attempt == 100) throw;
            }
        }
    }
    ~SiblingFile() {
        if (!committed_) {
            writer_.reset();
            ::unlink(name_.c_str());
        }
    }
    SiblingFile(const SiblingFile&) = delete;
    SiblingFile& operator=(const SiblingFile&) = delete;

    ByteWriter& writer() { return *writer_; }

    void Finish(Durability durability) {
        if (durability == Durability::Sync) writer_->Sync();
        writer_->Close();
    }

    void RenameOnto(const std::string& path) {
        if (::rename(name_.c_str(), path.c_str()) != 0) ThrowIoFailure(errno, path);
        committed_ = true;
    }

private:
    std::string name_;
    std::optional<ByteWriter> writer_;
    bool committed_ = false;
};

void SyncFolder(const std::string& path) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    // Some file systems cannot flush a folder at all; the renamed file's data is on disk already.
    if (rc != 0 && err != EINVAL && err != ENOTSUP) ThrowIoFailure(err, path);
}

void WriteText(ByteWriter& out, FileFormat format, std::string_view text) {
    if (format != FileFormat::Unix) {
        out.Write(text);
        return;
    }
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const auto* cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
        const char* stop = cr != nullptr ? cr : end;
        out.Write(std::string_view(p, stop - p));
        p = stop + (cr != nullptr ? 1 : 0);
    }
    // A Unix file ends with a line break; a text that has one gets no second.
    if (out.last_byte() != '\n') out.Put('\n');
}

bool CannotCreateBeside(int err) { return err == EACCES || err == EPERM || err == EROFS; }

}  // namespace

bool CopyToBackup(const std::string& source, const std::string& backup_name, Durability durability) {
    std::optional<ByteReader> in;
    try {
        in.emplace(source);
    } catch (const IoFailure& failure) {
        if (failure.sys_errno() == ENOENT) return false;
        throw;
    }
    struct stat st {};
    if (::fstat(in->fd(), &st) != 0) ThrowIoFailure(errno, source);
    if (S_ISDIR(st.st_mode)) ThrowIoFailure(EISDIR, source);

    SiblingFile copy(backup_name);
    // The backup may hold what its source's permissions protect.
    if (::fchmod(copy.writer().fd(), st.st_mode & 0777) != 0) ThrowIoFailure(errno, backup_name);
    const auto block = std::make_unique<char[]>(kBlockSize);
    for (;;) {
        const std::size_t n = in->Read(block.get(), kBlockSize);
        if (n == 0) break;
        copy.writer().Write(std::string_view(block.get(), n));
    }
    copy.Finish(durability);
    copy.RenameOnto(backup_name);
    if (durability == Durability::Sync) SyncFolder(backup_name);
    return true;
}

void WriteConverted(const std::string& target, FileFormat format, std::string_view text,
                    Durability durability) {
    const std::string file = ResolveLinks(target);
    struct stat st {};
    const bool exists = ::stat(file.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) ThrowIoFailure(EISDIR, target);

    // Every name of a hard-linked file must see the new text, which only writing in place gives.
    bool in_place = exists && st.st_nlink > 1;
    std::optional<SiblingFile> fresh;
    if (!in_place) {
        try {
            fresh.emplace(file);
        } catch (const IoFailure& failure) {
            const int err = failure.sys_errno();
            if (!CannotCreateBeside(err)) throw CannotCreateFile(target, err);
            in_place = true;
        }
    }

    if (in_place) {
        std::optional<ByteWriter> out;
        try {
            out.emplace(ByteWriter::OpenTruncated(file));
        } catch (const IoFailure& failure) {
            throw CannotCreateFile(target, failure.sys_errno());
        }
        WriteText(*out, format, text);
        if (durability == Durability::Sync) out->Sync();
        out->Close();
        return;
    }

    ByteWriter& out = fresh->writer();
    if (exists) {
        // Keeping the owner needs privileges we usually lack; the group often works on its own.
        // Either may fail without harm. The mode comes after, as a change of owner clears set-id bits.
        if (::fchown(out.fd(), st.st_uid, st.st_gid) != 0) (void)!::fchown(out.fd(), -1, st.st_gid);
        if (::fchmod(out.fd(), st.st_mode & 07777) != 0) ThrowIoFailure(errno, target);
    }
    WriteText(out, format, text);
    fresh->Finish(durability);
    fresh->RenameOnto(file);
    if (durability == Durability::Sync) SyncFolder(file);
}

void SavePipeline(const std::string& target, const std::optional<std::string>& backup_source,
                  FileFormat format, std::string_view text, Durability durability) {
    // A folder in the target's place would get a backup and then refuse the text.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ThrowIoFailure(EISDIR, target);
    if (backup_source) CopyToBackup(*backup_source, target + ".bak", durability);
    WriteConverted(target, format, text, durability);
}

}  // namespace tolvane
