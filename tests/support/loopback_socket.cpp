#include "loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tavrik::test {

int listenOnLoopback(int* port, bool listening) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // The port stays 0, so the system picks a free one, and getsockname reads it back.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listening && ::listen(s, 64) != 0) || ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Taken before close(), which may overwrite errno.
        const std::string reason = std::strerror(errno);
        if (s >= 0) ::close(s);
        throw std::runtime_error("cannot listen on 127.0.0.1: " + reason);
    }
    *port = ntohs(address.sin_port);
    return s;
}

StopSignal::StopSignal() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
}

StopSignal::~StopSignal() {
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void StopSignal::stop() noexcept {
    // Pollers must leave this byte unread: once drained, the pipe would no longer wake the others.
    const char byte = 1;
    (void)!::write(fds_[1], &byte, 1);
}

}  // namespace tavrik::test
