#include "http/server.h"

#include "http/guarded_server.h"
#include "http/injected_fault.h"
#include "http/request_log.h"
#include "soap/namespaces.h"
#include "soap/response.h"
#include "soap/wsdl_document.h"
#include "util/text.h"

#include <httplib.h>

#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <variant>

namespace tavrik::sandbox {
namespace {

// The operation of the request the thread is answering, for its log line.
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

void logLine(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::cerr << line << '\n' << std::flush;
}

// Query parameter names are matched in any letter case, as WCF does.
bool hasParamIgnoringCase(const httplib::Request& request, std::string_view name) {
    for (const auto& [key, value] : request.params)
        if (equalsIgnoringAsciiCase(key, name)) return true;
    return false;
}

// The media type of a Content-Type value: before any parameter, unblanked.
std::string_view mediaType(std::string_view contentType) {
    return trimBlanks(contentType.substr(0, contentType.find(';')));
}

// Why a request is not read or not served; the answer is a SOAP fault.
struct Refusal {
    int status = 400;
    std::string reason;
    // The rest of the request may still be on the way: close after the answer.
    bool closeConnection = true;
};

// Checks the framing of a posted body before a byte of it is read.
std::optional<Refusal> refuseFraming(const httplib::Request& request) {
    const std::string transferEncoding = request.get_header_value("Transfer-Encoding");
    const bool chunked = equalsIgnoringAsciiCase(trimBlanks(transferEncoding), "chunked");
    if (!transferEncoding.empty() && !chunked)
        return Refusal{501, "The transfer coding '" + transferEncoding + "' is not supported; send chunked or none."};
    if (!chunked) {
        if (!request.has_header("Content-Length"))
            return Refusal{411, "The request has neither a Content-Length nor a chunked body."};
        const auto length = parseInt64(request.get_header_value("Content-Length"));
        if (!length || *length < 0) return Refusal{400, "The Content-Length is not a number of bytes."};
        if (static_cast<std::uint64_t>(*length) > HttpServer::maxBodyBytes)
            return Refusal{413,
                           "The request body is larger than " + std::to_string(HttpServer::maxBodyBytes) + " bytes."};
    }
    const std::string encoding = request.get_header_value("Content-Encoding");
    const std::string_view coding = trimBlanks(encoding);
    if (!coding.empty() && !equalsIgnoringAsciiCase(coding, "identity") && coding != "gzip" && coding != "deflate" &&
        coding != "br")
        return Refusal{415, "The content coding '" + encoding + "' is not supported; send gzip, deflate, br or none."};
    return std::nullopt;
}

// Reads the body, decompressed, up to maxBodyBytes.
std::variant<std::string, Refusal> readBody(const httplib::ContentReader& reader, const ConnectionLimits& limits) {
    std::string body;
    bool tooLarge = false;
    const bool complete = reader([&](const char* data, std::size_t size) {
        if (body.size() + size > HttpServer::maxBodyBytes) {
            tooLarge = true;
            return false;
        }
        body.append(data, size);
        return true;
    });
    if (tooLarge)
        return Refusal{413, "The request body is larger than " + std::to_string(HttpServer::maxBodyBytes) +
                                " bytes once decompressed."};
    if (!complete) {
        const ConnectionStream* connection = currentConnection();
        const ReadRefusal why = connection ? connection->refusal() : ReadRefusal::None;
        if (why != ReadRefusal::None) return Refusal{refusalStatus(why), refusalReason(why, limits)};
        return Refusal{400,
                       "The request body could not be read: its chunked framing or its compressed data is "
                       "broken, or it ended early."};
    }
    return body;
}

std::optional<Refusal> refuseContentType(const httplib::Request& request) {
    const std::string contentType = request.get_header_value("Content-Type");
    if (equalsIgnoringAsciiCase(mediaType(contentType), "text/xml")) return std::nullopt;
    const std::string given = contentType.empty() ? "none" : "'" + contentType + "'";
    return Refusal{415, "The Content-Type is " + given + "; a SOAP 1.1 request is sent as text/xml; charset=utf-8.",
                   false};
}

// The rest of the request may still be on the way: nothing more is read,
// and the connection closes after the answer.
void closeAfterAnswer(httplib::Response& response) {
    response.set_header("Connection", "close");
    if (ConnectionStream* connection = currentConnection()) connection->stopReading();
}

// Answers a refused call with a fault.
void refuse(httplib::Response& response, const Refusal& refusal) {
    response.status = refusal.status;
    response.set_content(faultEnvelope("Client", refusal.reason), soapContentType);
    if (refusal.closeConnection) closeAfterAnswer(response);
}

// The library inflates a compressed body without a bound; only the
// service's own route reads one, through its capped reader.
httplib::Server::HandlerResponse refuseCompressedBody(const httplib::Request& request, httplib::Response& response) {
    const bool serviceCall = request.method == "POST" && request.path == servicePath;
    const std::string encoding = request.get_header_value("Content-Encoding");
    const std::string_view coding = trimBlanks(encoding);
    if (serviceCall || coding.empty() || equalsIgnoringAsciiCase(coding, "identity"))
        return httplib::Server::HandlerResponse::Unhandled;
    response.status = 415;
    closeAfterAnswer(response);
    response.set_content("Only " + std::string(servicePath) + " takes a compressed body.\n",
                         "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
}

// A handler that throws (out of memory, say) answers 500 saying so,
// instead of the library's default, which puts the exception's text in
// a response header.
void answerFailure(const httplib::Request& request, httplib::Response& response, const std::exception_ptr& failure) {
    std::string what = "unknown failure";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {}
    response.status = 500;
    if (request.path == servicePath)
        response.set_content(faultEnvelope("Server", "The service failed: " + what), soapContentType);
    else
        response.set_content("The sandbox failed: " + what + "\n", "text/plain; charset=utf-8");
}

// Answers the library gives without a body get one that says why.
httplib::Server::HandlerResponse explainBareAnswer(const ConnectionLimits& limits, httplib::Response& response) {
    if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    const ConnectionStream* connection = currentConnection();
    const ReadRefusal why = connection ? connection->refusal() : ReadRefusal::None;
    if (why != ReadRefusal::None) {
        response.status = refusalStatus(why);
        response.set_header("Connection", "close");
        response.set_content(refusalReason(why, limits) + "\n", "text/plain; charset=utf-8");
    } else if (response.status == 404) {
        response.set_content("Nothing here. The service is at " + std::string(servicePath) + ".\n",
                             "text/plain; charset=utf-8");
    } else {
        response.set_content("The request was refused (HTTP status " + std::to_string(response.status) + ").\n",
                             "text/plain; charset=utf-8");
    }
    return httplib::Server::HandlerResponse::Handled;
}

}  // namespace

HttpServer::HttpServer(const SoapEndpoint& endpoint, const HttpSettings& settings, AdminApi* admin)
        : endpoint_(endpoint), settings_(settings) {
    const ConnectionLimits limits = connectionLimits();
    if (settings_.certificateFile.empty()) {
        auto plain = std::make_unique<GuardedServer<httplib::Server>>(limits);
        listening_ = plain.get();
        server_ = std::move(plain);
    } else {
        auto secure = std::make_unique<GuardedServer<httplib::SSLServer>>(limits, settings_.certificateFile.c_str(),
                                                                          settings_.keyFile.c_str());
        if (!secure->is_valid())
            throw std::runtime_error("cannot use the certificate '" + settings_.certificateFile + "' and key '" +
                                     settings_.keyFile + "'");
        listening_ = secure.get();
        server_ = std::move(secure);
    }
    server_->set_payload_max_length(maxBodyBytes);
    const auto workers = static_cast<std::size_t>(settings_.workerThreads);
    server_->new_task_queue = [workers] { return new httplib::ThreadPool(workers); };

    hostPolicy_ = hostPolicyFor(settings_.host, settings_.allowedHosts);
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (refuseUnknownHost(request, response)) return httplib::Server::HandlerResponse::Handled;
        return refuseCompressedBody(request, response);
    });
    if (admin)
        admin->mount(*server_);
    else
        server_->Get("/", serveIndex);
    server_->Get(servicePath, [this](const httplib::Request& request, httplib::Response& response) {
        serveDescription(request, response);
    });
    server_->Post(servicePath, [this](const httplib::Request& request, httplib::Response& response,
                                      const httplib::ContentReader& reader) { serveCall(request, response, reader); });
    server_->set_exception_handler(answerFailure);
    server_->set_error_handler(
        httplib::Server::HandlerWithResponse([limits](const httplib::Request&, httplib::Response& response) {
            return explainBareAnswer(limits, response);
        }));
    server_->set_logger(
        [this](const httplib::Request& request, const httplib::Response& response) { logExchange(request, response); });
    // A request refused before it was read whole is listed with its reason.
    listening_->setLogRefusal([this](int status, const std::string& reason) {
        log("", "", "", status);
        recordRefusal(httplib::Request(), "", status, reason, "");
    });
}

bool HttpServer::refuseUnknownHost(const httplib::Request& request, httplib::Response& response) const {
    if (hostAllowed(hostPolicy_, request.get_header_value("Host"), request.has_header("Host"))) return false;
    response.status = 421;
    const std::string reason =
        "This sandbox does not answer to the host name in the request's Host header; "
        "start it with --allowed-host NAME to be reached under another name.";
    if (request.path == servicePath) {
        response.set_content(faultEnvelope("Client", reason), soapContentType);
        recordRefusal(request, "", response.status, reason, response.body);
    } else {
        response.set_content(reason + "\n", "text/plain; charset=utf-8");
    }
    closeAfterAnswer(response);
    return true;
}

void HttpServer::serveIndex(const httplib::Request&, httplib::Response& response) {
    response.set_content("TavrikWebservice sandbox.\nThe service: " + std::string(servicePath) +
                             "\nIts description: " + servicePath + "?wsdl\n",
                         "text/plain; charset=utf-8");
}

void HttpServer::serveDescription(const httplib::Request& request, httplib::Response& response) const {
    if (hasParamIgnoringCase(request, "wsdl") || hasParamIgnoringCase(request, "singleWsdl")) {
        const std::string host = request.get_header_value("Host");
        const std::string address =
            baseUrl(plausibleHost(host) ? host : hostWithPort(settings_.host, port_)) + servicePath;
        response.set_content(wsdlDocument(settings_.serviceNamespace, address), soapContentType);
    } else {
        response.set_content(
            "TavrikWebservice sandbox. The service description is at " + std::string(servicePath) + "?wsdl\n",
            "text/plain; charset=utf-8");
    }
}

void HttpServer::serveCall(const httplib::Request& request, httplib::Response& response,
                           const httplib::ContentReader& reader) const {
    loggedOperation.clear();
    // A refusal before the endpoint is listed with its reason too.
    const auto refuseAndRecord = [&](const Refusal& refusal, const std::string& body) {
        refuse(response, refusal);
        recordRefusal(request, body, refusal.status, refusal.reason, response.body);
    };
    if (const auto refusal = refuseFraming(request)) return refuseAndRecord(*refusal, "");
    auto body = readBody(reader, connectionLimits());
    if (const auto* refusal = std::get_if<Refusal>(&body)) return refuseAndRecord(*refusal, "");
    if (const auto refusal = refuseContentType(request)) return refuseAndRecord(*refusal, std::get<std::string>(body));

    std::optional<std::string> action;
    if (request.has_header("SOAPAction")) action = request.get_header_value("SOAPAction");
    SoapReply reply = endpoint_.handle(std::get<std::string>(body), action);
    response.status = reply.status;
    response.set_content(reply.body, soapContentType);
    loggedOperation = reply.operation;
    if (reply.fault) {
        if (reply.fault->kind == FaultKind::DropAnswer) {
            reply.outcome += "; the answer was lost (simulated)";
            reply.refused = true;
        }
        record(request, std::get<std::string>(body), reply);
        return applyInjectedFault(*reply.fault, response);
    }
    record(request, std::get<std::string>(body), reply);
}

void HttpServer::recordRefusal(const httplib::Request& request, const std::string& body, int status,
                               const std::string& reason, const std::string& answer) const {
    SoapReply reply;
    reply.status = status;
    reply.body = answer;
    reply.outcome = "HTTP " + std::to_string(status) + ": " + reason;
    reply.refused = true;
    record(request, body, reply);
}

void HttpServer::record(const httplib::Request& request, const std::string& body, const SoapReply& reply) const {
    if (!exchanges_) return;
    Exchange exchange;
    exchange.at = SystemClock().now();
    exchange.operation = reply.operation;
    exchange.account = reply.account;
    exchange.status = reply.status;
    exchange.outcome = reply.outcome;
    exchange.refused = reply.refused;
    if (reply.fault) exchange.injectedFault = reply.fault->description();
    std::string head = request.method.empty() ? std::string("(the request was not read whole)\n")
                                              : request.method + " " + request.target + " HTTP/1.1\n";
    // The library adds the peers' addresses as headers; they never crossed
    // the wire. Credentials in headers never show.
    for (const auto& [name, value] : request.headers) {
        const bool added =
            name == "LOCAL_ADDR" || name == "LOCAL_PORT" || name == "REMOTE_ADDR" || name == "REMOTE_PORT";
        const bool secret = equalsIgnoringAsciiCase(name, "Authorization") ||
                            equalsIgnoringAsciiCase(name, "Proxy-Authorization") ||
                            equalsIgnoringAsciiCase(name, "Cookie");
        if (!added && !secret) head += name + ": " + value + "\n";
    }
    exchange.request = head + "\n" + hidePasswords(body);
    exchange.response =
        "HTTP/1.1 " + std::to_string(reply.status) + "\nContent-Type: " + soapContentType + "\n\n" + reply.body;
    exchange.fields = reply.fields;
    exchange.tavIds = reply.tavIds;
    exchanges_->add(std::move(exchange));
}

void HttpServer::logExchange(const httplib::Request& request, const httplib::Response& response) const {
    log(request.method, request.path, request.method == "POST" ? loggedOperation : "", response.status);
}

ConnectionLimits HttpServer::connectionLimits() const {
    ConnectionLimits limits;
    limits.readDeadline = settings_.readDeadline;
    limits.idleTimeout = settings_.idleTimeout;
    return limits;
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
    port_ = listening_->listenOn(settings_.host, settings_.port);
    return baseUrl(hostWithPort(settings_.host, port_));
}

void HttpServer::run() { server_->listen_after_bind(); }

void HttpServer::stop() { listening_->stopListening(); }

}  // namespace tavrik::sandbox
