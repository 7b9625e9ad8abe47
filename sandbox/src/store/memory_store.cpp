/*
 * Holds accounts, sent messages and inboxes in memory, with each owner's sent history bounded by
 * count and bytes. A sent message sits in sent_, ordered by identifier, while its owner's history
 * and the client identifier index refer to it by that identifier alone. The three must change
 * together: keep adds a message to them and forget takes it out, and both loading and sending go
 * through keep and then trimHistory. Forgetting may move or drop slots, so no iterator into sent_
 * outlives it.
 */
#include "store/memory_store.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tavrik::sandbox {

std::size_t rememberedBytes(const SentMessage& message) {
    return sentRecordOverhead + message.text.size() + message.recipient.size() + message.owner.size();
}

MemoryStore::MemoryStore(StoreContents contents, HistoryBounds bounds)
        : nextTavId_(std::max(firstTavId, contents.nextTavId)), bounds_(bounds) {
    bounds_.messages = std::max<std::size_t>(bounds_.messages, 1);
    for (auto& account : contents.accounts) {
        std::string name = account.username;
        // The name was copied first because the account is moved from here, and a second account
        // of the same name stops the load.
        if (!accounts_.emplace(name, std::move(account)).second)
            throw std::invalid_argument("account '" + name + "' given twice");
        // An account gets its inbox and counter here even when it has no messages; the later at()
        // lookups rely on that and throw for an unknown owner.
        inbox_[name];
        nextReceivedId_[name] = 1;
    }
    for (auto& [owner, entry] : contents.inbox) {
        auto& next = nextReceivedId_.at(owner);
        // Stays above the highest identifier loaded: entries 3 and 7 make the next one 8.
        next = std::max(next, entry.sms.id + 1);
        inbox_.at(owner).push_back(std::move(entry));
    }
    // The sequence of kept messages relies on identifier order. A state
    // file gives them in that order already, and sorting a full history
    // anyway would move every message many times over at start-up.
    const auto byId = [](const SentMessage& a, const SentMessage& b) { return a.tavId < b.tavId; };
    if (!std::is_sorted(contents.sent.begin(), contents.sent.end(), byId))
        std::stable_sort(contents.sent.begin(), contents.sent.end(), byId);
    for (auto& message : contents.sent) {
        OwnerHistory& history = history_[message.owner];
        keep(history, std::move(message));
        // Trimming after each message, not once at the end, keeps an oversized history from being
        // held whole while loading.
        trimHistory(history);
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

// Precondition: the identifier is above every one in sent_, or findSlot's binary search breaks.
void MemoryStore::keep(OwnerHistory& history, SentMessage&& message) {
    const std::int64_t id = message.tavId;
    nextTavId_ = std::max(nextTavId_, id + 1);
    // A client identifier used again by the same owner points to the newer message from now on.
    if (message.yourId) byClientId_[{message.owner, *message.yourId}] = id;
    // Measured before the move below empties the texts, and stored so that forget subtracts
    // exactly what was added.
    const std::size_t bytes = rememberedBytes(message);
    history.kept.push_back({id, bytes});
    history.bytes += bytes;
    // Identifiers count up, so the new one goes at the end without a search.
    sent_.push_back({std::move(message), true});
}

MemoryStore::Slots::const_iterator MemoryStore::findSlot(std::int64_t tavId) const {
    const auto found = std::lower_bound(sent_.begin(), sent_.end(), tavId,
                                        [](const Slot& slot, std::int64_t id) { return slot.message.tavId < id; });
    // A hole still takes part in the search but counts as absent: with slots 5, 6 (a hole) and 9,
    // both 6 and 7 give end.
    if (found == sent_.end() || found->message.tavId != tavId || !found->kept) return sent_.end();
    return found;
}

MemoryStore::Slots::iterator MemoryStore::findSlot(std::int64_t tavId) {
    // as_const picks the const overload; without it this would call itself.
    const auto found = std::as_const(*this).findSlot(tavId);
    return sent_.begin() + (found - sent_.cbegin());
}

void MemoryStore::forget(OwnerHistory& history, const std::deque<Owned>::iterator& owned) {
    // Copied because erasing from history.kept below invalidates owned.
    const std::int64_t tavId = owned->tavId;
    // The history's trim takes the oldest, nearly always the first of all.
    const auto found = sent_.front().message.tavId == tavId ? sent_.begin() : findSlot(tavId);
    const SentMessage& gone = found->message;
    if (gone.yourId) {
        const auto byClient = byClientId_.find({gone.owner, *gone.yourId});
        // The entry may already belong to a newer message: if 10 and 12 share a client identifier
        // it names 12, and forgetting 10 must leave it.
        if (byClient != byClientId_.end() && byClient->second == gone.tavId) byClientId_.erase(byClient);
    }
    history.bytes -= owned->bytes;
    history.kept.erase(owned);
    if (found == sent_.begin()) {
        sent_.pop_front();
    } else {
        // Inside the sequence: the slot keeps its identifier for the search
        // and lets its texts go.
        found->kept = false;
        SentMessage hole;
        hole.tavId = tavId;
        found->message = std::move(hole);
        ++holes_;
    }
    // Keeps the rule that the first slot is a kept message or the sequence is empty, so holes
    // uncovered by the pop go too.
    while (!sent_.empty() && !sent_.front().kept) {
        sent_.pop_front();
        --holes_;
    }
    // An owner that stopped sending holds its old messages at the front;
    // the holes behind them are squeezed out before they outgrow the kept.
    if (holes_ > sent_.size() / 2) {
        // With 7 slots, 3 holes stay (3 > 3 is false) and a fourth triggers this, leaving 3 slots
        // still in identifier order.
        sent_.erase(std::remove_if(sent_.begin(), sent_.end(), [](const Slot& slot) { return !slot.kept; }),
                    sent_.end());
        holes_ = 0;
    }
}

std::size_t MemoryStore::historyBytes(const std::string& owner) const {
    const auto found = history_.find(owner);
    return found == history_.end() ? 0 : found->second.bytes;
}

std::optional<IdRange> MemoryStore::trimHistory(OwnerHistory& history) {
    std::optional<IdRange> forgotten;
    // The newest message stays even if it alone exceeds the byte bound.
    while (history.kept.size() > 1 && (history.kept.size() > bounds_.messages || history.bytes > bounds_.bytes)) {
        const std::int64_t oldest = history.kept.front().tavId;
        if (!forgotten) forgotten = IdRange{oldest, oldest};
        // With a bound of 2 and 4, 7, 8, 9 kept, the range becomes 4 to 7; identifiers between may
        // be other owners', so it is only meaningful together with the owner.
        forgotten->last = oldest;
        forget(history, history.kept.begin());
    }
    return forgotten;
}

RecordedSend MemoryStore::recordSend(const std::string& owner, std::int32_t charge, std::vector<SentMessage> messages) {
    Account& account = existing(owner);
    // Checked before anything changes, so a refused charge leaves credit and history as they were.
    if (charge < 0 || charge > account.credit) throw std::logic_error("a charge beyond the credit");
    account.credit -= charge;
    OwnerHistory& history = history_[owner];
    RecordedSend recorded;
    recorded.ids.reserve(messages.size());
    for (auto& message : messages) {
        // keep raises nextTavId_ past each message, so one send gets consecutive identifiers.
        message.tavId = nextTavId_;
        message.owner = owner;
        recorded.ids.push_back(message.tavId);
        keep(history, std::move(message));
    }
    // A send larger than the bounds loses its own first messages: five into an empty history
    // bounded at 3 return five identifiers, the first two already forgotten.
    recorded.forgotten = trimHistory(history);
    return recorded;
}

std::optional<SentMessage> MemoryStore::sent(std::int64_t tavId) const {
    const auto found = findSlot(tavId);
    if (found == sent_.end()) return std::nullopt;
    return found->message;
}

std::optional<SentMessage> MemoryStore::sentByClientId(const std::string& owner, std::int64_t yourId) const {
    const auto found = byClientId_.find({owner, yourId});
    if (found == byClientId_.end()) return std::nullopt;
    return sent(found->second);
}

std::vector<SentMessage> MemoryStore::recentSent(std::size_t limit) const {
    std::vector<SentMessage> newest;
    visitSent([&](const SentMessage& message) {
        // Tested before adding, so a limit of 0 gives nothing.
        if (newest.size() >= limit) return false;
        newest.push_back(message);
        return true;
    });
    return newest;
}

// Goes newest first, skips holes and stops once visit returns false. The visitor must not add or
// remove sent messages, which would invalidate the iterator.
void MemoryStore::visitSent(const std::function<bool(const SentMessage&)>& visit) const {
    for (auto at = sent_.rbegin(); at != sent_.rend(); ++at)
        if (at->kept && !visit(at->message)) return;
}

bool MemoryStore::setSentState(std::int64_t tavId, SmsStatus state, TimePoint at) {
    const auto found = findSlot(tavId);
    if (found == sent_.end()) return false;
    // The byte count needs no update, since rememberedBytes depends only on the texts.
    found->message.finalState = state;
    found->message.stateSetAt = at;
    return true;
}

bool MemoryStore::deleteSent(std::int64_t tavId) {
    const auto found = findSlot(tavId);
    if (found == sent_.end()) return false;
    // Read before forget, which invalidates found.
    OwnerHistory& history = history_.at(found->message.owner);
    // The oldest nearly always; a deletion may take one inside.
    forget(history, std::find_if(history.kept.begin(), history.kept.end(),
                                 [&](const Owned& kept) { return kept.tavId == tavId; }));
    return true;
}

std::vector<InboxEntry> MemoryStore::inbox(const std::string& owner) const {
    const auto found = inbox_.find(owner);
    return found == inbox_.end() ? std::vector<InboxEntry>{} : found->second;
}

void MemoryStore::setVisited(const std::string& owner, const std::vector<std::int32_t>& ids, bool visited) {
    for (auto& entry : inbox_.at(owner)) {
        // Identifiers that are not in the inbox are passed over silently.
        if (std::find(ids.begin(), ids.end(), entry.sms.id) != ids.end()) entry.visited = visited;
    }
}

std::int32_t MemoryStore::nextReceivedId(const std::string& owner) const { return nextReceivedId_.at(owner); }

std::vector<ReceivedSms> MemoryStore::addReceived(const std::string& owner, std::vector<ReceivedSms> messages) {
    // Called only for its throw on an unknown account.
    existing(owner);
    for (auto& sms : messages) {
        // Replaces whatever identifier the caller set; the returned messages carry the new ones.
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

// Credit and both identifier counters stay as they are, so cleared identifiers are not handed out
// again.
void MemoryStore::clearMessages(const std::string& owner) {
    existing(owner);
    OwnerHistory& history = history_[owner];
    while (!history.kept.empty()) forget(history, history.kept.begin());
    inbox_.at(owner).clear();
}

}  // namespace tavrik::sandbox
