#pragma once
// A minimal cpp-httplib server answering every POST to one path with the
// same canned bytes, on a pool of workers: the column that the sandbox's
// figures on cpp-httplib were measured against, kept for comparison.
#include <memory>
#include <string>

namespace tavrik::bench {

class HttplibCannedServer {
public:
    // Listens on a free loopback port at once and serves until destroyed.
    HttplibCannedServer(std::string reply, const std::string& path, int workers);
    ~HttplibCannedServer();
    HttplibCannedServer(const HttplibCannedServer&) = delete;
    HttplibCannedServer& operator=(const HttplibCannedServer&) = delete;

    std::string url() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tavrik::bench
