#pragma once
// One exchange of the log as it is kept: its texts, fields and identifiers
// laid out in one buffer, so that keeping it costs at most one allocation
// and forgetting it one free, and a slot that is written again reuses its
// buffer in place when the new exchange fits. It is read back into an
// `Exchange` only when the operator page asks.
#include "soap/exchange.h"
#include "time/clock.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrik::sandbox {

// An exchange as its writer has it, in views of its own buffers: nothing of
// it is copied before the log lays it out.
struct ExchangeParts {
    TimePoint at;
    std::string_view operation;
    std::string_view account;
    int status = 200;
    std::string_view outcome;
    bool refused = false;
    std::string_view injectedFault;
    std::string_view request;
    std::string_view response;
    std::span<const std::pair<std::string, std::string>> fields;
    std::span<const std::int64_t> tavIds;
};

ExchangeParts partsOf(const Exchange& exchange);

class PackedExchange {
public:
    // A buffer an exchange was laid out in, handed from slot to slot.
    struct Buffer {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
    };

    // The bytes the log counts for it, its texts cut as they will be kept.
    static std::size_t countedBytes(const ExchangeParts& parts);

    // Lays it out, in the buffer it has when that is large enough and holds
    // no more than `mostHeld` bytes, in a new one otherwise (a little over
    // the size, within `mostHeld`), so that a huge exchange leaves no huge
    // buffer behind.
    void assign(std::int64_t id, const ExchangeParts& parts, std::size_t mostHeld);
    // Forgets it and gives its buffer up.
    Buffer release();
    // Takes a buffer to lay its next exchange out in, when it is empty and
    // holds none; false when it does not take it.
    bool adopt(Buffer& buffer);
    // The bytes of its buffer.
    std::size_t held() const { return buffer_.capacity; }

    bool empty() const { return id_ == 0; }
    std::int64_t id() const { return id_; }
    // Whether its send gave this identifier.
    bool gave(std::int64_t tavId) const;
    // Read back whole; `out`'s strings and vectors keep what they hold, so
    // that a walk over many exchanges into one reuses its memory.
    void unpack(Exchange& out) const;

private:
    enum Text : std::size_t { Operation, Account, Outcome, InjectedFault, Request, Response, TextCount };

    // Where the texts start: after the identifiers and the fields' lengths.
    std::size_t textsStart() const;

    std::int64_t id_ = 0;  // 0 when empty
    TimePoint at_;
    int status_ = 200;
    bool refused_ = false;
    // The buffer: the identifiers a send gave, then each field's name and
    // value lengths, then the texts in the order of `Text`, then the
    // fields' names and values in turn.
    Buffer buffer_;
    std::size_t textSizes_[TextCount] = {};
    std::size_t fieldCount_ = 0;
    std::size_t tavIdCount_ = 0;
};

}  // namespace tavrik::sandbox
