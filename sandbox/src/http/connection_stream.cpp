#include "http/connection_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace tavrik::sandbox {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t readChunk = 16 * 1024;
constexpr std::size_t flushAbove = 64 * 1024;
constexpr unsigned blankLine = 0x0D0A0D0A;  // "\r\n\r\n"

int remainingMilliseconds(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60 * 60 * 1000));
}

// 1 when the socket is ready for the events, 0 when the time ran out first,
// -1 when it failed.
int pollUntil(int socket, short events, Clock::time_point until) {
    for (;;) {
        pollfd entry{socket, events, 0};
        const int ready = ::poll(&entry, 1, remainingMilliseconds(until));
        if (ready > 0) return 1;
        if (ready == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

}  // namespace

SSL* ConnectionStream::acceptTls(SSL_CTX* context, int socket, std::chrono::milliseconds within) {
    SSL* tls = SSL_new(context);
    if (!tls || SSL_set_fd(tls, socket) != 1) {
        SSL_free(tls);
        return nullptr;
    }
    const auto until = Clock::now() + within;
    for (;;) {
        const int done = SSL_accept(tls);
        if (done == 1) return tls;
        const int error = SSL_get_error(tls, done);
        const short waitFor = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        if (!waitFor || pollUntil(socket, waitFor, until) <= 0) {
            SSL_free(tls);
            return nullptr;
        }
    }
}

ConnectionStream::ConnectionStream(int socket, SSL* tls, const ConnectionLimits& limits)
        : socket_(socket), tls_(tls), limits_(limits) {
    beginRequest();
}

ConnectionStream::~ConnectionStream() {
    if (tls_) {
        SSL_shutdown(tls_);
        SSL_free(tls_);
    }
}

void ConnectionStream::beginRequest() {
    phase_ = Phase::Head;
    phaseBytes_ = 0;
    headTail_ = 0;
    deadline_ = Clock::now() + limits_.readDeadline;
    wroteAnything_ = false;
}

bool ConnectionStream::hasBufferedInput() const { return inputAt_ < input_.size() || (tls_ && SSL_pending(tls_) > 0); }

int ConnectionStream::waitReadable(std::chrono::milliseconds within) const {
    return pollUntil(socket_, POLLIN, Clock::now() + within);
}

ssize_t ConnectionStream::refuse(ReadRefusal why) {
    refusal_ = why;
    readingStopped_ = true;
    return -1;
}

ssize_t ConnectionStream::transfer(char* data, std::size_t size, bool sending, short& waitFor) {
    waitFor = 0;
    if (tls_) {
        const int done =
            sending ? SSL_write(tls_, data, static_cast<int>(size)) : SSL_read(tls_, data, static_cast<int>(size));
        if (done > 0) return done;
        const int error = SSL_get_error(tls_, done);
        if (error == SSL_ERROR_WANT_READ) waitFor = POLLIN;
        if (error == SSL_ERROR_WANT_WRITE) waitFor = POLLOUT;
        return -1;
    }
    const ssize_t done = sending ? ::send(socket_, data, size, MSG_NOSIGNAL) : ::recv(socket_, data, size, 0);
    if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) waitFor = sending ? POLLOUT : POLLIN;
    return done;
}

bool ConnectionStream::fill() {
    input_.resize(readChunk);
    inputAt_ = 0;
    for (;;) {
        short waitFor = 0;
        const ssize_t got = transfer(input_.data(), input_.size(), false, waitFor);
        if (got > 0) {
            input_.resize(static_cast<std::size_t>(got));
            return true;
        }
        const int ready = waitFor ? pollUntil(socket_, waitFor, deadline_) : -1;
        if (ready <= 0) {
            input_.clear();
            if (ready == 0) refuse(ReadRefusal::TimedOut);
            return false;
        }
    }
}

ssize_t ConnectionStream::read(char* data, size_t size) {
    if (!flush() || readingStopped_) return readingStopped_ && refusal_ == ReadRefusal::None ? 0 : -1;
    if (inputAt_ == input_.size() && !fill()) return refusal_ == ReadRefusal::None ? 0 : -1;

    std::size_t count = std::min(size, input_.size() - inputAt_);
    if (phase_ == Phase::Head) {
        // The head is handed out up to its blank line, so that the body is
        // counted and timed apart.
        for (std::size_t i = 0; i < count; ++i) {
            headTail_ = (headTail_ << 8) | static_cast<unsigned char>(input_[inputAt_ + i]);
            if (headTail_ == blankLine) {
                count = i + 1;
                phase_ = Phase::Body;
                break;
            }
        }
        phaseBytes_ += count;
        if (phase_ == Phase::Head && phaseBytes_ > limits_.headLimit) return refuse(ReadRefusal::HeadTooLarge);
        if (phase_ == Phase::Body) {
            phaseBytes_ = 0;
            deadline_ = Clock::now() + limits_.readDeadline;
        }
    } else {
        phaseBytes_ += count;
        if (phaseBytes_ > limits_.rawBodyLimit) return refuse(ReadRefusal::BodyTooLarge);
    }
    std::memcpy(data, input_.data() + inputAt_, count);
    inputAt_ += count;
    return static_cast<ssize_t>(count);
}

ssize_t ConnectionStream::write(const char* data, size_t size) {
    output_.append(data, size);
    wroteAnything_ = true;
    if (output_.size() > flushAbove && !flush()) return -1;
    return static_cast<ssize_t>(size);
}

bool ConnectionStream::flush() {
    std::size_t sent = 0;
    const auto until = Clock::now() + limits_.readDeadline;
    while (sent < output_.size()) {
        short waitFor = 0;
        const ssize_t wrote = transfer(output_.data() + sent, output_.size() - sent, true, waitFor);
        if (wrote > 0) {
            sent += static_cast<std::size_t>(wrote);
        } else if (!waitFor || pollUntil(socket_, waitFor, until) <= 0) {
            break;
        }
    }
    const bool complete = sent == output_.size();
    output_.clear();
    return complete;
}

void ConnectionStream::lingeringClose() {
    flush();
    if (tls_) return;
    ::shutdown(socket_, SHUT_WR);
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    char sink[4096];
    std::size_t drained = 0;
    while (drained < limits_.rawBodyLimit) {
        const int left = remainingMilliseconds(until);
        if (left == 0 || waitReadable(std::chrono::milliseconds(left)) <= 0) break;
        const ssize_t got = ::recv(socket_, sink, sizeof sink, 0);
        if (got <= 0) break;
        drained += static_cast<std::size_t>(got);
    }
}

bool ConnectionStream::is_readable() const { return hasBufferedInput(); }

bool ConnectionStream::is_writable() const {
    pollfd entry{socket_, POLLOUT, 0};
    return ::poll(&entry, 1, 0) > 0;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) addressOf(address, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) addressOf(address, ip, port);
}

}  // namespace tavrik::sandbox
