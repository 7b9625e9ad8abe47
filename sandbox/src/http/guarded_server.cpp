#include "http/guarded_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tavrik::sandbox {
namespace {

thread_local ConnectionStream* servedConnection = nullptr;

struct Serving {
    explicit Serving(ConnectionStream& stream) { servedConnection = &stream; }
    ~Serving() { servedConnection = nullptr; }
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;
};

// strerror's text starts with a capital; it follows a colon here.
std::string reasonText(int error) {
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

const char* statusText(int status) {
    switch (status) {
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        default:
            return "Bad Request";
    }
}

std::string cannedResponse(int status, const std::string& reason) {
    const std::string body = reason + "\n";
    return "HTTP/1.1 " + std::to_string(status) + " " + statusText(status) +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

ConnectionStream* currentConnection() { return servedConnection; }

std::string hostWithPort(const std::string& host, int port) {
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

int refusalStatus(ReadRefusal refusal) {
    switch (refusal) {
        case ReadRefusal::HeadTooLarge:
            return 431;
        case ReadRefusal::BodyTooLarge:
            return 413;
        case ReadRefusal::TimedOut:
            return 408;
        case ReadRefusal::None:
            break;
    }
    return 400;
}

std::string refusalReason(ReadRefusal refusal, const ConnectionLimits& limits) {
    switch (refusal) {
        case ReadRefusal::HeadTooLarge:
            return "The request line and headers are larger than " + std::to_string(limits.headLimit) + " bytes.";
        case ReadRefusal::BodyTooLarge:
            return "The request body is larger than " + std::to_string(limits.rawBodyLimit) + " bytes as sent.";
        case ReadRefusal::TimedOut:
            return "The request did not arrive within " + std::to_string(limits.readDeadline.count()) +
                   " milliseconds.";
        case ReadRefusal::None:
            break;
    }
    return "The request is not a well-formed HTTP request.";
}

int openListeningSocket(const std::string& host, int& port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string where = hostWithPort(host, port);
    const int lookup = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0) throw std::runtime_error("cannot listen on " + where + ": " + ::gai_strerror(lookup));

    int error = EADDRNOTAVAIL;
    int listening = -1;
    for (addrinfo* at = found; at && listening < 0; at = at->ai_next) {
        const int socket = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (socket < 0) {
            error = errno;
            continue;
        }
        // SO_REUSEADDR lets a restart bind while old connections linger in
        // TIME_WAIT; without SO_REUSEPORT a second listener is refused.
        const int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(socket, at->ai_addr, at->ai_addrlen) == 0 && ::listen(socket, SOMAXCONN) == 0) {
            listening = socket;
        } else {
            error = errno;
            ::close(socket);
        }
    }
    ::freeaddrinfo(found);
    if (listening < 0) throw std::runtime_error("cannot listen on " + where + ": " + reasonText(error));

    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&bound), &length);
    if (bound.ss_family == AF_INET) port = ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port);
    if (bound.ss_family == AF_INET6) port = ntohs(reinterpret_cast<const sockaddr_in6&>(bound).sin6_port);
    return listening;
}

void serveConnection(ConnectionStream& stream, std::size_t maxRequests, const ConnectionLimits& limits,
                     const ConnectionHooks& hooks) {
    Serving serving(stream);
    bool refused = false;
    for (std::size_t served = 0; served < maxRequests && !refused; ++served) {
        if (!stream.awaitRequest(hooks.stopping)) break;
        stream.beginRequest();
        bool closed = false;
        const bool answered = hooks.processRequest(stream, served + 1 == maxRequests, closed);
        refused = stream.readingStopped();
        // The library answers nothing when the request line itself broke a
        // limit; the refusal is answered here.
        if (stream.refusal() != ReadRefusal::None && !stream.wroteAnything()) {
            const int status = refusalStatus(stream.refusal());
            const std::string reason = refusalReason(stream.refusal(), limits);
            const std::string response = cannedResponse(status, reason);
            stream.write(response.data(), response.size());
            if (hooks.logRefusal) hooks.logRefusal(status, reason);
        }
        if (!stream.flush() || !answered || closed) break;
    }
    if (refused) stream.lingeringClose();
}

}  // namespace tavrik::sandbox
