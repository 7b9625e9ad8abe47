#pragma once
// Many connections that each send a byte of a request head every few
// seconds and never finish it: the clients that hold a worker for as long as
// they are open on a server with one thread per connection. A connection the
// server closes is opened again, so that the count stays.
#include <atomic>
#include <chrono>
#include <thread>

namespace tavrik::bench {

class SlowConnections {
public:
    // Opens `count` connections to 127.0.0.1:`port`, a hundred at a time,
    // from a thread of its own, and sends each a byte every `interval`.
    SlowConnections(int port, int count, std::chrono::milliseconds interval);
    // Closes them all.
    ~SlowConnections();
    SlowConnections(const SlowConnections&) = delete;
    SlowConnections& operator=(const SlowConnections&) = delete;

    // Connections open now (their connect has completed).
    int open() const { return open_; }
    // Connections the server closed or refused, which were opened again.
    long reopened() const { return reopened_; }
    // Bytes sent in all.
    long bytesSent() const { return bytes_; }

private:
    void run();

    int port_;
    int count_;
    std::chrono::milliseconds interval_;
    std::atomic<bool> stop_{false};
    std::atomic<int> open_{0};
    std::atomic<long> reopened_{0};
    std::atomic<long> bytes_{0};
    std::thread thread_;
};

// Raises the process's soft limit of open files to its hard limit, so that
// the connections (and a server started after it, which inherits the limit)
// fit; gives the limit now in force.
long raiseFileLimit();

}  // namespace tavrik::bench
