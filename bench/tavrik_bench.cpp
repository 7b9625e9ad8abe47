// Benchmarks, each beside a bare baseline measured in the same run, and the
// ratios between them:
//   round trip   GetCredit through the invoker / the same bytes posted by a
//                bare libcurl keep-alive loop, to one loopback server; as
//                medians of long repetitions and from paired batches
//   decoding     a GetReceiveSms response of 100,000 messages read into its
//                array / libxml2 parsing the same bytes; and the peak memory
//   writing      a GroupSms request of 100 to 100,000 recipients, each
//                tenfold step / the last
//   description  a call in description mode, against the sandbox's own
//                description / a call to the fixed address
// A benchmark is not a test: nothing here fails on a timing.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "metadata/interface_registry.h"
#include "metadata/type_registry.h"
#include "output_box_bench.h"
#include "sandbox_description.h"
#include "soap/message.h"
#include "soap/xml.h"
#include "tavrik/TavrikWebservice.h"
#include "tavrik/invoker.h"
#include "tavrik/settings.h"
#ifdef TAVRIK_BENCH_GSOAP
#include "gsoap_peer.h"
#endif

namespace {

using tavrik::test::LoopbackServer;
using tavrik::test::ScriptedReply;

// Round trips: 9 interleaved rounds of 5,000 calls, so that the medians
// hold still on a shared machine.
constexpr int kRoundTrips = 5000;
constexpr int kRounds = 9;
const std::string kNs = tavrik::settings::serviceNamespace;

const tavrik::OperationInfo& operation(const char* name) {
    tavrik::RegisterTavrikWebservice();
    return *tavrik::InterfaceRegistry::instance().find("ITavrikWebservice")->operation(name);
}

std::string envelope(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<s:Body>" +
           body + "</s:Body></s:Envelope>";
}

// --- Round trip -------------------------------------------------------------

LoopbackServer& creditServer() {
    static LoopbackServer server;
    static const bool ready = [] {
        server.setDefaultReply(
            ScriptedReply::answer(200, "OK", {{"Content-Type", "text/xml; charset=utf-8"}},
                                  envelope("<GetCreditResponse xmlns=\"" + kNs +
                                           "\"><GetCreditResult>1250</GetCreditResult></GetCreditResponse>")));
        return true;
    }();
    (void)ready;
    return server;
}

const std::string kCreditPath = "/TavrikWebservice.svc";

struct CreditCaller {
    tavrik::Invoker invoker;
    tavrik::ITavrikWebservice service{invoker};
    tavrik::AuthenticationModel security;

    CreditCaller() {
        tavrik::RegisterTavrikWebservice();
        invoker.setAddress(creditServer().url(kCreditPath));
        security.SetUsername("demo");
        security.SetPassword("demo1370");
    }
    std::int32_t call() { return service.GetCredit(&security); }
    // Setting the address again closes the connection.
    void reconnect() { invoker.setAddress(invoker.address()); }
};

void RoundTripInvoker(benchmark::State& state) {
    CreditCaller caller;
    for (auto _ : state) benchmark::DoNotOptimize(caller.call());
}

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The bytes the invoker sent in its first call, posted as they are, over
// one kept-alive libcurl handle.
class BareCurlLoop {
public:
    BareCurlLoop() {
        LoopbackServer& server = creditServer();
        CreditCaller().call();
        sent_ = server.request(server.requestCount() - 1);
        for (const char* name : {"SOAPAction", "Content-Type"})
            headers_ = curl_slist_append(headers_, (std::string(name) + ": " + *sent_.header(name)).c_str());
        headers_ = curl_slist_append(headers_, "Accept:");
        headers_ = curl_slist_append(headers_, "Expect:");
        url_ = server.url(kCreditPath);
        configure();
    }
    ~BareCurlLoop() {
        curl_slist_free_all(headers_);
        curl_easy_cleanup(curl_);
    }
    BareCurlLoop(const BareCurlLoop&) = delete;
    BareCurlLoop& operator=(const BareCurlLoop&) = delete;

    bool call() {
        body_.clear();
        return curl_easy_perform(curl_) == CURLE_OK;
    }
    // A new handle, so that the next call opens a new connection.
    void reconnect() {
        curl_easy_cleanup(curl_);
        curl_ = curl_easy_init();
        configure();
    }

private:
    void configure() {
        curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(curl_, CURLOPT_USERAGENT, sent_.header("User-Agent")->c_str());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, sent_.body.c_str());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(sent_.body.size()));
        curl_easy_setopt(curl_, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
    }

    tavrik::test::RecordedRequest sent_;
    CURL* curl_ = curl_easy_init();
    curl_slist* headers_ = nullptr;
    std::string url_, body_;
};

void RoundTripBareCurl(benchmark::State& state) {
    BareCurlLoop loop;
    for (auto _ : state)
        if (!loop.call()) state.SkipWithError("bare post failed");
}

// --- Decoding ---------------------------------------------------------------

std::string receivedMessagesSizeMB();

const std::string& receivedMessages() {
    static const std::string body = [] {
        // "A received test message, number" in Persian, then the number.
        const std::string text =
            "\xd9\xbe\xdb\x8c\xd8\xa7\xd9\x85 \xd8\xaf\xd8\xb1\xdb\x8c\xd8\xa7\xd9\x81\xd8\xaa"
            "\xdb\x8c \xd8\xa2\xd8\xb2\xd9\x85\xd8\xa7\xdb\x8c\xd8\xb4\xdb\x8c \xd8\xb4\xd9\x85"
            "\xd8\xa7\xd8\xb1\xd9\x87 ";
        std::string items;
        items.reserve(32u << 20);
        for (int i = 0; i < 100000; ++i) {
            const std::string n = std::to_string(i);
            items += "<GetReceiveSmsModel><Message>" + text + n + " &amp; " + text + "</Message><SenderNumber>98912" +
                     std::to_string(1000000 + i) + "</SenderNumber><ReceiveNumber>30001370</ReceiveNumber><Id>" + n +
                     "</Id><ReceiveDate>2026-12-21T10:15:30.123+03:30</ReceiveDate><IsRelayed>" +
                     (i % 2 ? "true" : "false") + "</IsRelayed></GetReceiveSmsModel>";
        }
        return envelope("<GetReceiveSmsResponse xmlns=\"" + kNs + "\"><GetReceiveSmsResult>" + items +
                        "</GetReceiveSmsResult></GetReceiveSmsResponse>");
    }();
    return body;
}

std::string receivedMessagesSizeMB() {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(receivedMessages().size()) / 1e6);
    return text;
}

void DecodeReadResponse(benchmark::State& state) {
    const std::string& body = receivedMessages();
    const auto& op = operation("GetReceiveSms");
    for (auto _ : state) {
        tavrik::ArrayOfGetReceiveSmsModel messages;
        tavrik::readResponse(op, body, tavrik::ResultRef::to<tavrik::ArrayOfGetReceiveSmsModel>(messages));
        if (messages.size() != 100000) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(messages.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

// libxml2 alone, with the reader's parse options.
void DecodeBareParse(benchmark::State& state) {
    const std::string& body = receivedMessages();
    for (auto _ : state) {
        xmlDoc* doc = xmlReadMemory(body.data(), int(body.size()), nullptr, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

// The limit of reading item by item with libxml2: its streaming reader
// expanding each item of the array, with nothing read from the items.
// Gives the number of items.
int expandEachItem(const std::string& body) {
    xmlTextReader* reader =
        xmlReaderForMemory(body.data(), int(body.size()), nullptr, nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    int items = 0;
    for (int step = xmlTextReaderRead(reader); step == 1;) {
        if (xmlTextReaderDepth(reader) == 4 && xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT) {
            benchmark::DoNotOptimize(xmlTextReaderExpand(reader));
            ++items;
            step = xmlTextReaderNext(reader);
        } else {
            step = xmlTextReaderRead(reader);
        }
    }
    xmlFreeTextReader(reader);
    return items;
}

void DecodeReaderLimit(benchmark::State& state) {
    const std::string& body = receivedMessages();
    for (auto _ : state)
        if (expandEachItem(body) != 100000) state.SkipWithError("wrong count");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

// --- Writing ----------------------------------------------------------------

void WriteGroupSms(benchmark::State& state) {
    const auto& op = operation("GroupSms");
    tavrik::AuthenticationModel security;
    security.SetUsername("demo");
    security.SetPassword("demo1370");
    tavrik::GroupSmsModel model;
    model.SetSenderNumber("30001370");
    model.SetMessage_("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85");
    tavrik::ArrayOfString numbers;
    for (int64_t i = 0; i < state.range(0); ++i) numbers.push_back("0912" + std::to_string(1000000 + i));
    model.SetNumbers(std::move(numbers));
    const tavrik::ValueRef refs[] = {tavrik::registration::refOf(&security), tavrik::registration::refOf(&model)};
    for (auto _ : state) {
        std::string request = tavrik::buildRequest(op, kNs, refs);
        benchmark::DoNotOptimize(request.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// --- Description ------------------------------------------------------------

// A GetCredit caller in description mode: the sandbox's own description,
// written to a file for its lifetime, names the loopback server as the
// address, so each call also makes the per-call searches (operation
// namespace, SOAPAction and address).
struct DescriptionCaller : CreditCaller {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tavrik-bench-description-" + std::to_string(::getpid()) + ".wsdl");

    DescriptionCaller() {
        std::ofstream(file) << tavrik::bench::sandboxDescription(kNs, creditServer().url(kCreditPath));
        invoker.setDescriptionLocation(file.string());
        invoker.setServiceName(tavrik::settings::serviceName);
        invoker.setPortName(tavrik::settings::portName);
    }
    ~DescriptionCaller() { std::filesystem::remove(file); }
};

void RoundTripDescriptionMode(benchmark::State& state) {
    DescriptionCaller caller;
    caller.call();  // loads the description
    for (auto _ : state) benchmark::DoNotOptimize(caller.call());
}

// --- The peer toolkit ---------------------------------------------------------

#ifdef TAVRIK_BENCH_GSOAP
// Its generated client, with its own HTTP code, against the same server.
void RoundTripGsoap(benchmark::State& state) {
    gsoap_peer::CreditClient client(creditServer().url(kCreditPath));
    for (auto _ : state)
        if (client.call() != 1250) state.SkipWithError("peer call failed");
}

// Its generated deserialiser over the same 100,000-message envelope.
void DecodeGsoap(benchmark::State& state) {
    const std::string& body = receivedMessages();
    for (auto _ : state)
        if (gsoap_peer::decodeReceivedMessages(body) != 100000) state.SkipWithError("peer decode failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

// Its generated serialiser writing the same GroupSms requests.
void WriteGsoap(benchmark::State& state) {
    std::vector<std::string> numbers;
    for (int64_t i = 0; i < state.range(0); ++i) numbers.push_back("0912" + std::to_string(1000000 + i));
    for (auto _ : state) benchmark::DoNotOptimize(gsoap_peer::writeGroupSms(numbers));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(RoundTripGsoap)->Iterations(kRoundTrips)->Repetitions(kRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeGsoap)->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteGsoap)->Arg(100000)->Repetitions(3)->Unit(benchmark::kMicrosecond);
#endif

BENCHMARK(RoundTripInvoker)->Iterations(kRoundTrips)->Repetitions(kRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(RoundTripBareCurl)->Iterations(kRoundTrips)->Repetitions(kRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeReadResponse)->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeBareParse)->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeReaderLimit)->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteGroupSms)->RangeMultiplier(10)->Range(100, 100000)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(RoundTripDescriptionMode)->Iterations(kRoundTrips)->Repetitions(kRounds)->Unit(benchmark::kMicrosecond);

// Keeps every repetition of each benchmark, in seconds per iteration, and
// gives their median: repetitions run interleaved in random order, so that a
// busy spell of the machine falls on both sides of a ratio alike.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            times[run.run_name.str()].push_back(run.real_accumulated_time / double(run.iterations));
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians() const {
        std::map<std::string, double> result;
        for (auto [name, values] : times) {
            std::sort(values.begin(), values.end());
            const std::size_t n = values.size();
            result[name] = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        }
        return result;
    }

private:
    std::map<std::string, std::vector<double>> times;
};

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
}

// The peak resident size of a fresh process that makes the body and then
// runs `work`, against the body's size: in all, and above what was resident
// once the body was made. Measured in a child forked before any benchmark
// ran, so that memory freed by earlier work does not count; the child's
// report comes back through a pipe.
std::string peakInChild(
    const char* what, void (*work)(const std::string& body),
    std::string (*makeBody)() = [] { return receivedMessages(); }) {
    int out[2];
    if (::pipe(out) != 0) return "pipe failed\n";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        const std::string body = makeBody();
        const double bodyKiB = double(body.size()) / 1024.0;
        const long before = statusKiB("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";
        std::string outcome = "read";
        try {
            work(body);
        } catch (const std::exception& e) {
            outcome = std::string(e.what()).substr(0, 60);
            outcome = outcome.substr(0, outcome.find('\r'));
        }
        const long peak = statusKiB("VmHWM:");
        char line[512];
        const int n = std::snprintf(line, sizeof line,
                                    "  %-22s body %6.1f MB, peak %6.1f MB = %5.2f x body; above the %.1f MB resident "
                                    "before: %6.1f MB = %5.2f x body (%s)\n",
                                    what, bodyKiB / 1024.0, peak / 1024.0, peak / bodyKiB, before / 1024.0,
                                    (peak - before) / 1024.0, (peak - before) / bodyKiB, outcome.c_str());
        (void)!::write(out[1], line, size_t(n));
        ::_exit(0);
    }
    ::close(out[1]);
    std::string report;
    char chunk[256];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) report.append(chunk, size_t(n));
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    return report;
}

// Hostile answers of some 20 to 40 MB, each read as the answer of GetCredit
// or, for the description, parsed as one: shapes whose tree would be many
// times the body, which must stay within twice the body and a fixed
// allowance above what was resident, read or refused.
std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) text += piece;
    return text;
}

// The document with a document type declaration after its XML declaration:
// outside the plain shape, read from libxml2's tree.
std::string withDoctype(const std::string& document) {
    const std::size_t at = document.find("?>") + 2;
    return document.substr(0, at) + "<!DOCTYPE x>" + document.substr(at);
}

std::string creditWith(const std::string& padding) {
    return envelope("<R><GetCreditResult>5</GetCreditResult><Pad>" + padding + "</Pad></R>");
}

void readCredit(const std::string& body) {
    std::int32_t credit = 0;
    tavrik::readResponse(operation("GetCredit"), body, tavrik::ResultRef::to<std::int32_t>(credit));
}

std::string nestedBlock() {
    std::string open, close;
    for (int i = 0; i < 200; ++i) open += "<a>", close += "</a>";
    return open + close;
}

std::string hostileMemoryReport() {
    constexpr std::size_t kMB = 1u << 20;
    return "reading hostile shapes, peak memory (goal: under 2 x body + 64 MB above what was resident):\n" +
           peakInChild("empty elements", readCredit, [] { return creditWith(repeated("<p/>", 20 * kMB)); }) +
           peakInChild("empty elements, DTD", readCredit,
                       [] { return withDoctype(creditWith(repeated("<p/>", 20 * kMB))); }) +
           peakInChild("attribute-laden", readCredit,
                       [] { return creditWith(repeated("<p a='1' b='2' c='3' d='4' e='5' f='6'/>", 35 * kMB)); }) +
           peakInChild(
               "attribute-laden, DTD", readCredit,
               [] { return withDoctype(creditWith(repeated("<p a='1' b='2' c='3' d='4' e='5' f='6'/>", 35 * kMB))); }) +
           peakInChild("deep nesting", readCredit, [] { return creditWith(repeated(nestedBlock(), 20 * kMB)); }) +
           peakInChild(
               "inbox with a DTD",
               [](const std::string& body) {
                   tavrik::ArrayOfGetReceiveSmsModel messages;
                   tavrik::readResponse(operation("GetReceiveSms"), body,
                                        tavrik::ResultRef::to<tavrik::ArrayOfGetReceiveSmsModel>(messages));
               },
               [] { return withDoctype(receivedMessages()); }) +
           peakInChild(
               "large description", [](const std::string& body) { (void)tavrik::xml::parse(body); },
               [] {
                   return "<definitions xmlns='http://schemas.xmlsoap.org/wsdl/'><types><schema "
                          "xmlns='http://www.w3.org/2001/XMLSchema'>" +
                          repeated("<element name='Item' type='string' minOccurs='0' nillable='true'/>", 40 * kMB) +
                          "</schema></types></definitions>";
               });
}

// Peak memory of reading one response, beside that of the bare parse.
std::string peakMemoryReport() {
    return "decoding peak memory, body " + receivedMessagesSizeMB() +
           " MB (goal: under 1.2 x body above what was resident):\n" +
           peakInChild("readResponse",
                       [](const std::string& body) {
                           tavrik::ArrayOfGetReceiveSmsModel messages;
                           tavrik::readResponse(operation("GetReceiveSms"), body,
                                                tavrik::ResultRef::to<tavrik::ArrayOfGetReceiveSmsModel>(messages));
                       }) +
           peakInChild("bare libxml2 parse", [](const std::string& body) {
               xmlFreeDoc(
                   xmlReadMemory(body.data(), int(body.size()), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
           });
}

void ratio(const char* what, double value, const char* goal) { std::printf("%-60s %7.3f   %s\n", what, value, goal); }

// The round trip again in paired batches: 500 calls through one client, then
// 500 through the other, 361 times over, the first of each pair taking turns;
// gives the median of the pairs' ratios and its quartiles. The two batches of
// a pair lie close together in time, so the load of a shared machine, which
// moves the medians of the long repetitions from one run to the next, falls
// on both alike. Each pair begins on new connections, with one call of each
// untimed: the server serves each connection on a thread of its own, and
// where the scheduler places the two threads can hold two identical loops
// apart for a whole run.
struct PairedRatio {
    double median, lowerQuartile, upperQuartile;
};

template <typename First, typename Second> PairedRatio pairedRatio(First& first, Second& second) {
    constexpr int pairs = 361, batch = 500;
    const auto seconds = [](auto& client) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < batch; ++i)
            if (!client.call()) std::fprintf(stderr, "round trip failed\n");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        first.reconnect();
        second.reconnect();
        first.call();
        second.call();
        double a = 0, b = 0;
        if (pair % 2 == 0) {
            a = seconds(first);
            b = seconds(second);
        } else {
            b = seconds(second);
            a = seconds(first);
        }
        ratios.push_back(a / b);
    }
    std::sort(ratios.begin(), ratios.end());
    return {ratios[pairs / 2], ratios[pairs / 4], ratios[3 * pairs / 4]};
}

void pairedRatioReport(const char* what, const PairedRatio& r, const char* goal) {
    char text[128];
    std::snprintf(text, sizeof text, "%s (quartiles %.3f to %.3f)", goal, r.lowerQuartile, r.upperQuartile);
    ratio(what, r.median, text);
}

// The invoker against the bare loop, and two bare loops against each other:
// the second shows how far the method itself reads from 1 in this run.
void pairedRoundTripReport() {
    struct Invoked : CreditCaller {
        bool call() { return CreditCaller::call() == 1250; }
    } caller;
    BareCurlLoop loop, other;
    pairedRatioReport("round trip, paired batches: invoker / bare libcurl loop", pairedRatio(caller, loop),
                      "goal: within 1.05");
    pairedRatioReport("round trip, paired batches: bare loop / bare loop", pairedRatio(other, loop),
                      "the method's own error");
}

// `tavrik_bench --calls N CLIENT`: N GetCredit round trips through one client
// (invoker, description for the invoker in description mode, curl or gsoap)
// after one to warm it, and nothing else, so that
// callgrind can count a call's instructions (bench/instructions.sh).
int countedCalls(int calls, const std::string& client) {
    const auto run = [calls](auto& caller, auto ok) {
        if (!ok(caller)) return 1;
        for (int i = 0; i < calls; ++i)
            if (!ok(caller)) return 1;
        return 0;
    };
    if (client == "invoker") {
        CreditCaller caller;
        return run(caller, [](CreditCaller& c) { return c.call() == 1250; });
    }
    if (client == "description") {
        DescriptionCaller caller;
        return run(caller, [](CreditCaller& c) { return c.call() == 1250; });
    }
    if (client == "curl") {
        BareCurlLoop loop;
        return run(loop, [](BareCurlLoop& l) { return l.call(); });
    }
#ifdef TAVRIK_BENCH_GSOAP
    if (client == "gsoap") {
        gsoap_peer::CreditClient peer(creditServer().url(kCreditPath));
        return run(peer, [](gsoap_peer::CreditClient& p) { return p.call() == 1250; });
    }
#endif
    std::fprintf(stderr, "unknown client %s\n", client.c_str());
    return 2;
}

// `tavrik_bench --decode READER`: one read of the 100,000-message envelope by
// ours, the peer toolkit's, libxml2's reader expanding each item (limit) or
// libxml2's tree parse (tree), for profiling.
int profiledDecode(const std::string& reader) {
    const std::string& body = receivedMessages();
    if (reader == "ours") {
        tavrik::ArrayOfGetReceiveSmsModel messages;
        tavrik::readResponse(operation("GetReceiveSms"), body,
                             tavrik::ResultRef::to<tavrik::ArrayOfGetReceiveSmsModel>(messages));
        return messages.size() == 100000 ? 0 : 1;
    }
    if (reader == "limit") return expandEachItem(body) == 100000 ? 0 : 1;
    if (reader == "tree") {
        xmlFreeDoc(xmlReadMemory(body.data(), int(body.size()), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
        return 0;
    }
#ifdef TAVRIK_BENCH_GSOAP
    if (reader == "gsoap") return gsoap_peer::decodeReceivedMessages(body) == 100000 ? 0 : 1;
#endif
    std::fprintf(stderr, "unknown reader %s\n", reader.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--calls") return countedCalls(std::atoi(argv[2]), argv[3]);
    if (argc == 3 && std::string(argv[1]) == "--decode") return profiledDecode(argv[2]);
    // Interleaved repetitions unless the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    argc = int(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Before anything else has run or started a thread.
    const std::string peakMemory = peakMemoryReport() + hostileMemoryReport();
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    const auto t = collector.medians();
    auto has = [&](const char* name) { return t.count(name) != 0; };
    std::printf("\nRatios of the medians of the repetitions, measured in this run:\n");
    if (has("RoundTripInvoker/iterations:5000/repeats:9") && has("RoundTripBareCurl/iterations:5000/repeats:9"))
        ratio("round trip: invoker / bare libcurl loop",
              t.at("RoundTripInvoker/iterations:5000/repeats:9") / t.at("RoundTripBareCurl/iterations:5000/repeats:9"),
              "the medians of 9 x 5,000 (swing with the load)");
    if (has("RoundTripInvoker/iterations:5000/repeats:9")) pairedRoundTripReport();
    if (has("DecodeReadResponse/iterations:3/repeats:3") && has("DecodeBareParse/iterations:3/repeats:3"))
        ratio("decoding: readResponse / bare libxml2 parse",
              t.at("DecodeReadResponse/iterations:3/repeats:3") / t.at("DecodeBareParse/iterations:3/repeats:3"),
              "goal: within 1.5");
    if (has("DecodeReadResponse/iterations:3/repeats:3") && has("DecodeReaderLimit/iterations:3/repeats:3"))
        ratio("decoding: readResponse / libxml2 reader limit",
              t.at("DecodeReadResponse/iterations:3/repeats:3") / t.at("DecodeReaderLimit/iterations:3/repeats:3"),
              "goal: within 1.2");
    for (int n = 1000; n <= 100000; n *= 10) {
        const std::string now = "WriteGroupSms/" + std::to_string(n) + "/repeats:3";
        const std::string last = "WriteGroupSms/" + std::to_string(n / 10) + "/repeats:3";
        if (has(now.c_str()) && has(last.c_str()))
            ratio(("writing: " + std::to_string(n) + " recipients / " + std::to_string(n / 10)).c_str(),
                  t.at(now) / t.at(last), "goal: within 11");
    }
    if (has("RoundTripDescriptionMode/iterations:5000/repeats:9") && has("RoundTripInvoker/iterations:5000/repeats:9"))
        ratio("description mode round trip / fixed address round trip",
              t.at("RoundTripDescriptionMode/iterations:5000/repeats:9") /
                  t.at("RoundTripInvoker/iterations:5000/repeats:9"),
              "goal: within 1.05");
    if (has("RoundTripInvoker/iterations:5000/repeats:9") && has("RoundTripGsoap/iterations:5000/repeats:9"))
        ratio("round trip: invoker / peer toolkit's client",
              t.at("RoundTripInvoker/iterations:5000/repeats:9") / t.at("RoundTripGsoap/iterations:5000/repeats:9"),
              "a figure, not a goal");
    if (has("DecodeReadResponse/iterations:3/repeats:3") && has("DecodeGsoap/iterations:3/repeats:3"))
        ratio("decoding: readResponse / peer toolkit's deserialiser",
              t.at("DecodeReadResponse/iterations:3/repeats:3") / t.at("DecodeGsoap/iterations:3/repeats:3"),
              "goal: within 1.0");
    if (has("WriteGroupSms/100000/repeats:3") && has("WriteGsoap/100000/repeats:3"))
        ratio("writing 100,000 recipients: ours / peer toolkit's serialiser",
              t.at("WriteGroupSms/100000/repeats:3") / t.at("WriteGsoap/100000/repeats:3"), "goal: under 1.0");
    reportOutputBoxRatios(t, ratio);
    std::printf("%s", peakMemory.c_str());
    return 0;
}
