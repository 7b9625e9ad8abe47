/*
 * Runs a scripted HTTP server on the loopback interface for tests of HTTP clients. An acceptor
 * thread gives each connection a worker, which reads a request, records it, takes the next queued
 * reply or else the default one, and plays it. Replies can also misbehave: cut the body short,
 * reset, stall, drip or go on without end. One mutex guards the queue, the default reply and the
 * recorded requests, while the connection counts are atomics. Each wait on a socket also watches a
 * stop descriptor, which lets the destructor join the threads.
 */
#include "loopback_server.h"

#include <chrono>

#include "loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tavrik::test {
namespace {

// Limits the head only. It is checked before each read, so the buffer can pass it by up to one
// chunk.
constexpr size_t maxHeadSize = 1 << 20;

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// The result points into the caller's text and must not outlive it.
std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Clients in the test process must reach the server directly even when the
// developer's environment names a proxy.
void bypassProxyForLoopback() {
    const char* current = std::getenv("no_proxy");
    if (!current) current = std::getenv("NO_PROXY");
    std::string value = current ? current : "";
    if (value == "*" || value.find("127.0.0.1") != std::string::npos) return;
    if (!value.empty()) value += ",";
    value += "127.0.0.1,::1,localhost";
    setenv("no_proxy", value.c_str(), 1);
}

// One accepted connection, read and written without ever blocking past the
// moment the server stops.
class Connection {
public:
    // Takes over the socket and closes it. The stop descriptor is shared with the acceptor and the
    // other connections, so it is only watched.
    Connection(int socket, int stopFd) : socket_(socket), stopFd_(stopFd) {}
    ~Connection() {
        if (socket_ >= 0) ::close(socket_);
    }

    // Waits for the socket; false when the server stops first.
    bool wait(short events) {
        pollfd fds[2] = {{socket_, events, 0}, {stopFd_, POLLIN, 0}};
        for (;;) {
            const int rc = ::poll(fds, 2, -1);
            if (rc < 0 && errno == EINTR) continue;
            // Stop wins when both descriptors are ready. An error or hang-up on the socket still
            // gives true, and the recv or send that follows reports it.
            if (rc < 0 || (fds[1].revents & POLLIN)) return false;
            return true;
        }
    }

    // Appends what arrives to the buffer; false on end of stream or stop.
    bool receive() {
        if (!wait(POLLIN)) return false;
        char chunk[16384];
        const ssize_t n = ::recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            buffer.append(chunk, size_t(n));
            return true;
        }
        // A count of 0 means that the client closed its end. EAGAIN and EINTR give true with
        // nothing appended, so callers must check the buffer again and not assume new bytes.
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            if (!wait(POLLOUT)) return false;
            // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a
            // write to a closed connection fail with an error instead of raising SIGPIPE, which
            // would end the test process.
            const ssize_t n = ::send(socket_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                return false;
            }
            bytes.remove_prefix(size_t(n));
        }
        return true;
    }

    // Reads one request; nothing when the client leaves or the server stops.
    std::optional<RecordedRequest> readRequest() {
        size_t headEnd;
        // The buffer may already hold this request, left over from an earlier read, so it is
        // searched before anything is received.
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (buffer.size() > maxHeadSize || !receive()) return std::nullopt;
        }
        RecordedRequest request;
        // A view into the buffer, which a later receive() may move. All that is needed from the
        // head is therefore copied out before the body is read.
        std::string_view head(buffer.data(), headEnd);
        size_t lineEnd = head.find("\r\n");
        request.requestLine = std::string(head.substr(0, lineEnd));
        const size_t space1 = request.requestLine.find(' ');
        const size_t space2 = request.requestLine.find(' ', space1 + 1);
        request.method = request.requestLine.substr(0, space1);
        // For "POST /a HTTP/1.1" the spaces are at 4 and 7, so the target is the 2 characters from
        // 5. Without a second space the target runs to the end of the line.
        if (space1 != std::string::npos) request.target = request.requestLine.substr(space1 + 1, space2 - space1 - 1);
        size_t bodyLength = 0;
        // lineEnd stands at the line break before the next header. The last header has none after
        // it within the head, so the search gives npos and the loop ends.
        while (lineEnd != std::string_view::npos) {
            const size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string_view line =
                head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            std::string name(line.substr(0, colon));
            std::string value(trimSpaces(line.substr(colon + 1)));
            // The body's length comes from this header alone: it stays 0 without one, and strtoul
            // gives 0 for text that is not a number.
            if (sameName(name, "Content-Length")) bodyLength = std::strtoul(value.c_str(), nullptr, 10);
            request.headers.emplace_back(std::move(name), std::move(value));
        }
        // The 4 is the blank line's "\r\n\r\n": a head of 100 bytes and a body of 20 make 124.
        const size_t total = headEnd + 4 + bodyLength;
        while (buffer.size() < total)
            if (!receive()) return std::nullopt;
        request.body = buffer.substr(headEnd + 4, bodyLength);
        request.raw = buffer.substr(0, total);
        // Bytes after this request stay in the buffer as the start of the next one.
        buffer.erase(0, total);
        return request;
    }

    // Sleeps; false when the server stops first.
    bool pause(std::chrono::milliseconds interval) {
        pollfd fd = {stopFd_, POLLIN, 0};
        // poll gives 0 only when the time runs out, so a stop or an error ends the pause with
        // false.
        return ::poll(&fd, 1, int(interval.count())) == 0;
    }

    // Waits until the client closes its end or the server stops.
    void waitForClientToLeave() {
        while (receive()) buffer.clear();
    }

    void reset() {
        // Lingering switched on with a time of 0 makes close() send a reset instead of an orderly
        // end.
        linger hard{1, 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(socket_);
        // Keeps the destructor from closing the descriptor a second time, when its number may
        // already belong to another socket.
        socket_ = -1;
    }

    std::string buffer;

private:
    int socket_;
    int stopFd_;
};

// The length is a parameter of its own because the announced length need not be what is sent: a
// reply cut off in mid-body announces the full size.
std::string head(const ScriptedReply& reply, size_t announcedLength) {
    std::string out = "HTTP/1.1 " + std::to_string(reply.status);
    if (!reply.reason.empty()) out += " " + reply.reason;
    out += "\r\n";
    bool framed = false;
    for (const auto& [name, value] : reply.headers) {
        out += name + ": " + value + "\r\n";
        // A reply that sets its own length or transfer encoding gets no Content-Length added, so a
        // test can send framing of its own choice.
        framed = framed || sameName(name, "Content-Length") || sameName(name, "Transfer-Encoding");
    }
    if (reply.addContentLength && !framed) out += "Content-Length: " + std::to_string(announcedLength) + "\r\n";
    out += "\r\n";
    return out;
}

}  // namespace

// Gives the first header of that name, whatever its case. A header with an empty value gives an
// empty string, not nullopt.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (sameName(n, name)) return v;
    return std::nullopt;
}

std::vector<std::string> RecordedRequest::headerNames() const {
    std::vector<std::string> names;
    for (const auto& header : headers) names.push_back(header.first);
    return names;
}

ScriptedReply ScriptedReply::answer(int status, std::string reason, HeaderFields headers, std::string body) {
    ScriptedReply reply;
    reply.status = status;
    reply.reason = std::move(reason);
    reply.headers = std::move(headers);
    reply.body = std::move(body);
    return reply;
}

ScriptedReply ScriptedReply::closeMidBody(std::string body) {
    ScriptedReply reply = answer(200, "OK", {{"Content-Type", "text/xml; charset=utf-8"}}, std::move(body));
    reply.kind = Kind::CloseMidBody;
    return reply;
}

ScriptedReply ScriptedReply::reset() {
    ScriptedReply reply;
    reply.kind = Kind::Reset;
    return reply;
}

ScriptedReply ScriptedReply::stall() {
    ScriptedReply reply;
    reply.kind = Kind::Stall;
    return reply;
}

// The bytes go out exactly as given, with no status line or length added.
ScriptedReply ScriptedReply::raw(std::string bytes, bool closeAfter) {
    ScriptedReply reply;
    reply.kind = Kind::Raw;
    reply.rawBytes = std::move(bytes);
    reply.closeAfter = closeAfter;
    return reply;
}

// The head is sent in one go and then the body byte by byte with a pause after each: 10 bytes at
// 50 ms take about half a second.
ScriptedReply ScriptedReply::drip(std::string head, std::string body, std::chrono::milliseconds interval) {
    ScriptedReply reply = raw(std::move(head), false);
    reply.kind = Kind::Drip;
    reply.body = std::move(body);
    reply.interval = interval;
    return reply;
}

// The piece is sent again and again until a send fails, so it must hold at least one byte.
ScriptedReply ScriptedReply::endless(std::string head, std::string piece) {
    ScriptedReply reply = raw(std::move(head), true);
    reply.kind = Kind::Endless;
    reply.body = std::move(piece);
    return reply;
}

LoopbackServer::LoopbackServer()
        : defaultReply_(
              ScriptedReply::answer(200, "OK", {{"Content-Type", "text/xml; charset=utf-8"}},
                                    "<?xml version=\"1.0\"?><s:Envelope "
                                    "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body/></s:Envelope>")) {
    bypassProxyForLoopback();
    listener_ = listenOnLoopback(&port_);
    // Started last, because the loop reads the listener set just above.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    // Stop comes first, since the acceptor and the workers wait without a time limit. The listener
    // is closed only after the acceptor that polls it has ended.
    stop_.stop();
    acceptor_.join();
    // No worker is started once the acceptor has ended.
    for (auto& worker : workers_) worker.join();
    ::close(listener_);
}

std::string LoopbackServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackServer::enqueue(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(reply));
}

void LoopbackServer::setDefaultReply(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    defaultReply_ = std::move(reply);
}

// Returns a copy, so the caller can go through it while workers record further requests.
std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t LoopbackServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

RecordedRequest LoopbackServer::request(size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= requests_.size())
        throw std::out_of_range("LoopbackServer: only " + std::to_string(requests_.size()) + " requests recorded");
    return requests_[index];
}

int LoopbackServer::connectionCount() const { return connections_.load(); }

bool LoopbackServer::waitForClosedConnections(int count) const {
    // Bounded: a connection the server closes is closed within moments.
    for (int i = 0; i < 500 && closedConnections_.load() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop gives up after 500 waits of 10 ms, about 5 seconds, so the count is read once more
    // for the answer.
    return closedConnections_.load() >= count;
}

int LoopbackServer::unusedPort() {
    // Bound but never listening, and held for the whole process: a connection
    // to it is refused, and no other test can be given the port meanwhile.
    static const int port = [] {
        int bound = 0;
        listenOnLoopback(&bound, false);
        return bound;
    }();
    return port;
}

ScriptedReply LoopbackServer::nextReply() {
    std::lock_guard lock(mutex_);
    // One queue serves all connections, so replies go out in the order in which requests ask for
    // them, whichever connection they came on. The default reply is copied and never used up.
    if (queue_.empty()) return defaultReply_;
    ScriptedReply reply = std::move(queue_.front());
    queue_.pop_front();
    return reply;
}

void LoopbackServer::acceptLoop() {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents & POLLIN) return;
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // The client may have gone between poll and accept, so a failure here only leads back to
        // waiting.
        if (socket < 0) continue;
        const int one = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int connection = ++connections_;
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, socket, connection] { serve(socket, connection); });
    }
}

void LoopbackServer::serve(int socket, int connection) {
    // Declared before the peer, so that it counts once the socket is closed.
    struct CountClosed {
        std::atomic<int>& count;
        ~CountClosed() { ++count; }
    } countClosed{closedConnections_};
    Connection peer(socket, stop_.fd());
    while (auto request = peer.readRequest()) {
        request->connection = connection;
        {
            std::lock_guard lock(mutex_);
            // Recorded before the reply is sent, so a client that has its answer can count on
            // finding its request in the list.
            requests_.push_back(*request);
        }
        const ScriptedReply reply = nextReply();
        switch (reply.kind) {
            case ScriptedReply::Kind::Answer:
                if (!peer.send(head(reply, reply.body.size()) + reply.body)) return;
                break;
            case ScriptedReply::Kind::CloseMidBody:
                // A body of 100 bytes is announced as 100 but only 50 are sent. Returning then
                // closes the socket, whether or not the send worked.
                peer.send(head(reply, reply.body.size()) + reply.body.substr(0, reply.body.size() / 2));
                return;
            case ScriptedReply::Kind::Reset:
                peer.reset();
                return;
            case ScriptedReply::Kind::Stall:
                peer.waitForClientToLeave();
                return;
            case ScriptedReply::Kind::Raw:
                if (!peer.send(reply.rawBytes)) return;
                break;
            case ScriptedReply::Kind::Drip:
                if (!peer.send(reply.rawBytes)) return;
                // The acceptor's TCP_NODELAY matters here: without it the system could hold single
                // bytes back and send them together.
                for (const char c : reply.body)
                    if (!peer.send(std::string_view(&c, 1)) || !peer.pause(reply.interval)) return;
                break;
            case ScriptedReply::Kind::Endless:
                if (!peer.send(reply.rawBytes)) return;
                while (peer.send(reply.body)) {}
                return;
        }
        // Only Answer, Raw and Drip get this far. Without closeAfter the connection stays open and
        // the loop reads its next request.
        if (reply.closeAfter) return;
    }
}

}  // namespace tavrik::test
