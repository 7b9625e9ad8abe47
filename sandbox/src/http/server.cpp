#include "http/server.h"

#include "http/body_coding.h"
#include "http/injected_fault.h"
#include "http/listener.h"
#include "http/listening_socket.h"
#include "http/request_log.h"
#include "soap/namespaces.h"
#include "soap/response.h"
#include "soap/wsdl_document.h"
#include "util/text.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tavrik::sandbox {
namespace {

constexpr const char* plainText = "text/plain; charset=utf-8";

// The operation of the request the worker is answering, for its log line.
thread_local std::string loggedOperation;

// A Host header is echoed into the description only when it is a plain
// host name or address with an optional port.
bool plausibleHost(const std::string& host) {
    if (host.empty() || host.size() > 255) return false;
    for (const char c : host) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '-' || c == ':' || c == '[' || c == ']';
        if (!allowed) return false;
    }
    return true;
}

// One write a line, with no lock: the I/O threads log every request, and
// a write of a few hundred bytes to a pipe, terminal or file is never
// interleaved with another thread's (a pipe keeps writes up to PIPE_BUF
// whole; a file's offset is moved under the kernel's own lock).
void logLine(std::string line) {
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t wrote = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

// Query parameter names are matched in any letter case, as WCF does.
bool hasParamIgnoringCase(const HttpRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.params)
        if (equalsIgnoringAsciiCase(key, name)) return true;
    return false;
}

// The media type of a Content-Type value: before any parameter, unblanked.
std::string_view mediaType(std::string_view contentType) {
    return trimBlanks(contentType.substr(0, contentType.find(';')));
}

bool isServiceCall(const HttpRequest& request) { return request.method == "POST" && request.path == servicePath; }

// The SOAPAction header; no value when the request has none.
std::optional<std::string> soapActionOf(const HttpRequest& request) {
    if (!request.hasHeader("SOAPAction")) return std::nullopt;
    return request.header("SOAPAction");
}

// Why a request is not read or not served; the answer is a SOAP fault.
struct Refusal {
    int status = 400;
    std::string reason;
    // The rest of the request may still be on the way: close after the answer.
    bool closeConnection = true;
};

std::string tooLarge(const char* how) {
    return "The request body is larger than " + std::to_string(HttpServer::maxBodyBytes) + " bytes" + how + ".";
}

std::optional<Refusal> refuseTransferCoding(const HttpRequest& request) {
    const std::string transferEncoding = request.header("Transfer-Encoding");
    if (transferEncoding.empty() || equalsIgnoringAsciiCase(trimBlanks(transferEncoding), "chunked"))
        return std::nullopt;
    return Refusal{501, "The transfer coding '" + transferEncoding + "' is not supported; send chunked or none."};
}

// A declared length over the cap is refused before a byte of the body is
// read.
std::optional<Refusal> refuseDeclaredLength(const HttpRequest& request) {
    if (!request.hasHeader("Content-Length")) return std::nullopt;
    const auto length = parseInt64(request.header("Content-Length"));
    if (!length || *length < 0) return Refusal{400, "The Content-Length is not a number of bytes."};
    if (static_cast<std::uint64_t>(*length) > HttpServer::maxBodyBytes) return Refusal{413, tooLarge("")};
    return std::nullopt;
}

// Checks the framing of a posted call before a byte of its body is read.
std::optional<Refusal> refuseFraming(const HttpRequest& request) {
    if (auto refusal = refuseTransferCoding(request)) return refusal;
    const bool chunked = request.hasHeader("Transfer-Encoding");
    if (!chunked && !request.hasHeader("Content-Length"))
        return Refusal{411, "The request has neither a Content-Length nor a chunked body."};
    if (auto refusal = refuseDeclaredLength(request)) return refusal;
    const std::string encoding = request.header("Content-Encoding");
    if (!knownContentCoding(encoding))
        return Refusal{415, "The content coding '" + encoding + "' is not supported; send gzip, deflate, br or none."};
    return std::nullopt;
}

std::optional<Refusal> refuseContentType(const HttpRequest& request) {
    const std::string contentType = request.header("Content-Type");
    if (equalsIgnoringAsciiCase(mediaType(contentType), "text/xml")) return std::nullopt;
    const std::string given = contentType.empty() ? "none" : "'" + contentType + "'";
    return Refusal{415, "The Content-Type is " + given + "; a SOAP 1.1 request is sent as text/xml; charset=utf-8.",
                   false};
}

// Answers a refused call with a fault.
void refuse(HttpResponse& response, const Refusal& refusal) {
    response.status = refusal.status;
    response.setContent(faultEnvelope("Client", refusal.reason), soapContentType);
    if (refusal.closeConnection) response.closeAfterAnswer();
}

// Answers a refused request to another route in plain text.
void refuseInText(HttpResponse& response, int status, const std::string& reason) {
    response.status = status;
    response.setContent(reason + "\n", plainText);
    response.closeAfterAnswer();
}

// A handler that throws (out of memory, say) answers 500 saying so.
void answerFailure(const HttpRequest& request, HttpResponse& response, const std::exception_ptr& failure) {
    std::string what = "unknown failure";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {}
    response = HttpResponse();
    response.status = 500;
    if (request.path == servicePath)
        response.setContent(faultEnvelope("Server", "The service failed: " + what), soapContentType);
    else
        response.setContent("The sandbox failed: " + what + "\n", plainText);
}

// A refusal without a body gets one that says why.
void explainBareAnswer(HttpResponse& response) {
    if (response.status < 400 || !response.body.empty()) return;
    if (response.status == 404)
        response.setContent("Nothing here. The service is at " + std::string(servicePath) + ".\n", plainText);
    else
        response.setContent("The request was refused (HTTP status " + std::to_string(response.status) + ").\n",
                            plainText);
}

// The methods a route may have; another one is not understood at all.
bool knownMethod(const std::string& method) {
    for (const char* known : {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH", "CONNECT", "TRACE"})
        if (method == known) return true;
    return false;
}

struct Unread {
    int status;
    std::string reason;
};

Unread unreadAnswer(ReadProblem problem, const HttpSettings& settings, std::size_t connections) {
    switch (problem) {
        case ReadProblem::HeadTooLarge:
            return {431, "The request line and headers are larger than 65536 bytes."};
        case ReadProblem::BodyTooLarge:
            return {413, tooLarge(" as sent")};
        case ReadProblem::TimedOut:
            return {408, "The request did not arrive within " + std::to_string(settings.readDeadline.count()) +
                             " milliseconds."};
        case ReadProblem::BadLength:
            return {400, "The Content-Length is not a number of bytes."};
        case ReadProblem::BrokenBody:
            return {400, "The request body could not be read: its chunked framing is broken, or it ended early."};
        case ReadProblem::TooManyConnections:
            return {503, "The sandbox holds as many connections as it takes (" + std::to_string(connections) +
                             "); try again shortly."};
        case ReadProblem::MalformedHead:
            break;
    }
    return {400, "The request is not a well-formed HTTP request."};
}

// The request as the exchange list shows it: its line, its headers but
// those carrying credentials, and its body with the passwords hidden.
// Written for every call on the I/O thread, into a buffer the thread keeps.
void writeExchangeRequestText(std::string& text, const HttpRequest& request, std::string_view body) {
    constexpr std::string_view unread = "(the request was not read whole)\n";
    constexpr std::string_view version = " HTTP/1.1\n";
    const auto secret = [](const std::string& name) {
        return equalsIgnoringAsciiCase(name, "Authorization") || equalsIgnoringAsciiCase(name, "Proxy-Authorization") ||
               equalsIgnoringAsciiCase(name, "Cookie");
    };
    std::size_t size =
        unread.size() + request.method.size() + request.target.size() + version.size() + 1 + body.size() + 16;
    for (const auto& [name, value] : request.headers) size += name.size() + value.size() + 3;
    text.clear();
    text.reserve(size);
    if (request.method.empty()) {
        text += unread;
    } else {
        text += request.method;
        text += ' ';
        text += request.target;
        text += version;
    }
    for (const auto& [name, value] : request.headers) {
        if (secret(name)) continue;
        text += name;
        text += ": ";
        text += value;
        text += '\n';
    }
    text += '\n';
    appendHidingPasswords(text, body);
}

// The answer as the exchange list shows it.
void writeExchangeResponseText(std::string& text, int status, std::string_view body) {
    constexpr std::string_view type = "\nContent-Type: ";
    const std::string code = std::to_string(status);
    text.clear();
    text.reserve(9 + code.size() + type.size() + std::char_traits<char>::length(soapContentType) + 2 + body.size());
    text += "HTTP/1.1 ";
    text += code;
    text += type;
    text += soapContentType;
    text += "\n\n";
    text += body;
}

// A thread's text buffer is kept between calls, but not the room a huge
// request or answer once needed.
void keepSmall(std::string& text) {
    if (text.capacity() > 4 * keptExchangeText) std::string().swap(text);
}

}  // namespace

HttpServer::HttpServer(const SoapEndpoint& endpoint, const HttpSettings& settings, AdminApi* admin)
        : endpoint_(endpoint), settings_(settings) {
    hostPolicy_ = hostPolicyFor(settings_.host, settings_.allowedHosts);
    if (admin)
        admin->mount(router_);
    else
        router_.get("/", serveIndex);
    // The service answers at its path alone, not wherever its '.' could
    // stand for another character.
    const std::string servicePattern = Router::literal(servicePath);
    router_.get(servicePattern,
                [this](const HttpRequest& request, HttpResponse& response) { serveDescription(request, response); });
    router_.post(servicePattern,
                 [this](const HttpRequest& request, HttpResponse& response) { serveCall(request, response); });
    ListenerLimits limits;
    limits.bodyBytes = maxBodyBytes;
    limits.requestsPerConnection = maxRequestsPerConnection;
    const RequestHandler& handler = *this;
    listener_ = std::make_unique<Listener>(settings_, limits, handler);
}

std::optional<HttpResponse> HttpServer::screenHead(const HttpRequest& head) const {
    HttpResponse response;
    if (refuseUnknownHost(head, response)) {
        log(head.method, head.path, "", response.status);
        return response;
    }
    std::optional<Refusal> refusal;
    if (isServiceCall(head)) {
        refusal = refuseFraming(head);
        if (refusal) {
            refuse(response, *refusal);
            recordRefusal(head, "", refusal->status, refusal->reason, response.body);
        }
    } else {
        // Only the service's own route inflates a compressed body, within its
        // cap.
        const std::string coding(trimBlanks(head.header("Content-Encoding")));
        if (!coding.empty() && !equalsIgnoringAsciiCase(coding, "identity"))
            refusal = Refusal{415, "Only " + std::string(servicePath) + " takes a compressed body."};
        if (!refusal) refusal = refuseTransferCoding(head);
        if (!refusal) refusal = refuseDeclaredLength(head);
        if (refusal) refuseInText(response, refusal->status, refusal->reason);
    }
    if (!refusal) return std::nullopt;
    log(head.method, head.path, "", response.status);
    return response;
}

// Where a request is answered, decided here alone. The description never
// waits. A SOAP call may wait only when it changes a store kept in a file
// (the endpoint tells from the SOAPAction). The admin API's and the
// operator page's reads wait only on a file store; their changes always go
// to a worker.
bool HttpServer::mayWait(const HttpRequest& head) const {
    const bool reading = head.method == "GET" || head.method == "HEAD";
    if (head.path == servicePath) {
        if (reading) return false;
        return endpoint_.mayWait(soapActionOf(head));
    }
    return !reading || endpoint_.storeOnDisk();
}

HttpResponse HttpServer::answer(HttpRequest& request) const {
    loggedOperation.clear();
    HttpResponse response;
    try {
        route(request, response);
    } catch (...) {
        answerFailure(request, response, std::current_exception());
    }
    log(request.method, request.path, request.method == "POST" ? loggedOperation : "", response.status);
    return response;
}

void HttpServer::route(HttpRequest& request, HttpResponse& response) const {
    if (!knownMethod(request.method)) {
        response.status = 400;
    } else if (!router_.dispatch(request, response)) {
        response.status = 404;
    }
    if (response.status == -1) response.status = 200;
    explainBareAnswer(response);
}

HttpResponse HttpServer::answerUnread(const HttpRequest& partial, ReadProblem problem) const {
    const Unread unread = unreadAnswer(problem, settings_, connectionBound());
    HttpResponse response;
    if (isServiceCall(partial)) {
        refuse(response, Refusal{unread.status, unread.reason});
    } else {
        refuseInText(response, unread.status, unread.reason);
    }
    if (problem == ReadProblem::TooManyConnections) response.setHeader("Retry-After", "1");
    log(partial.method, partial.path, "", unread.status);
    // A request refused before it was read whole is listed with its reason.
    recordRefusal(partial, "", unread.status, unread.reason, isServiceCall(partial) ? response.body : "");
    return response;
}

bool HttpServer::refuseUnknownHost(const HttpRequest& request, HttpResponse& response) const {
    if (hostAllowed(hostPolicy_, request.header("Host"), request.hasHeader("Host"))) return false;
    response.status = 421;
    const std::string reason =
        "This sandbox does not answer to the host name in the request's Host header; "
        "start it with --allowed-host NAME to be reached under another name.";
    if (request.path == servicePath) {
        response.setContent(faultEnvelope("Client", reason), soapContentType);
        recordRefusal(request, "", response.status, reason, response.body);
    } else {
        response.setContent(reason + "\n", plainText);
    }
    response.closeAfterAnswer();
    return true;
}

void HttpServer::serveIndex(const HttpRequest&, HttpResponse& response) {
    response.setContent("TavrikWebservice sandbox.\nThe service: " + std::string(servicePath) +
                            "\nIts description: " + servicePath + "?wsdl\n",
                        plainText);
}

void HttpServer::serveDescription(const HttpRequest& request, HttpResponse& response) const {
    if (hasParamIgnoringCase(request, "wsdl") || hasParamIgnoringCase(request, "singleWsdl")) {
        const std::string host = request.header("Host");
        const std::string address =
            baseUrl(plausibleHost(host) ? host : hostWithPort(settings_.host, port_)) + servicePath;
        std::string document = wsdlDocument(settings_.serviceNamespace, address);
        const std::string tag = wsdlDocumentTag(document);
        response.setHeader("ETag", tag);
        if (!tag.empty() && tagMatches(request.header("If-None-Match"), tag)) {
            response.status = 304;
            return;
        }
        response.setContent(std::move(document), soapContentType);
    } else {
        response.setContent(
            "TavrikWebservice sandbox. The service description is at " + std::string(servicePath) + "?wsdl\n",
            plainText);
    }
}

void HttpServer::serveCall(const HttpRequest& request, HttpResponse& response) const {
    // A refusal before the endpoint is listed with its reason too.
    const auto refuseAndRecord = [&](const Refusal& refusal, const std::string& body) {
        refuse(response, refusal);
        recordRefusal(request, body, refusal.status, refusal.reason, response.body);
    };
    Inflated body = inflateBody(request.header("Content-Encoding"), request.body, maxBodyBytes);
    if (body.failure == InflateFailure::TooLarge)
        return refuseAndRecord(Refusal{413, tooLarge(" once decompressed")}, "");
    if (body.failure)
        return refuseAndRecord(Refusal{400,
                                       "The request body could not be read: its chunked framing or its compressed "
                                       "data is broken, or it ended early."},
                               "");
    if (const auto refusal = refuseContentType(request)) return refuseAndRecord(*refusal, body.data);

    SoapReply reply = endpoint_.handleHeld(body.data, soapActionOf(request));
    response.status = reply.status;
    response.setContent(std::move(reply.body), soapContentType);
    if (reply.durableAt != 0)
        response.delivery.heldUntil = [&endpoint = endpoint_,
                                       durableAt = reply.durableAt](std::function<void()> ready) {
            endpoint.whenDurable(durableAt, std::move(ready));
        };
    loggedOperation = reply.operation;
    const std::optional<InjectedFault> fault = reply.fault;
    if (fault && fault->kind == FaultKind::DropAnswer) {
        reply.outcome += "; the answer was lost (simulated)";
        reply.refused = true;
    }
    record(request, body.data, reply, response.body);
    if (fault) applyInjectedFault(*fault, response);
}

void HttpServer::recordRefusal(const HttpRequest& request, const std::string& body, int status,
                               const std::string& reason, const std::string& answer) const {
    if (!exchanges_) return;
    SoapReply reply;
    reply.status = status;
    reply.outcome = "HTTP " + std::to_string(status) + ": " + reason;
    reply.refused = true;
    record(request, body, reply, answer);
}

void HttpServer::record(const HttpRequest& request, std::string_view body, const SoapReply& reply,
                        std::string_view answer) const {
    if (!exchanges_) return;
    // The log copies what it keeps into its slot, from these buffers and
    // from the reply: once they are warm, recording allocates nothing.
    thread_local std::string requestText;
    thread_local std::string responseText;
    writeExchangeRequestText(requestText, request, body);
    writeExchangeResponseText(responseText, reply.status, answer);
    const std::string injectedFault = reply.fault ? reply.fault->description() : std::string();
    ExchangeParts exchange;
    exchange.at = SystemClock().now();
    exchange.operation = reply.operation;
    exchange.account = reply.account;
    exchange.status = reply.status;
    exchange.outcome = reply.outcome;
    exchange.refused = reply.refused;
    exchange.injectedFault = injectedFault;
    exchange.request = requestText;
    exchange.response = responseText;
    exchange.fields = reply.fields;
    exchange.tavIds = reply.tavIds;
    exchanges_->add(exchange);
    keepSmall(requestText);
    keepSmall(responseText);
}

HttpServer::~HttpServer() = default;

void HttpServer::log(const std::string& method, const std::string& path, const std::string& operation,
                     int status) const {
    if (settings_.quiet) return;
    logLine(requestLogLine(SystemClock().now(), method, path, operation, status));
}

std::string HttpServer::baseUrl(const std::string& hostAndPort) const {
    return (settings_.certificateFile.empty() ? "http://" : "https://") + hostAndPort;
}

std::string HttpServer::bind() {
    port_ = listener_->bind();
    return baseUrl(hostWithPort(settings_.host, port_));
}

void HttpServer::run() { listener_->run(); }

void HttpServer::stop() { listener_->stop(); }

std::size_t HttpServer::connectionBound() const { return listener_->connectionBound(); }

}  // namespace tavrik::sandbox
