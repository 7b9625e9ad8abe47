// A place where a program keeps copies of service descriptions between its
// runs, so that a description that has not changed is not downloaded again.
// The invoker asks it for the copy of a location before fetching over HTTP,
// sends the copy's validators (If-None-Match, If-Modified-Since), uses the
// copy on 304 Not Modified, and hands over each new document the server
// gives with a validator. The store decides where and how copies live; the
// library never writes a file of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace tavrik {

struct DescriptionCopy {
    std::string bytes;
    std::string etag;          // the ETag header's value as received, or empty
    std::string lastModified;  // the Last-Modified header's value, or empty
};

// What one fetch of the description, or of a document it imports, came to:
// reported once it ends, for a trace that shows it in one line.
struct DescriptionFetch {
    std::string location;
    long status = 0;  // the HTTP status; 0 for a local file or no status at all
    std::string statusText;
    std::size_t bytes = 0;  // of the document used
    std::chrono::milliseconds took{0};
    bool fromCache = false;  // the kept copy was used: the server answered 304
    std::string failure;     // why it failed; empty when it did not
    int failureNumber = 0;   // the HTTP client's number for a failure before any status
};

class DescriptionStore {
public:
    virtual ~DescriptionStore() = default;
    // The copy kept for the location, if there is a usable one.
    virtual std::optional<DescriptionCopy> find(const std::string& location) = 0;
    // A new document for the location, with at least one validator.
    virtual void keep(const std::string& location, const DescriptionCopy& copy) = 0;
    // The copy is wrong or may be: the server refused it, it did not parse,
    // or a call built from it was told the service is not there.
    virtual void drop(const std::string& location) = 0;
};

}  // namespace tavrik
