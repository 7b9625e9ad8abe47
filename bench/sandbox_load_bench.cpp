// The sandbox under load: GetCredit posted over kept-alive connections by 4
// and 64 concurrent clients, against the sandbox and, in the same run,
// against a minimal server of the same HTTP library answering the same
// canned bytes. Then GroupSms of 100 recipients from 4 and 64 clients, the
// state in memory beside the state in an SQLite file (WAL, synchronous
// FULL) with the history at its bound, and the file's rate over a long run
// of sends. Prints each one's request rate, the ratio, and the median and
// 99th-percentile latencies. A benchmark is not a test: nothing here fails
// on a timing. `--sends N` sets the long run's length (default 20,000).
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
#include "provider/seeded_inbox.h"
#include "provider/sms_provider.h"
#include "soap/endpoint.h"
#include "store/memory_store.h"
#include "store/sqlite_store.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

using namespace std::chrono;
using namespace tavrik::sandbox;

constexpr auto warmUp = milliseconds(300);
constexpr auto measured = seconds(2);
constexpr int rounds = 3;
const std::string path = "/TavrikWebservice.svc";

// One operation's envelope with the demo account's credentials.
std::string envelope(const std::string& operation, const std::string& arguments) {
    const Account demo = demoAccount();
    return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><" +
           operation + " xmlns=\"" TAVRIK_SERVICE_NAMESPACE "\"><security><Username>" + demo.username +
           "</Username><Password>" + demo.password + "</Password></security>" + arguments + "</" + operation +
           "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string creditRequest() { return envelope("GetCredit", ""); }

// A GroupSms of 100 recipients, every one delivered, one part each.
std::string groupRequest() {
    std::string numbers;
    for (int i = 0; i < 100; ++i) numbers += "<string>0912" + std::to_string(1000000 + i) + "</string>";
    return envelope("GroupSms", "<model><SenderNumber>10001370</SenderNumber><Numbers>" + numbers +
                                    "</Numbers><Message>load test</Message></model>");
}

struct Request {
    std::string operation;
    std::string body;
};

struct Measure {
    double rate = 0;  // requests per second
    double p50 = 0;   // microseconds
    double p99 = 0;
    long failures = 0;
};

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// Each client posts on its own kept-alive connection as fast as answers
// come; only the requests after the warm-up are counted.
Measure drive(const std::string& url, int clients, const Request& request, milliseconds length = measured) {
    const std::string& body = request.body;
    const std::string action =
        "SOAPAction: \"" TAVRIK_SERVICE_NAMESPACE "ITavrikWebservice/" + request.operation + "\"";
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
            headers = curl_slist_append(headers, action.c_str());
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
    std::this_thread::sleep_for(length);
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

// The demo account with credit for millions of sends, and its history
// already at the count bound, so that every measured send trims.
StoreContents fullContents(const Clock& clock) {
    Account demo = demoAccount();
    demo.credit = 2'000'000'000;
    StoreContents contents = seedContents({demo}, clock.now());
    for (std::size_t i = 0; i < defaultHistoryLimit; ++i) {
        SentMessage message;
        message.tavId = firstTavId + static_cast<std::int64_t>(i);
        message.owner = demo.username;
        message.recipient = "09121000000";
        message.text = "load test";
        message.parts = 1;
        message.sendAt = clock.now();
        message.finalState = SmsStatus::Sent;
        contents.sent.push_back(std::move(message));
    }
    return contents;
}

// A sandbox over a given store, serving on a free port until destroyed.
class ServedSandbox {
public:
    ServedSandbox(std::unique_ptr<Store> store, const Clock& clock)
            : provider_(std::move(store), clock),
              endpoint_(provider_, TAVRIK_SERVICE_NAMESPACE),
              server_(endpoint_, settings()) {
        url_ = server_.bind() + path;
        thread_ = std::thread([this] { server_.run(); });
    }
    ~ServedSandbox() {
        server_.stop();
        thread_.join();
    }
    const std::string& url() const { return url_; }

private:
    static HttpSettings settings() {
        HttpSettings options;
        options.port = 0;
        options.quiet = true;
        return options;
    }
    SmsProvider provider_;
    SoapEndpoint endpoint_;
    HttpServer server_;
    std::string url_;
    std::thread thread_;
};

// GroupSms with the state in memory and in a file side by side, then the
// file's rate in windows over `sends` sends, to show whether it stays flat.
void durableSends(const Clock& clock, long sends) {
    const std::string file = (std::filesystem::current_path() / "sandbox_load_bench.state").string();
    const auto removeFile = [&] {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
    };
    removeFile();
    ServedSandbox memory(std::make_unique<MemoryStore>(fullContents(clock)), clock);
    ServedSandbox durable(std::make_unique<SqliteStore>(file, [&] { return fullContents(clock); }), clock);
    const Request group{"GroupSms", groupRequest()};

    std::printf("\nGroupSms of 100 recipients, history at its bound of %zu; state in memory and in %s.\n",
                defaultHistoryLimit, file.c_str());
    std::printf("%-12s %12s %12s %7s %10s %10s %10s %10s\n", "connections", "memory/s", "file/s", "ratio", "memory p50",
                "memory p99", "file p50", "file p99");
    for (const int clients : {4, 64}) {
        std::vector<Measure> memoryRuns, durableRuns;
        for (int round = 0; round < rounds; ++round) {
            memoryRuns.push_back(drive(memory.url(), clients, group));
            durableRuns.push_back(drive(durable.url(), clients, group));
        }
        const Measure m = median(memoryRuns), d = median(durableRuns);
        std::printf("%-12d %12.0f %12.0f %7.3f %7.0f us %7.0f us %7.0f us %7.0f us\n", clients, m.rate, d.rate,
                    m.rate > 0 ? d.rate / m.rate : 0.0, m.p50, m.p99, d.p50, d.p99);
        if (m.failures || d.failures) std::printf("  failed exchanges: memory %ld, file %ld\n", m.failures, d.failures);
    }

    std::printf("\nThe state file over %ld sends at 64 connections, in windows of 5 s:\n", sends);
    std::printf("%12s %12s %10s %10s\n", "sends", "file/s", "p50", "p99");
    double done = 0;
    while (done < static_cast<double>(sends)) {
        const Measure window = drive(durable.url(), 64, group, seconds(5));
        done += window.rate * 5;
        std::printf("%12.0f %12.0f %7.0f us %7.0f us\n", done, window.rate, window.p50, window.p99);
        if (window.failures) std::printf("  failed exchanges: %ld\n", window.failures);
        if (window.rate <= 0) break;
    }
    removeFile();
}

}  // namespace

int main(int argc, char** argv) {
    long sends = 20000;
    if (argc == 3 && std::strcmp(argv[1], "--sends") == 0) sends = std::atol(argv[2]);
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
            cannedRuns.push_back(drive(canned.url(), clients, {"GetCredit", creditRequest()}));
            sandboxRuns.push_back(drive(sandboxUrl, clients, {"GetCredit", creditRequest()}));
        }
        const Measure c = median(cannedRuns), s = median(sandboxRuns);
        std::printf("%-12d %12.0f %12.0f %7.2f %8.0f us %8.0f us %9.0f us %9.0f us\n", clients, c.rate, s.rate,
                    c.rate > 0 ? s.rate / c.rate : 0.0, c.p50, c.p99, s.p50, s.p99);
        if (c.failures || s.failures)
            std::printf("  failed exchanges: canned %ld, sandbox %ld\n", c.failures, s.failures);
    }
    sandbox.stop();
    serving.join();
    durableSends(clock, sends);
    curl_global_cleanup();
    return 0;
}
