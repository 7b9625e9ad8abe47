#pragma once
// One HTTP request and its answer as the routes read and write them. The
// connection layer fills the request from the wire and sends the answer;
// nothing here knows how bytes move.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrik::sandbox {

// Header fields in the order they came; names are matched in any case.
using HeaderFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    // As sent: the path and the query.
    std::string target;
    // The target's path, percent-decoded.
    std::string path;
    // The query's parameters, decoded, in the order they came.
    std::vector<std::pair<std::string, std::string>> params;
    HeaderFields headers;
    // As sent, without its chunked framing but not decompressed.
    std::string body;
    // What the route's pattern captured; [0] is the whole path.
    std::vector<std::string> matches;

    bool hasHeader(std::string_view name) const;
    // The first value of the header; empty when there is none.
    std::string header(std::string_view name) const;
    bool hasParam(std::string_view name) const;
    std::string param(std::string_view name) const;
    // Sets target, path and params.
    void setTarget(std::string sent);
};

// How an answer leaves, beyond its bytes: an armed fault holds it back,
// drips it, or loses it.
struct Delivery {
    // The answer waits this long before it leaves.
    std::chrono::milliseconds delay{0};
    // The answer leaves in pieces spread over this time.
    std::chrono::milliseconds drip{0};
    // Nothing is sent: the connection closes.
    bool dropConnection = false;
    // When set, the answer leaves only once this has called its argument,
    // on any thread: a send is answered once its commit is on disk, and no
    // thread waits for that meanwhile.
    std::function<void(std::function<void()>)> heldUntil;
};

struct HttpResponse {
    // -1 until a route sets it.
    int status = -1;
    HeaderFields headers;
    std::string body;
    Delivery delivery;
    // The rest of the request may still be on the way: the connection is
    // closed after the answer and nothing more of it is read.
    bool closeConnection = false;

    // Replaces any value the header had.
    void setHeader(std::string name, std::string value);
    std::string header(std::string_view name) const;
    void setContent(std::string content, std::string contentType);
    // Says "Connection: close" and closes after the answer.
    void closeAfterAnswer();
};

}  // namespace tavrik::sandbox
