// The sandbox under load: GetCredit posted over kept-alive connections by 4
// and 64 concurrent clients, against the sandbox and, in the same run,
// against a minimal server of the same HTTP library answering the same
// canned bytes. Prints each one's request rate, the ratio, and the median
// and 99th-percentile latencies. A benchmark is not a test: nothing here
// fails on a timing.
#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "http/server.h"
#include "provider/demo_account.h"
#include "provider/sms_provider.h"
#include "soap/endpoint.h"

namespace {

using namespace std::chrono;
using namespace tavrik::sandbox;

constexpr auto warmUp = milliseconds(300);
constexpr auto measured = seconds(2);
constexpr int rounds = 3;
const std::string path = "/TavrikWebservice.svc";

std::string creditRequest() {
    const Account demo = demoAccount();
    return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
           "<GetCredit xmlns=\"" TAVRIK_SERVICE_NAMESPACE "\"><security><Username>" +
           demo.username + "</Username><Password>" + demo.password +
           "</Password></security></GetCredit></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

struct Measure {
    double rate = 0;  // requests per second
    double p50 = 0;   // microseconds
    double p99 = 0;
    long failures = 0;
};

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// Each client posts on its own kept-alive connection as fast as answers
// come; only the requests after the warm-up are counted.
Measure drive(const std::string& url, int clients) {
    const std::string body = creditRequest();
    std::atomic<bool> counting{false}, stop{false};
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    std::atomic<long> failures{0};
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(clients));
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            CURL* curl = curl_easy_init();
            curl_slist* headers = nullptr;
            headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
            headers =
                curl_slist_append(headers, "SOAPAction: \"" TAVRIK_SERVICE_NAMESPACE "ITavrikWebservice/GetCredit\"");
            headers = curl_slist_append(headers, "Expect:");
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXY, "");
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
            // Without it libcurl swaps the SIGPIPE handler around every
            // transfer, and 64 clients contend on the process signal lock.
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            auto& mine = latencies[static_cast<std::size_t>(c)];
            mine.reserve(200000);
            while (!stop) {
                const auto start = steady_clock::now();
                const CURLcode code = curl_easy_perform(curl);
                long status = 0;
                curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
                if (!counting) continue;
                if (code != CURLE_OK || status != 200) ++failures;
                mine.push_back(duration<double, std::micro>(steady_clock::now() - start).count());
            }
            curl_slist_free_all(headers);
            curl_easy_cleanup(curl);
        });
    }
    std::this_thread::sleep_for(warmUp);
    const auto begin = steady_clock::now();
    counting = true;
    std::this_thread::sleep_for(measured);
    counting = false;
    const double elapsed = duration<double>(steady_clock::now() - begin).count();
    stop = true;
    for (auto& thread : threads) thread.join();

    std::vector<double> all;
    for (const auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
    Measure measure;
    measure.failures = failures;
    if (all.empty()) return measure;
    std::sort(all.begin(), all.end());
    measure.rate = static_cast<double>(all.size()) / elapsed;
    measure.p50 = all[all.size() / 2];
    measure.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return measure;
}

// The same HTTP library with the same worker count, answering the bytes the
// sandbox answers, with nothing behind them.
class CannedServer {
public:
    CannedServer(std::string reply, int workers) : reply_(std::move(reply)) {
        server_.set_tcp_nodelay(true);
        server_.set_keep_alive_max_count(10000);
        server_.new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<std::size_t>(workers)); };
        server_.Post(path, [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(reply_, "text/xml; charset=utf-8");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(milliseconds(1));
    }
    ~CannedServer() {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    std::string reply_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

Measure median(std::vector<Measure> measures) {
    std::sort(measures.begin(), measures.end(), [](const Measure& a, const Measure& b) { return a.rate < b.rate; });
    return measures[measures.size() / 2];
}

}  // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    SystemClock clock;
    SmsProvider provider({demoAccount()}, clock);
    SoapEndpoint endpoint(provider, TAVRIK_SERVICE_NAMESPACE);
    HttpSettings options;
    options.port = 0;
    options.quiet = true;
    HttpServer sandbox(endpoint, options);
    const std::string sandboxUrl = sandbox.bind() + path;
    std::thread serving([&] { sandbox.run(); });

    const SoapReply reply = endpoint.handle(creditRequest(), std::nullopt);
    CannedServer canned(reply.body, options.workerThreads);

    std::printf("GetCredit over kept-alive connections, %d rounds of %lld ms each, interleaved; medians.\n", rounds,
                static_cast<long long>(duration_cast<milliseconds>(measured).count()));
    std::printf("%-12s %12s %12s %7s %10s %10s %10s %10s\n", "connections", "canned/s", "sandbox/s", "ratio",
                "canned p50", "canned p99", "sandbox p50", "sandbox p99");
    for (const int clients : {4, 64}) {
        std::vector<Measure> cannedRuns, sandboxRuns;
        for (int round = 0; round < rounds; ++round) {
            cannedRuns.push_back(drive(canned.url(), clients));
            sandboxRuns.push_back(drive(sandboxUrl, clients));
        }
        const Measure c = median(cannedRuns), s = median(sandboxRuns);
        std::printf("%-12d %12.0f %12.0f %7.2f %8.0f us %8.0f us %9.0f us %9.0f us\n", clients, c.rate, s.rate,
                    c.rate > 0 ? s.rate / c.rate : 0.0, c.p50, c.p99, s.p50, s.p99);
        if (c.failures || s.failures)
            std::printf("  failed exchanges: canned %ld, sandbox %ld\n", c.failures, s.failures);
    }
    sandbox.stop();
    serving.join();
    curl_global_cleanup();
    return 0;
}
