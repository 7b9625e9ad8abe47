/*
 * Turns a location into bytes, either from a regular local file or through an HTTP GET, and raises
 * Error when neither gives a document. The public fetch trims the location, picks the path, and
 * reports to the hook on success and on Error alike. Over HTTP, a copy from the store is offered
 * to the server for confirmation, and the answer decides whether that copy is used, replaced or
 * dropped. The settings methods here store their part and rebuild client_ from all of them, so
 * they can be called in any order between fetches.
 */
#include "wsdl/loader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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
    // The source is left at -1, which the destructor skips, so one descriptor is closed by one
    // owner.
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // After the swap the descriptor held before belongs to `other` and is closed when that goes.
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
    // A failed lookup gives an empty path; the error text then shows the path as it was passed.
    return absolute.empty() ? path : absolute.string();
}

// The error number comes by value, so calls made by fullPath cannot change it before strerror
// reads it.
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
    // The size is only a hint: it refuses a large file before any read and saves regrowth. When
    // fstat fails or gives 0, the loop still reads to the end and enforces the cap.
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
            // A signal interrupted the read before any data came, so it is simply repeated.
            if (errno == EINTR) continue;
            throwCannotOpen(path, errno);
        }
        // The bytes held never exceed the cap, so the subtraction cannot wrap. With a cap of
        // 100000 and 65536 bytes held, 34464 more are accepted and 34465 throw; a file of exactly
        // the cap passes.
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
    // A relative path is tested against the working directory first, so a file there wins over one
    // of the same name beside the importer.
    if (std::filesystem::is_regular_file(path, ignored)) return fullPath(std::string(location));
    if (path.has_parent_path()) return std::string(location);
    // With "/srv/a/main.wsdl" importing "b.wsdl", where the working directory has no such file,
    // this gives "/srv/a/b.wsdl".
    return (std::filesystem::path(importing).parent_path() / path).string();
}

DescriptionLoader::DescriptionLoader() : client_(defaultHttpSettings()) {}

void DescriptionLoader::useConnectionSettings(const HttpSettings& from) {
    connection_ = from;
    rebuildClient();
}

void DescriptionLoader::useFetchHook(std::function<void(const DescriptionFetch&)> hook, bool wireHooksToo) {
    hook_ = std::move(hook);
    wireHooksToo_ = wireHooksToo;
    rebuildClient();
}

void DescriptionLoader::useConnection(std::shared_ptr<HttpConnection> connection) {
    sharedConnection_ = std::move(connection);
    rebuildClient();
}

void DescriptionLoader::rebuildClient() {
    // Starts from the defaults so that a setting not copied below stays at its default, whatever
    // connection_ holds.
    HttpSettings settings = defaultHttpSettings();
    settings.userName = connection_.userName;
    settings.password = connection_.password;
    settings.proxy = connection_.proxy;
    settings.caFile = connection_.caFile;
    if (!hook_ || wireHooksToo_) {
        settings.onSent = connection_.onSent;
        settings.onReceived = connection_.onReceived;
    }
    settings.deadlineMs = connection_.deadlineMs;
    settings.connectTimeoutMs = connection_.connectTimeoutMs;
    settings.maxBodyBytes = connection_.maxBodyBytes;
    client_ = HttpClient(settings, sharedConnection_);
}

DescriptionStore* DescriptionLoader::usableStore() const {
    // What a server gives only after a login is not written where the next
    // run, or another program, would find it without one.
    const HttpSettings& s = client_.settings();
    // Either a user name or a password alone is enough to withhold the store, from lookups, writes
    // and drops alike.
    return s.userName.empty() && s.password.empty() ? store_ : nullptr;
}

void DescriptionLoader::drop(std::string_view location) {
    const std::string trimmed(trimControls(location));
    // Trimmed as in fetch, so that the key is the one the copy was kept under. Local files are
    // never stored.
    if (DescriptionStore* store = usableStore(); store && isHttpLocation(trimmed)) store->drop(trimmed);
}

std::string DescriptionLoader::fetch(std::string_view location, bool fresh) {
    const std::string trimmed(trimControls(location));
    // Cleared before anything can throw, so a failed fetch does not leave the answer of the one
    // before it.
    lastFromCache_ = false;
    DescriptionFetch report;
    report.location = trimmed;
    const auto started = std::chrono::steady_clock::now();
    const auto tell = [&] {
        report.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        if (hook_) hook_(report);
    };
    try {
        // fetchOverHttp fills the report as it goes, so a status received before a failure still
        // reaches the hook.
        std::string bytes = isHttpLocation(trimmed) ? fetchOverHttp(trimmed, fresh, report)
                                                    : readLocalFile(trimmed, client_.settings().maxBodyBytes);
        report.bytes = bytes.size();
        tell();
        return bytes;
    } catch (const Error& failure) {
        report.failure = failure.what();
        tell();
        throw;
    }
}

std::string DescriptionLoader::fetchOverHttp(const std::string& location, bool fresh, DescriptionFetch& report) {
    const Url url = requireHttpUrl(location);
    // The description is fetched once: its connection is kept only when the
    // calls share it.
    struct CloseAtEnd {
        // A destructor does the closing so that it happens on each return and each throw below.
        HttpClient& client;
        bool shared;
        ~CloseAtEnd() {
            if (!shared) client.closeConnection();
        }
    } closeAtEnd{client_, sharedConnection_ != nullptr};

    DescriptionStore* store = usableStore();
    std::optional<DescriptionCopy> kept;
    // With `fresh`, nothing is looked up, so no conditional header is sent and the server is asked
    // for the whole document.
    if (store && !fresh) kept = store->find(location);
    HttpHeaders headers{{"Accept", "*/*"}};
    if (kept && !kept->etag.empty()) headers.emplace_back("If-None-Match", kept->etag);
    if (kept && !kept->lastModified.empty()) headers.emplace_back("If-Modified-Since", kept->lastModified);

    HttpResponse reply;
    try {
        reply = client_.get(url, headers);
    } catch (const TransportFailure& failure) {
        // The Error thrown next carries only text, so the number is saved in the report first.
        report.failureNumber = failure.number();
        throw Error(transportFailureText(failure.description(), location, "\"\""));
    }
    report.status = reply.status;
    report.statusText = reply.statusText;
    // A 304 has no document of its own, so it counts only when a copy was offered; otherwise it
    // goes on to the status check.
    if (reply.status == 304 && kept) {
        lastFromCache_ = report.fromCache = true;
        return std::move(kept->bytes);
    }
    if (!statusCarriesAnswer(reply.status)) {
        // A refusing status removes the copy, while a transport failure above leaves it for a
        // later try.
        if (store) store->drop(location);
        throw Error(statusFailureText(reply, location));
    }
    // An accepted reply that cannot be kept, such as a 200 with neither an ETag nor a
    // Last-Modified, still shows the offered copy to be out of date, so that copy is dropped.
    if (store) {
        // Only a document the server gave as such, and can be asked about
        // again, is kept.
        if (reply.status < 300 && (reply.etag || reply.lastModified))
            store->keep(location, {reply.body, reply.etag.value_or(""), reply.lastModified.value_or("")});
        else if (kept)
            store->drop(location);
    }
    return std::move(reply.body);
}

}  // namespace tavrik
