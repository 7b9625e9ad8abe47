#pragma once
// What the connection layer asks of the routes: a look at each request's
// head before its body is read, whether its answer may wait (and so goes
// to a worker), the answer to a whole request, and the answer to one that
// could not be read whole.
#include "http/message.h"

#include <optional>

namespace tavrik::sandbox {

// Why a request was not read whole.
enum class ReadProblem {
    HeadTooLarge,        // 431
    BodyTooLarge,        // 413
    TimedOut,            // 408
    BadLength,           // 400: a Content-Length that is not a number
    MalformedHead,       // 400
    BrokenBody,          // 400: broken chunks, or the body ended early
    TooManyConnections,  // 503: the bound on open connections is reached
};

class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    // On an I/O thread, once the head is read: an answer when the request is
    // refused before its body, and the connection is then closed.
    virtual std::optional<HttpResponse> screenHead(const HttpRequest& head) const = 0;
    // Asked of each whole request before it is answered: true when making
    // its answer may wait on the disk or a long lock. Such a request is
    // answered on a worker; any other on its connection's I/O thread, which
    // saves two thread switches.
    virtual bool mayWait(const HttpRequest& head) const = 0;
    // On the I/O thread or a worker, as mayWait said: the answer to a whole
    // request.
    virtual HttpResponse answer(HttpRequest& request) const = 0;
    // The answer to a request not read whole; what was read of its head (if
    // anything) is in partial.
    virtual HttpResponse answerUnread(const HttpRequest& partial, ReadProblem problem) const = 0;
};

}  // namespace tavrik::sandbox
