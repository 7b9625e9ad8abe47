/*
 * Reads a whole file into a string once it has proved to be a regular one. The path is opened
 * first and the open descriptor examined, so the file checked is the very one that is read, even
 * if the path is replaced meanwhile.
 */
#include "util/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tavrik::sandbox {

std::string readRegularFile(const std::string& path, const std::string& what) {
    // Opened without blocking, so that a FIFO is refused at once instead of
    // waiting for a writer.
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) throw std::runtime_error("cannot open " + what + " '" + path + "': " + std::strerror(errno));
    struct stat status {};
    const bool statted = ::fstat(file, &status) == 0;
    if (!statted || !S_ISREG(status.st_mode)) {
        ::close(file);
        // Whether fstat worked is asked first, because the mode means nothing when it failed.
        const char* kind = !statted                                             ? "cannot be examined"
                           : S_ISDIR(status.st_mode)                            ? "is a directory"
                           : S_ISFIFO(status.st_mode)                           ? "is a FIFO"
                           : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "is a device"
                                                                                : "is not a regular file";
        throw std::runtime_error(what + " '" + path + "' " + kind + "; give a text file");
    }
    std::string text;
    char buffer[8192];
    ssize_t got = 0;
    while ((got = ::read(file, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    // Kept before close, which may change errno. A read that gives 0 is the end of the file, so an
    // empty file yields an empty string and no error.
    const int readError = got < 0 ? errno : 0;
    ::close(file);
    if (readError) throw std::runtime_error("cannot read " + what + " '" + path + "': " + std::strerror(readError));
    return text;
}

}  // namespace tavrik::sandbox
