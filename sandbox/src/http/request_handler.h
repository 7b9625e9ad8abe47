#pragma once
// What the connection layer asks of the routes: a look at each request's
// head before its body is read, the answer to a whole request (on a
// worker), and the answer to one that could not be read whole.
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
    // On a worker: the answer to a whole request.
    virtual HttpResponse answer(HttpRequest& request) const = 0;
    // The answer to a request not read whole; what was read of its head (if
    // anything) is in partial.
    virtual HttpResponse answerUnread(const HttpRequest& partial, ReadProblem problem) const = 0;
};

}  // namespace tavrik::sandbox
