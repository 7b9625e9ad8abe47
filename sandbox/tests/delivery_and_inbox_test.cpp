// Delivery states over time, and the inbox with its period and visited mark.
#include "manual_clock.h"
#include "provider/delivery_progression.h"
#include "provider/sms_provider.h"
#include "test_accounts.h"
#include "time/date_time_text.h"

#include <gtest/gtest.h>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;
using namespace std::chrono_literals;

namespace {

// Alice does the sending and bob serves as the other account. The clock and the accounts stand
// before the provider because members are built in order and the provider is built from them. Time
// moves only when a test advances the clock.
class DeliveryFixture : public ::testing::Test {
protected:
    ManualClock clock;
    Account alice = testAccount("alice");
    Account bob = testAccount("bob");
    SmsProvider provider{{alice, bob}, clock};

    std::vector<std::int64_t> sendTo(std::vector<std::string> numbers, std::optional<std::string> sendOn = {},
                                     std::optional<std::vector<std::int64_t>> clientIds = {}) {
        SendRequest request;
        request.senderNumber = "10001370";
        request.numbers = std::move(numbers);
        request.messages = std::vector<std::string>{"hi"};
        request.sendOn = std::move(sendOn);
        request.yourMessageIds = std::move(clientIds);
        const auto result = provider.send(loginOf(alice), request);
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
        // with a result cannot do. The identifiers come back in any case, so a refused send also
        // shows in the caller.
        EXPECT_EQ(result.status, SmsReturn::Successful);
        return result.tavIds;
    }
};

TEST_F(DeliveryFixture, MovesFromInQueueToSentOrNotDelivered) {
    // The number decides the end state: the first settles as Sent, the second as
    // NotDeliverdBlackList. Both wait in the queue first.
    const auto ids = sendTo({"09121234567", "09121234560"});
    EXPECT_EQ(provider.deliveryStates(loginOf(alice), ids),
              (std::vector<SmsStatus>{SmsStatus::InQueue, SmsStatus::InQueue}));
    // One millisecond short of the settle time the message is still queued; the next millisecond
    // reaches it exactly and settles it, so the bound itself counts as settled.
    clock.advance(defaultSettleTime - 1ms);
    EXPECT_EQ(provider.deliveryStates(loginOf(alice), ids)[0], SmsStatus::InQueue);
    clock.advance(1ms);
    EXPECT_EQ(provider.deliveryStates(loginOf(alice), ids),
              (std::vector<SmsStatus>{SmsStatus::Sent, SmsStatus::NotDeliverdBlackList}));
}

TEST_F(DeliveryFixture, FutureSendTimeKeepsTheMessageQueued) {
    // Settling is counted from the requested send time. At 30 minutes the message still waits; the
    // second step brings the clock to one hour plus the settle time, and it is Sent.
    const auto later = clock.now() + 1h;
    const auto ids = sendTo({"09121234567"}, formatLocalDateTime(later));
    clock.advance(30min);
    EXPECT_EQ(provider.deliveryStates(loginOf(alice), ids)[0], SmsStatus::InQueue);
    clock.advance(30min + defaultSettleTime);
    EXPECT_EQ(provider.deliveryStates(loginOf(alice), ids)[0], SmsStatus::Sent);
}

TEST_F(DeliveryFixture, UnknownAndForeignIdentifiersAreNotFound) {
    const auto ids = sendTo({"09121234567"});
    clock.advance(defaultSettleTime);
    // One known identifier among three that were not given out, the negative and the largest
    // possible included. Each gets its answer at its own position, and a bad one neither throws
    // nor spoils the others.
    const std::vector<std::int64_t> asked{ids[0], 1, -5, std::numeric_limits<std::int64_t>::max()};
    EXPECT_EQ(provider.deliveryStates(loginOf(alice), asked),
              (std::vector<SmsStatus>{SmsStatus::Sent, SmsStatus::NotFound, SmsStatus::NotFound, SmsStatus::NotFound}));
    // Bob gets the same answer for alice's message as for one that does not exist, so it does not
    // tell him that the identifier is in use.
    EXPECT_EQ(provider.deliveryStates(loginOf(bob), {ids[0]})[0], SmsStatus::NotFound);
}

TEST_F(DeliveryFixture, ClientIdentifierFindsTheLatestMessageOfTheAccount) {
    // Client identifier 3 is given to a message here and again in the next send. The lookup must
    // answer with the later one, whose number differs.
    sendTo({"09121234567", "09121234568"}, {}, std::vector<std::int64_t>{3, 2});
    const auto again = sendTo({"09351234567"}, {}, std::vector<std::int64_t>{3});
    clock.advance(defaultSettleTime);
    const auto found = provider.deliveryByClientId(loginOf(alice), 3);
    EXPECT_EQ(found.tavrikId, again[0]);
    EXPECT_EQ(found.status, SmsStatus::Sent);

    // An identifier without a message is an ordinary answer, NotFound with a tavrikId of 0, not an
    // exception.
    const auto unknown = provider.deliveryByClientId(loginOf(alice), 99);
    EXPECT_EQ(unknown.status, SmsStatus::NotFound);
    EXPECT_EQ(unknown.tavrikId, 0);
    EXPECT_EQ(provider.deliveryByClientId(loginOf(bob), 3).status, SmsStatus::NotFound);
}

TEST(SentHistory, EachAccountForgetsItsOldestMessagesBeyondTheLimit) {
    ManualClock clock;
    const Account alice = testAccount("alice", 1000);
    const Account bob = testAccount("bob", 1000);
    // The limit counts messages per account. Alice's five sends below leave her last three, so
    // ids[0] and ids[1] are forgotten, while bob's single message stays.
    SmsProvider provider({alice, bob}, clock, ProviderSettings{.historyLimit = 3});
    auto send = [&](const Account& account, std::int64_t clientId) {
        SendRequest request;
        request.senderNumber = "10001370";
        request.numbers = std::vector<std::string>{"09121234567"};
        request.messages = std::vector<std::string>{"hi"};
        request.yourMessageIds = std::vector<std::int64_t>{clientId};
        // at(0) throws when a send was refused and gave no identifier, which ends the test there
        // instead of reading past the end.
        return provider.send(loginOf(account), request).tavIds.at(0);
    };
    const auto bobsFirst = send(bob, 7);
    std::vector<std::int64_t> ids;
    // Client identifier 1 is used twice: forgetting the first message must
    // not take the mapping of the later one with it.
    for (const std::int64_t clientId : {1, 2, 1, 4, 5}) ids.push_back(send(alice, clientId));
    clock.advance(defaultSettleTime);

    EXPECT_EQ(provider.deliveryStates(loginOf(alice), ids),
              (std::vector<SmsStatus>{SmsStatus::NotFound, SmsStatus::NotFound, SmsStatus::Sent, SmsStatus::Sent,
                                      SmsStatus::Sent}));
    // Client identifier 1 belonged to ids[0] and ids[2]; the first is gone and the second answers.
    // Identifier 2 belonged only to ids[1] and is gone with it.
    EXPECT_EQ(provider.deliveryByClientId(loginOf(alice), 1).tavrikId, ids[2]);
    EXPECT_EQ(provider.deliveryByClientId(loginOf(alice), 2).status, SmsStatus::NotFound);
    EXPECT_EQ(provider.deliveryByClientId(loginOf(alice), 2).tavrikId, 0);
    // Another account's sends do not push bob's out.
    EXPECT_EQ(provider.deliveryStates(loginOf(bob), {bobsFirst})[0], SmsStatus::Sent);
    EXPECT_EQ(provider.deliveryByClientId(loginOf(bob), 7).tavrikId, bobsFirst);
}

TEST_F(DeliveryFixture, AccountOperationsRefuseAWrongLogin) {
    const Credentials wrong{alice.username, std::string("wrong")};
    EXPECT_THROW(provider.credit(wrong), LoginFailed);
    EXPECT_THROW(provider.deliveryStates(wrong, {1}), LoginFailed);
    // Credentials with nothing filled in are refused in the same way as a wrong password.
    EXPECT_THROW(provider.deliveryByClientId(Credentials{}, 1), LoginFailed);
    EXPECT_THROW(provider.receive(wrong, {}, {}), LoginFailed);
    EXPECT_THROW(provider.resetVisited(wrong, {}, {}), LoginFailed);
    EXPECT_THROW(provider.serverTime(wrong), LoginFailed);
    try {
        provider.senderNumbers(wrong);
    } catch (const LoginFailed& failure) {
        // "wrong" is the password that was sent, so finding it in the message would mean that the
        // error repeats what the client typed.
        EXPECT_EQ(std::string(failure.what()).find("wrong"), std::string::npos);
    }
}

TEST_F(DeliveryFixture, AccountValuesAreAnswered) {
    EXPECT_EQ(provider.credit(loginOf(alice)), 100);
    EXPECT_EQ(provider.discountCredit(loginOf(alice)), 7);
    EXPECT_EQ(provider.panelExpireDate(loginOf(alice)), "2031-01-02T03:04:05+03:30");
    EXPECT_EQ(provider.senderNumbers(loginOf(alice)), alice.senderNumbers);
    // The text is parsed back and compared with the clock, so the format must carry the time
    // without loss.
    EXPECT_EQ(parseDateTime(provider.serverTime(loginOf(alice))), clock.now());
}

TEST_F(DeliveryFixture, InboxIsFilteredByPeriodAndMarkedVisited) {
    // Reading has a side effect: the messages returned are marked visited, and later calls leave
    // them out. The order of the calls in this test therefore matters.
    const auto all = provider.receive(loginOf(bob), {}, {});
    ASSERT_GE(all.size(), 3u);
    const auto newest = all.back().receiveDate;
    const auto oldest = all.front().receiveDate;
    EXPECT_TRUE(provider.receive(loginOf(bob), {}, {}).empty());  // all visited now

    // Both ends of the period are inclusive, so a period from newest to newest still matches one
    // message.
    EXPECT_TRUE(provider.resetVisited(loginOf(bob), newest, newest));  // only the newest
    const auto one = provider.receive(loginOf(bob), {}, {});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].id, all.back().id);

    EXPECT_TRUE(provider.resetVisited(loginOf(bob), {}, {}));
    // The result tells whether a mark was cleared: the call before cleared them all, so this one
    // finds none.
    EXPECT_FALSE(provider.resetVisited(loginOf(bob), {}, {}));  // nothing left to clear
    // Starting 1 ms after the oldest leaves out just that message. It is not returned and so not
    // marked, which is why the next call, up to and including the oldest date, still finds it.
    const auto fromSecond = provider.receive(loginOf(bob), oldest + 1ms, {});
    EXPECT_EQ(fromSecond.size(), all.size() - 1);
    const auto untilFirst = provider.receive(loginOf(bob), {}, oldest);
    ASSERT_EQ(untilFirst.size(), 1u);
    EXPECT_EQ(untilFirst[0].id, all.front().id);

    // Another account's inbox is its own.
    EXPECT_EQ(provider.receive(loginOf(alice), {}, {}).size(), all.size());
}

TEST_F(DeliveryFixture, InboxHoldsPersianText) {
    const auto all = provider.receive(loginOf(alice), {}, {});
    const bool persian = std::any_of(all.begin(), all.end(), [](const ReceivedSms& sms) {
        // 0xD8 and 0xD9 are the lead bytes of U+0600 to U+067F in UTF-8, where most Persian
        // letters lie. One of them in one message is enough.
        return sms.message.find('\xD8') != std::string::npos || sms.message.find('\xD9') != std::string::npos;
    });
    EXPECT_TRUE(persian);
}

}  // namespace

TEST(SmsProviderAccounts, AUserNameGivenTwiceIsRefusedByName) {
    ManualClock clock;
    try {
        SmsProvider provider({testAccount("alice"), testAccount("alice")}, clock);
        // Reached only if the constructor accepted the accounts.
        FAIL() << "two accounts of one name were accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "account 'alice' given twice");
    }
}
