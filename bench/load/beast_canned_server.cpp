#include "load/beast_canned_server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <thread>
#include <vector>

namespace tavrik::bench {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// The same bounds the sandbox gives a kept-alive connection: a request
// within 10 s of the last answer, an answer written within 10 s.
constexpr auto requestDeadline = std::chrono::seconds(10);
constexpr auto writeDeadline = std::chrono::seconds(10);

struct Canned {
    std::string reply;
    std::string path;
};

// One kept-alive connection: read a request, answer it, read the next.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, const Canned& canned) : stream_(std::move(socket)), canned_(canned) {}

    void start() {
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
    }

private:
    void read() {
        request_ = {};
        stream_.expires_after(requestDeadline);
        http::async_read(stream_, buffer_, request_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->answer(error); });
    }

    void answer(beast::error_code error) {
        if (error) return close();
        response_ = {};
        response_.version(request_.version());
        response_.keep_alive(request_.keep_alive());
        if (request_.method() == http::verb::post && request_.target() == canned_.path) {
            response_.result(http::status::ok);
            response_.set(http::field::content_type, "text/xml; charset=utf-8");
            response_.body() = canned_.reply;
        } else {
            response_.result(http::status::not_found);
        }
        response_.prepare_payload();
        stream_.expires_after(writeDeadline);
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code written, std::size_t) {
            if (written || !self->response_.keep_alive()) return self->close();
            self->read();
        });
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    const Canned& canned_;
    http::request<http::string_body> request_;
    http::response<http::string_body> response_;
};

}  // namespace

struct BeastCannedServer::State {
    State(std::string reply, std::string path, int ioThreads, Layout layout)
            : canned{std::move(reply), std::move(path)} {
        const int contexts = layout == Layout::sharedContext ? 1 : ioThreads;
        // A context run by one thread needs no locking inside.
        for (int i = 0; i < contexts; ++i)
            io.push_back(std::make_unique<asio::io_context>(contexts == 1 ? ioThreads : 1));
        acceptor = std::make_unique<tcp::acceptor>(*io.front());
    }

    // In a shared context each connection gets a strand of its own, so that
    // its handlers never run at once on two threads; with a context a
    // thread, connections are dealt to the contexts in turn.
    void accept() {
        asio::io_context& next = *io[accepted++ % io.size()];
        acceptor->async_accept(asio::make_strand(next), [this](beast::error_code error, tcp::socket socket) {
            if (error) return;
            socket.set_option(tcp::no_delay(true));
            std::make_shared<Session>(std::move(socket), canned)->start();
            accept();
        });
    }

    Canned canned;
    std::vector<std::unique_ptr<asio::io_context>> io;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::size_t accepted = 0;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    std::vector<std::thread> threads;
};

BeastCannedServer::BeastCannedServer(std::string reply, std::string path, int ioThreads, Layout layout)
        : state_(std::make_unique<State>(std::move(reply), std::move(path), ioThreads, layout)) {
    tcp::acceptor& acceptor = *state_->acceptor;
    const tcp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(loopback.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(loopback);
    acceptor.listen(asio::socket_base::max_listen_connections);
    state_->accept();
    for (int i = 0; i < ioThreads; ++i) {
        asio::io_context& context = *state_->io[static_cast<std::size_t>(i) % state_->io.size()];
        // A context with no connection yet would return from run() at once.
        state_->guards.push_back(asio::make_work_guard(context));
        state_->threads.emplace_back([&context] { context.run(); });
    }
}

BeastCannedServer::~BeastCannedServer() {
    for (auto& context : state_->io) context->stop();
    for (auto& thread : state_->threads) thread.join();
}

std::string BeastCannedServer::url() const {
    return "http://127.0.0.1:" + std::to_string(state_->acceptor->local_endpoint().port()) + state_->canned.path;
}

}  // namespace tavrik::bench
