#pragma once
// The HTTP(S) face of the sandbox: the description on GET, the endpoint on
// POST, both at /TavrikWebservice.svc.
#include "server_options.h"
#include "soap_endpoint.h"

#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace tavrik::sandbox {

class HttpServer {
public:
    HttpServer(const SoapEndpoint& endpoint, const ServerOptions& options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the listening socket; throws std::runtime_error on failure.
    // Gives the base URL, for example http://127.0.0.1:40123.
    std::string bind();
    // Serves until stop(); call after bind().
    void run();
    // Safe from any thread.
    void stop();

private:
    std::string baseUrl(const std::string& hostAndPort) const;

    const SoapEndpoint& endpoint_;
    ServerOptions options_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
};

}  // namespace tavrik::sandbox
