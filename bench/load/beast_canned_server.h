#pragma once
// A server on Boost.Beast and Asio answering every POST to one path with the
// same canned bytes, written as an event-driven server is: one accept loop
// and kept-alive sessions on a pool of I/O threads, each operation with its
// deadline. It stands for what the library itself can serve, with nothing
// behind it.
#include <memory>
#include <string>

namespace tavrik::bench {

class BeastCannedServer {
public:
    // The two usual ways of spreading connections over I/O threads: one
    // io_context run by every thread (a connection's handlers may run on any
    // of them, one at a time), or one io_context a thread, each connection
    // kept on the thread that accepted it.
    enum class Layout { sharedContext, contextPerThread };

    // Listens on a free loopback port at once and serves until destroyed.
    BeastCannedServer(std::string reply, std::string path, int ioThreads, Layout layout);
    ~BeastCannedServer();
    BeastCannedServer(const BeastCannedServer&) = delete;
    BeastCannedServer& operator=(const BeastCannedServer&) = delete;

    std::string url() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tavrik::bench
