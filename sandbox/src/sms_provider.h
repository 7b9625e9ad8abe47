#pragma once
// The sandbox's SMS service: accounts, sent messages and inboxes held in
// memory, one lock guarding them all so that concurrent clients see every
// charge applied exactly once.
#include "account.h"
#include "clock.h"
#include "credentials.h"
#include "enum_literals.h"
#include "send_request.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavrik::sandbox {

struct SendResult {
    SmsReturn status = SmsReturn::Successful;
    std::vector<std::int64_t> tavIds;
    // Why the request was refused; empty on success.
    std::string explanation;
};

struct ClientIdDelivery {
    SmsStatus status = SmsStatus::NotFound;
    std::int64_t tavrikId = 0;
};

struct ReceivedSms {
    std::int32_t id = 0;
    std::string message;
    std::int64_t senderNumber = 0;
    std::string receiveNumber;
    TimePoint receiveDate;
    bool isRelayed = false;
};

class SmsProvider {
public:
    // The first identifier handed out to a sent message.
    static constexpr std::int64_t firstTavId = 142337255;
    // How many sent messages each account remembers; beyond it the oldest
    // are forgotten first (their identifiers then answer NotFound), so that
    // memory stays bounded however long clients keep sending.
    static constexpr std::size_t defaultHistoryLimit = 100000;

    SmsProvider(std::vector<Account> accounts, const Clock& clock, std::size_t historyLimit = defaultHistoryLimit);

    // Sends give verdicts instead of failing; a missing model has no value.
    SendResult send(const Credentials& security, const std::optional<SendRequest>& model);

    // Account operations throw LoginFailed for a wrong user name or password.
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

private:
    struct Inbox {
        ReceivedSms sms;
        bool visited = false;
    };
    struct AccountState {
        Account account;
        std::vector<Inbox> inbox;
        // The identifiers of the messages it sent, oldest first.
        std::deque<std::int64_t> history;
    };
    struct SentSms {
        std::string owner;
        TimePoint sendAt;
        SmsStatus finalState = SmsStatus::Sent;
        std::optional<std::int64_t> clientId;
    };

    // Callers hold mutex_.
    const AccountState& login(const Credentials& security) const;
    AccountState& login(const Credentials& security);
    const AccountState* findAccount(const Credentials& security) const;
    SendResult sendLocked(AccountState& state, const SendRequest& model);
    void remember(AccountState& state, std::int64_t tavId, SentSms sms);

    const Clock& clock_;
    const std::size_t historyLimit_;
    mutable std::mutex mutex_;
    std::map<std::string, AccountState> accounts_;
    std::unordered_map<std::int64_t, SentSms> sent_;
    std::map<std::pair<std::string, std::int64_t>, std::int64_t> byClientId_;
    std::int64_t nextTavId_ = firstTavId;
};

}  // namespace tavrik::sandbox
