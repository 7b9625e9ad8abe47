/*
 * Reads a whole input into one string, from a descriptor or from the standard input stream, and
 * stops with an error as soon as the cap is passed. readInputFile settles the cap first, so a bad
 * --max-input is reported before anything is opened or read.
 */
#include "input_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>

#include "cli_errors.h"
#include "command.h"
#include "open_file.h"
#include "text_lines.h"

namespace {

constexpr std::size_t kChunk = 64 * 1024;

std::string tooLong(const std::string& name, std::size_t cap) {
    return name + " is longer than " + counted(cap, "byte", "bytes") + "; raise the cap with --max-input BYTES";
}

std::string readDescriptor(int fd, const std::string& path, std::size_t cap) {
    std::string bytes;
    char buffer[kChunk];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal that arrives before any byte was read is no failure; the read is made again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw LocalError("cannot read " + path + ": " + std::strerror(errno));
        if (n == 0) return bytes;
        // Tested before the bytes are added, so the string cannot outgrow the cap; an input of
        // exactly cap bytes passes.
        if (bytes.size() + std::size_t(n) > cap) throw LocalError(tooLong(path, cap));
        bytes.append(buffer, std::size_t(n));
    }
}

std::string readStream(std::istream& in, std::size_t cap) {
    std::string bytes;
    char buffer[kChunk];
    // A read that meets the end sets the fail state, yet gcount still counts its bytes, so they
    // are added before the loop ends.
    while (in) {
        in.read(buffer, sizeof buffer);
        const auto n = std::size_t(in.gcount());
        if (bytes.size() + n > cap) throw LocalError(tooLong("standard input", cap));
        bytes.append(buffer, n);
    }
    // Only bad() means a read error here; the fail state is also set at the ordinary end.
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
    const FileHandle file = openChecked(path, FileKinds::regularOrPipe);
    return readDescriptor(file.fd(), path, cap);
}
