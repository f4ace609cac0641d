#pragma once

// Internal to os/: the descriptors behind the handles, for the POSIX implementation files.
#include <sys/stat.h>

#include "os/file.h"
#include "os/folder.h"

namespace tolvane::os {

struct Native {
    static int Fd(const File& file) { return static_cast<int>(file.handle_); }
    static int Fd(const Folder& folder) { return static_cast<int>(folder.handle_); }
    static void Adopt(File& file, int fd) { file = File(), file.handle_ = fd; }
    static void Adopt(Folder& folder, int fd) { folder = Folder(), folder.handle_ = fd; }
    static void Opened(File& file, const FileInfo& info) {
        file.info_at_open_ = info, file.at_open_ = true;
    }
    static void Made(File& file, const FileInfo& info) { Opened(file, info), file.made_ = true; }
    // What `file` was made with, where this opening made it and said so; null otherwise.
    static const FileInfo* MadeWith(const File& file) {
        return file.made_ ? file.InfoAtOpen() : nullptr;
    }
    // O_NONBLOCK comes off the descriptor opened with the status flags `flags` once a read or a
    // write would wait: the flags are those, so they need not be asked for first.
    static void BlockingLater(File& file, int flags) { file.blocking_flags_ = flags; }
    // Takes it off now; false where there was nothing to take off or it could not be.
    static bool MakeBlocking(File& file);
};

FileInfo InfoFromStat(const struct stat& st);

// The opens and the link reading of file.h relative to the folder `at` (AT_FDCWD: by name);
// `extra` O_NOFOLLOW makes a link in the last part kNotRegularFile, found as a link.
Error OpenForReadAt(int at, const std::string& name, int extra, Waiting waiting, File* file,
                    FileType* found);
// `looked`, where given, is what a look at `name` found just now: none is made again.
Error OpenForWriteAt(int at, const std::string& name, File* file, FileType* found,
                     const FileInfo* looked = nullptr);
Error OpenForReadWriteAt(int at, const std::string& name, File* file);
Error ReadLinkAt(int at, const std::string& name, std::string* target);

// The one read and write loops: interruptions are retried, and with `wait` a descriptor handed to
// us non-blocking is waited for (poll) instead of failing with EAGAIN.
Error ReadRetrying(int fd, char* data, std::size_t size, std::size_t* got, bool wait);
// `written`, where given, gets how much was written before a failure.
Error WriteRetrying(int fd, const char* data, std::size_t size, bool wait,
                    std::size_t* written = nullptr);

}  // namespace tolvane::os
