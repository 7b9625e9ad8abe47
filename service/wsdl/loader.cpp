#include "wsdl/loader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "soap/value_text.h"
#include "tavrik/errors.h"
#include "tavrik/open_without_blocking.h"
#include "text/characters.h"

namespace tavrik {
namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

std::string fullPath(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    return absolute.empty() ? path : absolute.string();
}

[[noreturn]] void throwCannotOpen(const std::string& path, int error) {
    throw Error("Cannot open file \"" + fullPath(path) + "\". " + std::strerror(error));
}

[[noreturn]] void throwTooLarge(const std::string& path, size_t cap) {
    throw Error("File \"" + fullPath(path) + "\" larger than the limit of " + std::to_string(cap) + " bytes");
}

// The whole file, at most `cap` bytes of it (0: no cap). Only a regular
// file is read: a FIFO would hold the caller until a writer came, and a
// device may never end; a directory, another kind or an unreadable file
// fails like a missing one.
std::string readLocalFile(const std::string& path, size_t cap) {
    const OpenedFile opened = openWithoutBlocking(path);
    FileDescriptor file(opened.fd);
    if (file.get() < 0) throwCannotOpen(path, errno);
    if (opened.kind == OpenedKind::Directory) throwCannotOpen(path, EISDIR);
    if (opened.kind != OpenedKind::Regular)
        throw Error("Cannot open file \"" + fullPath(path) + "\". Not a regular file");
    std::string bytes;
    struct stat info {};
    if (::fstat(file.get(), &info) == 0 && info.st_size > 0) {
        const auto size = static_cast<size_t>(info.st_size);
        if (cap > 0 && size > cap) throwTooLarge(path, cap);
        bytes.reserve(size);
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got == 0) return bytes;
        if (got < 0) {
            if (errno == EINTR) continue;
            throwCannotOpen(path, errno);
        }
        if (cap > 0 && static_cast<size_t>(got) > cap - bytes.size()) throwTooLarge(path, cap);
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace

bool isHttpLocation(std::string_view location) {
    return startsWithIgnoringCase(location, "http://") || startsWithIgnoringCase(location, "https://");
}

std::string resolveImportLocation(std::string_view importing, std::string_view location) {
    if (isHttpLocation(location)) return std::string(location);
    if (isHttpLocation(importing)) {
        const size_t slash = importing.rfind('/');
        return std::string(importing.substr(0, slash + 1)) + std::string(location);
    }
    const std::filesystem::path path(location);
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored)) return fullPath(std::string(location));
    if (path.has_parent_path()) return std::string(location);
    return (std::filesystem::path(importing).parent_path() / path).string();
}

DescriptionLoader::DescriptionLoader() : client_(defaultHttpSettings()) {}

void DescriptionLoader::useConnectionSettings(const HttpSettings& from) {
    HttpSettings settings = defaultHttpSettings();
    settings.userName = from.userName;
    settings.password = from.password;
    settings.proxy = from.proxy;
    settings.caFile = from.caFile;
    settings.onSent = from.onSent;
    settings.onReceived = from.onReceived;
    settings.deadlineMs = from.deadlineMs;
    settings.maxBodyBytes = from.maxBodyBytes;
    client_ = HttpClient(settings);
}

std::string DescriptionLoader::fetch(std::string_view location) {
    const std::string trimmed(trimControls(location));
    return isHttpLocation(trimmed) ? fetchOverHttp(trimmed) : readLocalFile(trimmed, client_.settings().maxBodyBytes);
}

std::string DescriptionLoader::fetchOverHttp(const std::string& location) {
    const Url url = requireHttpUrl(location);
    // The description is fetched once; its connection is not kept.
    struct CloseAtEnd {
        HttpClient& client;
        ~CloseAtEnd() { client.closeConnection(); }
    } closeAtEnd{client_};

    HttpResponse reply;
    try {
        reply = client_.get(url, {{"Accept", "*/*"}});
    } catch (const TransportFailure& failure) {
        throw Error(transportFailureText(failure.description(), location, "\"\""));
    }
    if (!statusCarriesAnswer(reply.status)) throw Error(statusFailureText(reply, location));
    return std::move(reply.body);
}

}  // namespace tavrik
