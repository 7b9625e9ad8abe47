// A send over a store on disk is answered only once its commit is made, and
// no thread waits for that meanwhile: its answer is held by the connection
// and let go by the commit. With one I/O thread and one worker, sends on
// two connections both reach the store while their commits are held, a
// call answered from memory on a third connection comes at once, and both
// sends are answered, each with its own identifier, once the commits are
// let go.
#include "curl_client.h"
#include "gated_store.h"
#include "manual_clock.h"
#include "provider/seeded_inbox.h"
#include "running_server.h"
#include "soap_envelopes.h"
#include "test_accounts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;
using namespace std::chrono_literals;

namespace {

TEST(HeldAnswer, ASendIsAnsweredOnlyOnceCommittedAndHoldsNoThreadMeanwhile) {
    const Account alice = testAccount("alice", 100);
    ManualClock clock;
    auto owned = std::make_unique<GatedStore>(seedContents({alice}, clock.now()));
    GatedStore& store = *owned;
    HttpSettings settings = RunningServer::quietOnAnyPort();
    settings.ioThreads = 1;
    settings.workerThreads = 1;
    RunningServer server(std::move(owned), clock, settings);
    const std::string login = security(alice.username, alice.password);
    const std::string send = clientEnvelope(
        "GroupSms", login +
                        "<model><SenderNumber>10001370</SenderNumber><Numbers><string>09121234567</string>"
                        "</Numbers><Message>hello</Message></model>");
    const auto sending = [&] {
        CurlClient client;
        return client.post(server.endpointUrl(), send, actionOf("GroupSms"));
    };
    store.shut();
    auto first = std::async(std::launch::async, sending);
    auto second = std::async(std::launch::async, sending);
    const bool bothHeld = store.someoneWaits(2);
    auto reading = std::async(std::launch::async, [&] {
        CurlClient reader;
        return reader.post(server.endpointUrl(), clientEnvelope("GetCredit", login), actionOf("GetCredit"));
    });
    const bool readInTime = reading.wait_for(5s) == std::future_status::ready;
    const bool answeredEarly =
        first.wait_for(0s) == std::future_status::ready || second.wait_for(0s) == std::future_status::ready;
    store.open();
    EXPECT_TRUE(bothHeld) << "a send waiting for its commit held the only worker or I/O thread";
    EXPECT_TRUE(readInTime) << "a call answered from memory waited behind held sends";
    EXPECT_FALSE(answeredEarly) << "a send was answered before its commit";
    const HttpResult credit = reading.get();
    EXPECT_EQ(credit.status, 200);
    // Memory holds both charges already; the credit is answered from it.
    EXPECT_NE(credit.body.find(">98<"), std::string::npos) << credit.body;
    const HttpResult one = first.get(), two = second.get();
    for (const HttpResult* answer : {&one, &two}) {
        EXPECT_EQ(answer->status, 200);
        EXPECT_NE(answer->body.find("<Status>Successful</Status>"), std::string::npos) << answer->body;
    }
    EXPECT_NE(one.body, two.body);
}

}  // namespace
