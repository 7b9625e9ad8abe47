#pragma once
// The state held in memory only: what the sandbox uses without --state, and
// what the SQLite store reads from between its commits.
#include "store/store.h"

#include <deque>
#include <map>
#include <utility>

namespace tavrik::sandbox {

class MemoryStore final : public Store {
public:
    // Keeps at most historyLimit sent messages per account (at least one).
    explicit MemoryStore(StoreContents contents, std::size_t historyLimit = defaultHistoryLimit);

    const Account* account(const std::string& username) const override;
    std::vector<Account> accounts() const override;
    void updateAccount(const Account& account) override;

    std::vector<std::int64_t> recordSend(const std::string& owner, std::int32_t charge,
                                         std::vector<SentMessage> messages) override;
    std::optional<SentMessage> sent(std::int64_t tavId) const override;
    std::optional<SentMessage> sentByClientId(const std::string& owner, std::int64_t yourId) const override;
    std::vector<SentMessage> recentSent(std::size_t limit) const override;

    std::vector<InboxEntry> inbox(const std::string& owner) const override;
    void setVisited(const std::string& owner, const std::vector<std::int32_t>& ids, bool visited) override;
    ReceivedSms addReceived(const std::string& owner, ReceivedSms sms) override;

    // What the next recordSend and addReceived will assign, so that a store
    // on disk can write the same identifiers before it changes this one.
    std::int64_t nextTavId() const { return nextTavId_; }
    std::int32_t nextReceivedId(const std::string& owner) const;

private:
    Account& existing(const std::string& username);
    void keep(SentMessage message);

    std::map<std::string, Account> accounts_;
    std::map<std::string, std::vector<InboxEntry>> inbox_;
    std::map<std::int64_t, SentMessage> sent_;
    // Each owner's kept identifiers, oldest first.
    std::map<std::string, std::deque<std::int64_t>> sentByOwner_;
    std::map<std::pair<std::string, std::int64_t>, std::int64_t> byClientId_;
    std::int64_t nextTavId_ = firstTavId;
    std::size_t historyLimit_;
};

}  // namespace tavrik::sandbox
