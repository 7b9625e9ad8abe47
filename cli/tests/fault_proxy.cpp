/*
 * Stands between a client and a server on loopback and spoils some of the sends on their way, to
 * show how the client copes. One thread accepts connections and gives each a thread of its own,
 * which reads a request, picks a fault for it, passes it on and returns the answer. A fault hits
 * either before the server sees the request or after it has answered, so the client cannot tell
 * from a closed connection whether its send was done. The threads share the count of sends and the
 * random generator under one mutex, and a stop descriptor in each poll lets the destructor end
 * them.
 */
#include "fault_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace {

// Reads one HTTP message (head and Content-Length body) from `fd` into
// `message`, keeping what follows in `buffer`. False at the end of the
// connection, a stop, or a message cut short.
bool readMessage(int fd, int stopFd, std::string& buffer, std::string& message) {
    // The buffer is looked at before the socket, so a request that arrived together with the one
    // before it is served without waiting for more bytes.
    for (;;) {
        const std::size_t headEnd = buffer.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            std::string head = buffer.substr(0, headEnd);
            // Header names are compared without regard to case. Only the copy of the head is
            // lowered; the message is passed on as it came.
            std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
            std::size_t length = 0;
            const std::size_t field = head.find("\r\ncontent-length:");
            // 17 is the length of "\r\ncontent-length:". Without the field the length stays 0 and
            // the message ends at its blank line. With the head ending at 100 and a length of 20,
            // the total is 100 + 4 + 20 = 124 bytes.
            if (field != std::string::npos) length = std::stoul(head.substr(field + 17));
            const std::size_t total = headEnd + 4 + length;
            if (buffer.size() >= total) {
                message = buffer.substr(0, total);
                buffer.erase(0, total);
                return true;
            }
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // Ten seconds without a byte also end the connection.
        if (::poll(fds, 2, 10000) <= 0 || fds[1].revents != 0) return false;
        char chunk[65536];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer.append(chunk, std::size_t(n));
    }
}

bool writeAll(int fd, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a peer that
        // has gone into an error; without it SIGPIPE could end the whole process.
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += std::size_t(n);
    }
    return true;
}

// The closing quote makes the name match in full. Other requests are neither spoiled nor counted.
bool isSend(const std::string& request) {
    return request.find("ITavrikWebservice/GroupSms\"") != std::string::npos ||
           request.find("ITavrikWebservice/PtpSms\"") != std::string::npos;
}

}  // namespace

FaultProxy::FaultProxy(int upstreamPort, unsigned seed, int percent)
        : upstreamPort_(upstreamPort), percent_(percent), random_(seed) {
    // The socket must be listening before the thread starts, because the thread polls it at once.
    listener_ = tavrik::test::listenOnLoopback(&port_);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

// The order matters: the acceptor waits without a time limit and wakes only by the stop, and it
// must be gone before the workers are joined, as it adds to their list.
FaultProxy::~FaultProxy() {
    stop_.stop();
    acceptor_.join();
    for (std::thread& worker : workers_) worker.join();
    ::close(listener_);
}

std::string FaultProxy::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

FaultProxy::Fault FaultProxy::nextFault() {
    std::lock_guard lock(mutex_);
    // Each kind happens at least once, early; then by chance.
    switch (++sends_) {
        case 3:
            return Fault::dropAnswer;
        case 6:
            return Fault::answer500;
        case 9:
            return Fault::closeFirst;
        default:
            break;
    }
    // One roll decides among all kinds, each with its own band. At 10 percent, 0 to 9 drops the
    // answer, 10 to 19 answers 500, 20 to 29 closes first, and the rest passes. The forced faults
    // above use no roll.
    const int roll = int(random_() % 100);
    if (roll < percent_) return Fault::dropAnswer;
    if (roll < 2 * percent_) return Fault::answer500;
    if (roll < 3 * percent_) return Fault::closeFirst;
    return Fault::none;
}

void FaultProxy::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, client] { serve(client); });
    }
}

// One connection to the server per request, closed after its answer.
bool FaultProxy::exchange(const std::string& request, std::string& response) {
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(upstreamPort_));
    std::string rest;
    // The chain stops at the first step that fails, and the socket is closed either way.
    const bool ok = upstream >= 0 && ::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    writeAll(upstream, request) && readMessage(upstream, stop_.fd(), rest, response);
    if (upstream >= 0) ::close(upstream);
    return ok;
}

void FaultProxy::serve(int client) {
    // Kept across requests, because it may already hold the start of the next one.
    std::string buffer, request, response;
    while (readMessage(client, stop_.fd(), buffer, request)) {
        // A connection serves requests until a fault or an error ends it.
        const Fault fault = isSend(request) ? nextFault() : Fault::none;
        if (fault == Fault::closeFirst) {
            ++closedBeforeForwarding;
            break;
        }
        if (fault == Fault::answer500) {
            ++answered500;
            writeAll(client,
                     "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
                     "Connection: close\r\n\r\nfault");
            break;
        }
        if (!exchange(request, response)) break;
        // Counted before the answer is dropped, so a dropped answer is in both counts: the server
        // did handle that request.
        ++forwarded;
        if (fault == Fault::dropAnswer) {
            ++answersDropped;
            break;
        }
        if (!writeAll(client, response)) break;
    }
    ::close(client);
}
