#pragma once
// What the HTTP face listens on and how it treats its connections.
#include <chrono>
#include <string>
#include <vector>

namespace tavrik::sandbox {

struct HttpSettings {
    std::string host = "127.0.0.1";
    int port = TAVRIK_PROVIDER_PORT;  // 0: an ephemeral port
    std::string certificateFile;      // both set: https
    std::string keyFile;
    // The target namespace of the description the server publishes.
    std::string serviceNamespace = TAVRIK_SERVICE_NAMESPACE;
    bool quiet = false;  // no request log
    // Host header names answered besides the listening address and
    // localhost (--allowed-host); others get 421.
    std::vector<std::string> allowedHosts;
    // Each connection holds one worker while it is open, so this bounds the
    // connections served at once; others wait for a free worker.
    int workerThreads = 128;
    // The request head must arrive whole within the read deadline, and so
    // must the body after it, so that a client trickling bytes gives its
    // worker back instead of holding it.
    std::chrono::milliseconds readDeadline{10000};
    // An idle kept-alive connection is closed after this long.
    std::chrono::milliseconds idleTimeout{5000};
};

}  // namespace tavrik::sandbox
