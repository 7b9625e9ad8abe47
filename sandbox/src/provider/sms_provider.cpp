#include "provider/sms_provider.h"

#include "provider/account_settings.h"
#include "provider/scenarios.h"
#include "provider/seeded_inbox.h"
#include "provider/send_rules.h"
#include "store/memory_store.h"
#include "time/date_time_text.h"
#include "util/password_hash.h"
#include "util/secret_compare.h"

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

bool inPeriod(TimePoint at, std::optional<TimePoint> start, std::optional<TimePoint> end) {
    return (!start || at >= *start) && (!end || at <= *end);
}

}  // namespace

SmsProvider::SmsProvider(std::vector<Account> accounts, const Clock& clock, ProviderSettings settings)
        : SmsProvider(
              std::make_unique<MemoryStore>(seedContents(std::move(accounts), clock.now()), settings.historyLimit),
              clock, settings) {}

SmsProvider::SmsProvider(std::unique_ptr<Store> store, const Clock& clock, ProviderSettings settings)
        : clock_(clock), settings_(settings), store_(std::move(store)) {}

const Account* SmsProvider::findAccount(const Credentials& security) const {
    if (!security.username || !security.password) return nullptr;
    const Account* account = store_->account(*security.username);
    if (!account || !passwordMatches(*account, *security.password)) return nullptr;
    return account;
}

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

SmsStatus SmsProvider::stateOf(const SentMessage& message) const {
    return deliveryStateAt(message.sendAt, message.finalState, clock_.now(), settings_.settle);
}

SendResult SmsProvider::send(const Credentials& security, const std::optional<SendRequest>& model) {
    std::lock_guard lock(mutex_);
    const Account* account = findAccount(security);
    if (!account) return refuse({SmsReturn::ArgumentIsNullOrIncorrect, "The user name or password is incorrect."});
    if (!model) return refuse({SmsReturn::ArgumentIsNullOrIncorrect, "The request holds no model."});
    return sendLocked(*account, *model);
}

SendResult SmsProvider::sendLocked(const Account& account, const SendRequest& model) {
    auto validated = validateSend(account, model, clock_.now());
    if (auto* refusal = std::get_if<SendRefusal>(&validated)) return refuse(std::move(*refusal));
    auto& checked = std::get<CheckedSend>(validated);

    auto priced = priceSend(checked);
    if (auto* refusal = std::get_if<SendRefusal>(&priced)) return refuse(std::move(*refusal));
    const auto& parts = std::get<std::vector<std::int32_t>>(priced);
    const std::int64_t cost = std::accumulate(parts.begin(), parts.end(), std::int64_t{0});
    if (cost > account.credit)
        return refuse({SmsReturn::InsufficientCredit, "The credit does not cover " + std::to_string(cost) + " parts."});

    std::vector<SentMessage> messages;
    for (std::size_t i = 0; i < checked.recipients.size(); ++i) {
        SentMessage message;
        message.recipient = checked.recipients[i];
        message.text = std::move(checked.texts[i]);
        message.parts = parts[i];
        message.sendAt = checked.sendAt;
        message.finalState = finalDeliveryState(message.recipient);
        message.yourId = checked.yourIds[i];
        messages.push_back(std::move(message));
    }
    SendResult result;
    result.status = checked.verdict;
    result.explanation = std::move(checked.warning);
    result.tavIds = store_->recordSend(account.username, static_cast<std::int32_t>(cost), std::move(messages));
    return result;
}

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

std::string SmsProvider::serverTime(const Credentials& security) const {
    {
        std::lock_guard lock(mutex_);
        login(security);
    }
    return formatLocalDateTime(clock_.now());
}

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

std::vector<ReceivedSms> SmsProvider::receive(const Credentials& security, std::optional<TimePoint> start,
                                              std::optional<TimePoint> end) {
    std::lock_guard lock(mutex_);
    const std::string owner = login(security).username;
    std::vector<ReceivedSms> result;
    std::vector<std::int32_t> ids;
    for (const auto& entry : store_->inbox(owner)) {
        if (!entry.visited && inPeriod(entry.sms.receiveDate, start, end)) {
            ids.push_back(entry.sms.id);
            result.push_back(entry.sms);
        }
    }
    if (!ids.empty()) store_->setVisited(owner, ids, true);
    return result;
}

bool SmsProvider::resetVisited(const Credentials& security, std::optional<TimePoint> start,
                               std::optional<TimePoint> end) {
    std::lock_guard lock(mutex_);
    const std::string owner = login(security).username;
    std::vector<std::int32_t> ids;
    for (const auto& entry : store_->inbox(owner)) {
        if (entry.visited && inPeriod(entry.sms.receiveDate, start, end)) ids.push_back(entry.sms.id);
    }
    if (!ids.empty()) store_->setVisited(owner, ids, false);
    return !ids.empty();
}

std::vector<Account> SmsProvider::accountsOverview() const {
    std::lock_guard lock(mutex_);
    std::vector<Account> accounts = store_->accounts();
    for (auto& account : accounts) {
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
    std::lock_guard lock(mutex_);
    const Account* account = store_->account(username);
    if (!account) throw UnknownAccount();
    if (text.empty()) throw std::invalid_argument("the message text is empty");
    if (senderNumber <= 0) throw std::invalid_argument("the sender number must be a positive number");
    if (receiveNumber.empty() && !account->senderNumbers.empty()) receiveNumber = account->senderNumbers.front();
    ReceivedSms sms;
    sms.message = std::move(text);
    sms.senderNumber = senderNumber;
    sms.receiveNumber = std::move(receiveNumber);
    sms.receiveDate = clock_.now();
    return store_->addReceived(username, std::move(sms));
}

Account SmsProvider::changeAccount(const std::string& username, const std::function<void(Account&)>& change) {
    std::lock_guard lock(mutex_);
    const Account* kept = store_->account(username);
    if (!kept) throw UnknownAccount();
    Account changed = *kept;
    change(changed);
    changed.username = kept->username;
    changed.password = kept->password;
    changed.passwordHash = kept->passwordHash;
    if (const auto problem = accountProblem(changed)) throw std::invalid_argument(*problem);
    store_->updateAccount(changed);
    changed.password.clear();
    changed.passwordHash.clear();
    return changed;
}

}  // namespace tavrik::sandbox
