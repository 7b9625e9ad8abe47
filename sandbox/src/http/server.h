#pragma once
// The HTTP(S) face of the sandbox: the description on GET, the endpoint on
// POST, both at /TavrikWebservice.svc, and the operator page at / (a short
// text page where there is no admin face).
#include "admin/admin_api.h"
#include "http/host_check.h"
#include "http/settings.h"
#include "soap/endpoint.h"
#include "soap/exchange_log.h"

#include <cstddef>
#include <memory>
#include <string>

namespace httplib {
class ContentReader;
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tavrik::sandbox {

class ListeningControl;
struct ConnectionLimits;

class HttpServer {
public:
    // The most a request body may hold, as sent or once decompressed.
    static constexpr std::size_t maxBodyBytes = 1024 * 1024;

    // With an admin face, the operator page and the admin API are served too.
    HttpServer(const SoapEndpoint& endpoint, const HttpSettings& settings, AdminApi* admin = nullptr);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the listening socket; throws std::runtime_error saying why it
    // cannot. Gives the base URL, for example http://127.0.0.1:40123.
    std::string bind();
    // Serves until stop(); call after bind().
    void run();
    // Safe from any thread, also before run().
    void stop();
    // Every SOAP exchange is kept in the log from then on.
    void recordExchanges(ExchangeLog& log) { exchanges_ = &log; }

private:
    // The routes of the service, and of / where there is no admin face.
    static void serveIndex(const httplib::Request& request, httplib::Response& response);
    void serveDescription(const httplib::Request& request, httplib::Response& response) const;
    void serveCall(const httplib::Request& request, httplib::Response& response,
                   const httplib::ContentReader& reader) const;
    // One log line per answered request.
    void logExchange(const httplib::Request& request, const httplib::Response& response) const;

    ConnectionLimits connectionLimits() const;
    std::string baseUrl(const std::string& hostAndPort) const;
    void log(const std::string& method, const std::string& path, const std::string& operation, int status) const;

    // Answers 421 for a Host the sandbox is not known by; true when it did.
    bool refuseUnknownHost(const httplib::Request& request, httplib::Response& response) const;

    // Keeps the exchange in the log, if there is one.
    void record(const httplib::Request& request, const std::string& body, const SoapReply& reply) const;
    // Keeps a request refused before the endpoint, with its reason.
    void recordRefusal(const httplib::Request& request, const std::string& body, int status, const std::string& reason,
                       const std::string& answer) const;

    const SoapEndpoint& endpoint_;
    ExchangeLog* exchanges_ = nullptr;
    HttpSettings settings_;
    HostPolicy hostPolicy_;
    std::unique_ptr<httplib::Server> server_;
    ListeningControl* listening_ = nullptr;
    int port_ = 0;
};

}  // namespace tavrik::sandbox
