/*
 * Checks credentials, charges and records sends, and answers queries from state held in memory
 * under one mutex. A send is validated in full before anything changes; then the credit is reduced
 * and each recipient gets a record in sent_, an entry in the account's history and, if the caller
 * gave an identifier, one in byClientId_. Those three must stay in step, which remember takes care
 * of. Delivery progress is not stored: each query works it out from the send time, the final state
 * and the clock. Inbox messages stay in place, and reading them only flips their visited mark.
 */
#include "sms_provider.h"

#include "date_time_text.h"
#include "delivery_progression.h"
#include "message_parts.h"
#include "recipient_number.h"
#include "seeded_inbox.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tavrik::sandbox {
namespace {

// The identifier list stays empty, so a refusal never carries identifiers.
SendResult refuse(SmsReturn status, std::string explanation) {
    SendResult result;
    result.status = status;
    result.explanation = std::move(explanation);
    return result;
}

// Both bounds are inclusive and a missing one is open, so no bounds at all match every time. A
// start later than the end matches nothing.
bool inPeriod(TimePoint at, std::optional<TimePoint> start, std::optional<TimePoint> end) {
    return (!start || at >= *start) && (!end || at <= *end);
}

// Compares every byte so that the time taken does not tell how much matched.
bool samePassword(const std::string& given, const std::string& expected) {
    // The length difference has to be recorded first because the loop covers only the given bytes:
    // "abc" against "abcd" would otherwise match on all three.
    unsigned difference = given.size() == expected.size() ? 0u : 1u;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |=
            static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(i < expected.size() ? expected[i] : 0);
    return difference == 0;
}

}  // namespace

// The clock is kept by reference and must outlive the provider. A history limit of 0 is raised to
// 1, since otherwise remember would drop each message as soon as it was stored. All inboxes are
// seeded from the same start time.
SmsProvider::SmsProvider(std::vector<Account> accounts, const Clock& clock, std::size_t historyLimit)
        : clock_(clock), historyLimit_(std::max<std::size_t>(historyLimit, 1)) {
    const TimePoint start = clock_.now();
    for (auto& account : accounts) {
        AccountState state;
        // Runs before the account is moved into the state below, as does the copy of its name;
        // after the move both would read a moved-from object.
        for (auto& sms : seededInbox(account, start)) state.inbox.push_back({std::move(sms), false});
        std::string name = account.username;
        state.account = std::move(account);
        // Tested explicitly because emplace would silently keep the first account and ignore the
        // second.
        if (accounts_.contains(name)) throw std::invalid_argument("account '" + name + "' given twice");
        accounts_.emplace(std::move(name), std::move(state));
    }
}

// Gives null alike for a missing name, a missing password, an unknown name and a wrong password,
// so callers cannot tell them apart. The pointer stays valid because accounts_ is filled only in
// the constructor.
const SmsProvider::AccountState* SmsProvider::findAccount(const Credentials& security) const {
    if (!security.username || !security.password) return nullptr;
    const auto found = accounts_.find(*security.username);
    if (found == accounts_.end() || !samePassword(*security.password, found->second.account.password)) return nullptr;
    return &found->second;
}

const SmsProvider::AccountState& SmsProvider::login(const Credentials& security) const {
    const AccountState* state = findAccount(security);
    if (!state) throw LoginFailed();
    return *state;
}

// Reuses the const overload; without as_const this would call itself endlessly. Casting const away
// is allowed because the provider is not const here.
SmsProvider::AccountState& SmsProvider::login(const Credentials& security) {
    return const_cast<AccountState&>(std::as_const(*this).login(security));
}

// The lock covers the whole send, so two sends cannot both pass the credit check on the same
// credit. It uses findAccount, not login, because a wrong password must become a verdict and not
// an exception. Credentials are checked before the model, so a request failing both reports the
// credentials.
SendResult SmsProvider::send(const Credentials& security, const std::optional<SendRequest>& model) {
    std::lock_guard lock(mutex_);
    const AccountState* state = findAccount(security);
    if (!state) return refuse(SmsReturn::ArgumentIsNullOrIncorrect, "The user name or password is incorrect.");
    if (!model) return refuse(SmsReturn::ArgumentIsNullOrIncorrect, "The request holds no model.");
    return sendLocked(const_cast<AccountState&>(*state), *model);
}

// Every refusal comes before the first change, so a refused request leaves credit, identifiers and
// history as they were. One bad recipient refuses the whole request, and the order of the checks
// decides which status is reported when several would fail.
SendResult SmsProvider::sendLocked(AccountState& state, const SendRequest& model) {
    Account& account = state.account;
    const auto& senders = account.senderNumbers;
    if (!model.senderNumber || std::find(senders.begin(), senders.end(), *model.senderNumber) == senders.end())
        return refuse(SmsReturn::PrivateNumberIsIncorrect, "The sender number is not one of the account's.");

    if (!model.numbers || model.numbers->empty())
        return refuse(SmsReturn::ReceptionNumberIsIncorrect, "No recipient number was given.");
    // Keeps the order and any repeats of the given numbers, because texts and caller identifiers
    // are matched to recipients by position. A number given twice is charged and recorded twice.
    std::vector<std::string> recipients;
    for (const auto& number : *model.numbers) {
        auto national = normalizeMobileNumber(number);
        if (!national) return refuse(SmsReturn::ReceptionNumberIsIncorrect, "'" + number + "' is not a mobile number.");
        recipients.push_back(std::move(*national));
    }

    const auto& messages = model.messages;
    if (!messages || messages->empty() ||
        std::any_of(messages->begin(), messages->end(), [](const std::string& m) { return m.empty(); }))
        return refuse(SmsReturn::MessageBodyIsNullOrEmpty, "The message text is empty.");
    if (model.pointToPoint && messages->size() != recipients.size())
        return refuse(SmsReturn::ArgumentIsNullOrIncorrect, "PtpSms needs one message text per number.");
    // An empty list counts as no identifiers at all.
    if (model.yourMessageIds && !model.yourMessageIds->empty() && model.yourMessageIds->size() != recipients.size())
        return refuse(SmsReturn::ArgumentIsNullOrIncorrect, "YourMessageId needs one identifier per number.");

    const auto sendType = model.sendType ? parseSendType(*model.sendType) : SendType::Normal;
    if (!sendType) return refuse(SmsReturn::SentTypeIsIncorrect, "The send type is neither Normal nor Flash.");

    TimePoint sendAt = clock_.now();
    if (model.sendOn) {
        try {
            // A time in the past is raised to now, so a message is never dated before its request.
            // A malformed time becomes a verdict through the catch below.
            sendAt = std::max(sendAt, parseDateTime(*model.sendOn));
        } catch (const std::invalid_argument& error) {
            return refuse(SmsReturn::ArgumentIsNullOrIncorrect, std::string("SendOn: ") + error.what());
        }
    }

    // Counts one credit per part per recipient: a two-part text to three numbers costs 6, while
    // point-to-point texts of 1, 2 and 1 parts cost 4. The sum is 64-bit so that it can be
    // compared with the credit before narrowing.
    std::int64_t cost = 0;
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        const std::string& text = model.pointToPoint ? (*messages)[i] : messages->front();
        const auto parts = static_cast<std::int64_t>(messageParts(text));
        // A flash message is shown at once and cannot be joined from parts.
        if (*sendType == SendType::Flash && parts > 1)
            return refuse(SmsReturn::SentTypeIsIncorrect, "A flash message must fit in one part.");
        cost += parts;
    }
    if (cost > account.credit)
        return refuse(SmsReturn::InsufficientCredit, "The credit does not cover " + std::to_string(cost) + " parts.");

    // The check above keeps the cost within the 32-bit credit, so the cast loses nothing.
    account.credit -= static_cast<std::int32_t>(cost);
    SendResult result;
    // Identifiers come back in recipient order and are consecutive, since the lock is held: the
    // first send, to two numbers, gets 142337255 and 142337256.
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        const std::int64_t tavId = nextTavId_++;
        SentSms sms{account.username, sendAt, finalDeliveryState(recipients[i]), std::nullopt};
        if (model.yourMessageIds && !model.yourMessageIds->empty()) sms.clientId = (*model.yourMessageIds)[i];
        remember(state, tavId, std::move(sms));
        result.tavIds.push_back(tavId);
    }
    return result;
}

// Reusing a caller identifier points it at the newer message, while the older one can still be
// found by its own identifier. Trimming runs after each message, so with a limit of 2 a send to
// three numbers has already forgotten its first identifier when it returns.
void SmsProvider::remember(AccountState& state, std::int64_t tavId, SentSms sms) {
    // Has to come before the next line, which moves sms away.
    if (sms.clientId) byClientId_[{sms.owner, *sms.clientId}] = tavId;
    sent_.emplace(tavId, std::move(sms));
    state.history.push_back(tavId);
    while (state.history.size() > historyLimit_) {
        const auto oldest = sent_.find(state.history.front());
        state.history.pop_front();
        if (oldest == sent_.end()) continue;
        // A later message may have taken the caller's identifier over.
        if (oldest->second.clientId) {
            const auto mapped = byClientId_.find({oldest->second.owner, *oldest->second.clientId});
            // Suppose messages A and B both used identifier 7: the entry now names B, so
            // forgetting A must leave it alone.
            if (mapped != byClientId_.end() && mapped->second == oldest->first) byClientId_.erase(mapped);
        }
        sent_.erase(oldest);
    }
}

std::int32_t SmsProvider::credit(const Credentials& security) const {
    std::lock_guard lock(mutex_);
    return login(security).account.credit;
}

std::int32_t SmsProvider::discountCredit(const Credentials& security) const {
    std::lock_guard lock(mutex_);
    return login(security).account.discountCredit;
}

std::string SmsProvider::panelExpireDate(const Credentials& security) const {
    std::lock_guard lock(mutex_);
    return login(security).account.panelExpireDate;
}

// The list is copied while the lock is still held, so the caller's copy needs no lock.
std::vector<std::string> SmsProvider::senderNumbers(const Credentials& security) const {
    std::lock_guard lock(mutex_);
    return login(security).account.senderNumbers;
}

std::string SmsProvider::serverTime(const Credentials& security) const {
    {
        std::lock_guard lock(mutex_);
        // Called only for the exception it throws on bad credentials. The time is read after the
        // lock is released, as it needs none of the guarded state.
        login(security);
    }
    return formatLocalDateTime(clock_.now());
}

// Answers once per requested identifier, in the same order. Another account's message gives
// NotFound just like an unknown one, and a single reading of the clock judges them all at the same
// moment.
std::vector<SmsStatus> SmsProvider::deliveryStates(const Credentials& security,
                                                   const std::vector<std::int64_t>& tavIds) const {
    std::lock_guard lock(mutex_);
    const std::string& owner = login(security).account.username;
    const TimePoint now = clock_.now();
    std::vector<SmsStatus> states;
    for (const auto id : tavIds) {
        const auto found = sent_.find(id);
        if (found == sent_.end() || found->second.owner != owner)
            states.push_back(SmsStatus::NotFound);
        else
            states.push_back(deliveryStateAt(found->second.sendAt, found->second.finalState, now));
    }
    return states;
}

// The owner is part of the key, so accounts may use the same identifiers independently. An unknown
// one gives NotFound with identifier 0.
ClientIdDelivery SmsProvider::deliveryByClientId(const Credentials& security, std::int64_t yourId) const {
    std::lock_guard lock(mutex_);
    const std::string& owner = login(security).account.username;
    const auto found = byClientId_.find({owner, yourId});
    if (found == byClientId_.end()) return {};
    // The entry is certain to exist, because remember erases the mapping before the message it
    // points to.
    const SentSms& sms = sent_.at(found->second);
    return {deliveryStateAt(sms.sendAt, sms.finalState, clock_.now()), found->second};
}

// Marking and copying happen under one lock, so two concurrent calls cannot both return the same
// message.
std::vector<ReceivedSms> SmsProvider::receive(const Credentials& security, std::optional<TimePoint> start,
                                              std::optional<TimePoint> end) {
    std::lock_guard lock(mutex_);
    std::vector<ReceivedSms> result;
    for (auto& entry : login(security).inbox) {
        if (!entry.visited && inPeriod(entry.sms.receiveDate, start, end)) {
            entry.visited = true;
            result.push_back(entry.sms);
        }
    }
    return result;
}

// Messages cleared here are returned again by the next receive whose period covers them. The
// result is false when no message in the period had been visited.
bool SmsProvider::resetVisited(const Credentials& security, std::optional<TimePoint> start,
                               std::optional<TimePoint> end) {
    std::lock_guard lock(mutex_);
    bool cleared = false;
    for (auto& entry : login(security).inbox) {
        if (entry.visited && inPeriod(entry.sms.receiveDate, start, end)) {
            entry.visited = false;
            cleared = true;
        }
    }
    return cleared;
}

}  // namespace tavrik::sandbox
