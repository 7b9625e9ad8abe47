// A real HTTP/1.1 server on 127.0.0.1 inside the test process. It records
// every request it reads and answers with replies scripted by the test, in
// order. Everything about a request is recorded before its reply is sent, so
// once a client call has returned, what it sent can be read without waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "loopback_socket.h"

namespace tavrik::test {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string requestLine;  // without its line break
    std::string method, target;
    HeaderFields headers;  // in the order received, names as written
    std::string body;
    std::string raw;     // every byte of the request, head and body
    int connection = 0;  // 1 for the first accepted connection, and so on

    // The first header of that name (any letter case), if any.
    std::optional<std::string> header(std::string_view name) const;
    std::vector<std::string> headerNames() const;
};

struct ScriptedReply {
    enum class Kind {
        Answer,        // status line, headers, body
        CloseMidBody,  // announce the whole body, send half of it, close
        Reset,         // reset the connection instead of answering
        Stall,         // never answer; wait until the client leaves or the server stops
        Raw,           // send exactly these bytes
        Drip,          // send rawBytes, then `body` one byte at a time, `interval` apart
        Endless,       // send rawBytes, then `body` again and again until the client leaves
    };

    Kind kind = Kind::Answer;
    int status = 200;
    std::string reason = "OK";
    HeaderFields headers;  // sent in this order
    std::string body;
    // Answer and CloseMidBody add Content-Length unless headers hold one or a
    // Transfer-Encoding.
    bool addContentLength = true;
    std::string rawBytes;
    // Close the connection once the reply is sent.
    bool closeAfter = false;
    std::chrono::milliseconds interval{0};

    static ScriptedReply answer(int status, std::string reason, HeaderFields headers, std::string body);
    static ScriptedReply closeMidBody(std::string body);
    static ScriptedReply reset();
    static ScriptedReply stall();
    static ScriptedReply raw(std::string bytes, bool closeAfter = true);
    static ScriptedReply drip(std::string head, std::string body, std::chrono::milliseconds interval);
    static ScriptedReply endless(std::string head, std::string piece);
};

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const noexcept { return port_; }
    // http://127.0.0.1:<port><path>
    std::string url(std::string_view path = "/") const;

    // Replies are used in the order queued; when none is left, the default
    // reply answers (at first: 200 OK, text/xml, an empty envelope).
    void enqueue(ScriptedReply reply);
    void setDefaultReply(ScriptedReply reply);

    std::vector<RecordedRequest> requests() const;
    size_t requestCount() const;
    RecordedRequest request(size_t index) const;  // throws when there is none
    int connectionCount() const;
    // Waits (a few seconds at most) until the server has closed `count`
    // connections; false when it has not.
    bool waitForClosedConnections(int count) const;

    // A loopback port on which nothing listens: bound once and kept, never
    // listening, so connections to it are refused.
    static int unusedPort();

private:
    void acceptLoop();
    void serve(int socket, int connection);
    ScriptedReply nextReply();

    int listener_ = -1;
    int port_ = 0;
    StopSignal stop_;
    std::atomic<int> connections_{0};
    std::atomic<int> closedConnections_{0};

    mutable std::mutex mutex_;
    std::deque<ScriptedReply> queue_;
    ScriptedReply defaultReply_;
    std::vector<RecordedRequest> requests_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace tavrik::test
