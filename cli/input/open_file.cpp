/*
 * Opens a file the user named and hands on its descriptor in a FileHandle, which also closes it
 * when a check throws.
 */
#include "open_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli_errors.h"
#include "tavrik/open_without_blocking.h"

FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

void FileHandle::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

FileHandle openChecked(const std::string& path, FileKinds kinds, bool missingIsNone) {
    const auto failed = [&path] { return LocalError("cannot read " + path + ": " + std::strerror(errno)); };
    const tavrik::OpenedFile opened = tavrik::openWithoutBlocking(path);
    FileHandle file(opened.fd);
    if (file.fd() < 0) {
        // errno must still be the one the open left, so nothing that could change it may come
        // between.
        if (missingIsNone && errno == ENOENT) return file;
        throw failed();
    }
    if (opened.kind == tavrik::OpenedKind::Regular) return file;
    if (opened.kind == tavrik::OpenedKind::Fifo && kinds == FileKinds::regularOrPipe) {
        const std::string self = "/proc/self/fd/" + std::to_string(file.fd());
        // Opening through /proc reaches the same FIFO even if the path now names something else;
        // the first descriptor has to stay open until this is done.
        const int blocking = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
        if (blocking < 0) throw failed();
        file.reset(blocking);
        return file;
    }
    if (kinds == FileKinds::regularOrPipe) throw LocalError(path + " is neither a regular file nor a pipe");
    throw LocalError(path + " is not a regular file");
}
