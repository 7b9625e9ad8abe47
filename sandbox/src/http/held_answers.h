#pragma once
// The answers that wait for a change to reach the disk, each as what posts
// it to its connection's thread. They are held here, by the listener, and
// not by the store that says when they may leave: a connection whose answer
// waits is kept alive meanwhile, and should the listener stop first, the
// answers still held are dropped with their connections while the I/O
// threads' contexts still exist, and a later release finds nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace tavrik::sandbox {

class HeldAnswers {
public:
    // Keeps `post` until release; no number once closed.
    std::optional<std::uint64_t> hold(std::function<void()> post);
    // Runs the held answer's post and forgets it; nothing once closed. The
    // post runs under the lock, so that close cannot come between.
    void release(std::uint64_t id);
    // Drops every held answer; called before the contexts go.
    void close();

private:
    std::mutex mutex_;
    bool open_ = true;
    std::uint64_t next_ = 0;
    std::map<std::uint64_t, std::function<void()>> held_;
};

}  // namespace tavrik::sandbox
