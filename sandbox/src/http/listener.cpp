#include "http/listener.h"

#include "http/connection.h"
#include "http/listening_socket.h"
#include "util/file_limit.h"

#include <openssl/ssl.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tavrik::sandbox {
namespace {

// Files the program keeps for itself beside its connections: the state
// file and its journal, the listening socket, standard streams, a reserve.
constexpr std::size_t reservedFiles = 128;
// However high the file limit, no more connections than this are held.
constexpr std::size_t mostConnections = 100000;
// How long stop() lets the answers being made finish.
constexpr std::chrono::milliseconds stopGrace{3000};
// After a failed accept (out of files, say), the next try waits this long.
constexpr std::chrono::milliseconds acceptRetry{50};

std::optional<asio::ssl::context> tlsContext(const HttpSettings& settings) {
    if (settings.certificateFile.empty()) return std::nullopt;
    asio::ssl::context context(asio::ssl::context::tls_server);
    context.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                        asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    beast::error_code error;
    context.use_certificate_chain_file(settings.certificateFile, error);
    if (!error) context.use_private_key_file(settings.keyFile, asio::ssl::context::pem, error);
    if (error || SSL_CTX_check_private_key(context.native_handle()) != 1)
        throw std::runtime_error("cannot use the certificate '" + settings.certificateFile + "' and key '" +
                                 settings.keyFile + "'");
    return context;
}

}  // namespace

int ioThreadsFor(int asked) {
    if (asked > 0) return asked;
    const auto cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, mostIoThreads);
}

struct Listener::State {
    State(const HttpSettings& given, const ListenerLimits& limits, const RequestHandler& handler)
            : settings(given),
              tls(tlsContext(given)),
              workers(static_cast<std::size_t>(std::max(1, given.workerThreads))),
              shared{handler,          given.readDeadline, given.idleTimeout,
                     limits.headBytes, limits.bodyBytes,   limits.requestsPerConnection,
                     workers} {
        const int threads = ioThreadsFor(given.ioThreads);
        for (int i = 0; i < threads; ++i) {
            contexts.push_back(std::make_unique<asio::io_context>(1));
            guards.push_back(asio::make_work_guard(*contexts.back()));
        }
        acceptor.emplace(*contexts.front());
        retry.emplace(*contexts.front());
        bound = given.maxConnections > 0
                    ? given.maxConnections
                    : std::clamp<std::size_t>(
                          fileLimit() > 2 * reservedFiles ? fileLimit() - reservedFiles : fileLimit() / 2, 1,
                          mostConnections);
    }

    void accept() {
        asio::io_context& context = *contexts[next++ % contexts.size()];
        acceptor->async_accept(context, [this, &context](const beast::error_code& error, Tcp::socket socket) {
            if (shared.stopping || !acceptor->is_open()) return;
            if (error) {
                retry->expires_after(acceptRetry);
                retry->async_wait([this](const beast::error_code& waited) {
                    if (!waited) accept();
                });
                return;
            }
            // Counted on the I/O thread that serves it, so one more may
            // slip in while several are accepted at once.
            const bool overCapacity = shared.open >= bound;
            if (tls) {
                auto connection = std::make_shared<Connection<TlsStream>>(shared, std::move(socket), *tls);
                asio::post(context, [connection, overCapacity] { connection->start(overCapacity); });
            } else {
                auto connection = std::make_shared<Connection<Tcp::socket>>(shared, std::move(socket));
                asio::post(context, [connection, overCapacity] { connection->start(overCapacity); });
            }
            accept();
        });
    }

    // Once the answers being made are out, or the grace is over, every I/O
    // thread stops; connections still open are closed with their contexts.
    void stopWhenQuiet(std::chrono::steady_clock::time_point until) {
        if (shared.inFlight == 0 || std::chrono::steady_clock::now() >= until) {
            for (auto& context : contexts) context->stop();
            return;
        }
        retry->expires_after(std::chrono::milliseconds(10));
        retry->async_wait([this, until](const beast::error_code&) { stopWhenQuiet(until); });
    }

    HttpSettings settings;
    std::optional<asio::ssl::context> tls;
    asio::thread_pool workers;
    ConnectionShared shared;
    std::size_t bound = 0;
    // Declared after what the connections use, so that the connections
    // still held by pending operations go first, with their contexts.
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    std::optional<Tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> retry;
    std::size_t next = 0;
    std::atomic<bool> running{false};
};

Listener::Listener(const HttpSettings& settings, const ListenerLimits& limits, const RequestHandler& handler)
        : state_(std::make_unique<State>(settings, limits, handler)) {}

Listener::~Listener() {
    stop();
    state_->workers.join();
    // Answers still waiting for the disk go with their connections, now.
    state_->shared.held->close();
    // The acceptor and timer belong to the first context: they go before it.
    state_->acceptor.reset();
    state_->retry.reset();
    state_->guards.clear();
    state_->contexts.clear();
}

int Listener::bind() {
    const ListeningSocket socket = openListeningSocket(state_->settings.host, state_->settings.port);
    state_->acceptor->assign(socket.ipv6 ? Tcp::v6() : Tcp::v4(), socket.descriptor);
    return socket.port;
}

void Listener::run() {
    State& state = *state_;
    if (state.shared.stopping) return;
    state.accept();
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < state.contexts.size(); ++i)
        threads.emplace_back([&state, i] { state.contexts[i]->run(); });
    state.contexts.front()->run();
    for (auto& thread : threads) thread.join();
    state.workers.join();
}

void Listener::stop() {
    State& state = *state_;
    if (state.shared.stopping.exchange(true)) return;
    asio::post(*state.contexts.front(), [&state] {
        beast::error_code ignored;
        state.acceptor->close(ignored);
        state.stopWhenQuiet(std::chrono::steady_clock::now() + stopGrace);
    });
}

std::size_t Listener::connectionBound() const { return state_->bound; }

}  // namespace tavrik::sandbox
