// An HTTP exchange that failed before a whole response arrived: the name did
// not resolve, the connection was refused, broke or timed out, or the server's
// certificate was not trusted.
#pragma once

#include <string>

#include "tavrik/errors.h"

namespace tavrik {

class TransportFailure : public Error {
public:
    // number: the HTTP client's own number for the failure (a libcurl code);
    // description: its text for the failure, without trailing line breaks.
    TransportFailure(int number, const std::string& description) : Error(description), number_(number) {}
    int number() const noexcept { return number_; }
    const char* description() const noexcept { return what(); }

private:
    int number_;
};

}  // namespace tavrik
