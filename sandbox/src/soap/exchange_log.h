#pragma once
// The SOAP exchanges as they crossed the wire, newest kept: each request and
// its answer (passwords hidden), what was read from it, and how it ended, so
// that the operator page can show a call in full and list the refused ones.
// Bounded by count and by bytes, as the sent history is.
#include "soap/exchange.h"
#include "soap/packed_exchange.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrik::sandbox {

// Every request adds to it from its I/O thread, so no lock is shared by
// all of them: exchange N lives in slot N modulo the count bound, each slot
// behind a lock of its own, and the identifiers, the bytes kept and the
// version are counters. Readers walk the slots from the newest. A slot
// keeps its exchange packed in one buffer and lays the next one out in it
// when it fits; an exchange the bytes bound forgets hands its buffer to
// the slot written next. So in the steady state the I/O threads neither
// allocate nor free for the log, and never free memory another thread
// allocated long before. The bytes counted are the exchanges kept; a
// buffer handed on waits uncounted, one an adder at most, until the next
// exchange is laid out in it.
class ExchangeLog {
public:
    explicit ExchangeLog(std::size_t mostExchanges = 5000, std::size_t mostBytes = 32 * 1024 * 1024);

    // Keeps it (texts cut to keptExchangeText) and gives its identifier.
    std::int64_t add(const ExchangeParts& exchange);
    std::int64_t add(const Exchange& exchange) { return add(partsOf(exchange)); }
    std::optional<Exchange> find(std::int64_t id) const;
    // The latest exchange whose send gave this identifier.
    std::optional<Exchange> findBySentId(std::int64_t tavId) const;
    // Newest first until `visit` answers false; each is a copy, read back
    // outside the slot's lock.
    void visit(const std::function<bool(const Exchange&)>& visit) const;
    void clear();
    std::uint64_t version() const;

private:
    struct Slot {
        mutable std::mutex mutex;
        PackedExchange exchange;
        std::int64_t bytes = 0;  // as counted in bytes_
    };

    Slot& slotOf(std::int64_t id) const;
    // The oldest identifier that may still be kept.
    std::int64_t oldestKept() const;
    // Forgets the oldest while the bytes are over their bound, never
    // `newest` nor any newer one.
    void trim(std::int64_t newest);
    // Empties the slot, whose lock is held, and gives its buffer up.
    PackedExchange::Buffer forget(Slot& slot);

    // Sized once: a slot for each exchange the count bound keeps.
    mutable std::vector<Slot> slots_;
    std::int64_t mostBytes_;
    std::atomic<std::int64_t> nextId_{1};
    // Below it everything is forgotten (trimmed by bytes, or cleared).
    std::atomic<std::int64_t> oldest_{1};
    std::atomic<std::int64_t> bytes_{0};
    std::atomic<std::uint64_t> version_{0};
};

// The request text with the content of every Password element replaced by
// "***", whatever its prefix, so that a log never shows a password.
std::string hidePasswords(std::string_view xml);
// The same, appended to `out`.
void appendHidingPasswords(std::string& out, std::string_view xml);

}  // namespace tavrik::sandbox
