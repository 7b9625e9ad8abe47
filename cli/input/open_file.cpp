#include "open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli_errors.h"

FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

void FileHandle::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

FileHandle openChecked(const std::string& path, FileKinds kinds, bool missingIsNone) {
    const auto failed = [&path] { return LocalError("cannot read " + path + ": " + std::strerror(errno)); };
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd() < 0) {
        if (missingIsNone && errno == ENOENT) return file;
        throw failed();
    }
    struct stat kind {};
    if (::fstat(file.fd(), &kind) != 0) throw failed();
    if (S_ISREG(kind.st_mode)) {
        ::fcntl(file.fd(), F_SETFL, ::fcntl(file.fd(), F_GETFL) & ~O_NONBLOCK);
    } else if (S_ISFIFO(kind.st_mode) && kinds == FileKinds::regularOrPipe) {
        const std::string self = "/proc/self/fd/" + std::to_string(file.fd());
        const int blocking = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
        if (blocking < 0) throw failed();
        file.reset(blocking);
    } else if (kinds == FileKinds::regularOrPipe) {
        throw LocalError(path + " is neither a regular file nor a pipe");
    } else {
        throw LocalError(path + " is not a regular file");
    }
    return file;
}
