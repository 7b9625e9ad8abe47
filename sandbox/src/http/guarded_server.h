#pragma once
// The HTTP library's server with the connection handling done here: every
// connection is read through a ConnectionStream (deadlines, size limits, one
// send per response, TCP_NODELAY), kept alive for many requests, and the
// listening socket is opened without SO_REUSEPORT, so that a second server
// on a busy port fails instead of sharing it.
#include "http/connection_stream.h"

#include <fcntl.h>
#include <httplib.h>

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace tavrik::sandbox {

// The connection the calling thread is serving, for the handlers; null
// outside a request.
ConnectionStream* currentConnection();

// The status and the plain-text reason of a refused read.
int refusalStatus(ReadRefusal refusal);
std::string refusalReason(ReadRefusal refusal, const ConnectionLimits& limits);

// host:port, with an IPv6 address in brackets.
std::string hostWithPort(const std::string& host, int port);

// A listening socket on host:port; port 0 takes a free one and is set to it.
// Throws std::runtime_error "cannot listen on HOST:PORT: REASON".
int openListeningSocket(const std::string& host, int& port);

struct ConnectionHooks {
    // Runs the library's parse, route and write of one request.
    std::function<bool(ConnectionStream&, bool lastRequest, bool& connectionClosed)> processRequest;
    std::function<bool()> stopping;
    // Called with the status of a refusal answered here, not by the library.
    std::function<void(int status, const std::string& reason)> logRefusal;
};

// Serves one connection until it closes, goes idle, the server stops or a
// refusal ends it.
void serveConnection(ConnectionStream& stream, std::size_t maxRequests, const ConnectionLimits& limits,
                     const ConnectionHooks& hooks);

// What the owner does with a GuardedServer, whatever its base.
class ListeningControl {
public:
    virtual ~ListeningControl() = default;
    // Gives the port bound.
    virtual int listenOn(const std::string& host, int port) = 0;
    // Safe from any thread, before or during listen_after_bind().
    virtual void stopListening() = 0;
    virtual void setLogRefusal(std::function<void(int status, const std::string& reason)> log) = 0;
};

// Base is httplib::Server or httplib::SSLServer.
template <class Base> class GuardedServer : public Base, public ListeningControl {
public:
    template <class... Args>
    explicit GuardedServer(ConnectionLimits limits, Args&&... args)
            : Base(std::forward<Args>(args)...), limits_(limits) {
        this->set_keep_alive_max_count(maxRequestsPerConnection);
        this->set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.idleTimeout).count());
    }

    ~GuardedServer() override { stopListening(); }
    GuardedServer(const GuardedServer&) = delete;
    GuardedServer& operator=(const GuardedServer&) = delete;

    int listenOn(const std::string& host, int port) override {
        this->svr_sock_ = openListeningSocket(host, port);
        return port;
    }

    void stopListening() override {
        const int socket = this->svr_sock_.exchange(INVALID_SOCKET);
        if (socket != INVALID_SOCKET) {
            ::shutdown(socket, SHUT_RDWR);
            ::close(socket);
        }
    }

    void setLogRefusal(std::function<void(int, const std::string&)> log) override { logRefusal_ = std::move(log); }

    static constexpr std::size_t maxRequestsPerConnection = 10000;

private:
    bool process_and_close_socket(socket_t socket) override {
        const int noDelay = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        // Every wait is a poll under a deadline, never a blocking call.
        ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
        SSL* tls = nullptr;
        if constexpr (std::is_base_of_v<httplib::SSLServer, Base>) {
            tls = ConnectionStream::acceptTls(this->ssl_context(), socket, limits_.readDeadline);
            if (!tls) {
                ::close(socket);
                return false;
            }
        }
        {
            ConnectionStream stream(socket, tls, limits_);
            ConnectionHooks hooks;
            hooks.processRequest = [this](ConnectionStream& s, bool last, bool& closed) {
                return this->process_request(s, last, closed, nullptr);
            };
            hooks.stopping = [this] { return this->svr_sock_ == INVALID_SOCKET; };
            hooks.logRefusal = logRefusal_;
            serveConnection(stream, maxRequestsPerConnection, limits_, hooks);
        }
        ::close(socket);
        return true;
    }

    ConnectionLimits limits_;
    std::function<void(int, const std::string&)> logRefusal_;
};

}  // namespace tavrik::sandbox
