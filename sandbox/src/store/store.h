#pragma once
// Where the sandbox keeps its state: accounts, sent messages and inboxes.
// The provider holds one lock around every call, so a store needs no lock of
// its own. Every change is complete when the call returns (for a store on
// disk: committed), or the call throws and nothing changed; a send alone is
// seen at once but is durable only once awaitDurable returns, so that the
// sends of many clients share one commit.
#include "store/account.h"
#include "store/records.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrik::sandbox {

// How many sent messages are kept per account unless --history says
// otherwise; older ones are forgotten first, so that memory (and the state
// file) stays bounded under load.
inline constexpr std::size_t defaultHistoryLimit = 100000;
// How many bytes of sent messages are kept per account unless
// --history-bytes says otherwise: long texts fill it long before the count
// bound is reached, so memory is bounded by bytes, not by messages.
inline constexpr std::size_t defaultHistoryBytes = 64 * 1024 * 1024;

// What a remembered message is counted as against the byte bound: its
// texts and a fixed share for the record and the indexes that find it.
inline constexpr std::size_t sentRecordOverhead = 256;

// The per-account bounds of the sent-message history; the newest message
// is always kept, however large.
struct HistoryBounds {
    std::size_t messages = defaultHistoryLimit;
    std::size_t bytes = defaultHistoryBytes;
};

// The first identifier handed out to a sent message.
inline constexpr std::int64_t firstTavId = 142337255;

// Everything a store holds, as read at start-up or seeded for a new store.
struct StoreContents {
    std::vector<Account> accounts;
    // Owner's user name and entry, in each inbox's order.
    std::vector<std::pair<std::string, InboxEntry>> inbox;
    // Oldest first.
    std::vector<SentMessage> sent;
    // The identifier the next sent message takes at the least: a state file
    // hands out none it ever held, a deleted message's included.
    std::int64_t nextTavId = firstTavId;
};

// A send as kept: its identifiers, counting up in the messages' order, and
// what to pass to awaitDurable before it is acknowledged.
struct RecordedSend {
    std::vector<std::int64_t> ids;
    std::uint64_t durableAt = 0;
    // The owner's messages that the history's bounds pushed out: from the
    // oldest it held to the newest forgotten, every one of the owner's in
    // that range is gone (another owner's may lie between them).
    std::optional<IdRange> forgotten;
};

class Store {
public:
    virtual ~Store() = default;

    // True when a change waits for the disk before it is kept.
    virtual bool onDisk() const { return false; }

    virtual const Account* account(const std::string& username) const = 0;
    // In user-name order.
    virtual std::vector<Account> accounts() const = 0;
    // Replaces the account's balances and settings; the user name stays.
    virtual void updateAccount(const Account& account) = 0;

    // Takes `charge` from the owner's credit and keeps the messages, in one
    // step that a crash keeps whole or not at all.
    virtual RecordedSend recordSend(const std::string& owner, std::int32_t charge,
                                    std::vector<SentMessage> messages) = 0;
    // Returns once the send that gave `durableAt` is on disk. Called without
    // the provider's lock, so that sends arriving meanwhile join the next
    // commit; a store in memory has nothing to wait for.
    virtual void awaitDurable(std::uint64_t durableAt) const { static_cast<void>(durableAt); }
    // Calls `then` once the change that gave `durableAt` is on disk, without
    // a thread waiting for it: at once when it is (for a store in memory,
    // always), else on the thread that committed it, which `then` must not
    // hold up.
    virtual void whenDurable(std::uint64_t durableAt, std::function<void()> then) const {
        static_cast<void>(durableAt);
        const std::function<void()> now = std::move(then);
        now();
    }
    // What to pass to awaitDurable for every change made so far: a store on
    // disk queues the other changes below as it queues a send, and they
    // are on disk once that returns.
    virtual std::uint64_t lastQueued() const { return 0; }
    virtual std::optional<SentMessage> sent(std::int64_t tavId) const = 0;
    // The owner's latest message sent with that caller's identifier.
    virtual std::optional<SentMessage> sentByClientId(const std::string& owner, std::int64_t yourId) const = 0;
    // Newest first, at most `limit`.
    virtual std::vector<SentMessage> recentSent(std::size_t limit) const = 0;
    // Calls `visit` with each kept message, newest first, until it answers false.
    virtual void visitSent(const std::function<bool(const SentMessage&)>& visit) const = 0;
    // The operator's delivery state for a message, from `at` on; false when
    // it was not kept.
    virtual bool setSentState(std::int64_t tavId, SmsStatus state, TimePoint at) = 0;
    // Forgets one message; false when it was not kept.
    virtual bool deleteSent(std::int64_t tavId) = 0;

    virtual std::vector<InboxEntry> inbox(const std::string& owner) const = 0;
    virtual void setVisited(const std::string& owner, const std::vector<std::int32_t>& ids, bool visited) = 0;
    // Gives each message the next identifier of the owner's inbox and keeps
    // them, all in one step.
    virtual std::vector<ReceivedSms> addReceived(const std::string& owner, std::vector<ReceivedSms> messages) = 0;
    // Removes one message of the owner's inbox; false when there was none.
    virtual bool deleteReceived(const std::string& owner, std::int32_t id) = 0;
    // Forgets every sent message of the owner and empties its inbox.
    virtual void clearMessages(const std::string& owner) = 0;
};

}  // namespace tavrik::sandbox
