// The log of exchanges on its own: every part of an exchange kept as given
// (long texts cut), the newest kept within the count and the byte bounds,
// found by identifier and by a send's identifier, listed newest first,
// cleared, and all of it while many threads add and read at once.
#include "soap/exchange_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace tavrik::sandbox;

namespace {

Exchange exchangeOf(const std::string& outcome, std::size_t requestBytes = 0) {
    Exchange exchange;
    exchange.outcome = outcome;
    exchange.request = std::string(requestBytes, 'r');
    return exchange;
}

std::vector<std::string> outcomesNewestFirst(const ExchangeLog& log) {
    std::vector<std::string> outcomes;
    log.visit([&](const Exchange& exchange) {
        outcomes.push_back(exchange.outcome);
        return true;
    });
    return outcomes;
}

// An exchange of about 1,300 bytes as the log counts them.
constexpr std::size_t oneKiB = 1024;

// A long text as the log keeps it.
std::string cutAsKept(const std::string& text) { return text.substr(0, 65536) + "\n[cut at 65536 bytes]"; }

void expectSame(const Exchange& found, const Exchange& expected, const std::string& what) {
    EXPECT_EQ(found.at, expected.at) << what;
    EXPECT_EQ(found.operation, expected.operation) << what;
    EXPECT_EQ(found.account, expected.account) << what;
    EXPECT_EQ(found.status, expected.status) << what;
    EXPECT_EQ(found.outcome, expected.outcome) << what;
    EXPECT_EQ(found.refused, expected.refused) << what;
    EXPECT_EQ(found.injectedFault, expected.injectedFault) << what;
    EXPECT_EQ(found.request, expected.request) << what;
    EXPECT_EQ(found.response, expected.response) << what;
    EXPECT_EQ(found.fields, expected.fields) << what;
    EXPECT_EQ(found.tavIds, expected.tavIds) << what;
}

Exchange fullExchange() {
    Exchange exchange;
    exchange.at = TimePoint(std::chrono::milliseconds(1'700'000'000'123));
    exchange.operation = "GroupSms";
    exchange.account = "alice";
    exchange.status = 500;
    exchange.outcome = "Filtered";
    exchange.refused = true;
    exchange.injectedFault = "Status503 (rule 2)";
    exchange.request = "POST /TavrikWebservice.svc HTTP/1.1\n\n<Password>***</Password>";
    exchange.response = "HTTP/1.1 500\n\n<s:Fault/>";
    exchange.fields = {{"security/Username", "alice"}, {"model/Numbers/string", "0912"}, {"empty", ""}};
    exchange.tavIds = {7, -1, INT64_MAX};
    return exchange;
}

TEST(ExchangeLog, KeepsEveryPartAsGivenAndCutsOnlyTheLongTexts) {
    const std::string longText(70'000, 'x');
    const std::string justFits(65'536, 'y');
    Exchange full = fullExchange();
    Exchange longRequest = fullExchange();
    longRequest.request = longText;
    Exchange longResponse = fullExchange();
    longResponse.response = longText + "z";
    Exchange longValue = fullExchange();
    longValue.fields[1].second = longText;
    // The outcome, the names and the account are the sandbox's own or
    // short: never cut.
    Exchange longOutcome = fullExchange();
    longOutcome.outcome = longText;
    longOutcome.account = longText;
    Exchange atTheBound = fullExchange();
    atTheBound.request = justFits;
    const Exchange bare;
    const struct {
        const char* what;
        Exchange given;
        Exchange kept;
    } cases[] = {
        {"every part", full, full},
        {"a long request", longRequest,
         [&] {
             Exchange kept = longRequest;
             kept.request = cutAsKept(longText);
             return kept;
         }()},
        {"a long answer", longResponse,
         [&] {
             Exchange kept = longResponse;
             kept.response = cutAsKept(longText);
             return kept;
         }()},
        {"a long value", longValue,
         [&] {
             Exchange kept = longValue;
             kept.fields[1].second = cutAsKept(longText);
             return kept;
         }()},
        {"a long outcome and account", longOutcome, longOutcome},
        {"a request of just the bound", atTheBound, atTheBound},
        {"nothing at all", bare, bare},
        {"every part again", full, full},
    };
    // One slot, written again by each: what one leaves in its buffer never
    // shows in the next. Two slots: each also beside its predecessor.
    for (const std::size_t slots : {1u, 2u}) {
        ExchangeLog log(slots);
        for (const auto& c : cases) {
            const std::string what = std::string(c.what) + ", slots " + std::to_string(slots);
            const std::int64_t id = log.add(c.given);
            const auto found = log.find(id);
            ASSERT_TRUE(found) << what;
            EXPECT_EQ(found->id, id) << what;
            expectSame(*found, c.kept, what);
            bool visited = false;
            log.visit([&](const Exchange& exchange) {
                visited = true;
                EXPECT_EQ(exchange.id, id) << what;
                expectSame(exchange, c.kept, what + ", listed");
                return false;
            });
            EXPECT_TRUE(visited) << what;
            if (!c.kept.tavIds.empty()) {
                const auto sent = log.findBySentId(c.kept.tavIds.back());
                ASSERT_TRUE(sent) << what;
                expectSame(*sent, c.kept, what + ", by sent identifier");
            }
        }
    }
}

// A slot lays the next exchange out in the buffer it has while that buffer
// is within the bytes counted for the new one; a huge one's buffer goes.
TEST(PackedExchange, ReusesItsBufferOnlyWithinTheBytesCounted) {
    Exchange small;
    small.request = std::string(500, 'r');
    // Counted 256 + 300 bytes: the 500 held are within them.
    Exchange smaller;
    smaller.request = std::string(300, 's');
    Exchange huge;
    huge.request = std::string(200'000, 'h');
    const ExchangeParts smallParts = partsOf(small);
    const ExchangeParts smallerParts = partsOf(smaller);
    const ExchangeParts hugeParts = partsOf(huge);

    PackedExchange packed;
    packed.assign(1, smallParts, PackedExchange::countedBytes(smallParts));
    const std::size_t smallHeld = packed.held();
    EXPECT_GE(smallHeld, 500u);
    EXPECT_LE(smallHeld, PackedExchange::countedBytes(smallParts));
    packed.assign(2, smallerParts, PackedExchange::countedBytes(smallerParts));
    EXPECT_EQ(packed.held(), smallHeld) << "reused";
    Exchange out;
    packed.unpack(out);
    EXPECT_EQ(out.request, smaller.request);
    packed.assign(3, hugeParts, PackedExchange::countedBytes(hugeParts));
    EXPECT_GE(packed.held(), 65'536u + std::string("\n[cut at 65536 bytes]").size());
    EXPECT_LE(packed.held(), PackedExchange::countedBytes(hugeParts));
    packed.assign(4, smallParts, PackedExchange::countedBytes(smallParts));
    EXPECT_EQ(packed.held(), smallHeld) << "the huge buffer given back";
    packed.unpack(out);
    EXPECT_EQ(out.id, 4);
    EXPECT_EQ(out.request, small.request);
    // A buffer given up is taken by an empty exchange only, and used.
    PackedExchange::Buffer given = packed.release();
    EXPECT_EQ(given.capacity, smallHeld);
    EXPECT_EQ(packed.held(), 0u);
    PackedExchange other;
    other.assign(5, smallParts, PackedExchange::countedBytes(smallParts));
    EXPECT_FALSE(other.adopt(given));
    PackedExchange empty;
    EXPECT_TRUE(empty.adopt(given));
    EXPECT_FALSE(given.bytes);
    EXPECT_EQ(empty.held(), smallHeld);
    empty.assign(6, smallerParts, PackedExchange::countedBytes(smallerParts));
    EXPECT_EQ(empty.held(), smallHeld) << "the adopted buffer used";
    empty.unpack(out);
    EXPECT_EQ(out.request, smaller.request);
    EXPECT_TRUE(packed.empty());
}

TEST(ExchangeLog, KeepsTheNewestWithinItsBounds) {
    const struct {
        const char* what;
        std::size_t mostExchanges;
        std::size_t mostBytes;
        std::size_t requestBytes;  // of each exchange added
        int added;
        std::vector<std::string> kept;  // newest first
    } cases[] = {
        {"under both bounds", 5, 1 << 20, 10, 3, {"2", "1", "0"}},
        {"by count", 3, 1 << 20, 10, 7, {"6", "5", "4"}},
        {"by count of one", 1, 1 << 20, 10, 4, {"3"}},
        {"by bytes", 100, 3 * oneKiB + 900, oneKiB, 6, {"5", "4", "3"}},
        {"by bytes, the newest kept however large", 100, 100, oneKiB, 3, {"2"}},
        {"by bytes, the count bound wrapped first", 4, 2 * oneKiB + 600, oneKiB, 11, {"10", "9"}},
    };
    for (const auto& c : cases) {
        ExchangeLog log(c.mostExchanges, c.mostBytes);
        for (int i = 0; i < c.added; ++i) log.add(exchangeOf(std::to_string(i), c.requestBytes));
        EXPECT_EQ(outcomesNewestFirst(log), c.kept) << c.what;
    }
}

TEST(ExchangeLog, FindsByIdentifierAndBySentIdentifier) {
    ExchangeLog log(3);
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 5; ++i) {
        Exchange exchange = exchangeOf(std::to_string(i));
        exchange.tavIds = {100 + i % 2};
        ids.push_back(log.add(exchange));
    }
    EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), 5u);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_FALSE(log.find(ids[i])) << "pushed out: " << i;
    for (std::size_t i = 2; i < 5; ++i) {
        const auto found = log.find(ids[i]);
        ASSERT_TRUE(found) << i;
        EXPECT_EQ(found->id, ids[i]);
        EXPECT_EQ(found->outcome, std::to_string(i));
    }
    EXPECT_FALSE(log.find(ids.back() + 1));
    EXPECT_FALSE(log.find(0));
    // The latest of those that gave it.
    EXPECT_EQ(log.findBySentId(100)->outcome, "4");
    EXPECT_EQ(log.findBySentId(101)->outcome, "3");
    EXPECT_FALSE(log.findBySentId(102));
}

TEST(ExchangeLog, ClearForgetsAllAndEachChangeMovesTheVersion) {
    ExchangeLog log(10);
    std::uint64_t version = log.version();
    const std::int64_t first = log.add(exchangeOf("a"));
    EXPECT_GT(log.version(), version);
    version = log.version();
    log.clear();
    EXPECT_GT(log.version(), version);
    EXPECT_TRUE(outcomesNewestFirst(log).empty());
    EXPECT_FALSE(log.find(first));
    // Identifiers go on from where they were, and the bounds hold as before.
    for (int i = 0; i < 12; ++i) EXPECT_GT(log.add(exchangeOf(std::to_string(i))), first);
    EXPECT_EQ(outcomesNewestFirst(log).size(), 10u);
    EXPECT_EQ(outcomesNewestFirst(log).front(), "11");
}

TEST(ExchangeLog, ManyThreadsAddingAtOnceKeepTheNewestOnce) {
    constexpr int threads = 8;
    constexpr int each = 2000;
    // Each exchange counts 256 + 1024 + 2 bytes: the bytes bound 300 of
    // them, within the count bound, which wraps many times over.
    constexpr std::size_t bytesEach = 256 + oneKiB + 2;
    constexpr std::size_t fit = 300;
    ExchangeLog log(500, fit * bytesEach);
    std::vector<std::vector<std::int64_t>> given(threads);
    std::vector<std::thread> adding;
    adding.reserve(threads);
    for (int t = 0; t < threads; ++t)
        adding.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                Exchange exchange = exchangeOf("ok", oneKiB);
                exchange.tavIds = {t * each + i};
                given[t].push_back(log.add(exchange));
            }
        });
    // A reader meanwhile, as the operator page is: whatever it is shown is
    // whole and newest first.
    std::atomic<bool> done{false};
    std::thread reading([&] {
        while (!done) {
            std::int64_t previous = INT64_MAX;
            log.visit([&](const Exchange& exchange) {
                EXPECT_LT(exchange.id, previous);
                EXPECT_EQ(exchange.request.size(), oneKiB);
                previous = exchange.id;
                return true;
            });
        }
    });
    for (auto& thread : adding) thread.join();
    done = true;
    reading.join();

    std::set<std::int64_t> all;
    for (const auto& ids : given) all.insert(ids.begin(), ids.end());
    ASSERT_EQ(all.size(), static_cast<std::size_t>(threads * each));
    // Listed newest first, each once, the newest of all first; as many as
    // the bytes allow, less at most a few forgotten while others were
    // being added.
    std::vector<std::int64_t> listed;
    log.visit([&](const Exchange& exchange) {
        listed.push_back(exchange.id);
        const std::int64_t added = exchange.tavIds.at(0);
        EXPECT_EQ(given[added / each][added % each], exchange.id);
        EXPECT_EQ(exchange.request.size(), oneKiB);
        return true;
    });
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front(), *all.rbegin());
    EXPECT_LE(listed.size(), fit);
    EXPECT_GE(listed.size(), fit - 2 * threads);
    EXPECT_TRUE(std::is_sorted(listed.rbegin(), listed.rend()));
    EXPECT_EQ(std::set<std::int64_t>(listed.begin(), listed.end()).size(), listed.size());
    for (const std::int64_t id : listed) EXPECT_TRUE(log.find(id)) << id;
}

// Every part of exchange `seed` follows from the seed, so that a reader can
// tell a whole one from one that mixes two writes of its slot. Sizes vary,
// and now and then a text is past the cut, so that slots are written in
// place, grown and shrunk.
Exchange seededExchange(std::int64_t seed) {
    Exchange exchange;
    const auto size = static_cast<std::size_t>(seed * 37 % 3000);
    const char letter = static_cast<char>('a' + seed % 26);
    exchange.operation = seed % 2 ? "GroupSms" : "GetCredit";
    exchange.account = "user" + std::to_string(seed);
    exchange.outcome = std::to_string(seed);
    exchange.request = std::string(seed % 97 == 0 ? 70'000 : size, letter);
    exchange.response = std::string(size / 2, letter);
    for (std::int64_t i = 0; i < seed % 5; ++i)
        exchange.fields.emplace_back("field" + std::to_string(i), std::string(static_cast<std::size_t>(i), letter));
    exchange.tavIds = {seed, seed + 1'000'000};
    return exchange;
}

void expectWhole(const Exchange& exchange) {
    ASSERT_EQ(exchange.tavIds.size(), 2u);
    Exchange expected = seededExchange(exchange.tavIds[0]);
    if (expected.request.size() > 65536) expected.request = cutAsKept(expected.request);
    expectSame(exchange, expected, "exchange " + std::to_string(exchange.tavIds[0]));
}

TEST(ExchangeLog, ReadersBesideWritersSeeEachExchangeWhole) {
    constexpr int writers = 4;
    constexpr std::int64_t each = 3000;
    // Under both bounds by turns: the count bound wraps, the byte bound
    // trims.
    ExchangeLog log(300, 200 * 1024);
    std::atomic<int> writing{writers};
    std::atomic<std::int64_t> newest{0};
    std::vector<std::thread> threads;
    threads.reserve(writers + 3);
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            for (std::int64_t i = 0; i < each; ++i) {
                const std::int64_t seed = w * each + i + 1;
                const std::int64_t id = log.add(seededExchange(seed));
                std::int64_t seen = newest.load();
                while (seen < id && !newest.compare_exchange_weak(seen, id)) {}
            }
            --writing;
        });
    std::atomic<int> read{0};
    // A reader that lists, one that asks by identifier, one by sent
    // identifier, as the operator page does.
    threads.emplace_back([&] {
        while (writing > 0) {
            std::int64_t previous = INT64_MAX;
            log.visit([&](const Exchange& exchange) {
                EXPECT_LT(exchange.id, previous);
                previous = exchange.id;
                expectWhole(exchange);
                ++read;
                return true;
            });
        }
    });
    threads.emplace_back([&] {
        while (writing > 0) {
            const std::int64_t last = newest.load();
            for (std::int64_t id = last; id > last - 400 && id > 0; --id)
                if (const auto found = log.find(id)) {
                    EXPECT_EQ(found->id, id);
                    expectWhole(*found);
                    ++read;
                }
        }
    });
    threads.emplace_back([&] {
        for (std::int64_t seed = 1; writing > 0; seed = seed % (writers * each) + 1)
            if (const auto found = log.findBySentId(seed + 1'000'000)) {
                EXPECT_EQ(found->tavIds[0], seed);
                expectWhole(*found);
                ++read;
            }
    });
    for (auto& thread : threads) thread.join();
    EXPECT_GT(read.load(), 0);
    // Once quiet, what is listed is whole, and within the byte bound as the
    // log counts: the newest exchange alone may be over it.
    std::size_t listed = 0;
    std::size_t bytes = 0;
    log.visit([&](const Exchange& exchange) {
        expectWhole(exchange);
        std::size_t counted = 256 + exchange.request.size() + exchange.response.size() + exchange.outcome.size();
        for (const auto& [name, value] : exchange.fields) counted += name.size() + value.size() + 64;
        if (listed++ > 0) bytes += counted;
        return true;
    });
    EXPECT_GT(listed, 1u);
    EXPECT_LE(bytes, 200u * 1024);
}

TEST(ExchangeLog, ClearsWhileOthersAddKeepTheByteCountTrue) {
    constexpr std::size_t bytesEach = 256 + oneKiB + 2;
    constexpr std::size_t fit = 50;
    ExchangeLog log(200, fit * bytesEach);
    std::atomic<bool> done{false};
    std::vector<std::thread> adding;
    adding.reserve(4);
    for (int t = 0; t < 4; ++t)
        adding.emplace_back([&] {
            while (!done) log.add(exchangeOf("ok", oneKiB));
        });
    for (int i = 0; i < 200; ++i) {
        log.clear();
        std::this_thread::yield();
    }
    done = true;
    for (auto& thread : adding) thread.join();
    // Once quiet, the bytes counted are those kept: after a clear, as many
    // fit as the bound says, no fewer and no more.
    log.clear();
    for (std::size_t i = 0; i < 2 * fit; ++i) log.add(exchangeOf("ok", oneKiB));
    EXPECT_EQ(outcomesNewestFirst(log).size(), fit);
}

}  // namespace
