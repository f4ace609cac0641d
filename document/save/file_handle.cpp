/*
 * Wraps the os/ calls a save makes so that each failure becomes an exception naming the file:
 * NotRegularFile where an open found another kind of file, and IoFailure for any other nonzero
 * error. Every open goes through Check, which turns an os error and the type found into one of
 * those exceptions. The SinceOpen pair reuses what a file recorded when it was opened, and asks
 * the file again only when it recorded nothing.
 */
#include "document/save/file_handle.h"

#include <cerrno>

#include "document/failure.h"
#include "document/paths.h"
#include "os/folder.h"

namespace tolvane {

namespace {

// kNotRegularFile is tested before the general nonzero case, so a wrong type raises NotRegularFile
// carrying the type found rather than a plain IoFailure; an error of 0 returns quietly.
void Check(os::Error err, os::FileType found, const std::string& name) {
    if (err == os::kNotRegularFile) throw NotRegularFile(NotRegularFile::When::Saving, name, found);
    if (err != 0) ThrowIoFailure(err, name);
}

}  // namespace

os::File OpenToWrite(const std::string& name) {
    os::File file;
    os::FileType found = os::FileType::Other;
    Check(os::OpenForWrite(name, &file, &found), found, name);
    return file;
}

os::File OpenToRead(const std::string& name) {
    os::FileInfo before;
    // The type is looked up before any open, so a FIFO or device is refused without ever being
    // opened.
    Check(os::InfoOfPath(name, true, &before), before.type, name);
    if (before.type != os::FileType::Regular)
        throw NotRegularFile(NotRegularFile::When::Saving, name, before.type);
    os::File file;
    os::FileType found = os::FileType::Other;
    Check(os::OpenForRead(name, os::Waiting::AfterOpen, &file, &found), found, name);
    // Checked on the open file too: the name may have been given to another file in between.
    const os::FileInfo now = InfoSinceOpen(file, name);
    // Device and inode identify the file, so a mismatch means the opened file is not the one
    // checked; that is raised as EAGAIN, not as a type failure.
    if (now.device != before.device || now.inode != before.inode) ThrowIoFailure(EAGAIN, name);
    return file;
}

os::File OpenToWriteIn(const os::Folder& folder, const std::string& name,
                       const std::string& shown) {
    os::File file;
    os::FileType found = os::FileType::Other;
    Check(folder.OpenForWrite(name, &file, &found), found, shown);
    return file;
}

os::File OpenToReadIn(const os::Folder& folder, const std::string& name, const std::string& shown) {
    os::File file;
    os::FileType found = os::FileType::Other;
    Check(folder.OpenForRead(name, &file, &found), found, shown);
    return file;
}

os::FileInfo InfoOf(const os::File& file, const std::string& name) {
    os::FileInfo info;
    if (const os::Error err = file.Info(&info)) ThrowIoFailure(err, name);
    return info;
}

os::Metadata MetadataOf(const os::File& file, const std::string& name) {
    os::Metadata meta;
    if (const os::Error err = os::ReadMetadata(file, &meta)) ThrowIoFailure(err, name);
    return meta;
}

os::FileInfo InfoSinceOpen(const os::File& file, const std::string& name) {
    const os::FileInfo* opened = file.InfoAtOpen();
    // A file that recorded nothing at its open falls back to a fresh Info call, which may see
    // changes made since then.
    return opened != nullptr ? *opened : InfoOf(file, name);
}

os::Metadata MetadataSinceOpen(const os::File& file, const std::string& name) {
    const os::FileInfo* opened = file.InfoAtOpen();
    if (opened == nullptr) return MetadataOf(file, name);
    os::Metadata meta;
    // The metadata is read against the open-time info, so its info part agrees with InfoSinceOpen
    // rather than coming from a new look.
    if (const os::Error err = os::ReadMetadata(file, *opened, &meta)) ThrowIoFailure(err, name);
    return meta;
}

void WriteAll(os::File& file, const char* data, std::size_t size, const std::string& name) {
    if (const os::Error err = file.WriteAll(data, size)) ThrowIoFailure(err, name);
}

std::size_t ReadSome(os::File& file, char* data, std::size_t size, const std::string& name) {
    std::size_t got = 0;
    if (const os::Error err = file.Read(data, size, &got)) ThrowIoFailure(err, name);
    return got;
}

void SyncFile(os::File& file, const std::string& name) {
    if (const os::Error err = file.Flush()) ThrowIoFailure(err, name);
}

}  // namespace tolvane
