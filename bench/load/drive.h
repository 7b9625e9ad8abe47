#pragma once
// Kept-alive clients posting one request as fast as answers come, and what
// they saw: the rate and the latencies.
#include <chrono>
#include <string>
#include <vector>

#include "load/requests.h"

namespace tavrik::bench {

struct Measure {
    double rate = 0;  // requests per second
    double p50 = 0;   // microseconds
    double p99 = 0;
    double max = 0;
    long calls = 0;
    long failures = 0;  // a transport error or a status other than 200
};

// `clients` threads, each on its own kept-alive libcurl connection to `url`;
// the exchanges that start or end in the `length` after a 0.3 s warm-up are
// counted (each exchange gives up after 30 s).
Measure drive(const std::string& url, int clients, const Request& request,
              std::chrono::milliseconds length = std::chrono::seconds(2));

// The run of median rate.
Measure median(std::vector<Measure> measures);

}  // namespace tavrik::bench
