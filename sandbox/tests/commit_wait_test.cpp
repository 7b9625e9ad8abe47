// A change waits for its commit without the provider's lock: while one
// caller's change waits for a slow disk, another caller's answer from
// memory (the credit) comes at once. The store here keeps its state in
// memory and holds every change's commit until the test lets it go.
#include "manual_clock.h"
#include "provider/seeded_inbox.h"
#include "provider/sms_provider.h"
#include "store/memory_store.h"
#include "test_accounts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;
using namespace std::chrono_literals;

namespace {

// A store on a disk whose commits can be held: each change is queued with
// a number, and awaiting it blocks while the gate is shut.
class GatedStore final : public Store {
public:
    explicit GatedStore(StoreContents contents) : memory_(std::move(contents)) {}

    // True once a caller waits for a commit, within a few seconds.
    bool someoneWaits() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return waiting_ > 0; });
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void shut() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }

    bool onDisk() const override { return true; }
    std::uint64_t lastQueued() const override { return queued_; }
    void awaitDurable(std::uint64_t durableAt) const override {
        if (durableAt == 0) return;
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        --waiting_;
    }

    const Account* account(const std::string& username) const override { return memory_.account(username); }
    std::vector<Account> accounts() const override { return memory_.accounts(); }
    void updateAccount(const Account& account) override {
        memory_.updateAccount(account);
        ++queued_;
    }
    RecordedSend recordSend(const std::string& owner, std::int32_t charge, std::vector<SentMessage> messages) override {
        RecordedSend recorded = memory_.recordSend(owner, charge, std::move(messages));
        recorded.durableAt = ++queued_;
        return recorded;
    }
    std::optional<SentMessage> sent(std::int64_t tavId) const override { return memory_.sent(tavId); }
    std::optional<SentMessage> sentByClientId(const std::string& owner, std::int64_t yourId) const override {
        return memory_.sentByClientId(owner, yourId);
    }
    std::vector<SentMessage> recentSent(std::size_t limit) const override { return memory_.recentSent(limit); }
    void visitSent(const std::function<bool(const SentMessage&)>& visit) const override { memory_.visitSent(visit); }
    bool setSentState(std::int64_t tavId, SmsStatus state, TimePoint at) override {
        ++queued_;
        return memory_.setSentState(tavId, state, at);
    }
    bool deleteSent(std::int64_t tavId) override {
        ++queued_;
        return memory_.deleteSent(tavId);
    }
    std::vector<InboxEntry> inbox(const std::string& owner) const override { return memory_.inbox(owner); }
    void setVisited(const std::string& owner, const std::vector<std::int32_t>& ids, bool visited) override {
        ++queued_;
        memory_.setVisited(owner, ids, visited);
    }
    std::vector<ReceivedSms> addReceived(const std::string& owner, std::vector<ReceivedSms> messages) override {
        ++queued_;
        return memory_.addReceived(owner, std::move(messages));
    }
    bool deleteReceived(const std::string& owner, std::int32_t id) override {
        ++queued_;
        return memory_.deleteReceived(owner, id);
    }
    void clearMessages(const std::string& owner) override {
        ++queued_;
        memory_.clearMessages(owner);
    }

private:
    MemoryStore memory_;
    // Changed under the provider's lock only.
    std::uint64_t queued_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable int waiting_ = 0;
    bool open_ = true;
};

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
