// The log of exchanges on its own: the newest kept within the count and the
// byte bounds, found by identifier and by a send's identifier, listed newest
// first, cleared, and all of it while many threads add at once.
#include "soap/exchange_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
        ids.push_back(log.add(std::move(exchange)));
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
                given[t].push_back(log.add(std::move(exchange)));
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
