// Many clients sending at once over HTTP: every charge is applied once.
#include "curl_client.h"
#include "manual_clock.h"
#include "running_server.h"
#include "soap_envelopes.h"
#include "test_accounts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;

namespace {

// Eight threads post at the same moment: those with c of 3 and 7 log in as bob, the other six as
// alice. Alice's account runs dry partway and bob's does not, so a charge lost, doubled or taken
// from the wrong account shows in the final credits.
TEST(ConcurrentCredit, NoChargeIsLostOrDoubled) {
    constexpr int clients = 8;
    constexpr int sendsPerClient = 50;
    // Each send costs 2 (two recipients, one part); 501 covers 250 sends.
    ManualClock clock;
    // 250 sends at 2 each take 500, so 1 is left over: too little for another send, and the exact
    // rest checked at the end.
    const Account account = testAccount("alice", 501);
    const Account other = testAccount("bob", 1000);
    RunningServer server({account, other}, clock);

    const std::string model =
        "<model><SenderNumber>10001370</SenderNumber><Numbers><string>09121234567</string>"
        "<string>09351234567</string></Numbers><SendOn>2024-05-01T14:03:07.045+03:30</SendOn>"
        "<SendType>Normal</SendType><Message>load</Message></model>";
    std::atomic<int> successes{0}, refusals{0}, failures{0};
    std::mutex idsMutex;
    // A multiset keeps repeated identifiers, which a set would silently merge before they could be
    // compared.
    std::multiset<std::string> ids;
    std::vector<std::thread> threads;
    threads.reserve(clients);
    for (int c = 0; c < clients; ++c) {
        // c is copied because the loop changes it while the threads run. The rest is captured by
        // reference and outlives them, as they are joined below.
        threads.emplace_back([&, c] {
            // A libcurl easy handle must not be used by two threads at once, so each thread has
            // its own client.
            CurlClient client;
            const std::string login =
                c % 4 == 3 ? security("bob", other.password) : security("alice", account.password);
            const std::string body = clientEnvelope("GroupSms", login + model);
            for (int i = 0; i < sendsPerClient; ++i) {
                const HttpResult reply = client.post(server.endpointUrl(), body, actionOf("GroupSms"));
                if (reply.status != 200) {
                    ++failures;
                    continue;
                }
                // Only alice's verdicts are counted. Bob's sends are checked through his credit
                // and the identifiers.
                const bool mine = c % 4 != 3;
                if (reply.body.find("<Status>Successful</Status>") != std::string::npos) {
                    if (mine) ++successes;
                    std::lock_guard lock(idsMutex);
                    for (auto at = reply.body.find("<long>"); at != std::string::npos;
                         at = reply.body.find("<long>", at)) {
                        // Skips the 6 characters of "<long>", so that at stands on the first digit
                        // and the next search starts past this tag.
                        at += 6;
                        ids.insert(reply.body.substr(at, reply.body.find('<', at) - at));
                    }
                } else if (reply.body.find("<Status>InsufficientCredit</Status>") != std::string::npos) {
                    if (mine) ++refusals;
                } else {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();

    const int aliceSends = (clients - clients / 4) * sendsPerClient;  // 300
    const int bobSends = (clients / 4) * sendsPerClient;              // 100
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(successes.load(), 250);
    EXPECT_EQ(refusals.load(), aliceSends - 250);
    EXPECT_EQ(server.provider().credit(loginOf(account)), 1);
    EXPECT_EQ(server.provider().credit(loginOf(other)), 1000 - 2 * bobSends);
    // Every message got its own identifier.
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(2 * (250 + bobSends)));
    // 2 * (250 + 100) makes 700 identifiers. The set drops repeats, so equal sizes mean none was
    // given twice.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
}

}  // namespace
