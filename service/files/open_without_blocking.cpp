/*
 * Opens a path for reading without waiting for a FIFO's writer, and sorts what was opened by kind.
 */
#include "tavrik/open_without_blocking.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tavrik {

OpenedFile openWithoutBlocking(const std::string& path, bool followLinks) {
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW);
    OpenedFile opened;
    opened.fd = ::open(path.c_str(), flags);
    if (opened.fd < 0) return opened;
    struct stat info {};
    // Asked of the descriptor, not the path, so the kind holds even if the path is replaced
    // meanwhile.
    if (::fstat(opened.fd, &info) != 0) {
        // close may overwrite errno, which still has to tell why fstat failed.
        const int error = errno;
        ::close(opened.fd);
        errno = error;
        return OpenedFile{};
    }
    if (S_ISREG(info.st_mode)) {
        // Only regular files return to blocking mode; a FIFO's descriptor stays non-blocking.
        opened.kind = OpenedKind::Regular;
        ::fcntl(opened.fd, F_SETFL, ::fcntl(opened.fd, F_GETFL) & ~O_NONBLOCK);
    } else if (S_ISDIR(info.st_mode)) {
        opened.kind = OpenedKind::Directory;
    } else if (S_ISFIFO(info.st_mode)) {
        opened.kind = OpenedKind::Fifo;
    }
    return opened;
}

}  // namespace tavrik
