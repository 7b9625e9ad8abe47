/*
 * Construction saves the current SIGPIPE action before ignoring the signal; destruction puts it
 * back.
 */
#include "send/pipe_guard.h"

BrokenPipeGuard::BrokenPipeGuard() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous_);
}

BrokenPipeGuard::~BrokenPipeGuard() { sigaction(SIGPIPE, &previous_, nullptr); }
