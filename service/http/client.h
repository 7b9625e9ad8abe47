// One HTTP/1.1 client that keeps its connection open between requests.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/transport_failure.h"
#include "http/url.h"

namespace tavrik {

struct HttpSettings {
    std::string userAgent;
    // Offered only when the server asks for them (401), never sent unasked.
    std::string userName, password;
    // Empty: the system's proxy configuration (the usual *_proxy variables).
    std::string proxy;
    // The client's own limits, so that a server that never answers, or
    // answers without end, cannot hold the caller for ever; 0 means no limit.
    long connectTimeoutMs = 30000;
    // The transfer fails when no byte has moved either way for this long.
    long stallTimeoutMs = 60000;
    // The whole exchange, from the connection attempt to the last byte of
    // the response, must end within this however slowly bytes keep coming.
    // Five minutes: many times what reading even a 1,000,000-message inbox
    // from a nearby server takes, so that only an answer without end meets it.
    long deadlineMs = 300000;
    // The most bytes of one response body that are read: a body announced
    // longer is refused at once, and one that grows past it is cut off.
    // 512 MiB: the largest 10,000,000-item array answer (delivery states
    // with the longest literal) is 530 MB.
    size_t maxBodyBytes = size_t(512) << 20;
    // Extra certificates to trust (PEM file), for tests; empty: the system's
    // trust store only.
    std::string caFile;
    // Tracing: the request head as written with the body, and the response
    // head as read with the body; empty: not traced.
    std::function<void(std::string_view head, std::string_view body)> onSent, onReceived;
};

// The settings the program's clients start from: the client's own time
// limits and the configured user agent.
HttpSettings defaultHttpSettings();

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
    long status = 0;
    std::string statusText;                  // the reason phrase of the status line
    std::optional<std::string> contentType;  // the header's value as received
    // The validators of the body, for a copy kept and asked about again.
    std::optional<std::string> etag, lastModified;
    std::string body;
};

// The texts of a failed exchange, shared by the calls and the description
// fetch: "%s - URL:%s - SOAPAction:%s" for a failure before a status arrived,
// and "%s (%d) - '%s'" for a status that ends it.
std::string transportFailureText(std::string_view description, std::string_view address, std::string_view soapAction);
std::string statusFailureText(const HttpResponse& response, std::string_view address);

// Whether a status brings a body to read, for the calls and the description
// fetch alike: a success (200 to 299), or 500, whose body carries a SOAP
// fault. Any other status ends the exchange with statusFailureText.
bool statusCarriesAnswer(long status);

// A connection that clients take turns on: one libcurl handle, and with it
// the open connection, the TLS sessions and the DNS answers it keeps, so
// that a description fetched just before a call hands its connection to the
// call. A client that takes it over puts its own settings on it first; one
// whose credentials, proxy or trusted certificates differ from those the
// connection was opened with closes it and opens another, so a connection is
// never used with a login or a route it was not opened for. For clients on
// one thread only.
struct HttpConnection;
std::shared_ptr<HttpConnection> newHttpConnection();

class HttpClient {
public:
    // `connection`: the one shared with other clients; null: one of its own.
    explicit HttpClient(HttpSettings settings = {}, std::shared_ptr<HttpConnection> connection = nullptr);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;

    // Sends the request line, Host, User-Agent and Content-Length, then the
    // given headers in their order, and nothing else. Redirections are not
    // followed, no cookies are kept, and a request that got no answer is not
    // sent again on a new connection. Throws TransportFailure when no whole
    // response arrives (and closes the connection), tavrik::Error for a header
    // that would break the request's framing.
    HttpResponse post(const Url& url, const HttpHeaders& headers, std::string_view body);
    // As post, into `into`, whose earlier contents are dropped and whose
    // capacity is used again: a caller that keeps one for its calls spares
    // allocating the body anew for each response.
    void post(const Url& url, const HttpHeaders& headers, std::string_view body, HttpResponse& into);
    // As post, without a body.
    HttpResponse get(const Url& url, const HttpHeaders& headers);

    // The next request opens a new connection, for every client that shares it.
    void closeConnection();

    const HttpSettings& settings() const noexcept;

private:
    friend struct HttpConnection;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavrik
