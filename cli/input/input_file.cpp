#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>

#include "cli_errors.h"
#include "command.h"

namespace {

constexpr std::size_t kChunk = 64 * 1024;

std::string tooLong(const std::string& name, std::size_t cap) {
    return name + " is longer than " + std::to_string(cap) + " bytes; raise the cap with --max-input BYTES";
}

// Closes the descriptor however the read ends.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle& operator=(FileHandle&&) = delete;
    int fd() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Opened without blocking, so that a FIFO without a writer or a device is
// seen for what it is before anything waits on it; a FIFO is then opened
// again, blocking, through the same descriptor, so a writer that comes later
// is still read.
FileHandle openChecked(const std::string& path) {
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd() < 0) throw LocalError("cannot read " + path + ": " + std::strerror(errno));
    struct stat kind {};
    if (::fstat(file.fd(), &kind) != 0) throw LocalError("cannot read " + path + ": " + std::strerror(errno));
    if (S_ISFIFO(kind.st_mode)) {
        const std::string self = "/proc/self/fd/" + std::to_string(file.fd());
        const int blocking = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
        if (blocking < 0) throw LocalError("cannot read " + path + ": " + std::strerror(errno));
        file.reset(blocking);
    } else if (S_ISREG(kind.st_mode)) {
        ::fcntl(file.fd(), F_SETFL, ::fcntl(file.fd(), F_GETFL) & ~O_NONBLOCK);
    } else {
        throw LocalError(path + " is neither a regular file nor a pipe");
    }
    return file;
}

std::string readDescriptor(int fd, const std::string& path, std::size_t cap) {
    std::string bytes;
    char buffer[kChunk];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw LocalError("cannot read " + path + ": " + std::strerror(errno));
        if (n == 0) return bytes;
        if (bytes.size() + std::size_t(n) > cap) throw LocalError(tooLong(path, cap));
        bytes.append(buffer, std::size_t(n));
    }
}

std::string readStream(std::istream& in, std::size_t cap) {
    std::string bytes;
    char buffer[kChunk];
    while (in) {
        in.read(buffer, sizeof buffer);
        const auto n = std::size_t(in.gcount());
        if (bytes.size() + n > cap) throw LocalError(tooLong("standard input", cap));
        bytes.append(buffer, n);
    }
    if (in.bad()) throw LocalError("cannot read standard input");
    return bytes;
}

}  // namespace

std::size_t maxInputBytes(const ParsedOptions& options) {
    const auto text = options.value("max-input");
    if (!text) return kDefaultMaxInputBytes;
    const std::int64_t value = integerArgument(*text, "--max-input");
    if (value < 1) throw UsageError("--max-input must be at least 1");
    return std::size_t(value);
}

std::string readInputFile(const std::string& path, Io& io, const ParsedOptions& options, std::string_view what) {
    const std::size_t cap = maxInputBytes(options);
    if (path == "-") {
        if (options.has("password-stdin"))
            throw UsageError("standard input cannot hold both the password and " + std::string(what));
        return readStream(io.in, cap);
    }
    const FileHandle file = openChecked(path);
    return readDescriptor(file.fd(), path, cap);
}
