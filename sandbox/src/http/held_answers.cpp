#include "http/held_answers.h"

#include <utility>

namespace tavrik::sandbox {

std::optional<std::uint64_t> HeldAnswers::hold(std::function<void()> post) {
    std::lock_guard lock(mutex_);
    if (!open_) return std::nullopt;
    const std::uint64_t id = next_++;
    held_.emplace(id, std::move(post));
    return id;
}

void HeldAnswers::release(std::uint64_t id) {
    std::function<void()> post;
    {
        std::lock_guard lock(mutex_);
        const auto found = held_.find(id);
        if (!open_ || found == held_.end()) return;
        post = std::move(found->second);
        held_.erase(found);
        post();
    }
}

void HeldAnswers::close() {
    std::map<std::uint64_t, std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        open_ = false;
        dropped.swap(held_);
    }
}

}  // namespace tavrik::sandbox
