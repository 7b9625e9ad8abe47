// Sends with the state in memory and in an SQLite file (WAL, synchronous
// FULL), handed straight to the SOAP endpoint by 4 and 64 threads, so that
// what is measured is the provider and its store whatever HTTP server sits
// in front. First the rates side by side, rounds interleaved, with the
// history at its bound; then the file's rate over a long run of sends
// (`--sends N`, 200,000 by default): the first window against the last.
// A benchmark is not a test: nothing here fails on a timing.
#include "provider/demo_account.h"
#include "provider/seeded_inbox.h"
#include "provider/sms_provider.h"
#include "soap/endpoint.h"
#include "store/memory_store.h"
#include "store/sqlite_store.h"
#include "support/writer_counts.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;
using namespace tavrik::sandbox;

// An odd count, so that the median is a round that really ran: of three sorted rounds, the one at
// index 1.
constexpr int rounds = 3;
constexpr auto roundLength = seconds(2);
constexpr auto windowLength = seconds(5);
constexpr int recipients = 100;

// GroupSms of 100 recipients from the demo account, every one delivered.
std::string groupRequest() {
    const Account demo = demoAccount();
    std::string numbers;
    // Gives 09121000000 up to 09121000099: eleven digits each and no number twice in one request.
    for (int i = 0; i < recipients; ++i) numbers += "<string>0912" + std::to_string(1000000 + i) + "</string>";
    return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><GroupSms "
           "xmlns=\"" TAVRIK_SERVICE_NAMESPACE "\"><security><Username>" +
           demo.username + "</Username><Password>" + demo.password +
           "</Password></security><model><SenderNumber>10001370</SenderNumber><Numbers>" + numbers +
           "</Numbers><Message>load test</Message></model></GroupSms></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The demo account with credit for millions of sends and nothing sent yet.
StoreContents seed(const Clock& clock) {
    Account demo = demoAccount();
    // Still below 2,147,483,647, the most a signed 32-bit integer holds.
    demo.credit = 2'000'000'000;
    return seedContents({demo}, clock.now());
}

// What one drive() measured. Failed sends count in `sends` and in the latencies too, so `failures`
// is a part of `sends` and not an addition to it. When no send finished, the figures stay zero,
// which the callers test before they divide.
struct Rate {
    double perSecond = 0;
    double p50 = 0;  // microseconds
    double p99 = 0;
    long sends = 0;
    long failures = 0;
};

// A provider and its endpoint over one store.
class Service {
public:
    // Takes over the store. A caller that wants to look at the store later must keep its own
    // pointer or reference from before the move, as main does for the writer's counts.
    Service(std::unique_ptr<Store> store, const Clock& clock)
            : provider_(std::move(store), clock), endpoint_(provider_, TAVRIK_SERVICE_NAMESPACE) {}

    // `threads` callers each sending as fast as answers come, for `length`.
    Rate drive(int threads, milliseconds length) const {
        // Built once, on the first call, and then only read, so the callers share it without a
        // lock and building it stays outside the timed span.
        static const std::string body = groupRequest();
        const std::optional<std::string> action{"\"" TAVRIK_SERVICE_NAMESPACE "ITavrikWebservice/GroupSms\""};
        std::atomic<bool> stop{false};
        std::atomic<long> failures{0};
        // One vector for each caller, so that recording a latency needs no lock and adds no
        // contention to what is measured. They are read only after the joins.
        std::vector<std::vector<double>> latencies(static_cast<std::size_t>(threads));
        std::vector<std::thread> callers;
        callers.reserve(static_cast<std::size_t>(threads));
        const auto begin = steady_clock::now();
        for (int t = 0; t < threads; ++t) {
            callers.emplace_back([&, t] {
                auto& mine = latencies[static_cast<std::size_t>(t)];
                // The flag is looked at between sends only: a send under way when it is set still
                // finishes and is counted.
                while (!stop) {
                    const auto start = steady_clock::now();
                    const SoapReply reply = endpoint_.handle(body, action);
                    if (reply.status != 200 || reply.outcome != "Successful") ++failures;
                    mine.push_back(duration<double, std::micro>(steady_clock::now() - start).count());
                }
            });
        }
        std::this_thread::sleep_for(length);
        stop = true;
        for (auto& caller : callers) caller.join();
        // Taken after the joins, so it includes those last sends. If a 2 s round needs 2.1 s to
        // wind down, the rate divides by 2.1.
        const double elapsed = duration<double>(steady_clock::now() - begin).count();
        std::vector<double> all;
        for (const auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
        Rate rate;
        rate.failures = failures;
        // Without a sample the percentile indexes below would read past the end of an empty
        // vector.
        if (all.empty()) return rate;
        std::sort(all.begin(), all.end());
        rate.sends = static_cast<long>(all.size());
        rate.perSecond = static_cast<double>(all.size()) / elapsed;
        rate.p50 = all[all.size() / 2];
        // 200 samples give index 198, and a single sample gives index 0.
        rate.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
        return rate;
    }

    // Sends until the history holds its bound, so that every later send trims.
    void fill() const {
        // Counts each send as 100 messages of history: a bound of 100,000, say, would take 1,000
        // sends. The loop works in bursts of 200 ms and may overshoot, which does no harm, since
        // only reaching the bound matters.
        const long needed = static_cast<long>(defaultHistoryLimit) / recipients;
        long done = 0;
        while (done < needed) done += drive(8, milliseconds(200)).sends;
    }

private:
    // Must stay declared before endpoint_, which is constructed from it: members are initialised
    // in the order of their declaration, whatever the initialiser list says.
    SmsProvider provider_;
    SoapEndpoint endpoint_;
};

// Picks a whole round by its rate, so the p50 and p99 printed beside it come from that same round
// and are not medians of their own. Needs at least one rate; sorts its own copy.
Rate median(std::vector<Rate> rates) {
    std::sort(rates.begin(), rates.end(), [](const Rate& a, const Rate& b) { return a.perSecond < b.perSecond; });
    return rates[rates.size() / 2];
}

void printRow(const char* what, const Rate& rate) {
    std::printf("  %-28s %9.0f/s  p50 %7.0f us  p99 %7.0f us\n", what, rate.perSecond, rate.p50, rate.p99);
    if (rate.failures) std::printf("  %ld sends failed\n", rate.failures);
}

}  // namespace

int main(int argc, char** argv) {
    long sends = 200000;
    if (argc == 3 && std::strcmp(argv[1], "--sends") == 0) sends = std::atol(argv[2]);
    // Lies in the working directory, so the file's figures depend on the disk the bench is started
    // from.
    const std::string file = (std::filesystem::current_path() / "durable_sends_bench.state").string();
    const auto removeFile = [&] {
        // In WAL mode SQLite keeps two more files beside the database. Removing a name that does
        // not exist is no error, so this also works before the first run.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
    };
    // A file left by an interrupted run would otherwise bring its old state into this one.
    removeFile();
    SystemClock clock;
    const Service memory(std::make_unique<MemoryStore>(seed(clock)), clock);
    auto fileStore = std::make_unique<SqliteStore>(file, [&] { return seed(clock); });
    // Bound before the pointer is moved into the service. The move hands over ownership but leaves
    // the store where it is, so the reference holds for as long as `durable` lives.
    const SqliteStore& writer = *fileStore;
    const Service durable(std::move(fileStore), clock);
    // Both are filled before any timing, so that neither side gets rounds in which nothing has to
    // be trimmed yet.
    memory.fill();
    durable.fill();

    std::printf(
        "GroupSms of %d recipients handed to the endpoint, history at its bound of %zu;\n"
        "state in memory and in %s (WAL, synchronous FULL), %d interleaved rounds of %lld ms, medians.\n",
        recipients, defaultHistoryLimit, file.c_str(), rounds,
        static_cast<long long>(duration_cast<milliseconds>(roundLength).count()));
    double memoryAt4 = 0;
    for (const int threads : {4, 64}) {
        std::vector<Rate> memoryRuns, durableRuns;
        const WriterCounts before = writer.writerCounts();
        // The two stores take turns, so a machine that slows down or speeds up meanwhile affects
        // both alike.
        for (int round = 0; round < rounds; ++round) {
            memoryRuns.push_back(memory.drive(threads, roundLength));
            durableRuns.push_back(durable.drive(threads, roundLength));
        }
        const Rate m = median(memoryRuns), d = median(durableRuns);
        std::printf("%d threads: file / memory %.3f\n", threads, m.perSecond > 0 ? d.perSecond / m.perSecond : 0.0);
        printRow("memory", m);
        printRow("file", d);
        tavrik::bench::printWriterCounts("  ", before, writer.writerCounts());
        // Relies on 4 coming before 64 in the list above: the later pass divides by the rate kept
        // here.
        if (threads == 4)
            memoryAt4 = m.perSecond;
        else if (memoryAt4 > 0)
            std::printf("memory, 64 threads / 4: %.3f\n", m.perSecond / memoryAt4);
    }

    std::printf("\nThe file over %ld sends from 64 threads, history at its bound, in windows of %lld s:\n", sends,
                static_cast<long long>(windowLength.count()));
    std::printf("%12s %12s %10s %10s\n", "sends", "file/s", "p50", "p99");
    long done = 0;
    Rate first, last;
    const WriterCounts longRun = writer.writerCounts();
    while (done < sends) {
        const Rate window = durable.drive(64, windowLength);
        // A window without a single send would leave `done` where it is and the loop without an
        // end.
        if (window.sends == 0) break;
        done += window.sends;
        // Set once only, since a window that gets this far has at least one send.
        if (first.sends == 0) first = window;
        last = window;
        std::printf("%12ld %12.0f %7.0f us %7.0f us\n", done, window.perSecond, window.p50, window.p99);
    }
    // Zero when no window ran. After a single window first and last are the same, and the ratio is
    // 1.000.
    if (first.perSecond > 0)
        std::printf("after %ld sends / the first window: %.3f (%.0f/s against %.0f/s)\n", done,
                    last.perSecond / first.perSecond, last.perSecond, first.perSecond);
    tavrik::bench::printWriterCounts("", longRun, writer.writerCounts());
    removeFile();
    return 0;
}
