#pragma once
// A store whose commits a test holds and lets go, to see what waits for the
// disk and what does not.
#include "store/memory_store.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace tavrik::sandbox::testing {

// A store on a disk whose commits can be held: each change is queued with
// a number, and awaiting it blocks while the gate is shut; an answer held
// for it is let go when the gate opens.
class GatedStore final : public Store {
public:
    explicit GatedStore(StoreContents contents) : memory_(std::move(contents)) {}

    // True once this many callers wait for a commit, or have answers held
    // for one, within a few seconds.
    bool someoneWaits(int callers = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return waiting_ + held_.size() >= callers; });
    }
    void open() {
        std::vector<std::function<void()>> released;
        {
            std::lock_guard lock(mutex_);
            open_ = true;
            released.swap(held_);
        }
        changed_.notify_all();
        for (auto& then : released) then();
    }
    void shut() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }

    bool onDisk() const override { return true; }
    std::uint64_t lastQueued() const override { return queued_; }
    void awaitDurable(std::uint64_t durableAt) const override {
        if (durableAt == 0) return;
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        --waiting_;
    }
    void whenDurable(std::uint64_t durableAt, std::function<void()> then) const override {
        {
            std::lock_guard lock(mutex_);
            if (durableAt != 0 && !open_) {
                held_.push_back(std::move(then));
                changed_.notify_all();
                return;
            }
        }
        then();
    }

    const Account* account(const std::string& username) const override { return memory_.account(username); }
    std::vector<Account> accounts() const override { return memory_.accounts(); }
    void updateAccount(const Account& account) override {
        memory_.updateAccount(account);
        ++queued_;
    }
    RecordedSend recordSend(const std::string& owner, std::int32_t charge, std::vector<SentMessage> messages) override {
        RecordedSend recorded = memory_.recordSend(owner, charge, std::move(messages));
        recorded.durableAt = ++queued_;
        return recorded;
    }
    std::optional<SentMessage> sent(std::int64_t tavId) const override { return memory_.sent(tavId); }
    std::optional<SentMessage> sentByClientId(const std::string& owner, std::int64_t yourId) const override {
        return memory_.sentByClientId(owner, yourId);
    }
    std::vector<SentMessage> recentSent(std::size_t limit) const override { return memory_.recentSent(limit); }
    void visitSent(const std::function<bool(const SentMessage&)>& visit) const override { memory_.visitSent(visit); }
    bool setSentState(std::int64_t tavId, SmsStatus state, TimePoint at) override {
        ++queued_;
        return memory_.setSentState(tavId, state, at);
    }
    bool deleteSent(std::int64_t tavId) override {
        ++queued_;
        return memory_.deleteSent(tavId);
    }
    std::vector<InboxEntry> inbox(const std::string& owner) const override { return memory_.inbox(owner); }
    void setVisited(const std::string& owner, const std::vector<std::int32_t>& ids, bool visited) override {
        ++queued_;
        memory_.setVisited(owner, ids, visited);
    }
    std::vector<ReceivedSms> addReceived(const std::string& owner, std::vector<ReceivedSms> messages) override {
        ++queued_;
        return memory_.addReceived(owner, std::move(messages));
    }
    bool deleteReceived(const std::string& owner, std::int32_t id) override {
        ++queued_;
        return memory_.deleteReceived(owner, id);
    }
    void clearMessages(const std::string& owner) override {
        ++queued_;
        memory_.clearMessages(owner);
    }

private:
    MemoryStore memory_;
    // Changed under the provider's lock only.
    std::uint64_t queued_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::size_t waiting_ = 0;
    mutable std::vector<std::function<void()>> held_;
    bool open_ = true;
};

}  // namespace tavrik::sandbox::testing
