#pragma once
// The listening socket, opened without SO_REUSEPORT, so that a second server
// on a busy port fails instead of sharing it.
#include <string>

namespace tavrik::sandbox {

// host:port, with an IPv6 address in brackets.
std::string hostWithPort(const std::string& host, int port);

struct ListeningSocket {
    int descriptor = -1;
    // The port bound: the one asked for, or the free one taken for 0.
    int port = 0;
    bool ipv6 = false;
};

// Throws std::runtime_error "cannot listen on HOST:PORT: REASON".
ListeningSocket openListeningSocket(const std::string& host, int port);

}  // namespace tavrik::sandbox
