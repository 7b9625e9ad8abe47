// The command line's own failures, beside the service library's error kinds.
#pragma once

#include <stdexcept>
#include <string>

// The command line asks for something it cannot do: an unknown option, a
// missing argument, two choices that exclude each other.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// A failure on this machine before anything was sent: a file that cannot be
// read, a configuration file that is refused.
class LocalError : public std::runtime_error {
public:
    explicit LocalError(const std::string& message) : std::runtime_error(message) {}
};
