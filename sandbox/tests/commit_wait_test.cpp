// A change waits for its commit without the provider's lock: while one
// caller's change waits for a slow disk, another caller's answer from
// memory (the credit) comes at once. The store here keeps its state in
// memory and holds every change's commit until the test lets it go.
#include "gated_store.h"
#include "manual_clock.h"
#include "provider/seeded_inbox.h"
#include "provider/sms_provider.h"
#include "store/memory_store.h"
#include "test_accounts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;
using namespace std::chrono_literals;

namespace {

SendRequest oneTextToOneNumber() {
    SendRequest request;
    request.senderNumber = "10001370";
    request.numbers = {"09121234567"};
    request.messages = std::vector<std::string>{"hello"};
    return request;
}

TEST(CommitWait, AChangeWaitingForItsCommitHoldsUpNoAnswerFromMemory) {
    const Account alice = testAccount("alice", 100);
    ManualClock clock;
    const SendRequest request = oneTextToOneNumber();
    const struct {
        const char* name;
        std::function<void(SmsProvider&, std::int64_t sentId)> change;
    } cases[] = {
        {"GetReceiveSms", [&](SmsProvider& p, std::int64_t) { p.receive(loginOf(alice), std::nullopt, std::nullopt); }},
        {"a send", [&](SmsProvider& p, std::int64_t) { p.send(loginOf(alice), request); }},
        {"an incoming message", [](SmsProvider& p, std::int64_t) { p.addIncoming("alice", 989121234567, "hi", ""); }},
        {"a credit change",
         [](SmsProvider& p, std::int64_t) { p.changeAccount("alice", [](Account& a) { a.discountCredit = 9; }); }},
        {"a delivery state", [](SmsProvider& p, std::int64_t id) { p.setSentState(id, SmsStatus::Sent); }},
        {"a deleted message", [](SmsProvider& p, std::int64_t id) { p.deleteSent(id); }},
        {"a deleted inbox message", [](SmsProvider& p, std::int64_t) { p.deleteReceived("alice", 1001); }},
        {"a reset", [](SmsProvider& p, std::int64_t) { p.clearMessages(std::string("alice")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = std::make_unique<GatedStore>(seedContents({alice}, clock.now()));
        GatedStore& store = *owned;
        SmsProvider provider(std::move(owned), clock);
        // A message to change, recorded while commits still go through.
        const std::int64_t sentId = provider.send(loginOf(alice), request).tavIds.at(0);
        store.shut();
        auto changing = std::async(std::launch::async, [&] { c.change(provider, sentId); });
        ASSERT_TRUE(store.someoneWaits()) << "the change did not wait for its commit";
        auto credit = std::async(std::launch::async, [&] { return provider.credit(loginOf(alice)); });
        const bool answered = credit.wait_for(5s) == std::future_status::ready;
        store.open();
        EXPECT_TRUE(answered) << "the credit waited for another caller's commit";
        EXPECT_GE(credit.get(), 0);
        changing.get();
    }
}

// A refusal rests on what memory holds, which may be an operator change still
// waiting for its commit: it is answered only once that change is on disk, as
// a failed commit stops the sandbox and the restart shows the account as it
// was.
TEST(CommitWait, ARefusalWaitsForTheChangeItRestsOnToBeDurable) {
    const Account alice = testAccount("alice", 100);
    ManualClock clock;
    const SendRequest request = oneTextToOneNumber();
    auto owned = std::make_unique<GatedStore>(seedContents({alice}, clock.now()));
    GatedStore& store = *owned;
    SmsProvider provider(std::move(owned), clock);
    store.shut();
    auto changing =
        std::async(std::launch::async, [&] { provider.changeAccount("alice", [](Account& a) { a.credit = 0; }); });
    ASSERT_TRUE(store.someoneWaits());
    auto sending = std::async(std::launch::async, [&] { return provider.send(loginOf(alice), request); });
    const bool answeredEarly = sending.wait_for(2s) == std::future_status::ready;
    store.open();
    changing.get();
    EXPECT_FALSE(answeredEarly) << "the send was refused before the change it was refused on was durable";
    const SendResult result = sending.get();
    EXPECT_EQ(result.status, SmsReturn::InsufficientCredit);
    EXPECT_TRUE(result.tavIds.empty());
}

}  // namespace
