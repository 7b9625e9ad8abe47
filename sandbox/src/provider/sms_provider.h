#pragma once
// The sandbox's SMS service: the operations of the SOAP service and those of
// the operator page, over one store. One lock guards every call, so that
// concurrent clients see every charge applied exactly once.
#include "contract/enum_literals.h"
#include "provider/credentials.h"
#include "provider/delivery_progression.h"
#include "provider/message_search.h"
#include "provider/send_request.h"
#include "provider/send_rules.h"
#include "store/account.h"
#include "store/store.h"
#include "time/clock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tavrik::sandbox {

struct SendResult {
    SmsReturn status = SmsReturn::Successful;
    // Given for Successful and Warning.
    std::vector<std::int64_t> tavIds;
    // Why the request was refused, or the warning; empty on plain success.
    std::string explanation;
};

struct ClientIdDelivery {
    SmsStatus status = SmsStatus::NotFound;
    std::int64_t tavrikId = 0;
};

// A sent message with its delivery state now.
struct SentOverview {
    SentMessage message;
    SmsStatus state = SmsStatus::InQueue;
};

// One step of a message's delivery-state history.
struct StateStep {
    SmsStatus state = SmsStatus::InQueue;
    TimePoint at;
    bool byOperator = false;
};

struct SentDetail {
    SentOverview overview;
    std::vector<StateStep> history;  // oldest first
};

// A page of sent messages or of one inbox, newest first.
struct SentPage {
    std::vector<SentOverview> items;
    std::size_t total = 0;             // every message the query matches
    std::optional<std::int64_t> next;  // the cursor of the next page, when there is one
};
struct InboxPage {
    std::vector<InboxEntry> items;
    std::size_t total = 0;
    std::optional<std::int64_t> next;
};

// An operator's request named an account that does not exist.
class UnknownAccount : public std::runtime_error {
public:
    UnknownAccount() : std::runtime_error("There is no such account.") {}
};

struct ProviderSettings {
    // How long a sent message stays InQueue before it settles.
    std::chrono::milliseconds settle = defaultSettleTime;
    // How many sent messages each account remembers; beyond it the oldest
    // are forgotten first (their identifiers then answer NotFound), so that
    // memory stays bounded however long clients keep sending.
    std::size_t historyLimit = defaultHistoryLimit;
    // And how many bytes of them (texts and a record's share) it keeps.
    std::size_t historyBytes = defaultHistoryBytes;
    HistoryBounds history() const { return {historyLimit, historyBytes}; }
};

class SmsProvider {
public:
    static constexpr std::int64_t firstTavId = tavrik::sandbox::firstTavId;
    static constexpr std::size_t defaultHistoryLimit = tavrik::sandbox::defaultHistoryLimit;

    // State in memory, seeded with the accounts and their inboxes.
    SmsProvider(std::vector<Account> accounts, const Clock& clock, ProviderSettings settings = {});
    SmsProvider(std::unique_ptr<Store> store, const Clock& clock, ProviderSettings settings = {});

    // Sends give verdicts instead of failing; a missing model has no value.
    // Returns once what the verdict rests on is on disk.
    SendResult send(const Credentials& security, const std::optional<SendRequest>& model);
    // The same without the wait: gives in `durableAt` what the answer waits
    // for, by awaitDurable or whenDurable, before it may leave.
    SendResult send(const Credentials& security, const std::optional<SendRequest>& model, std::uint64_t& durableAt);
    void awaitDurable(std::uint64_t durableAt) const { store_->awaitDurable(durableAt); }
    // Calls `then` once durableAt is on disk, on the thread that made it so
    // (at once when it is): `then` must be quick and must not throw.
    void whenDurable(std::uint64_t durableAt, std::function<void()> then) const {
        store_->whenDurable(durableAt, std::move(then));
    }

    // Account operations throw LoginFailed for a wrong user name or password.
    // True when the store is a file: its changes wait for the disk.
    bool storeOnDisk() const { return store_->onDisk(); }
    std::int32_t credit(const Credentials& security) const;
    std::int32_t discountCredit(const Credentials& security) const;
    std::string panelExpireDate(const Credentials& security) const;
    std::vector<std::string> senderNumbers(const Credentials& security) const;
    std::string serverTime(const Credentials& security) const;
    std::vector<SmsStatus> deliveryStates(const Credentials& security, const std::vector<std::int64_t>& tavIds) const;
    ClientIdDelivery deliveryByClientId(const Credentials& security, std::int64_t yourId) const;
    // The messages not yet visited whose date lies in the period (each bound
    // may be open); they are marked visited.
    std::vector<ReceivedSms> receive(const Credentials& security, std::optional<TimePoint> start,
                                     std::optional<TimePoint> end);
    // Clears the visited mark in the period; true when a mark was cleared.
    bool resetVisited(const Credentials& security, std::optional<TimePoint> start, std::optional<TimePoint> end);

    // The operator's side. Passwords never leave: accounts come without them.
    // Unknown user names throw UnknownAccount; invalid values
    // std::invalid_argument, changing nothing.
    std::vector<Account> accountsOverview() const;
    std::vector<SentOverview> recentSent(std::size_t limit) const;
    SentPage findSent(const MessageQuery& query) const;
    std::vector<InboxEntry> inboxOf(const std::string& username) const;
    // The account's inbox (query.account) searched, newest first.
    InboxPage findReceived(const MessageQuery& query) const;
    // Puts a message into the account's inbox, received now on `receiveNumber`
    // (the account's first sender number when empty). A text or number that
    // an XML answer cannot carry is refused (std::invalid_argument).
    ReceivedSms addIncoming(const std::string& username, std::int64_t senderNumber, std::string text,
                            std::string receiveNumber);
    // Several at once, all or none: one message per text, in their order.
    std::vector<ReceivedSms> addIncoming(const std::string& username, std::int64_t senderNumber,
                                         const std::vector<std::string>& texts, std::string receiveNumber);
    std::optional<SentDetail> sentDetail(std::int64_t tavId) const;
    // The state holds from now on, whatever the recipient's scenario; no
    // value when there is no such message.
    std::optional<SentOverview> setSentState(std::int64_t tavId, SmsStatus state);
    // False when there was no such message.
    bool deleteSent(std::int64_t tavId);
    bool deleteReceived(const std::string& username, std::int32_t id);
    // Forgets the account's sent messages and empties its inbox; every
    // account's when no user name is given.
    void clearMessages(const std::optional<std::string>& username);

    // Counts every change of the state, so that the page asks again only
    // when something moved; a message still InQueue counts the time too.
    std::string changeTag() const;

    // Stored values that an answer could not carry, newest last: the SOAP
    // face holds them back and the page shows them.
    void reportUnwritable(const std::string& what);
    std::vector<std::string> unwritableValues() const;
    // Applies `change` to a copy of the account, checks it and keeps it; the
    // user name and password cannot change.
    Account changeAccount(const std::string& username, const std::function<void(Account&)>& change);

private:
    // A request that passed the checks needing no account, priced, with its
    // messages laid out but not yet timed.
    struct PricedSend {
        std::int64_t cost = 0;
        TimePoint requestedAt;  // SendOn, or the epoch
        std::vector<SentMessage> messages;
        SmsReturn verdict = SmsReturn::Successful;
        std::string warning;
    };
    static std::variant<SendRefusal, PricedSend> prepareSend(const SendRequest& model);

    // Holds mutex_ for a change of the store. When it goes, after the
    // answer is made, it lets the lock go first and then waits until what
    // the change queued for the disk is there, so that no other caller's
    // answer from memory waits for this commit.
    class ChangeLock {
    public:
        explicit ChangeLock(const SmsProvider& provider) : provider_(provider), lock_(provider.mutex_) {}
        ~ChangeLock();
        ChangeLock(const ChangeLock&) = delete;
        ChangeLock& operator=(const ChangeLock&) = delete;

    private:
        const SmsProvider& provider_;
        std::unique_lock<std::mutex> lock_;
    };

    // Callers hold mutex_.
    const Account& login(const Credentials& security) const;
    const Account* findAccount(const Credentials& security) const;
    bool passwordMatches(const Account& account, const std::string& given) const;
    // Gives in `durableAt` what to await before the send is answered.
    SendResult sendLocked(const Account& account, PricedSend send, TimePoint now, std::uint64_t& durableAt);
    SmsStatus stateOf(const SentMessage& message) const;
    void changed() { ++version_; }
    void noteUnwritable(const std::string& what);
    void forgetNotes();

    const Clock& clock_;
    ProviderSettings settings_;
    mutable std::mutex mutex_;
    std::unique_ptr<Store> store_;
    // Passwords checked against their hash once, remembered for this run so
    // that the stretching is paid once per account, not per request.
    mutable std::map<std::string, std::string> verifiedPasswords_;
    std::uint64_t version_ = 0;
    // The latest moment at which a kept message leaves InQueue.
    TimePoint lastSettleAt_{};
    std::vector<std::string> unwritable_;
};

}  // namespace tavrik::sandbox
