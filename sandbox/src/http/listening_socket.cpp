/*
 * Opens the server's listening socket by trying the addresses the host resolves to, in order,
 * until one can be bound and listened on. Failures are thrown as runtime errors naming the host
 * and port; on success the caller gets an open descriptor, its address family and the port read
 * back from the socket.
 */
#include "http/listening_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tavrik::sandbox {
namespace {

// strerror's text starts with a capital; it follows a colon here.
std::string reasonText(int error) {
    std::string text = std::strerror(error);
    // Text that opens with two capitals is taken for an acronym and left alone; "Address already
    // in use" becomes "address already in use".
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

}  // namespace

std::string hostWithPort(const std::string& host, int port) {
    // A colon marks an IPv6 address, so "::1" and 8080 give "[::1]:8080".
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

ListeningSocket openListeningSocket(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string where = hostWithPort(host, port);
    const int lookup = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0) throw std::runtime_error("cannot listen on " + where + ": " + ::gai_strerror(lookup));

    // Reported if there is no address to try; each failed attempt replaces it, so the message
    // gives the last failure.
    int error = EADDRNOTAVAIL;
    ListeningSocket listening;
    for (addrinfo* at = found; at && listening.descriptor < 0; at = at->ai_next) {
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
            listening.descriptor = socket;
            listening.ipv6 = at->ai_family == AF_INET6;
        } else {
            // Saved before close(), which may overwrite errno.
            error = errno;
            ::close(socket);
        }
    }
    ::freeaddrinfo(found);
    if (listening.descriptor < 0) throw std::runtime_error("cannot listen on " + where + ": " + reasonText(error));

    // With port 0 the kernel picks the port, so it is asked for the result; sockaddr_storage has
    // room for either family.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listening.descriptor, reinterpret_cast<sockaddr*>(&bound), &length);
    if (bound.ss_family == AF_INET) listening.port = ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port);
    if (bound.ss_family == AF_INET6) listening.port = ntohs(reinterpret_cast<const sockaddr_in6&>(bound).sin6_port);
    return listening;
}

}  // namespace tavrik::sandbox
