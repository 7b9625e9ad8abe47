// The sandbox under load. GetCredit posted over kept-alive connections by 4
// and 64 concurrent clients, against the sandbox and, in the same run and
// interleaved, against canned servers answering the sandbox's own reply
// bytes with nothing behind them: one on Boost.Beast, one on cpp-httplib and
// nginx; and the sandbox program as a child beside the Beast canned server
// as a child. Then one fast client beside 10,000 slow connections that each send
// a byte every 5 s, against the sandbox program run as a child (its latency,
// and the sandbox's resident memory per slow connection). Then GroupSms of
// 100 recipients from 4 and 64 clients, the state in memory beside the
// state in an SQLite file (WAL, synchronous FULL) with the history at its
// bound, and the file's rate over a long run of sends. Prints each one's
// request rate, the ratios, and the latencies. A benchmark is not a test:
// nothing here fails on a timing.
//
//   --sends N       the long run's length (default 20,000)
//   --slow N        the slow connections (default 10,000)
//   --sandbox PATH  the sandbox program for the slow clients (default: this
//                   build's), to measure another version beside it
//   --baseline PATH another build of the sandbox program (a copy kept from
//                   before a change, say): GetCredit then runs against it
//                   too, as a child beside this build's program
//   --only PART     getcredit, slow or durable alone
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "http/listener.h"
#include "http/server.h"
#include "load/beast_canned_server.h"
#include "load/drive.h"
#include "load/httplib_canned_server.h"
#include "load/nginx_canned_server.h"
#include "load/requests.h"
#include "load/resident_memory.h"
#include "load/slow_connections.h"
#include "provider/demo_account.h"
#include "provider/seeded_inbox.h"
#include "provider/sms_provider.h"
#include "soap/endpoint.h"
#include "store/memory_store.h"
#include "store/sqlite_store.h"
#include "support/sandbox_child.h"
#include "support/writer_counts.h"

namespace {

using namespace std::chrono;
using namespace tavrik::sandbox;
using tavrik::bench::Measure;
using tavrik::bench::Request;

constexpr int rounds = 3;
// A rate at 4 connections swings by a third between rounds on a shared
// machine: GetCredit's medians are taken over more of them.
constexpr int creditRounds = 5;
// And the pairs of the program beside the canned server of its layout.
constexpr int creditPairs = 11;
const std::string path = "/TavrikWebservice.svc";
// The I/O threads of the Beast canned server and nginx's worker processes:
// as many as the sandbox's server takes for its I/O by default.
const int cannedThreads = tavrik::sandbox::ioThreadsFor(0);

struct Options {
    long sends = 20000;
    int slow = 10000;
    std::string sandbox = SANDBOX_BINARY;
    std::string baseline;
    std::string only;
};

double ratio(double part, double whole) { return whole > 0 ? part / whole : 0.0; }

// One server of the GetCredit table: its name, its address and its rounds.
struct Column {
    std::string name;
    std::string url;
    std::vector<Measure> runs;
};

// Two servers in pairs of 1 s runs, the first of each pair taking turns:
// the median of the pairs' ratios, and the lowest and the highest. The two
// runs of a pair lie close together in time, so a shared machine's drift
// from one minute to the next, which moves the rates of every server in a
// round of the table alike, moves both sides of a pair alike.
struct PairedRatio {
    double median = 0, low = 0, high = 0;
};

PairedRatio pairedRatio(const std::string& first, const std::string& second, int clients, const Request& request) {
    constexpr auto length = milliseconds(1000);
    std::vector<double> ratios;
    for (int pair = 0; pair < creditPairs; ++pair) {
        double firstRate = 0, secondRate = 0;
        if (pair % 2 == 0) {
            firstRate = tavrik::bench::drive(first, clients, request, length).rate;
            secondRate = tavrik::bench::drive(second, clients, request, length).rate;
        } else {
            secondRate = tavrik::bench::drive(second, clients, request, length).rate;
            firstRate = tavrik::bench::drive(first, clients, request, length).rate;
        }
        ratios.push_back(ratio(firstRate, secondRate));
    }
    std::sort(ratios.begin(), ratios.end());
    return {ratios[creditPairs / 2], ratios.front(), ratios.back()};
}

// The sandbox beside each canned server, rounds interleaved, the first
// server of each round taking turns. The sandbox and the canned servers run
// in this process; the program, and the Beast canned server beside it, each
// as a process of its own, as users run the program.
void getCredit(const SoapEndpoint& endpoint, const std::string& sandboxUrl, const std::string& baseline) {
    const Request credit = tavrik::bench::creditRequest();
    const std::string reply = endpoint.handle(credit.body, std::nullopt).body;
    using Layout = tavrik::bench::BeastCannedServer::Layout;
    tavrik::bench::BeastCannedServer beast(reply, path, cannedThreads, Layout::sharedContext);
    tavrik::bench::BeastCannedServer beastPerThread(reply, path, cannedThreads, Layout::contextPerThread);
    tavrik::bench::HttplibCannedServer httplib(reply, path, HttpSettings{}.workerThreads);
    const std::vector<std::string> childEnv{"PATH=/usr/bin:/bin", "HOME=/nonexistent"};
    const tavrik::bench::SandboxChild program(SANDBOX_BINARY, {}, childEnv);
    const tavrik::bench::ListeningChild beastChild({BEAST_CANNED_BINARY, std::to_string(cannedThreads), path, reply},
                                                   childEnv);
    std::unique_ptr<tavrik::bench::SandboxChild> before;
    if (!baseline.empty())
        before = std::make_unique<tavrik::bench::SandboxChild>(baseline, std::vector<std::string>{}, childEnv);
    std::printf("program: %s as a child", SANDBOX_BINARY);
    if (before) std::printf("; baseline: %s, a child too", baseline.c_str());
    std::printf(".\n");
    std::unique_ptr<tavrik::bench::NginxCannedServer> nginx;
    try {
        nginx = std::make_unique<tavrik::bench::NginxCannedServer>(reply, path, cannedThreads);
    } catch (const std::exception& error) {
        std::printf("nginx left out of this run: %s\n", error.what());
    }

    std::printf("GetCredit over kept-alive connections, %d rounds of 2 s each, interleaved; medians.\n", creditRounds);
    std::printf(
        "Canned servers: Beast on %d I/O threads sharing one io_context (beast-shared) and with\n"
        "one each (beast-each; beast-child is the same as a process of its own), cpp-httplib on\n"
        "%d workers, nginx on %d worker processes.\n",
        cannedThreads, HttpSettings{}.workerThreads, cannedThreads);
    std::printf("%-6s %-12s %10s %9s %9s %9s %10s\n", "conns", "server", "rate/s", "p50 us", "p99 us", "max us",
                "sandbox/it");
    for (const int clients : {4, 64}) {
        std::vector<Column> columns{{"sandbox", sandboxUrl, {}},
                                    {"beast-shared", beast.url(), {}},
                                    {"beast-each", beastPerThread.url(), {}},
                                    {"httplib", httplib.url(), {}},
                                    {"program", program.base() + path, {}},
                                    {"beast-child", beastChild.base() + path, {}}};
        if (nginx) columns.push_back({"nginx", nginx->url(), {}});
        if (before) columns.push_back({"baseline", before->base() + path, {}});
        for (int round = 0; round < creditRounds; ++round)
            for (std::size_t i = 0; i < columns.size(); ++i) {
                Column& column = columns[(i + static_cast<std::size_t>(round)) % columns.size()];
                column.runs.push_back(tavrik::bench::drive(column.url, clients, credit));
            }
        const double sandboxRate = tavrik::bench::median(columns[0].runs).rate;
        for (const Column& column : columns) {
            const Measure m = tavrik::bench::median(column.runs);
            std::printf("%-6d %-12s %10.0f %9.0f %9.0f %9.0f %10.3f\n", clients, column.name.c_str(), m.rate, m.p50,
                        m.p99, m.max, ratio(sandboxRate, m.rate));
            if (m.failures) std::printf("  failed exchanges: %ld\n", m.failures);
        }
        // The program as users run it, its exchange log on, beside the
        // canned server of its own layout as a process too, beside the same
        // server in this process, and beside the old build.
        const auto rateOf = [&columns](const std::string& name) {
            for (const Column& column : columns)
                if (column.name == name) return tavrik::bench::median(column.runs).rate;
            return 0.0;
        };
        std::printf("%-6d program / beast-child: %.3f; program / beast-each: %.3f", clients,
                    ratio(rateOf("program"), rateOf("beast-child")), ratio(rateOf("program"), rateOf("beast-each")));
        if (before) std::printf("; program / baseline: %.3f", ratio(rateOf("program"), rateOf("baseline")));
        std::printf("\n");
        // The same two sides in pairs, and the canned server in this process
        // beside itself as a child: what the process boundary alone does.
        const std::string childUrl = beastChild.base() + path;
        for (const auto& [name, url] : {std::pair<std::string, std::string>{"program", program.base() + path},
                                        std::pair<std::string, std::string>{"beast-each", beastPerThread.url()}}) {
            const PairedRatio paired = pairedRatio(url, childUrl, clients, credit);
            std::printf("%-6d paired, %s / beast-child: %.3f (%.3f to %.3f over %d pairs of 1 s)\n", clients,
                        name.c_str(), paired.median, paired.low, paired.high, creditPairs);
        }
    }
}

// One fast client alone, then beside many slow connections, against the
// sandbox program: its latencies, and what each slow connection costs the
// sandbox in resident memory once they are all open.
void slowClients(const Options& options) {
    int connections = options.slow;
    const long limit = tavrik::bench::raiseFileLimit();
    // Room for the server's and the benchmark's own descriptors besides.
    if (limit < connections + 256) {
        connections = static_cast<int>(limit) - 256;
        std::printf("\nThe file limit is %ld: %d slow connections instead of %d.\n", limit, connections, options.slow);
    }
    const tavrik::bench::SandboxChild sandbox(options.sandbox, {}, {"PATH=/usr/bin:/bin", "HOME=/nonexistent"});
    const std::string url = sandbox.base() + path;
    const int port = std::atoi(sandbox.base().substr(sandbox.base().rfind(':') + 1).c_str());
    const Request credit = tavrik::bench::creditRequest();

    std::printf(
        "\nOne fast client posting GetCredit on a kept-alive connection, alone and beside %d slow\n"
        "connections each sending a byte of a request head every 5 s (%s as a child).\n",
        connections, options.sandbox.c_str());
    const Measure alone = tavrik::bench::drive(url, 1, credit, seconds(5));
    const long before = tavrik::bench::residentKib(sandbox.pid());

    tavrik::bench::SlowConnections slow(port, connections, seconds(5));
    const auto opening = steady_clock::now();
    while (slow.open() < connections && steady_clock::now() - opening < seconds(60))
        std::this_thread::sleep_for(milliseconds(50));
    const double openedIn = duration<double>(steady_clock::now() - opening).count();
    const int openAtPeak = slow.open();
    // Each connection has sent a byte or two and sits waiting for the next.
    std::this_thread::sleep_for(seconds(6));
    const long with = tavrik::bench::residentKib(sandbox.pid());
    const int openThen = slow.open();
    const long reopenedBefore = slow.reopened();
    const Measure beside = tavrik::bench::drive(url, 1, credit, seconds(20));
    const int openAfter = slow.open();
    const long reopenedDuring = slow.reopened() - reopenedBefore;

    std::printf("%-22s %8s %8s %9s %9s %9s\n", "fast client", "calls", "failed", "p50 us", "p99 us", "max us");
    for (const auto& [name, m] : {std::pair{"alone (5 s)", alone}, std::pair{"beside them (20 s)", beside}})
        std::printf("%-22s %8ld %8ld %9.0f %9.0f %9.0f\n", name, m.calls, m.failures, m.p50, m.p99, m.max);
    std::printf(
        "slow connections open: %d of %d after %.1f s; %d when memory was read, %d at the end; "
        "%ld closed by the server and opened again during the fast client's run\n",
        openAtPeak, connections, openedIn, openThen, openAfter, reopenedDuring);
    std::printf("sandbox resident memory: %ld KiB before, %ld KiB with them open: %.1f KiB a connection\n", before,
                with, openThen > 0 ? static_cast<double>(with - before) / openThen : 0.0);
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
    auto fileStore = std::make_unique<SqliteStore>(file, [&] { return fullContents(clock); });
    const SqliteStore& writer = *fileStore;
    ServedSandbox durable(std::move(fileStore), clock);
    const Request group = tavrik::bench::groupRequest();

    std::printf("\nGroupSms of 100 recipients, history at its bound of %zu; state in memory and in %s.\n",
                defaultHistoryLimit, file.c_str());
    std::printf("%-12s %12s %12s %7s %10s %10s %10s %10s\n", "connections", "memory/s", "file/s", "ratio", "memory p50",
                "memory p99", "file p50", "file p99");
    for (const int clients : {4, 64}) {
        std::vector<Measure> memoryRuns, durableRuns;
        const WriterCounts before = writer.writerCounts();
        for (int round = 0; round < rounds; ++round) {
            memoryRuns.push_back(tavrik::bench::drive(memory.url(), clients, group));
            durableRuns.push_back(tavrik::bench::drive(durable.url(), clients, group));
        }
        const WriterCounts after = writer.writerCounts();
        const Measure m = tavrik::bench::median(memoryRuns), d = tavrik::bench::median(durableRuns);
        std::printf("%-12d %12.0f %12.0f %7.3f %7.0f us %7.0f us %7.0f us %7.0f us\n", clients, m.rate, d.rate,
                    m.rate > 0 ? d.rate / m.rate : 0.0, m.p50, m.p99, d.p50, d.p99);
        if (m.failures || d.failures) std::printf("  failed exchanges: memory %ld, file %ld\n", m.failures, d.failures);
        tavrik::bench::printWriterCounts("  ", before, after);
    }

    std::printf("\nThe state file over %ld sends at 64 connections, in windows of 5 s:\n", sends);
    std::printf("%12s %12s %10s %10s\n", "sends", "file/s", "p50", "p99");
    double done = 0;
    while (done < static_cast<double>(sends)) {
        const Measure window = tavrik::bench::drive(durable.url(), 64, group, seconds(5));
        done += window.rate * 5;
        std::printf("%12.0f %12.0f %7.0f us %7.0f us\n", done, window.rate, window.p50, window.p99);
        if (window.failures) std::printf("  failed exchanges: %ld\n", window.failures);
        if (window.rate <= 0) break;
    }
    removeFile();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--sends")
            options.sends = std::atol(value.c_str());
        else if (name == "--slow")
            options.slow = std::atoi(value.c_str());
        else if (name == "--sandbox")
            options.sandbox = value;
        else if (name == "--baseline")
            options.baseline = value;
        else if (name == "--only")
            options.only = value;
        else {
            std::fprintf(stderr, "sandbox_load_bench: unknown option %s\n", name.c_str());
            return 2;
        }
    }
    // Each line as it comes, also into a pipe or a log, for a run of minutes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const auto runs = [&](const char* part) { return options.only.empty() || options.only == part; };
    curl_global_init(CURL_GLOBAL_DEFAULT);
    SystemClock clock;
    if (runs("getcredit")) {
        SmsProvider provider({demoAccount()}, clock);
        SoapEndpoint endpoint(provider, TAVRIK_SERVICE_NAMESPACE);
        HttpSettings settings;
        settings.port = 0;
        settings.quiet = true;
        HttpServer sandbox(endpoint, settings);
        const std::string sandboxUrl = sandbox.bind() + path;
        std::thread serving([&] { sandbox.run(); });
        getCredit(endpoint, sandboxUrl, options.baseline);
        sandbox.stop();
        serving.join();
    }
    if (runs("slow")) slowClients(options);
    if (runs("durable")) durableSends(clock, options.sends);
    curl_global_cleanup();
    return 0;
}
