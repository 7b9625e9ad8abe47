/*
 * Carries out the service's client and operator calls over one store, with mutex_ guarding the
 * store, the version counter, the remembered passwords and the notes. A send is prepared without
 * the lock, then checked against the account and recorded under it, and answered after its changes
 * are durable. Other changes to the store run under a ChangeLock, which does that waiting when it
 * is destroyed. Delivery states are mostly worked out from the clock on reading, so changeTag
 * combines the version with time while messages may still settle.
 */
#include "provider/sms_provider.h"

#include "provider/account_settings.h"
#include "provider/scenarios.h"
#include "provider/seeded_inbox.h"
#include "provider/send_rules.h"
#include "store/memory_store.h"
#include "time/date_time_text.h"
#include "util/password_hash.h"
#include "util/secret_compare.h"
#include "util/xml_chars.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

namespace tavrik::sandbox {
namespace {

SendResult refuse(SendRefusal refusal) {
    SendResult result;
    result.status = refusal.status;
    result.explanation = std::move(refusal.explanation);
    return result;
}

// Both bounds are inclusive and a missing one is open, so two missing bounds match any time. A
// start later than the end matches nothing.
bool inPeriod(TimePoint at, std::optional<TimePoint> start, std::optional<TimePoint> end) {
    return (!start || at >= *start) && (!end || at <= *end);
}

}  // namespace

SmsProvider::SmsProvider(std::vector<Account> accounts, const Clock& clock, ProviderSettings settings)
        : SmsProvider(std::make_unique<MemoryStore>(seedContents(std::move(accounts), clock.now()), settings.history()),
                      clock, settings) {}

// The clock is held by reference and must outlive the provider. Messages already in the store may
// still be waiting to settle, so their latest settling time is gathered here; without it changeTag
// would stand still while their states move.
SmsProvider::SmsProvider(std::unique_ptr<Store> store, const Clock& clock, ProviderSettings settings)
        : clock_(clock), settings_(settings), store_(std::move(store)) {
    store_->visitSent([&](const SentMessage& message) {
        lastSettleAt_ = std::max(lastSettleAt_, message.sendAt + settings_.settle);
        return true;
    });
}

// Missing credentials, an unknown user and a wrong password all give null, so callers cannot tell
// them apart. The pointer leads into the store's account and is used only while mutex_ is held.
const Account* SmsProvider::findAccount(const Credentials& security) const {
    if (!security.username || !security.password) return nullptr;
    const Account* account = store_->account(*security.username);
    if (!account || !passwordMatches(*account, *security.password)) return nullptr;
    return account;
}

// An account without a hash is compared with its plain password. With a hash, the first success is
// remembered and later calls compare against that; a failed attempt is not remembered, so until
// one succeeds each try pays for the full verification.
bool SmsProvider::passwordMatches(const Account& account, const std::string& given) const {
    if (account.passwordHash.empty()) return sameSecret(given, account.password);
    const auto verified = verifiedPasswords_.find(account.username);
    if (verified != verifiedPasswords_.end()) return sameSecret(given, verified->second);
    if (!verifyPassword(given, account.passwordHash)) return false;
    verifiedPasswords_[account.username] = given;
    return true;
}

const Account& SmsProvider::login(const Credentials& security) const {
    const Account* account = findAccount(security);
    if (!account) throw LoginFailed();
    return *account;
}

// A state set by the operator holds regardless of the clock. Otherwise the state follows from the
// send time, the settle time and now, so it can change without any write to the store.
SmsStatus SmsProvider::stateOf(const SentMessage& message) const {
    if (message.stateSetAt) return message.finalState;
    return deliveryStateAt(message.sendAt, message.finalState, clock_.now(), settings_.settle);
}

SmsProvider::ChangeLock::~ChangeLock() {
    // The position is read while the lock is still held, so it covers this caller's changes
    // without taking in those queued after the unlock. This runs on exceptions too, so a refused
    // change also waits for what was queued before it.
    const std::uint64_t durableAt = provider_.store_->lastQueued();
    lock_.unlock();
    provider_.store_->awaitDurable(durableAt);
}

SendResult SmsProvider::send(const Credentials& security, const std::optional<SendRequest>& model) {
    std::uint64_t durableAt = 0;
    SendResult result = send(security, model, durableAt);
    // Charged and checked under the lock, so credit and verdicts stay exact;
    // answered only once on disk, waiting without the lock so that the sends
    // arriving meanwhile share the next commit.
    store_->awaitDurable(durableAt);
    return result;
}

SendResult SmsProvider::send(const Credentials& security, const std::optional<SendRequest>& model,
                             std::uint64_t& durableAt) {
    // What depends on the request alone is checked, priced and laid out
    // before the lock is taken, so that concurrent sends wait on each other
    // only for the account's checks and the store.
    std::optional<std::variant<SendRefusal, PricedSend>> prepared;
    // A refusal found here is held back until the login and account checks have passed, so a wrong
    // password is reported ahead of a bad recipient number.
    if (model) prepared = prepareSend(*model);
    SendResult result;
    {
        std::lock_guard lock(mutex_);
        // A refusal rests on the account as memory holds it, which may hold
        // an operator change still on its way to disk: like a send, it is
        // answered only once what it saw is durable.
        durableAt = store_->lastQueued();
        const TimePoint now = clock_.now();
        const Account* account = findAccount(security);
        if (!account)
            result = refuse({SmsReturn::ArgumentIsNullOrIncorrect, "The user name or password is incorrect."});
        else if (!model)
            result = refuse({SmsReturn::ArgumentIsNullOrIncorrect, "The request holds no model."});
        else if (auto refusal = checkAccount(*account, *model, now))
            result = refuse(std::move(*refusal));
        else if (auto* priceRefusal = std::get_if<SendRefusal>(&*prepared))
            result = refuse(std::move(*priceRefusal));
        else
            result = sendLocked(*account, std::get<PricedSend>(std::move(*prepared)), now, durableAt);
    }
    return result;
}

// Static because it touches no provider state, which is what lets it run without the lock. The
// send time is left unset in the messages, since it depends on the time at which the lock is
// taken.
std::variant<SendRefusal, SmsProvider::PricedSend> SmsProvider::prepareSend(const SendRequest& model) {
    auto validated = checkRequest(model);
    if (auto* refusal = std::get_if<SendRefusal>(&validated)) return std::move(*refusal);
    auto& checked = std::get<CheckedSend>(validated);

    auto priced = priceSend(checked);
    if (auto* refusal = std::get_if<SendRefusal>(&priced)) return std::move(*refusal);
    const auto& parts = std::get<std::vector<std::int32_t>>(priced);
    PricedSend send;
    // The sum starts from a 64-bit zero, so adding many 32-bit part counts is done in 64 bits and
    // can then be compared with the credit without having wrapped.
    send.cost = std::accumulate(parts.begin(), parts.end(), std::int64_t{0});
    send.requestedAt = checked.sendAt;
    for (std::size_t i = 0; i < checked.recipients.size(); ++i) {
        SentMessage message;
        message.recipient = checked.recipients[i];
        message.text = std::move(checked.texts[i]);
        message.parts = parts[i];
        message.finalState = finalDeliveryState(message.recipient);
        message.yourId = checked.yourIds[i];
        send.messages.push_back(std::move(message));
    }
    send.verdict = checked.verdict;
    send.warning = std::move(checked.warning);
    return send;
}

SendResult SmsProvider::sendLocked(const Account& account, PricedSend send, TimePoint now, std::uint64_t& durableAt) {
    // A cost equal to the credit is accepted: 6 parts pass with a credit of 6 and are refused with
    // 5. This check also makes the later cast of the cost to 32 bits lossless, as the credit is
    // itself 32 bits. On refusal durableAt keeps the value the caller set.
    if (send.cost > account.credit)
        return refuse(
            {SmsReturn::InsufficientCredit, "The credit does not cover " + std::to_string(send.cost) + " parts."});
    // A requested time in the past, including the epoch that stands for no SendOn, becomes now; a
    // future one is kept. All messages of the request share this time.
    const TimePoint sendAt = std::max(now, send.requestedAt);
    for (auto& message : send.messages) message.sendAt = sendAt;
    SendResult result;
    result.status = send.verdict;
    result.explanation = std::move(send.warning);
    const TimePoint settles = sendAt + settings_.settle;
    RecordedSend recorded =
        store_->recordSend(account.username, static_cast<std::int32_t>(send.cost), std::move(send.messages));
    result.tavIds = std::move(recorded.ids);
    durableAt = recorded.durableAt;
    lastSettleAt_ = std::max(lastSettleAt_, settles);
    changed();
    return result;
}

// The value is copied out before the guard releases mutex_, because the account that login returns
// may change once the lock is gone. The other account getters work the same way.
std::int32_t SmsProvider::credit(const Credentials& security) const {
    std::lock_guard lock(mutex_);
    return login(security).credit;
}

std::int32_t SmsProvider::discountCredit(const Credentials& security) const {
    std::lock_guard lock(mutex_);
    return login(security).discountCredit;
}

std::string SmsProvider::panelExpireDate(const Credentials& security) const {
    std::lock_guard lock(mutex_);
    return login(security).panelExpireDate;
}

std::vector<std::string> SmsProvider::senderNumbers(const Credentials& security) const {
    std::lock_guard lock(mutex_);
    return login(security).senderNumbers;
}

// Only the login needs the lock; the time is read and formatted after it is released. The account
// is not used, but a failed login still throws.
std::string SmsProvider::serverTime(const Credentials& security) const {
    {
        std::lock_guard lock(mutex_);
        login(security);
    }
    return formatLocalDateTime(clock_.now());
}

// Answers stand at the same positions as the identifiers asked for, repeats included. A message of
// another account gives NotFound, just like an unknown identifier.
std::vector<SmsStatus> SmsProvider::deliveryStates(const Credentials& security,
                                                   const std::vector<std::int64_t>& tavIds) const {
    std::lock_guard lock(mutex_);
    const std::string& owner = login(security).username;
    std::vector<SmsStatus> states;
    for (const auto id : tavIds) {
        const auto message = store_->sent(id);
        states.push_back(message && message->owner == owner ? stateOf(*message) : SmsStatus::NotFound);
    }
    return states;
}

ClientIdDelivery SmsProvider::deliveryByClientId(const Credentials& security, std::int64_t yourId) const {
    std::lock_guard lock(mutex_);
    const auto message = store_->sentByClientId(login(security).username, yourId);
    if (!message) return {};
    return {stateOf(*message), message->tavId};
}

// Reading and marking happen under one lock, so two concurrent calls cannot both receive the same
// message. Messages are marked before the answer leaves, and resetVisited is the way to get them
// again.
std::vector<ReceivedSms> SmsProvider::receive(const Credentials& security, std::optional<TimePoint> start,
                                              std::optional<TimePoint> end) {
    const ChangeLock lock(*this);
    const std::string owner = login(security).username;
    std::vector<ReceivedSms> result;
    std::vector<std::int32_t> ids;
    for (const auto& entry : store_->inbox(owner)) {
        if (!entry.visited && inPeriod(entry.sms.receiveDate, start, end)) {
            // A message the answer cannot carry stays unread and is shown
            // to the operator, so that the rest of the inbox still arrives.
            const auto problem = xmlTextProblem(entry.sms.message + entry.sms.receiveNumber);
            if (problem) {
                noteUnwritable("inbox message " + std::to_string(entry.sms.id) + " of '" + owner + "': " + *problem);
                continue;
            }
            ids.push_back(entry.sms.id);
            result.push_back(entry.sms);
        }
    }
    if (!ids.empty()) {
        // Marking waits until the loop over the inbox is done and covers only messages placed in
        // the result. When nothing was collected, neither the store nor the version is touched.
        store_->setVisited(owner, ids, true);
        changed();
    }
    return result;
}

bool SmsProvider::resetVisited(const Credentials& security, std::optional<TimePoint> start,
                               std::optional<TimePoint> end) {
    const ChangeLock lock(*this);
    const std::string owner = login(security).username;
    std::vector<std::int32_t> ids;
    for (const auto& entry : store_->inbox(owner)) {
        if (entry.visited && inPeriod(entry.sms.receiveDate, start, end)) ids.push_back(entry.sms.id);
    }
    if (!ids.empty()) {
        store_->setVisited(owner, ids, false);
        changed();
    }
    return !ids.empty();
}

std::vector<Account> SmsProvider::accountsOverview() const {
    std::lock_guard lock(mutex_);
    std::vector<Account> accounts = store_->accounts();
    for (auto& account : accounts) {
        // These are copies, so clearing the secrets leaves the stored accounts able to log in.
        account.password.clear();
        account.passwordHash.clear();
    }
    return accounts;
}

std::vector<SentOverview> SmsProvider::recentSent(std::size_t limit) const {
    std::lock_guard lock(mutex_);
    std::vector<SentOverview> overview;
    for (auto& message : store_->recentSent(limit)) {
        const SmsStatus state = stateOf(message);
        overview.push_back({std::move(message), state});
    }
    return overview;
}

std::vector<InboxEntry> SmsProvider::inboxOf(const std::string& username) const {
    std::lock_guard lock(mutex_);
    if (!store_->account(username)) throw UnknownAccount();
    return store_->inbox(username);
}

ReceivedSms SmsProvider::addIncoming(const std::string& username, std::int64_t senderNumber, std::string text,
                                     std::string receiveNumber) {
    return addIncoming(username, senderNumber, std::vector<std::string>{std::move(text)}, std::move(receiveNumber))
        .front();
}

// All checks come before addReceived, so one bad text out of three stores none of them. With
// several texts the error names the position counted from 1, such as message 2.
std::vector<ReceivedSms> SmsProvider::addIncoming(const std::string& username, std::int64_t senderNumber,
                                                  const std::vector<std::string>& texts, std::string receiveNumber) {
    const ChangeLock lock(*this);
    const Account* account = store_->account(username);
    if (!account) throw UnknownAccount();
    if (texts.empty()) throw std::invalid_argument("there is no message text");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string which = texts.size() == 1 ? "the message" : "message " + std::to_string(i + 1);
        if (texts[i].empty()) throw std::invalid_argument(which + ": the text is empty");
        if (const auto problem = xmlTextProblem(texts[i])) throw std::invalid_argument(which + ": " + *problem);
    }
    if (const auto problem = xmlTextProblem(receiveNumber)) throw std::invalid_argument("receiveNumber: " + *problem);
    if (senderNumber <= 0) throw std::invalid_argument("the sender number must be a positive number");
    // The fallback runs after validation and only when the caller gave no number. If the account
    // has no sender numbers either, the field stays empty.
    if (receiveNumber.empty() && !account->senderNumbers.empty()) receiveNumber = account->senderNumbers.front();
    std::vector<ReceivedSms> messages;
    for (const auto& text : texts) {
        ReceivedSms sms;
        sms.message = text;
        sms.senderNumber = senderNumber;
        sms.receiveNumber = receiveNumber;
        sms.receiveDate = clock_.now();
        messages.push_back(std::move(sms));
    }
    auto added = store_->addReceived(username, std::move(messages));
    changed();
    return added;
}

// The callback works on a copy, so an exception from it or a failed check leaves the stored
// account as it was. It runs with mutex_ held and must not call back into the provider, which
// would lock the same mutex again.
Account SmsProvider::changeAccount(const std::string& username, const std::function<void(Account&)>& change) {
    const ChangeLock lock(*this);
    const Account* kept = store_->account(username);
    if (!kept) throw UnknownAccount();
    Account changed = *kept;
    change(changed);
    // The callback may write to any field, so name and secrets are put back from the stored
    // account afterwards. This also keeps the passwords remembered in verifiedPasswords_ in step
    // with the hash.
    changed.username = kept->username;
    changed.password = kept->password;
    changed.passwordHash = kept->passwordHash;
    if (const auto problem = accountProblem(changed)) throw std::invalid_argument(*problem);
    store_->updateAccount(changed);
    // The local variable changed hides the method of the same name, hence the explicit this.
    this->changed();
    changed.password.clear();
    changed.passwordHash.clear();
    return changed;
}

// Total is counted before the cursor is applied, so it stays the same from page to page. With
// identifiers 9, 7, 5, 3 and a limit of 2, the first page holds 9 and 7 with next 7; asking before
// 7 gives 5 and 3 and no next. The state filter is separate from sentMatches because the state
// depends on the clock.
SentPage SmsProvider::findSent(const MessageQuery& query) const {
    std::lock_guard lock(mutex_);
    SentPage page;
    store_->visitSent([&](const SentMessage& message) {
        if (!sentMatches(message, query)) return true;
        const SmsStatus state = stateOf(message);
        if (query.state && state != *query.state) return true;
        ++page.total;
        if (query.before && message.tavId >= *query.before) return true;
        if (page.items.size() < query.limit)
            page.items.push_back({message, state});
        else if (!page.next)
            page.next = page.items.back().message.tavId;
        return true;
    });
    return page;
}

InboxPage SmsProvider::findReceived(const MessageQuery& query) const {
    std::lock_guard lock(mutex_);
    if (!query.account || !store_->account(*query.account)) throw UnknownAccount();
    InboxPage page;
    const auto inbox = store_->inbox(*query.account);
    // Walked backwards to give the newest first. Paging works as in findSent, with next set only
    // once a further match is found beyond a full page.
    for (auto at = inbox.rbegin(); at != inbox.rend(); ++at) {
        if (!receivedMatches(*query.account, at->sms, query)) continue;
        ++page.total;
        if (query.before && at->sms.id >= *query.before) continue;
        if (page.items.size() < query.limit)
            page.items.push_back(*at);
        else if (!page.next)
            page.next = page.items.back().sms.id;
    }
    return page;
}

// Rebuilds the history from the stored times, as no list of steps is kept. With a settle time of 5
// seconds, an operator's change 3 seconds after sending shows InQueue and then that change; one
// after 8 seconds also shows the natural state at second 5.
std::optional<SentDetail> SmsProvider::sentDetail(std::int64_t tavId) const {
    std::lock_guard lock(mutex_);
    const auto message = store_->sent(tavId);
    if (!message) return std::nullopt;
    SentDetail detail{{*message, stateOf(*message)}, {{SmsStatus::InQueue, message->sendAt, false}}};
    const TimePoint settles = message->sendAt + settings_.settle;
    if (message->stateSetAt) {
        // Once the operator has set a state, finalState holds that one, so the natural outcome is
        // worked out again from the recipient.
        const SmsStatus natural = finalDeliveryState(message->recipient);
        if (settles <= *message->stateSetAt && natural != SmsStatus::InQueue)
            detail.history.push_back({natural, settles, false});
        detail.history.push_back({message->finalState, *message->stateSetAt, true});
    } else if (clock_.now() >= settles && message->finalState != SmsStatus::InQueue) {
        detail.history.push_back({message->finalState, settles, false});
    }
    return detail;
}

std::optional<SentOverview> SmsProvider::setSentState(std::int64_t tavId, SmsStatus state) {
    const ChangeLock lock(*this);
    if (!store_->setSentState(tavId, state, clock_.now())) return std::nullopt;
    changed();
    // Read again under the same lock, so the message just changed is still there and the answer
    // shows its new state.
    const auto message = store_->sent(tavId);
    return SentOverview{*message, stateOf(*message)};
}

bool SmsProvider::deleteSent(std::int64_t tavId) {
    const ChangeLock lock(*this);
    const bool deleted = store_->deleteSent(tavId);
    // forgetNotes also raises the version, so a deletion needs no changed() of its own.
    if (deleted) forgetNotes();
    return deleted;
}

bool SmsProvider::deleteReceived(const std::string& username, std::int32_t id) {
    const ChangeLock lock(*this);
    if (!store_->account(username)) throw UnknownAccount();
    const bool deleted = store_->deleteReceived(username, id);
    if (deleted) forgetNotes();
    return deleted;
}

// A named account is checked before anything is cleared. Accounts themselves, with their credit
// and settings, are not removed here.
void SmsProvider::clearMessages(const std::optional<std::string>& username) {
    const ChangeLock lock(*this);
    if (username) {
        if (!store_->account(*username)) throw UnknownAccount();
        store_->clearMessages(*username);
    } else {
        for (const auto& account : store_->accounts()) store_->clearMessages(account.username);
    }
    forgetNotes();
}

std::string SmsProvider::changeTag() const {
    std::lock_guard lock(mutex_);
    std::string tag = std::to_string(version_);
    // Until the last queued message settles, states move with the clock
    // alone; a tag by the quarter second lets the page see them move.
    const TimePoint now = clock_.now();
    // With version 7, a clock count of 1000 gives 7.4 and 1250 gives 7.5; from 250 milliseconds
    // after the last settling time the tag is plain 7 until the next change.
    if (now < lastSettleAt_ + std::chrono::milliseconds(250))
        tag += "." + std::to_string(now.time_since_epoch().count() / 250);
    return tag;
}

void SmsProvider::noteUnwritable(const std::string& what) {
    // The newest few are enough to point at what to delete.
    constexpr std::size_t kept = 20;
    // A value already noted returns before changed(), so meeting the same one on each poll does
    // not keep moving the tag.
    if (std::find(unwritable_.begin(), unwritable_.end(), what) != unwritable_.end()) return;
    unwritable_.push_back(what);
    if (unwritable_.size() > kept) unwritable_.erase(unwritable_.begin());
    changed();
}

// After a deletion the notes may be stale; those still true come back at
// the next answer that meets them.
void SmsProvider::forgetNotes() {
    unwritable_.clear();
    changed();
}

// Takes the lock for callers outside the class. Methods that already hold mutex_, such as receive,
// must call noteUnwritable instead, because the mutex is not recursive.
void SmsProvider::reportUnwritable(const std::string& what) {
    std::lock_guard lock(mutex_);
    noteUnwritable(what);
}

std::vector<std::string> SmsProvider::unwritableValues() const {
    std::lock_guard lock(mutex_);
    return unwritable_;
}

}  // namespace tavrik::sandbox
