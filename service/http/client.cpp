#include "http/client.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <exception>
#include <mutex>
#include <utility>

#include "http/curl_failure.h"
#include "tavrik/settings.h"
#include "text/characters.h"

namespace tavrik {
namespace {

// The monotonic clock in the steps of the system's tick (a few
// milliseconds), for the stall and deadline checks. The progress callback
// that reads it runs many times a request, and the coarse clock is much the
// cheaper read; while nothing moves, libcurl looks in only about once a
// second anyway.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<Clock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
    }
};

// A Content-Length larger than this is not trusted for reserving memory up
// front; the body still grows to whatever size arrives, up to the cap.
constexpr size_t maxReserve = size_t(16) << 20;

// A Content-Length value, saturated at the largest size; nothing when it is
// not all digits.
std::optional<size_t> contentLength(std::string_view value) {
    if (value.empty()) return std::nullopt;
    size_t length = 0;
    for (char c : value) {
        if (!isAsciiDigit(c)) return std::nullopt;
        const auto digit = size_t(c - '0');
        length = length > (SIZE_MAX - digit) / 10 ? SIZE_MAX : length * 10 + digit;
    }
    return length;
}

// The code of a status line's usual form, three digits and then a blank or
// the line's end; 0 for any other.
long statusCode(std::string_view rest) {
    if (rest.size() < 3 || !isAsciiDigit(rest[0]) || !isAsciiDigit(rest[1]) || !isAsciiDigit(rest[2])) return 0;
    if (rest.size() > 3 && rest[3] != ' ' && rest[3] != '\r' && rest[3] != '\n') return 0;
    return (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
}

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw Error("The HTTP client library could not be initialised");
    });
}

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A line break inside a header would let a value (say a SOAP action taken
// from a downloaded description) add headers or a second request of its own.
void checkHeader(const std::string& name, const std::string& value) {
    bool valid = !name.empty();
    for (char c : name) valid = valid && isTokenChar(c);
    for (char c : value) valid = valid && c != '\r' && c != '\n' && c != '\0';
    if (!valid) throw Error("Invalid HTTP header '" + name + "'");
}

bool hasHeader(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [n, v] : headers)
        if (equalsIgnoringAsciiCase(n, name)) return true;
    return false;
}

// Drops what a response held: before a request, and at each status line,
// since only the last response of an exchange counts.
void clearResponse(HttpResponse& r) {
    r.status = 0;
    r.statusText.clear();
    r.contentType.reset();
    r.etag.reset();
    r.lastModified.reset();
    r.body.clear();
}

// Whether two addresses come to the same normalized form.
bool sameAddress(const Url& a, const Url& b) {
    return a.port == b.port && a.pathAndQuery == b.pathAndQuery && a.host == b.host && a.scheme == b.scheme;
}

struct HeaderList {
    curl_slist* list = nullptr;
    HeaderList() = default;
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    ~HeaderList() { curl_slist_free_all(list); }
    void append(const std::string& line) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (!grown) throw std::bad_alloc();
        list = grown;
    }
};

// An address as libcurl holds it once parsed.
struct UrlHandle {
    CURLU* handle = curl_url();
    UrlHandle() {
        if (!handle) throw std::bad_alloc();
    }
    UrlHandle(const UrlHandle&) = delete;
    UrlHandle& operator=(const UrlHandle&) = delete;
    ~UrlHandle() { curl_url_cleanup(handle); }
};

}  // namespace

HttpSettings defaultHttpSettings() {
    HttpSettings settings;
    settings.userAgent = settings::userAgent;
    return settings;
}

std::string transportFailureText(std::string_view description, std::string_view address, std::string_view soapAction) {
    return std::string(description) + " - URL:" + std::string(address) + " - SOAPAction:" + std::string(soapAction);
}

std::string statusFailureText(const HttpResponse& response, std::string_view address) {
    return response.statusText + " (" + std::to_string(response.status) + ") - '" + std::string(address) + "'";
}

bool statusCarriesAnswer(long status) { return (status >= 200 && status < 300) || status == 500; }

struct HttpConnection {
    // What an open connection was opened with that another client's
    // request must not inherit: a login (a scheme such as NTLM
    // authenticates the connection itself), the route, the certificates
    // its TLS session was checked against.
    struct Key {
        std::string userName, password, proxy, caFile;
        bool operator==(const Key&) const = default;
    };

    CURL* curl = nullptr;
    Key key;
    // The client whose settings the handle holds; null when none does.
    HttpClient::Impl* owner = nullptr;
    // The scheme, host and port of the handle's last request.
    std::string scheme, host;
    int port = 0;

    bool sameServer(const Url& url) const { return port == url.port && host == url.host && scheme == url.scheme; }

    HttpConnection() = default;
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;
    ~HttpConnection() { close(); }

    void close() noexcept {
        if (curl) curl_easy_cleanup(curl);
        curl = nullptr;
        owner = nullptr;
        scheme.clear();
        host.clear();
        port = 0;
    }
};

std::shared_ptr<HttpConnection> newHttpConnection() { return std::make_shared<HttpConnection>(); }

struct HttpClient::Impl {
    enum class Method { Get, Post };

    // What one request collects while libcurl runs it; begun afresh for each.
    struct Exchange {
        HttpResponse* response = nullptr;
        std::exception_ptr callbackError;
        // libcurl's text for the failure; registered once, so it stays in place.
        char errorBuffer[CURL_ERROR_SIZE] = {};
        Clock::time_point started;
        curl_off_t lastMoved = -1;
        Clock::time_point lastMoveTime;
        int attempts = 0;
        bool statusSeen = false;
        ClientStop stop = ClientStop::None;
        // Tracing: the body being sent, and the response head read so far.
        std::string_view sentBody;
        std::string receivedHead;

        // Reset in place: the error buffer only needs its first character
        // cleared, and the head keeps its capacity.
        void begin(HttpResponse& into, std::string_view body) {
            response = &into;
            callbackError = nullptr;
            errorBuffer[0] = '\0';
            started = lastMoveTime = Clock::now();
            lastMoved = -1;
            attempts = 0;
            statusSeen = false;
            stop = ClientStop::None;
            sentBody = body;
            receivedHead.clear();
        }

        // The first reason to end the transfer is the one reported.
        void stopFor(ClientStop reason) {
            if (stop == ClientStop::None) stop = reason;
        }
    };

    HttpSettings settings;
    std::shared_ptr<HttpConnection> connection;

    // What the handle was last configured with, so that consecutive requests
    // of the same kind only set what changed; valid while this client owns
    // the connection.
    std::optional<Url> configuredUrl;
    UrlHandle address;
    HeaderList headerList;
    HttpHeaders configuredHeaders;
    std::optional<Method> configuredMethod;
    std::string_view configuredBody;

    Exchange exchange;

    Impl(HttpSettings s, std::shared_ptr<HttpConnection> shared)
            : settings(std::move(s)), connection(shared ? std::move(shared) : newHttpConnection()) {
        initialiseCurlOnce();
    }
    ~Impl() {
        // A connection that others keep stays open for them, without the
        // settings that point into this client.
        if (connection->owner != this) return;
        if (connection.use_count() > 1) {
            curl_easy_reset(connection->curl);
            connection->owner = nullptr;
        } else {
            connection->close();
        }
    }

    void forgetConfiguration() noexcept {
        configuredUrl.reset();
        configuredMethod.reset();
        configuredBody = {};
    }

    void close() noexcept {
        connection->close();
        forgetConfiguration();
    }

    template <typename T> void set(CURLoption option, T value) {
        const CURLcode rc = curl_easy_setopt(connection->curl, option, value);
        if (rc != CURLE_OK) throw Error(std::string("The HTTP client rejected a setting: ") + curl_easy_strerror(rc));
    }

    // Takes the connection over with the options that hold for every
    // request of this client; one opened with another login, route or trust
    // is closed first.
    void open() {
        HttpConnection& c = *connection;
        if (c.curl && c.owner == this) return;
        HttpConnection::Key key{settings.userName, settings.password, settings.proxy, settings.caFile};
        if (c.curl && !(c.key == key)) c.close();
        if (c.curl) {
            curl_easy_reset(c.curl);
        } else {
            c.curl = curl_easy_init();
            if (!c.curl) throw Error("The HTTP client could not be created");
            c.key = std::move(key);
        }
        c.owner = this;
        forgetConfiguration();
        try {
            set(CURLOPT_NOSIGNAL, 1L);
            set(CURLOPT_ERRORBUFFER, exchange.errorBuffer);
            set(CURLOPT_PROTOCOLS_STR, "http,https");
            set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
            set(CURLOPT_FOLLOWLOCATION, 0L);
            set(CURLOPT_TCP_NODELAY, 1L);
            set(CURLOPT_MAXCONNECTS, 1L);
            set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
            set(CURLOPT_SSL_VERIFYPEER, 1L);
            set(CURLOPT_SSL_VERIFYHOST, 2L);
            if (!settings.caFile.empty()) set(CURLOPT_CAINFO, settings.caFile.c_str());
            // Also in the header list, where it goes to the server; this
            // copy is what a proxy is told when a tunnel is opened.
            if (!settings.userAgent.empty()) set(CURLOPT_USERAGENT, settings.userAgent.c_str());
            if (!settings.proxy.empty()) set(CURLOPT_PROXY, settings.proxy.c_str());
            if (!settings.userName.empty() || !settings.password.empty()) {
                set(CURLOPT_USERNAME, settings.userName.c_str());
                set(CURLOPT_PASSWORD, settings.password.c_str());
                // Probe first, then answer the server's challenge with the
                // strongest scheme it offers: nothing is sent unasked.
                set(CURLOPT_HTTPAUTH, long(CURLAUTH_ANY));
            }
            if (settings.connectTimeoutMs > 0) set(CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
            set(CURLOPT_WRITEFUNCTION, &Impl::onBody);
            set(CURLOPT_WRITEDATA, this);
            set(CURLOPT_HEADERFUNCTION, &Impl::onHeader);
            set(CURLOPT_HEADERDATA, this);
            set(CURLOPT_SSL_CTX_FUNCTION, &Impl::onTlsContext);
            set(CURLOPT_SSL_CTX_DATA, this);
            set(CURLOPT_PREREQFUNCTION, &Impl::onSend);
            set(CURLOPT_PREREQDATA, this);
            if (settings.onSent || settings.onReceived) {
                set(CURLOPT_DEBUGFUNCTION, &Impl::onDebug);
                set(CURLOPT_DEBUGDATA, this);
                set(CURLOPT_VERBOSE, 1L);
            }
            if (settings.stallTimeoutMs > 0 || settings.deadlineMs > 0) {
                set(CURLOPT_NOPROGRESS, 0L);
                set(CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
                set(CURLOPT_XFERINFODATA, this);
            }
        } catch (...) {
            close();
            throw;
        }
    }

    void configureHeaders(Method method, const HttpHeaders& headers) {
        if (configuredMethod == method && configuredHeaders == headers) return;
        for (const auto& [name, value] : headers) checkHeader(name, value);
        HeaderList fresh;
        // Given as a header, libcurl does not write the line out anew for
        // each request; it goes where libcurl would put it, after Host.
        if (!settings.userAgent.empty() && !hasHeader(headers, "User-Agent")) {
            checkHeader("User-Agent", settings.userAgent);
            fresh.append("User-Agent: " + settings.userAgent);
        }
        for (const auto& [name, value] : headers) fresh.append(value.empty() ? name + ";" : name + ": " + value);
        // Headers libcurl would add on its own; an empty value removes them.
        if (!hasHeader(headers, "Accept")) fresh.append("Accept:");
        if (!hasHeader(headers, "Expect")) fresh.append("Expect:");
        if (method == Method::Post && !hasHeader(headers, "Content-Type")) fresh.append("Content-Type:");
        set(CURLOPT_HTTPHEADER, fresh.list);
        std::swap(headerList.list, fresh.list);
        configuredHeaders = headers;
        configuredMethod = method;
    }

    void configureRequest(Method method, const Url& url, const HttpHeaders& headers, std::string_view body) {
        configureHeaders(method, headers);
        // Compared by its parts: writing the address out anew would cost more
        // than the rest of setting up a repeated request. libcurl parses an
        // address given as text again for every request; one handed over
        // parsed it only copies. Its path goes out as written, dot segments
        // and all.
        if (!configuredUrl || !sameAddress(*configuredUrl, url)) {
            const CURLUcode rc =
                curl_url_set(address.handle, CURLUPART_URL, url.normalized().c_str(), CURLU_PATH_AS_IS);
            if (rc != CURLUE_OK)
                throw Error(std::string("The HTTP client rejected the address: ") + curl_url_strerror(rc));
            set(CURLOPT_CURLU, address.handle);
            configuredUrl = url;
        }
        // libcurl keeps the body's address, not a copy: the same bytes in
        // the same place need no setting again.
        if (method == Method::Post) {
            const char* bytes = body.empty() ? "" : body.data();
            if (configuredBody.data() == bytes && configuredBody.size() == body.size()) return;
            set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
            set(CURLOPT_POSTFIELDS, bytes);
            configuredBody = std::string_view(bytes, body.size());
        } else {
            set(CURLOPT_HTTPGET, 1L);
            configuredBody = {};
        }
    }

    void perform(Method method, const Url& url, const HttpHeaders& headers, std::string_view body,
                 HttpResponse& result) {
        // The handle keeps one connection. When a request goes to another
        // server (a call after a description fetched elsewhere), libcurl
        // must drop one of the two, and when both were used within the same
        // millisecond it may drop the new one, so that the next request
        // connects again. The connection to the other server is of no use
        // to this one: it is closed first.
        if (connection->curl && !connection->sameServer(url)) close();
        open();
        if (!connection->sameServer(url)) {
            connection->scheme = url.scheme;
            connection->host = url.host;
            connection->port = url.port;
        }
        configureRequest(method, url, headers, body);
        clearResponse(result);
        exchange.begin(result, body);
        const CURLcode rc = curl_easy_perform(connection->curl);
        exchange.response = nullptr;
        traceReceived(result);

        if (exchange.callbackError) {
            close();
            std::rethrow_exception(exchange.callbackError);
        }
        if (rc != CURLE_OK) {
            TransportFailure failure = transportFailureOf(rc, exchange.stop, settings, exchange.errorBuffer);
            close();
            throw failure;
        }
        // The status line was read for its code; one of another form is
        // left to libcurl's reading.
        if (result.status <= 0) curl_easy_getinfo(connection->curl, CURLINFO_RESPONSE_CODE, &result.status);
    }

    // libcurl sends a request again on a fresh connection when a reused one
    // dies before any byte of the response arrives. The server may already
    // have acted on it (sent the messages), so that is a failure here; a
    // second send after a response (an authentication challenge) is not.
    static int onSend(void* user, char*, char*, int, int) {
        Exchange& x = static_cast<Impl*>(user)->exchange;
        if (x.stop == ClientStop::ClientCertificateRequested) return CURL_PREREQFUNC_ABORT;
        if (++x.attempts > 1 && !x.statusSeen) {
            x.stopFor(ClientStop::ResendRefused);
            return CURL_PREREQFUNC_ABORT;
        }
        x.statusSeen = false;
        return CURL_PREREQFUNC_OK;
    }

    // A server that asks for a client certificate gets none, and the
    // exchange fails even when the server would carry on without one. The
    // TLS context is told the connection, which outlives it, rather than the
    // client that opened it: another client may be the one using it then.
    static int tlsIndex() {
        static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        return index;
    }

    static int onClientCertificateRequest(SSL* ssl, X509**, EVP_PKEY**) {
        auto* connection = static_cast<HttpConnection*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), tlsIndex()));
        if (connection && connection->owner)
            connection->owner->exchange.stopFor(ClientStop::ClientCertificateRequested);
        return 0;
    }

    static CURLcode onTlsContext(CURL*, void* context, void* user) {
        auto* ctx = static_cast<SSL_CTX*>(context);
        HttpConnection* connection = static_cast<Impl*>(user)->connection.get();
        if (tlsIndex() < 0 || SSL_CTX_set_ex_data(ctx, tlsIndex(), connection) != 1) return CURLE_SSL_CONNECT_ERROR;
        SSL_CTX_set_client_cert_cb(ctx, &Impl::onClientCertificateRequest);
        return CURLE_OK;
    }

    // libcurl's view of the wire: each request head as written and each
    // response head line as read. Only called while tracing.
    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
        auto* self = static_cast<Impl*>(user);
        Exchange& x = self->exchange;
        const std::string_view bytes(data, size);
        try {
            if (type == CURLINFO_HEADER_OUT) {
                if (self->settings.onSent) self->settings.onSent(bytes, x.sentBody);
            } else if (type == CURLINFO_HEADER_IN) {
                // An interim or challenged response came before this one.
                if (bytes.substr(0, 5) == "HTTP/" && x.response) self->traceReceived(*x.response);
                x.receivedHead.append(bytes);
            }
        } catch (...) {
            if (!x.callbackError) x.callbackError = std::current_exception();
        }
        return 0;
    }

    void traceReceived(const HttpResponse& received) {
        if (exchange.receivedHead.empty()) return;
        const std::string head = std::exchange(exchange.receivedHead, std::string());
        if (!settings.onReceived) return;
        try {
            settings.onReceived(head, received.body);
        } catch (...) {
            if (!exchange.callbackError) exchange.callbackError = std::current_exception();
        }
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        Exchange& x = self->exchange;
        const size_t cap = self->settings.maxBodyBytes;
        // Ends the transfer here: the rest of an oversized body is never read.
        if (cap > 0 && size * count > cap - std::min(cap, x.response->body.size())) {
            x.stopFor(ClientStop::BodyTooLarge);
            return 0;
        }
        try {
            x.response->body.append(data, size * count);
            return size * count;
        } catch (...) {
            x.callbackError = std::current_exception();
            return 0;
        }
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        try {
            return self->readHeaderLine(std::string_view(data, size * count)) ? size * count : 0;
        } catch (...) {
            self->exchange.callbackError = std::current_exception();
            return 0;
        }
    }

    // False when the header ends the transfer.
    bool readHeaderLine(std::string_view line) {
        HttpResponse& r = *exchange.response;
        if (line.substr(0, 5) == "HTTP/") {
            // A new status line: an interim (1xx) or challenged (401)
            // response came before, and only the last one counts.
            exchange.statusSeen = true;
            clearResponse(r);
            const size_t codeStart = line.find(' ');
            if (codeStart != std::string_view::npos) {
                r.status = statusCode(line.substr(codeStart + 1));
                const size_t reasonStart = line.find(' ', codeStart + 1);
                if (reasonStart != std::string_view::npos)
                    r.statusText.assign(trimBlanks(line.substr(reasonStart + 1)));
            }
            return true;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) return true;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trimBlanks(line.substr(colon + 1));
        if (equalsIgnoringAsciiCase(name, "Content-Type")) {
            r.contentType.emplace(value);
        } else if (equalsIgnoringAsciiCase(name, "ETag")) {
            r.etag.emplace(value);
        } else if (equalsIgnoringAsciiCase(name, "Last-Modified")) {
            r.lastModified.emplace(value);
        } else if (equalsIgnoringAsciiCase(name, "Content-Length")) {
            const std::optional<size_t> length = contentLength(value);
            // A body announced over the cap is refused before any of it is read.
            if (length && settings.maxBodyBytes > 0 && *length > settings.maxBodyBytes) {
                exchange.stopFor(ClientStop::BodyTooLarge);
                return false;
            }
            if (length && *length <= maxReserve) r.body.reserve(*length);
        }
        return true;
    }

    static int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
        auto* self = static_cast<Impl*>(user);
        Exchange& x = self->exchange;
        const curl_off_t moved = downloaded + uploaded;
        const auto now = Clock::now();
        if (moved != x.lastMoved) {
            x.lastMoved = moved;
            x.lastMoveTime = now;
        }
        // libcurl may look in only once a second: of the limits found past,
        // the one that ran out first is reported.
        const auto endOf = [](Clock::time_point from, long limitMs) {
            return limitMs > 0 ? from + std::chrono::milliseconds(limitMs) : Clock::time_point::max();
        };
        const auto stallEnds = endOf(x.lastMoveTime, self->settings.stallTimeoutMs);
        const auto deadlineEnds = endOf(x.started, self->settings.deadlineMs);
        if (now < std::min(stallEnds, deadlineEnds)) return 0;
        x.stopFor(stallEnds <= deadlineEnds ? ClientStop::Stalled : ClientStop::DeadlinePassed);
        return 1;
    }
};

HttpClient::HttpClient(HttpSettings settings, std::shared_ptr<HttpConnection> connection)
        : impl_(std::make_unique<Impl>(std::move(settings), std::move(connection))) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

HttpResponse HttpClient::post(const Url& url, const HttpHeaders& headers, std::string_view body) {
    HttpResponse response;
    impl_->perform(Impl::Method::Post, url, headers, body, response);
    return response;
}

void HttpClient::post(const Url& url, const HttpHeaders& headers, std::string_view body, HttpResponse& into) {
    impl_->perform(Impl::Method::Post, url, headers, body, into);
}

HttpResponse HttpClient::get(const Url& url, const HttpHeaders& headers) {
    HttpResponse response;
    impl_->perform(Impl::Method::Get, url, headers, {}, response);
    return response;
}

void HttpClient::closeConnection() { impl_->close(); }

const HttpSettings& HttpClient::settings() const noexcept { return impl_->settings; }

}  // namespace tavrik
