#pragma once
// What the HTTP face listens on and how it treats its connections.
#include <chrono>
#include <cstddef>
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
    // The workers that answer the whole requests whose answer may wait on
    // the disk or a long lock (RequestHandler::mayWait: admin changes, and
    // with a state file the SOAP calls that change it and the admin reads);
    // every other request is answered on its connection's I/O thread.
    // Connections are read and written apart from the workers, so a slow
    // client holds none, and more waiting requests than workers wait their
    // turn.
    int workerThreads = 128;
    // The threads that read and write the connections; 0: from the cores.
    int ioThreads = 0;
    // The most connections open at once; 0: the file limit less a reserve.
    // One more is answered 503 and closed.
    std::size_t maxConnections = 0;
    // The request head must arrive whole within the read deadline, counted
    // from its first byte, and so must the body after it, however slowly
    // the bytes trickle in.
    std::chrono::milliseconds readDeadline{10000};
    // An idle kept-alive connection is closed after this long.
    std::chrono::milliseconds idleTimeout{5000};
};

}  // namespace tavrik::sandbox
