#pragma once
// The HTTP(S) face of the sandbox: the description on GET, the endpoint on
// POST, both at /TavrikWebservice.svc, and the operator page at / (a short
// text page where there is no admin face).
#include "admin/admin_api.h"
#include "http/host_check.h"
#include "http/request_handler.h"
#include "http/router.h"
#include "http/settings.h"
#include "soap/endpoint.h"
#include "soap/exchange_log.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace tavrik::sandbox {

class Listener;

class HttpServer : private RequestHandler {
public:
    // The most a request body may hold, as sent or once decompressed.
    static constexpr std::size_t maxBodyBytes = 1024 * 1024;
    // A kept-alive connection is closed after this many requests.
    static constexpr std::size_t maxRequestsPerConnection = 10000;

    // With an admin face, the operator page and the admin API are served too.
    HttpServer(const SoapEndpoint& endpoint, const HttpSettings& settings, AdminApi* admin = nullptr);
    ~HttpServer() override;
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
    // The most connections held open at once.
    std::size_t connectionBound() const;

private:
    std::optional<HttpResponse> screenHead(const HttpRequest& head) const override;
    bool mayWait(const HttpRequest& head) const override;
    HttpResponse answer(HttpRequest& request) const override;
    HttpResponse answerUnread(const HttpRequest& partial, ReadProblem problem) const override;

    // The routes of the service, and of / where there is no admin face.
    static void serveIndex(const HttpRequest& request, HttpResponse& response);
    void serveDescription(const HttpRequest& request, HttpResponse& response) const;
    void serveCall(const HttpRequest& request, HttpResponse& response) const;
    // Routes the request and fills in what a route left out.
    void route(HttpRequest& request, HttpResponse& response) const;

    std::string baseUrl(const std::string& hostAndPort) const;
    void log(const std::string& method, const std::string& path, const std::string& operation, int status) const;

    // Answers 421 for a Host the sandbox is not known by; true when it did.
    bool refuseUnknownHost(const HttpRequest& request, HttpResponse& response) const;

    // Keeps the exchange in the log, if there is one: the request, its body
    // as read, the reply and the answer's body as sent.
    void record(const HttpRequest& request, std::string_view body, const SoapReply& reply,
                std::string_view answer) const;
    // Keeps a request refused before the endpoint, with its reason.
    void recordRefusal(const HttpRequest& request, const std::string& body, int status, const std::string& reason,
                       const std::string& answer) const;

    const SoapEndpoint& endpoint_;
    ExchangeLog* exchanges_ = nullptr;
    HttpSettings settings_;
    HostPolicy hostPolicy_;
    Router router_;
    std::unique_ptr<Listener> listener_;
    int port_ = 0;
};

}  // namespace tavrik::sandbox
