#include "description_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "sha256.h"
#include "tavrik/open_without_blocking.h"

namespace {

// The first line of every file; a file of another form is dropped.
constexpr std::string_view kMagic = "tavrik description copy 1\n";

// The copy's head: the validators and the length of the bytes after it.
std::string headOf(const tavrik::DescriptionCopy& copy) {
    return std::string(kMagic) + "etag " + copy.etag + "\nlast-modified " + copy.lastModified + "\nlength " +
           std::to_string(copy.bytes.size()) + "\n\n";
}

// The value of the head's line that starts with `key` and a blank.
std::optional<std::string> headValue(std::string_view head, std::string_view key) {
    const std::string prefix = "\n" + std::string(key) + " ";
    const std::size_t at = head.find(prefix);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t start = at + prefix.size();
    return std::string(head.substr(start, head.find('\n', start) - start));
}

std::optional<tavrik::DescriptionCopy> parseCopy(const std::string& text) {
    if (text.compare(0, kMagic.size(), kMagic) != 0) return std::nullopt;
    const std::size_t headEnd = text.find("\n\n");
    if (headEnd == std::string::npos) return std::nullopt;
    const std::string_view head(text.data() + kMagic.size() - 1, headEnd - kMagic.size() + 2);
    const auto etag = headValue(head, "etag"), lastModified = headValue(head, "last-modified");
    const auto length = headValue(head, "length");
    if (!etag || !lastModified || !length || length->empty() ||
        length->find_first_not_of("0123456789") != std::string::npos || length->size() > 9)
        return std::nullopt;
    const std::size_t bodyStart = headEnd + 2;
    if (text.size() - bodyStart != std::stoul(*length) || (etag->empty() && lastModified->empty())) return std::nullopt;
    return tavrik::DescriptionCopy{text.substr(bodyStart), *etag, *lastModified};
}

// The whole file, read from a descriptor that is the user's own regular
// file, 0600 or stricter, and not too large; nothing for any other.
std::optional<std::string> readPrivateFile(const std::string& path) {
    const tavrik::OpenedFile opened = tavrik::openWithoutBlocking(path, false);
    if (opened.fd < 0) return std::nullopt;
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{opened.fd};
    struct stat info {};
    if (opened.kind != tavrik::OpenedKind::Regular || ::fstat(opened.fd, &info) != 0 || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0 || std::size_t(info.st_size) > kMaxKeptDescription + 4096)
        return std::nullopt;
    std::string text(std::size_t(info.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(opened.fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        got += std::size_t(n);
    }
    return text;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// A folder made 0700 when missing, and then checked to be a folder of the
// user's own (not a link to one) that no one else may enter.
bool privateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
    return (info.st_mode & 077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

}  // namespace

std::string defaultCacheFolder(const std::optional<std::string>& xdgCacheHome, const std::optional<std::string>& home) {
    if (xdgCacheHome && !xdgCacheHome->empty() && xdgCacheHome->front() == '/') return *xdgCacheHome + "/tavrik";
    if (home && !home->empty()) return *home + "/.cache/tavrik";
    return {};
}

DescriptionCache::DescriptionCache(std::string folder) : folder_(std::move(folder)) {}

std::string DescriptionCache::pathOf(const std::string& location) const {
    return folder_ + "/" + sha256Hex(location) + ".wsdl";
}

bool DescriptionCache::ready() {
    if (folder_.empty()) return false;
    // The folders above (~/.cache) are made as the XDG rules ask, 0700.
    for (std::size_t slash = folder_.find('/', 1); slash != std::string::npos; slash = folder_.find('/', slash + 1))
        ::mkdir(folder_.substr(0, slash).c_str(), 0700);
    return privateFolder(folder_);
}

std::optional<tavrik::DescriptionCopy> DescriptionCache::find(const std::string& location) {
    if (folder_.empty()) return std::nullopt;
    const std::string path = pathOf(location);
    const std::optional<std::string> text = readPrivateFile(path);
    if (!text) {
        // A file that is there but cannot be used is dropped; a link is
        // removed, never followed.
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) ::unlink(path.c_str());
        return std::nullopt;
    }
    std::optional<tavrik::DescriptionCopy> copy = parseCopy(*text);
    if (!copy) ::unlink(path.c_str());
    return copy;
}

void DescriptionCache::keep(const std::string& location, const tavrik::DescriptionCopy& copy) {
    if (copy.bytes.size() > kMaxKeptDescription || !ready()) return;
    const auto hasLineBreak = [](const std::string& v) { return v.find_first_of("\r\n") != std::string::npos; };
    if (hasLineBreak(copy.etag) || hasLineBreak(copy.lastModified)) return;
    const std::string path = pathOf(location);
    // Written whole under a name of its own, then put in place at once, so a
    // run that reads at the same time sees the old copy or the new one.
    std::random_device random;
    const std::string temporary = path + ".new-" + std::to_string(random());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool written = writeAll(fd, headOf(copy)) && writeAll(fd, copy.bytes);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) ::unlink(temporary.c_str());
}

void DescriptionCache::drop(const std::string& location) {
    if (!folder_.empty()) ::unlink(pathOf(location).c_str());
}
