#include "store/memory_store.h"

#include <algorithm>
#include <stdexcept>

namespace tavrik::sandbox {

MemoryStore::MemoryStore(StoreContents contents, std::size_t historyLimit)
        : historyLimit_(std::max<std::size_t>(historyLimit, 1)) {
    for (auto& account : contents.accounts) {
        std::string name = account.username;
        if (!accounts_.emplace(name, std::move(account)).second)
            throw std::invalid_argument("account '" + name + "' given twice");
        inbox_[name];
    }
    for (auto& [owner, entry] : contents.inbox) inbox_.at(owner).push_back(std::move(entry));
    for (auto& message : contents.sent) keep(std::move(message));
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
    auto& owned = sentByOwner_[message.owner];
    if (message.yourId) byClientId_[{message.owner, *message.yourId}] = id;
    owned.push_back(id);
    sent_.emplace(id, std::move(message));
    while (owned.size() > historyLimit_) {
        const auto oldest = sent_.find(owned.front());
        const SentMessage& gone = oldest->second;
        if (gone.yourId) {
            const auto byClient = byClientId_.find({gone.owner, *gone.yourId});
            if (byClient != byClientId_.end() && byClient->second == gone.tavId) byClientId_.erase(byClient);
        }
        sent_.erase(oldest);
        owned.pop_front();
    }
}

std::vector<std::int64_t> MemoryStore::recordSend(const std::string& owner, std::int32_t charge,
                                                  std::vector<SentMessage> messages) {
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
    return ids;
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
    for (auto at = sent_.rbegin(); at != sent_.rend() && newest.size() < limit; ++at) newest.push_back(at->second);
    return newest;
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

std::int32_t MemoryStore::nextReceivedId(const std::string& owner) const {
    std::int32_t next = 1;
    for (const auto& entry : inbox_.at(owner)) next = std::max(next, entry.sms.id + 1);
    return next;
}

ReceivedSms MemoryStore::addReceived(const std::string& owner, ReceivedSms sms) {
    existing(owner);
    sms.id = nextReceivedId(owner);
    inbox_.at(owner).push_back({sms, false});
    return sms;
}

}  // namespace tavrik::sandbox
