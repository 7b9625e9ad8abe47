// SIGPIPE ignored while a send runs, so that a closed output pipe is a
// write error the send sees between batches (and ends with its summary on
// standard error) rather than the end of the program mid-send.
#pragma once

#include <csignal>

class BrokenPipeGuard {
public:
    BrokenPipeGuard();
    ~BrokenPipeGuard();
    BrokenPipeGuard(const BrokenPipeGuard&) = delete;
    BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;

private:
    struct sigaction previous_ {};
};
