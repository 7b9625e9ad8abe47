#include "load/drive.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace tavrik::bench {

namespace {

using namespace std::chrono;

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// What every client shares: whether exchanges count now, and whether to
// stop.
struct Shared {
    enum Phase { warmUp, measured, after };
    std::atomic<int> phase{warmUp};
    std::atomic<bool> stop{false};
    std::atomic<long> failures{0};
};

void client(const std::string& url, const Request& request, Shared& shared, std::vector<double>& latencies) {
    const std::string action =
        "SOAPAction: \"" TAVRIK_SERVICE_NAMESPACE "ITavrikWebservice/" + request.operation + "\"";
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, action.c_str());
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // Without it libcurl swaps the SIGPIPE handler around every transfer,
    // and 64 clients contend on the process signal lock.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    latencies.reserve(200000);
    while (!shared.stop) {
        const int phaseAtStart = shared.phase;
        const auto start = steady_clock::now();
        const CURLcode code = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // An exchange counts when any of it fell in the measured time, so
        // that one held past the end (by a server with no worker free) is
        // counted with its whole wait.
        if (phaseAtStart == Shared::after || shared.phase == Shared::warmUp) continue;
        if (code != CURLE_OK || status != 200) ++shared.failures;
        latencies.push_back(duration<double, std::micro>(steady_clock::now() - start).count());
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

// Runs the clients while `steer` decides when they count and stop; gives
// the figures over the seconds `steer` reports as counted.
Measure run(const std::string& url, int clients, const Request& request, Shared& shared,
            const std::function<double()>& steer) {
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(clients));
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] { client(url, request, shared, latencies[static_cast<std::size_t>(c)]); });
    const double elapsed = steer();
    for (auto& thread : threads) thread.join();

    std::vector<double> all;
    for (const auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
    Measure measure;
    measure.failures = shared.failures;
    if (all.empty()) return measure;
    std::sort(all.begin(), all.end());
    measure.calls = static_cast<long>(all.size());
    measure.rate = static_cast<double>(all.size()) / (elapsed > 0 ? elapsed : 1e-9);
    measure.p50 = all[all.size() / 2];
    measure.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    measure.max = all.back();
    return measure;
}

}  // namespace

Measure drive(const std::string& url, int clients, const Request& request, milliseconds length) {
    Shared shared;
    return run(url, clients, request, shared, [&] {
        std::this_thread::sleep_for(milliseconds(300));
        const auto begin = steady_clock::now();
        shared.phase = Shared::measured;
        std::this_thread::sleep_for(length);
        shared.phase = Shared::after;
        const double elapsed = duration<double>(steady_clock::now() - begin).count();
        shared.stop = true;
        return elapsed;
    });
}

Measure median(std::vector<Measure> measures) {
    std::sort(measures.begin(), measures.end(), [](const Measure& a, const Measure& b) { return a.rate < b.rate; });
    return measures[measures.size() / 2];
}

}  // namespace tavrik::bench
