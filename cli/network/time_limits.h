// The network limits of a run: how long a connection attempt may take, how
// long one whole exchange may take, and how often a read-only call is tried
// again. Each comes from its option, else its environment variable, else the
// profile's key, else the library's own default (retries: none).
#pragma once

#include <chrono>

#include "config_file.h"
#include "io.h"
#include "options.h"
#include "tavrik/invoker.h"

struct NetworkLimits {
    std::chrono::milliseconds connectTimeout{0};  // 0: the library's default
    std::chrono::milliseconds deadline{0};        // 0: the library's default
    int retries = 0;
};

// The most --retries takes: with the backoff's cap, a run waits under a
// minute and a half between its attempts.
inline constexpr int kMaxRetries = 10;

// Throws UsageError naming where a value came from and what it must be.
NetworkLimits chooseNetworkLimits(const ParsedOptions& options, const Io& io, const Profile* profile);

// Sets the limits that were given; the others stay at the library's defaults.
void applyNetworkLimits(tavrik::Invoker& invoker, const NetworkLimits& limits);
