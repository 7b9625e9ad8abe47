#pragma once
// One accepted connection, plain or TLS, served on the I/O thread of its
// io_context: the head and the body are each read within the read deadline
// and their size limits; a whole request is answered right there, or on a
// worker when the handler says its answer may wait, and the answer leaves
// in one write. One timer serves every deadline: when the deadline passes,
// the pending read or write is cancelled and the connection answers (408)
// or closes. Included only by listener.cpp, which keeps the heavy library
// headers in one translation unit.
//
// A request mostly arrives whole in one read. Each completion of an
// asynchronous operation costs a turn of the event loop, so what the
// buffer already holds is parsed in the handler that read it, and the
// answer to it, on a plain connection, is first written without waiting;
// only what is not there yet, or does not fit the socket, goes through the
// library's asynchronous reads and writes.
#include "http/held_answers.h"
#include "http/request_handler.h"
#include "http/wire_format.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace tavrik::sandbox {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using Tcp = asio::ip::tcp;
using TlsStream = asio::ssl::stream<Tcp::socket>;

// What every connection of one listener shares.
struct ConnectionShared {
    const RequestHandler& handler;
    std::chrono::milliseconds readDeadline;
    std::chrono::milliseconds idleTimeout;
    std::size_t headLimit;
    std::size_t bodyLimit;
    std::size_t requestsPerConnection;
    asio::thread_pool& workers;
    std::atomic<std::size_t> open{0};
    // Requests being answered whose answer is not yet out.
    std::atomic<std::size_t> inFlight{0};
    std::atomic<bool> stopping{false};
    // Answers that wait for the disk; shared with the store's writer, which
    // releases them, and closed by the listener before its contexts go.
    std::shared_ptr<HeldAnswers> held = std::make_shared<HeldAnswers>();
    // The Keep-Alive header of every answer that keeps the connection.
    std::string keepAlive =
        "timeout=" + std::to_string(idleTimeout.count() / 1000) + ", max=" + std::to_string(requestsPerConnection);
};

template <class Stream> class Connection : public std::enable_shared_from_this<Connection<Stream>> {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr bool tls = std::is_same_v<Stream, TlsStream>;

    template <class... Args>
    explicit Connection(ConnectionShared& shared, Args&&... args)
            : shared_(shared), stream_(std::forward<Args>(args)...), timer_(stream_.get_executor()) {
        ++shared_.open;
    }
    ~Connection() {
        if (busy_) --shared_.inFlight;
        --shared_.open;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // overCapacity: the bound on connections is reached; this one is
    // answered 503 and closed.
    void start(bool overCapacity) {
        beast::error_code ignored;
        socket().set_option(Tcp::no_delay(true), ignored);
        // A plain answer is written at once, as far as the socket takes it;
        // the asynchronous operations are not affected by this mode.
        if constexpr (!tls) socket().non_blocking(true, ignored);
        if constexpr (tls) {
            armDeadline(shared_.readDeadline);
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this(), overCapacity](const beast::error_code& error) {
                                        self->disarmDeadline();
                                        if (error) return self->close();
                                        self->begin(overCapacity);
                                    });
        } else {
            begin(overCapacity);
        }
    }

private:
    Tcp::socket& socket() { return beast::get_lowest_layer(stream_); }

    void begin(bool overCapacity) {
        if (overCapacity) return refuse(HttpRequest(), ReadProblem::TooManyConnections);
        awaitRequest();
    }

    // Waits, up to the idle timeout, for the next request, reading what
    // comes of it into the buffer kept between requests. A read, unlike a
    // wait, is first tried at once, which spares the event loop a change of
    // what it watches on every request.
    void awaitRequest() {
        if (shared_.stopping) return close();
        if (buffer_.size() > 0) return readHead();
        if (buffer_.capacity() > keptBuffer) buffer_.shrink_to_fit();
        armDeadline(shared_.idleTimeout);
        stream_.async_read_some(buffer_.prepare(std::max(firstRead, buffer_.capacity())),
                                [self = this->shared_from_this()](const beast::error_code& error, std::size_t got) {
                                    self->buffer_.commit(got);
                                    if (error || self->timedOut_) return self->close();
                                    self->readHead();
                                });
    }

    void readHead() {
        armDeadline(shared_.readDeadline);
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(shared_.headLimit));
        // The declared length is judged once the head is read, with the
        // route known; the chunks are counted against the limit as they come.
        // (No limit is said with the largest one: 1.74 compares a declared
        // length with an empty limit as above it.)
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        const beast::error_code parsed = parseBuffered([](const auto& parser) { return parser.is_header_done(); });
        if (parsed != http::error::need_more) return onHead(parsed);
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](const beast::error_code& error, std::size_t) { self->onHead(error); });
    }

    // Gives the parser what the buffer holds, as the library's reads do
    // before they read more, until `reached` holds of it: need_more when
    // the buffer runs out first, else the parser's verdict.
    template <class Reached> beast::error_code parseBuffered(Reached reached) {
        beast::error_code error;
        while (!reached(*parser_)) {
            if (buffer_.size() == 0) return http::error::need_more;
            const std::size_t used = parser_->put(buffer_.data(), error);
            buffer_.consume(used);
            if (error) return error;
            if (used == 0) return http::error::need_more;
        }
        return error;
    }

    void onHead(const beast::error_code& error) {
        if (error) {
            // The client went away: nobody to answer.
            if (!timedOut_ && clientGone(error)) return close();
            const ReadProblem problem = timedOut_                                  ? ReadProblem::TimedOut
                                        : error == http::error::header_limit       ? ReadProblem::HeadTooLarge
                                        : error == http::error::bad_content_length ? ReadProblem::BadLength
                                                                                   : ReadProblem::MalformedHead;
            return refuse(partialHead(), problem);
        }
        request_ = partialHead();
        headOnly_ = request_.method == "HEAD";
        keepAlive_ = parser_->keep_alive();
        if (auto refused = shared_.handler.screenHead(request_)) {
            refused->closeAfterAnswer();
            return send(std::move(*refused));
        }
        if (parser_->is_done()) return dispatch();
        parser_->body_limit(shared_.bodyLimit);
        if (expectsContinue(request_)) {
            output_ = continueLine;
            armDeadline(shared_.readDeadline);
            asio::async_write(stream_, asio::buffer(output_),
                              [self = this->shared_from_this()](const beast::error_code& failed, std::size_t) {
                                  if (failed) return self->close();
                                  self->output_.clear();
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    void readBody() {
        armDeadline(shared_.readDeadline);
        // Past the head nothing more is looked at before the body is whole.
        parser_->eager(true);
        const beast::error_code parsed = parseBuffered([](const auto& parser) { return parser.is_done(); });
        if (parsed != http::error::need_more) return onBody(parsed);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](const beast::error_code& error, std::size_t) { self->onBody(error); });
    }

    void onBody(const beast::error_code& error) {
        if (!error) return dispatch();
        const ReadProblem problem = timedOut_                          ? ReadProblem::TimedOut
                                    : error == http::error::body_limit ? ReadProblem::BodyTooLarge
                                                                       : ReadProblem::BrokenBody;
        refuse(request_, problem);
    }

    // What the parser has of the head so far.
    HttpRequest partialHead() {
        HttpRequest head;
        if (!parser_) return head;
        const auto& message = parser_->get();
        head.method = std::string(message.method_string());
        head.setTarget(std::string(message.target()));
        head.headers.reserve(static_cast<std::size_t>(std::distance(message.begin(), message.end())));
        for (const auto& field : message) head.headers.emplace_back(field.name_string(), field.value());
        return head;
    }

    // A whole request is answered here, unless its answer may wait: then it
    // goes to a worker and its answer comes back here.
    void dispatch() {
        disarmDeadline();
        request_.body = std::move(parser_->get().body());
        parser_.reset();
        ++served_;
        busy_ = true;
        ++shared_.inFlight;
        if (!shared_.handler.mayWait(request_)) {
            // Moved out, so that the body is not kept while the connection idles.
            HttpRequest request = std::move(request_);
            return send(shared_.handler.answer(request));
        }
        asio::post(shared_.workers, [self = this->shared_from_this(), request = std::move(request_)]() mutable {
            HttpResponse response = self->shared_.handler.answer(request);
            asio::post(self->stream_.get_executor(),
                       [self, response = std::move(response)]() mutable { self->send(std::move(response)); });
        });
    }

    void refuse(const HttpRequest& partial, ReadProblem problem) {
        parser_.reset();
        HttpResponse response = shared_.handler.answerUnread(partial, problem);
        response.closeAfterAnswer();
        send(std::move(response));
    }

    void send(HttpResponse response) {
        if (response.delivery.heldUntil) return hold(std::move(response));
        if (response.delivery.dropConnection) return close();
        closeAfter_ =
            response.closeConnection || !keepAlive_ || served_ >= shared_.requestsPerConnection || shared_.stopping;
        lingerAfter_ = response.closeConnection;
        if (closeAfter_)
            response.setHeader("Connection", "close");
        else
            response.setHeader("Keep-Alive", shared_.keepAlive);
        writeWireResponse(response, headOnly_, output_);
        drip_ = response.delivery.drip;
        sent_ = 0;
        if (response.delivery.delay.count() > 0) {
            pause(response.delivery.delay, [this] { writeOutput(); });
            return;
        }
        writeOutput();
    }

    // An answer that may leave only once a change is on disk: the thread
    // that commits it posts the answer back here, and no thread waits
    // meanwhile. The connection reads nothing more while it waits, as while
    // a worker makes an answer.
    void hold(HttpResponse response) {
        const auto heldUntil = std::move(response.delivery.heldUntil);
        response.delivery.heldUntil = nullptr;
        const std::shared_ptr<HeldAnswers> held = shared_.held;
        const auto id = held->hold([self = this->shared_from_this(), response = std::move(response)]() mutable {
            asio::post(self->stream_.get_executor(),
                       [self, response = std::move(response)]() mutable { self->send(std::move(response)); });
        });
        if (!id) return close();
        heldUntil([held, id = *id] { held->release(id); });
    }

    // Waits without a deadline pending, on a timer of its own made the
    // first time a fault asks for a pause; then goes on.
    template <class Next> void pause(std::chrono::milliseconds length, Next next) {
        disarmDeadline();
        if (!pauseTimer_) pauseTimer_.emplace(stream_.get_executor());
        pauseTimer_->expires_after(length);
        pauseTimer_->async_wait([self = this->shared_from_this(), next](const beast::error_code& error) {
            if (error || self->closed_) return self->close();
            next();
        });
    }

    void writeOutput() {
        if (drip_.count() > 0) return dripNext();
        if constexpr (!tls) {
            // Most answers fit the socket's send buffer: written here, they
            // need no turn of the event loop; the rest leaves asynchronously.
            beast::error_code error;
            sent_ = socket().write_some(asio::buffer(output_), error);
            if (error == asio::error::would_block) error = {};
            if (error || sent_ == output_.size()) return written(error, true);
        }
        armDeadline(shared_.readDeadline);
        asio::async_write(stream_, asio::buffer(output_.data() + sent_, output_.size() - sent_),
                          [self = this->shared_from_this()](const beast::error_code& error, std::size_t) {
                              self->written(error, false);
                          });
    }

    // A dripped answer: the head with the first piece, then a piece after
    // each share of the time.
    void dripNext() {
        const std::size_t piece = dripPieceSize(output_.size());
        pause(drip_ / static_cast<int>(dripPieces), [this, piece] {
            const std::size_t size = std::min(piece, output_.size() - sent_);
            armDeadline(shared_.readDeadline);
            asio::async_write(stream_, asio::buffer(output_.data() + sent_, size),
                              [self = this->shared_from_this()](const beast::error_code& error, std::size_t wrote) {
                                  self->sent_ += wrote;
                                  if (error || self->sent_ >= self->output_.size()) return self->written(error, false);
                                  self->dripNext();
                              });
        });
    }

    // inPlace: the answer was written in the handler that made it, which
    // may have been called from the answer before; a pipelined request
    // then waits for a turn of the event loop, so that the stack stays flat.
    void written(const beast::error_code& error, bool inPlace) {
        disarmDeadline();
        if (busy_) {
            busy_ = false;
            --shared_.inFlight;
        }
        if (error) return close();
        output_.clear();
        if (output_.capacity() > keptBuffer) output_.shrink_to_fit();
        if (closeAfter_) return finish();
        if (inPlace && buffer_.size() > 0)
            return asio::post(stream_.get_executor(), [self = this->shared_from_this()] { self->awaitRequest(); });
        awaitRequest();
    }

    // After the last answer. A refusal may meet a client still sending the
    // rest of its request; closing with those bytes unread would reset the
    // connection and lose the answer, so what comes is read and dropped for
    // a short while first.
    void finish() {
        beast::error_code ignored;
        if constexpr (tls) {
            armDeadline(lingerTime);
            stream_.async_shutdown([self = this->shared_from_this()](const beast::error_code&) { self->close(); });
        } else {
            if (!lingerAfter_) return close();
            socket().shutdown(Tcp::socket::shutdown_send, ignored);
            sink_ = std::make_unique<std::array<char, 4096>>();
            armDeadline(lingerTime);
            drain();
        }
    }

    void drain() {
        socket().async_read_some(asio::buffer(*sink_),
                                 [self = this->shared_from_this()](const beast::error_code& error, std::size_t got) {
                                     self->drained_ += got;
                                     if (error || self->timedOut_ || self->drained_ > self->shared_.bodyLimit)
                                         return self->close();
                                     self->drain();
                                 });
    }

    void close() {
        closed_ = true;
        disarmDeadline();
        timer_.cancel();
        if (pauseTimer_) pauseTimer_->cancel();
        beast::error_code ignored;
        socket().shutdown(Tcp::socket::shutdown_both, ignored);
        socket().close(ignored);
    }

    // The deadline of the operation about to start; when it passes, the
    // operation is cancelled and completes with timedOut_ set. Deadlines
    // mostly move later, so the timer is set again only when one comes
    // sooner than its pending wait: a wait that wakes early waits on until
    // the deadline in force, and one that wakes with none in force ends.
    void armDeadline(std::chrono::milliseconds within) {
        timedOut_ = false;
        if (closed_) return;
        deadline_ = Clock::now() + within;
        if (deadline_ >= waitingUntil_) return;
        waitUntil(deadline_);
    }

    void disarmDeadline() { deadline_ = Clock::time_point::max(); }

    void waitUntil(Clock::time_point when) {
        waitingUntil_ = when;
        // Setting the expiry cancels a pending wait, which then ends quietly.
        timer_.expires_at(when);
        timer_.async_wait([self = this->shared_from_this()](const beast::error_code& error) {
            if (error) return;
            self->waitingUntil_ = Clock::time_point::max();
            if (self->closed_ || self->deadline_ == Clock::time_point::max()) return;
            if (Clock::now() < self->deadline_) return self->waitUntil(self->deadline_);
            self->disarmDeadline();
            self->timedOut_ = true;
            beast::error_code ignored;
            self->socket().cancel(ignored);
        });
    }

    static bool clientGone(const beast::error_code& error) {
        return error == http::error::end_of_stream || error == http::error::partial_message ||
               error == asio::error::eof || error == asio::error::connection_reset ||
               error == asio::error::broken_pipe || error == asio::error::operation_aborted;
    }

    static constexpr std::size_t firstRead = 512;
    // Between requests a connection keeps buffers up to this size for the
    // next one, and gives larger ones back.
    static constexpr std::size_t keptBuffer = 4096;
    static constexpr std::chrono::milliseconds lingerTime{500};

    ConnectionShared& shared_;
    Stream stream_;
    asio::steady_timer timer_;
    // The deadline in force, and when the timer's pending wait wakes; max:
    // none.
    Clock::time_point deadline_ = Clock::time_point::max();
    Clock::time_point waitingUntil_ = Clock::time_point::max();
    bool timedOut_ = false;
    bool closed_ = false;
    std::optional<asio::steady_timer> pauseTimer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    HttpRequest request_;
    bool headOnly_ = false;
    bool keepAlive_ = true;
    bool busy_ = false;
    bool closeAfter_ = false;
    bool lingerAfter_ = false;
    std::size_t served_ = 0;
    std::string output_;
    std::chrono::milliseconds drip_{0};
    std::size_t sent_ = 0;
    std::unique_ptr<std::array<char, 4096>> sink_;
    std::size_t drained_ = 0;
};

}  // namespace tavrik::sandbox
