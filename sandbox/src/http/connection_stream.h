#pragma once
// One accepted connection (plain or TLS) as the HTTP library reads and
// writes it, with the limits the library itself lacks: the request head and
// the body each must arrive within a deadline and within a size, and what a
// response writes leaves in one send when the response is done.
#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace tavrik::sandbox {

struct ConnectionLimits {
    std::chrono::milliseconds readDeadline{10000};
    std::chrono::milliseconds idleTimeout{5000};
    std::size_t headLimit = 64 * 1024;
    // Raw body bytes as they come, framing included; what the body decodes
    // to is capped apart, by whoever reads it.
    std::size_t rawBodyLimit = 8 * 1024 * 1024;
};

// Why reading stopped short of what the client sent.
enum class ReadRefusal { None, HeadTooLarge, BodyTooLarge, TimedOut };

class ConnectionStream : public httplib::Stream {
public:
    // The TLS handshake on a non-blocking socket, within the time; null when
    // it failed or took longer.
    static SSL* acceptTls(SSL_CTX* context, int socket, std::chrono::milliseconds within);

    // The socket must be non-blocking. Takes ownership of tls (may be null);
    // the socket stays the caller's.
    ConnectionStream(int socket, SSL* tls, const ConnectionLimits& limits);
    ~ConnectionStream() override;
    ConnectionStream(const ConnectionStream&) = delete;
    ConnectionStream& operator=(const ConnectionStream&) = delete;

    // Waits up to the idle timeout for the next request; false when the peer
    // closed, the time ran out or stopping() turned true.
    template <class Stopping> bool awaitRequest(Stopping stopping) {
        const auto until = std::chrono::steady_clock::now() + limits_.idleTimeout;
        while (!hasBufferedInput()) {
            if (stopping() || std::chrono::steady_clock::now() >= until) return false;
            const int ready = waitReadable(std::chrono::milliseconds(50));
            if (ready < 0) return false;
            if (ready > 0) return true;
        }
        return true;
    }
    // Starts the clock and the counts of one request.
    void beginRequest();
    // Sends what the response wrote; false when the peer is gone.
    bool flush();
    // After this, reads see the end of the stream: the connection is to be
    // closed once the response is out.
    void stopReading() { readingStopped_ = true; }
    bool readingStopped() const { return readingStopped_; }
    ReadRefusal refusal() const { return refusal_; }
    bool wroteAnything() const { return wroteAnything_; }
    // Closes the sending side and reads what the client still sends for a
    // short while, so that a refusal reaches a client that is still writing
    // instead of being lost to a reset.
    void lingeringClose();

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* data, size_t size) override;
    ssize_t write(const char* data, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    int socket() const override { return socket_; }

private:
    enum class Phase { Head, Body };

    bool hasBufferedInput() const;
    // 1 readable, 0 not within the time, -1 failed.
    int waitReadable(std::chrono::milliseconds within) const;
    bool fill();
    // One read or write; when it would block, waitFor says for what.
    ssize_t transfer(char* data, std::size_t size, bool sending, short& waitFor);
    ssize_t refuse(ReadRefusal why);

    int socket_;
    SSL* tls_;
    ConnectionLimits limits_;
    std::string input_;
    std::size_t inputAt_ = 0;
    std::string output_;
    Phase phase_ = Phase::Head;
    std::size_t phaseBytes_ = 0;
    // The last bytes of the head, to see its blank line across reads.
    unsigned headTail_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    ReadRefusal refusal_ = ReadRefusal::None;
    bool readingStopped_ = false;
    bool wroteAnything_ = false;
};

}  // namespace tavrik::sandbox
