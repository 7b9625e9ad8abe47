#include "store/memory_store.h"

#include <algorithm>
#include <stdexcept>

namespace tavrik::sandbox {

std::size_t rememberedBytes(const SentMessage& message) {
    return sentRecordOverhead + message.text.size() + message.recipient.size() + message.owner.size();
}

MemoryStore::MemoryStore(StoreContents contents, HistoryBounds bounds) : bounds_(bounds) {
    bounds_.messages = std::max<std::size_t>(bounds_.messages, 1);
    for (auto& account : contents.accounts) {
        std::string name = account.username;
        if (!accounts_.emplace(name, std::move(account)).second)
            throw std::invalid_argument("account '" + name + "' given twice");
        inbox_[name];
        nextReceivedId_[name] = 1;
    }
    for (auto& [owner, entry] : contents.inbox) {
        auto& next = nextReceivedId_.at(owner);
        next = std::max(next, entry.sms.id + 1);
        inbox_.at(owner).push_back(std::move(entry));
    }
    for (auto& message : contents.sent) {
        const std::string owner = message.owner;
        keep(std::move(message));
        trimHistory(owner);
    }
}

Account& MemoryStore::existing(const std::string& username) {
    const auto found = accounts_.find(username);
    if (found == accounts_.end()) throw std::logic_error("no account '" + username + "'");
    return found->second;
}

const Account* MemoryStore::account(const std::string& username) const {
    const auto found = accounts_.find(username);
    return found == accounts_.end() ? nullptr : &found->second;
}

std::vector<Account> MemoryStore::accounts() const {
    std::vector<Account> all;
    for (const auto& [name, account] : accounts_) all.push_back(account);
    return all;
}

void MemoryStore::updateAccount(const Account& account) { existing(account.username) = account; }

void MemoryStore::keep(SentMessage message) {
    const std::int64_t id = message.tavId;
    nextTavId_ = std::max(nextTavId_, id + 1);
    if (message.yourId) byClientId_[{message.owner, *message.yourId}] = id;
    sentByOwner_[message.owner].push_back(id);
    bytesByOwner_[message.owner] += rememberedBytes(message);
    sent_.emplace(id, std::move(message));
}

void MemoryStore::forget(std::int64_t tavId) {
    const auto found = sent_.find(tavId);
    if (found == sent_.end()) return;
    const SentMessage& gone = found->second;
    if (gone.yourId) {
        const auto byClient = byClientId_.find({gone.owner, *gone.yourId});
        if (byClient != byClientId_.end() && byClient->second == gone.tavId) byClientId_.erase(byClient);
    }
    auto& owned = sentByOwner_[gone.owner];
    // The oldest goes first nearly always; a deletion may take one inside.
    if (!owned.empty() && owned.front() == tavId)
        owned.pop_front();
    else
        owned.erase(std::find(owned.begin(), owned.end(), tavId));
    bytesByOwner_[gone.owner] -= rememberedBytes(gone);
    sent_.erase(found);
}

std::vector<std::int64_t> MemoryStore::forgottenBy(const std::string& owner,
                                                   const std::vector<SentMessage>& incoming) const {
    static const std::deque<std::int64_t> none;
    const auto ownedAt = sentByOwner_.find(owner);
    const auto& owned = ownedAt == sentByOwner_.end() ? none : ownedAt->second;
    std::size_t count = owned.size() + incoming.size();
    std::size_t bytes = historyBytes(owner);
    for (const auto& message : incoming) bytes += rememberedBytes(message);
    std::vector<std::int64_t> forgotten;
    // Oldest first: the kept messages, then the incoming ones in their order.
    for (std::size_t i = 0; count > 1 && (count > bounds_.messages || bytes > bounds_.bytes); ++i, --count) {
        if (i < owned.size()) {
            forgotten.push_back(owned[i]);
            bytes -= rememberedBytes(sent_.at(owned[i]));
        } else {
            const std::size_t incomingAt = i - owned.size();
            forgotten.push_back(nextTavId_ + static_cast<std::int64_t>(incomingAt));
            bytes -= rememberedBytes(incoming[incomingAt]);
        }
    }
    return forgotten;
}

std::size_t MemoryStore::historyBytes(const std::string& owner) const {
    const auto found = bytesByOwner_.find(owner);
    return found == bytesByOwner_.end() ? 0 : found->second;
}

void MemoryStore::trimHistory(const std::string& owner) {
    for (const auto id : forgottenBy(owner, {})) forget(id);
}

RecordedSend MemoryStore::recordSend(const std::string& owner, std::int32_t charge, std::vector<SentMessage> messages) {
    Account& account = existing(owner);
    if (charge < 0 || charge > account.credit) throw std::logic_error("a charge beyond the credit");
    account.credit -= charge;
    std::vector<std::int64_t> ids;
    for (auto& message : messages) {
        message.tavId = nextTavId_;
        message.owner = owner;
        ids.push_back(message.tavId);
        keep(std::move(message));
    }
    trimHistory(owner);
    return {std::move(ids), 0};
}

std::optional<SentMessage> MemoryStore::sent(std::int64_t tavId) const {
    const auto found = sent_.find(tavId);
    if (found == sent_.end()) return std::nullopt;
    return found->second;
}

std::optional<SentMessage> MemoryStore::sentByClientId(const std::string& owner, std::int64_t yourId) const {
    const auto found = byClientId_.find({owner, yourId});
    if (found == byClientId_.end()) return std::nullopt;
    return sent(found->second);
}

std::vector<SentMessage> MemoryStore::recentSent(std::size_t limit) const {
    std::vector<SentMessage> newest;
    visitSent([&](const SentMessage& message) {
        if (newest.size() >= limit) return false;
        newest.push_back(message);
        return true;
    });
    return newest;
}

void MemoryStore::visitSent(const std::function<bool(const SentMessage&)>& visit) const {
    for (auto at = sent_.rbegin(); at != sent_.rend(); ++at)
        if (!visit(at->second)) return;
}

bool MemoryStore::setSentState(std::int64_t tavId, SmsStatus state, TimePoint at) {
    const auto found = sent_.find(tavId);
    if (found == sent_.end()) return false;
    found->second.finalState = state;
    found->second.stateSetAt = at;
    return true;
}

bool MemoryStore::deleteSent(std::int64_t tavId) {
    if (!sent_.count(tavId)) return false;
    forget(tavId);
    return true;
}

std::vector<InboxEntry> MemoryStore::inbox(const std::string& owner) const {
    const auto found = inbox_.find(owner);
    return found == inbox_.end() ? std::vector<InboxEntry>{} : found->second;
}

void MemoryStore::setVisited(const std::string& owner, const std::vector<std::int32_t>& ids, bool visited) {
    for (auto& entry : inbox_.at(owner)) {
        if (std::find(ids.begin(), ids.end(), entry.sms.id) != ids.end()) entry.visited = visited;
    }
}

std::int32_t MemoryStore::nextReceivedId(const std::string& owner) const { return nextReceivedId_.at(owner); }

std::vector<ReceivedSms> MemoryStore::addReceived(const std::string& owner, std::vector<ReceivedSms> messages) {
    existing(owner);
    for (auto& sms : messages) {
        sms.id = nextReceivedId_.at(owner)++;
        inbox_.at(owner).push_back({sms, false});
    }
    return messages;
}

bool MemoryStore::deleteReceived(const std::string& owner, std::int32_t id) {
    auto& entries = inbox_.at(owner);
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const InboxEntry& entry) { return entry.sms.id == id; });
    if (found == entries.end()) return false;
    entries.erase(found);
    return true;
}

void MemoryStore::clearMessages(const std::string& owner) {
    existing(owner);
    const auto owned = sentByOwner_[owner];
    for (const auto id : owned) forget(id);
    inbox_.at(owner).clear();
}

}  // namespace tavrik::sandbox
