#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

// A read that fails part of the way through a file, which no outside mechanism makes on demand.
namespace tolvane::testing {

// While one lives, reads of `file` (whichever name or link it is opened by) end at byte `offset`
// of it and the next read there fails with `err`; every other file reads as usual.
class ReadFault {
public:
    ReadFault(const std::string& file, off_t offset, int err);
    ~ReadFault();
    ReadFault(const ReadFault&) = delete;
    ReadFault& operator=(const ReadFault&) = delete;

    // Reads that were made to fail so far.
    int failures() const { return failures_; }

    // For the interposed read(): how many of `count` bytes a read of `fd` may take, or -1 with
    // errno set when it fails.
    ssize_t Allow(int fd, size_t count);

private:
    dev_t device_ = 0;
    ino_t inode_ = 0;
    off_t offset_;
    int err_;
    int failures_ = 0;
    ReadFault* previous_;
};

// While one lives, the first read of `file` (as ReadFault knows it) from byte `offset` on runs
// `action` before it reads: another program changing the file while it is being read.
class ReadHook {
public:
    ReadHook(const std::string& file, off_t offset, std::function<void()> action);
    ~ReadHook();
    ReadHook(const ReadHook&) = delete;
    ReadHook& operator=(const ReadHook&) = delete;

    bool ran() const { return ran_; }
    // For the interposed read().
    void Before(int fd);

private:
    dev_t device_ = 0;
    ino_t inode_ = 0;
    off_t offset_;
    std::function<void()> action_;
    bool ran_ = false;
    ReadHook* previous_;
};

}  // namespace tolvane::testing
