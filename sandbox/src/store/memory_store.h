#pragma once
// The state held in memory only: what the sandbox uses without --state, and
// what the SQLite store reads from between its commits.
#include "store/store.h"

#include <deque>
#include <map>
#include <memory_resource>
#include <utility>

namespace tavrik::sandbox {

class MemoryStore final : public Store {
public:
    // Keeps each account's sent messages within the bounds (at least one).
    explicit MemoryStore(StoreContents contents, HistoryBounds bounds = {});

    const Account* account(const std::string& username) const override;
    std::vector<Account> accounts() const override;
    void updateAccount(const Account& account) override;

    RecordedSend recordSend(const std::string& owner, std::int32_t charge, std::vector<SentMessage> messages) override;
    std::optional<SentMessage> sent(std::int64_t tavId) const override;
    std::optional<SentMessage> sentByClientId(const std::string& owner, std::int64_t yourId) const override;
    std::vector<SentMessage> recentSent(std::size_t limit) const override;
    void visitSent(const std::function<bool(const SentMessage&)>& visit) const override;
    bool setSentState(std::int64_t tavId, SmsStatus state, TimePoint at) override;
    bool deleteSent(std::int64_t tavId) override;

    std::vector<InboxEntry> inbox(const std::string& owner) const override;
    void setVisited(const std::string& owner, const std::vector<std::int32_t>& ids, bool visited) override;
    std::vector<ReceivedSms> addReceived(const std::string& owner, std::vector<ReceivedSms> messages) override;
    bool deleteReceived(const std::string& owner, std::int32_t id) override;
    void clearMessages(const std::string& owner) override;

    // What the next addReceived will assign, so that a store on disk can
    // write the same identifiers before it changes this one.
    std::int32_t nextReceivedId(const std::string& owner) const;
    // What the next recordSend will give its first message.
    std::int64_t nextTavId() const { return nextTavId_; }
    // The bytes the owner's kept messages count for against the bound.
    std::size_t historyBytes(const std::string& owner) const;

private:
    // Each owner's kept identifiers, oldest first, with what each counts
    // for against the byte bound, so that a trim needs no search.
    struct Owned {
        std::int64_t tavId = 0;
        std::size_t bytes = 0;
    };
    struct OwnerHistory {
        std::deque<Owned> kept;
        std::size_t bytes = 0;
    };

    // A kept message in identifier order; a forgotten one stays as a hole
    // (its texts let go) until it reaches the front or a compaction.
    struct Slot {
        SentMessage message;
        bool kept = true;
    };
    using Slots = std::pmr::deque<Slot>;

    Account& existing(const std::string& username);
    // The kept slot of that identifier, or none.
    Slots::const_iterator findSlot(std::int64_t tavId) const;
    Slots::iterator findSlot(std::int64_t tavId);
    void keep(OwnerHistory& history, SentMessage&& message);
    void forget(OwnerHistory& history, const std::deque<Owned>::iterator& owned);
    // Forgets the owner's oldest beyond the bounds; gives the range they held.
    std::optional<IdRange> trimHistory(OwnerHistory& history);

    std::map<std::string, Account> accounts_;
    std::map<std::string, std::vector<InboxEntry>> inbox_;
    // The kept messages' blocks come from a pool of this store's own: every
    // call runs under the provider's lock, and a trim frees as many blocks
    // as a send takes, so a send reuses them without a trip through malloc
    // (whose free of a block that another thread's arena gave takes that
    // arena's lock too) while the lock is held.
    std::pmr::unsynchronized_pool_resource pool_;
    // Identifiers only grow, so the messages of every owner sit in one
    // sequence in identifier order: a send appends, a trim takes the front
    // and a lookup is a binary search, with no tree to insert into or
    // rebalance per message while the lock is held.
    Slots sent_{&pool_};
    // Holes in sent_ that another owner's older messages hold back from
    // the front; compacted once they outnumber the kept messages.
    std::size_t holes_ = 0;
    std::map<std::string, OwnerHistory> history_;
    std::map<std::pair<std::string, std::int64_t>, std::int64_t> byClientId_;
    std::int64_t nextTavId_ = firstTavId;
    // The inbox identifiers are never given twice, even after a deletion.
    std::map<std::string, std::int32_t> nextReceivedId_;
    HistoryBounds bounds_;
};

// What a message counts for against the history's byte bound.
std::size_t rememberedBytes(const SentMessage& message);

}  // namespace tavrik::sandbox
