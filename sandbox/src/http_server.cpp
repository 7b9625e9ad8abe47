/*
 * Serves the SOAP endpoint over HTTP or HTTPS with httplib: GET on the service path gives the WSDL
 * or a short text, POST hands the body to the endpoint. The constructor picks the server type and
 * registers the handlers, which run later on httplib's worker threads. bind() must come before
 * run(), because it opens the socket and sets the port that the handlers use when they build an
 * address.
 */
#include "http_server.h"

#include "soap_namespaces.h"
#include "wsdl_document.h"

#include <httplib.h>

#include <iostream>
#include <mutex>
#include <stdexcept>

namespace tavrik::sandbox {
namespace {

// A Host header is echoed into the description only when it is a plain
// host name or address with an optional port.
bool plausibleHost(const std::string& host) {
    // The 255 characters include the port, if one is given.
    if (host.empty() || host.size() > 255) return false;
    for (const char c : host) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '-' || c == ':' || c == '[' || c == ']';
        if (!allowed) return false;
    }
    return true;
}

// An IPv6 address needs brackets to keep its colons apart from the port's: ::1 with 8080 becomes
// [::1]:8080.
std::string hostWithPort(const std::string& host, int port) {
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Workers log at the same time; the one shared mutex keeps their lines from mixing.
void logLine(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::cerr << line << std::endl;
}

}  // namespace

HttpServer::HttpServer(const SoapEndpoint& endpoint, const ServerOptions& options)
        : endpoint_(endpoint), options_(options) {
    // The certificate alone decides between HTTP and HTTPS, and baseUrl() makes the same test, so
    // the scheme it gives matches the server built here.
    if (options_.certificateFile.empty()) {
        server_ = std::make_unique<httplib::Server>();
    } else {
        auto secure = std::make_unique<httplib::SSLServer>(options_.certificateFile.c_str(), options_.keyFile.c_str());
        if (!secure->is_valid())
            throw std::runtime_error("cannot use the certificate '" + options_.certificateFile + "' and key '" +
                                     options_.keyFile + "'");
        server_ = std::move(secure);
    }
    server_->set_payload_max_length(1024 * 1024);
    const auto workers = static_cast<std::size_t>(options_.workerThreads);
    // httplib calls this when it starts to listen, after the constructor has returned, so the
    // count is captured by value. httplib owns the pool and deletes it.
    server_->new_task_queue = [workers] { return new httplib::ThreadPool(workers); };

    server_->Get(servicePath, [this](const httplib::Request& request, httplib::Response& response) {
        if (request.has_param("wsdl") || request.has_param("singleWsdl")) {
            const std::string host = request.get_header_value("Host");
            // The client's own Host is preferred, so the description carries an address that
            // client can reach; otherwise the listening host and the bound port stand in.
            const std::string address =
                baseUrl(plausibleHost(host) ? host : hostWithPort(options_.host, port_)) + servicePath;
            response.set_content(wsdlDocument(options_.serviceNamespace, address), soapContentType);
        } else {
            response.set_content(
                "TavrikWebservice sandbox. The service description is at " + std::string(servicePath) + "?wsdl\n",
                "text/plain; charset=utf-8");
        }
    });
    server_->Post(servicePath, [this](const httplib::Request& request, httplib::Response& response) {
        std::optional<std::string> action;
        // The optional lets the endpoint tell a missing SOAPAction from an empty one.
        if (request.has_header("SOAPAction")) action = request.get_header_value("SOAPAction");
        const SoapReply reply = endpoint_.handle(request.body, action);
        response.status = reply.status;
        response.set_content(reply.body, soapContentType);
        // Logged here because only this handler knows the operation; the logger below skips POST
        // so that a call is not logged twice.
        if (!options_.quiet)
            logLine("POST " + std::string(servicePath) + " " + (reply.operation.empty() ? "-" : reply.operation) + " " +
                    std::to_string(reply.status));
    });
    server_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        if (!options_.quiet && request.method != "POST")
            logLine(request.method + " " + request.path + " " + std::to_string(response.status));
    });
}

HttpServer::~HttpServer() = default;

std::string HttpServer::baseUrl(const std::string& hostAndPort) const {
    return (options_.certificateFile.empty() ? "http://" : "https://") + hostAndPort;
}

std::string HttpServer::bind() {
    if (options_.port == 0) {
        // With port 0 the system picks a free port, and it is kept in port_ for the URLs built
        // later.
        port_ = server_->bind_to_any_port(options_.host);
        if (port_ <= 0) throw std::runtime_error("cannot listen on " + options_.host);
    } else {
        if (!server_->bind_to_port(options_.host, options_.port))
            throw std::runtime_error("cannot listen on " + hostWithPort(options_.host, options_.port));
        port_ = options_.port;
    }
    return baseUrl(hostWithPort(options_.host, port_));
}

// Blocks the calling thread until the server stops.
void HttpServer::run() { server_->listen_after_bind(); }

void HttpServer::stop() { server_->stop(); }

}  // namespace tavrik::sandbox
