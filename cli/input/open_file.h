// Opening a file the user named without ever waiting on it: the file is
// opened without blocking and its kind checked before anything reads it, so
// a FIFO without a writer or a terminal device is refused, not waited on.
#pragma once

#include <string>

// Closes the descriptor however the read ends.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle& operator=(FileHandle&&) = delete;
    int fd() const { return fd_; }
    void reset(int fd);

private:
    int fd_;
};

enum class FileKinds {
    regular,        // a regular file only
    regularOrPipe,  // also a FIFO the user named on purpose (an input list)
};

// The file opened for reading, blocking again once its kind is known (a
// FIFO through a second, blocking open, so that a writer that comes later is
// still read). Throws LocalError for a file that cannot be opened or is of
// another kind; a missing file gives a handle of -1 when `missingIsNone`.
FileHandle openChecked(const std::string& path, FileKinds kinds, bool missingIsNone = false);
