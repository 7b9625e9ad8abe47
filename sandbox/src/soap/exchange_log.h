#pragma once
// The SOAP exchanges as they crossed the wire, newest kept: each request and
// its answer (passwords hidden), what was read from it, and how it ended, so
// that the operator page can show a call in full and list the refused ones.
// Bounded by count and by bytes, as the sent history is.
#include "time/clock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrik::sandbox {

struct Exchange {
    std::int64_t id = 0;
    TimePoint at;
    std::string operation;  // empty when none was read
    std::string account;    // the user name given, empty when none
    int status = 200;       // HTTP status of the answer
    // How it ended: a send's verdict, "ok", or the fault or refusal's reason.
    std::string outcome;
    // Refused: an HTTP error, a fault, wrong credentials, a send's refusal.
    bool refused = false;
    std::string injectedFault;  // the armed fault that changed it, if one did
    std::string request;        // as received, the password hidden; long ones cut
    std::string response;       // as sent
    // The request's values by their element path (model/Numbers/string), in
    // document order, the password hidden.
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::int64_t> tavIds;  // the identifiers a send gave
};

// Each kept text (a request, an answer, a field's value) is cut here, so
// that one exchange cannot fill the log.
inline constexpr std::size_t keptExchangeText = 64 * 1024;

// Every request adds to it from its I/O thread, so no lock is shared by
// all of them: exchange N lives in slot N modulo the count bound, each slot
// behind a lock of its own, and the identifiers, the bytes kept and the
// version are counters. Readers walk the slots from the newest.
class ExchangeLog {
public:
    explicit ExchangeLog(std::size_t mostExchanges = 5000, std::size_t mostBytes = 32 * 1024 * 1024);

    // Keeps it (texts cut to keptExchangeText) and gives its identifier.
    std::int64_t add(Exchange exchange);
    std::optional<Exchange> find(std::int64_t id) const;
    // The latest exchange whose send gave this identifier.
    std::optional<Exchange> findBySentId(std::int64_t tavId) const;
    // Newest first until `visit` answers false.
    void visit(const std::function<bool(const Exchange&)>& visit) const;
    void clear();
    std::uint64_t version() const;

private:
    struct Slot {
        mutable std::mutex mutex;
        std::optional<Exchange> exchange;
        std::int64_t bytes = 0;
    };

    Slot& slotOf(std::int64_t id) const;
    // The oldest identifier that may still be kept.
    std::int64_t oldestKept() const;
    // Forgets the oldest while the bytes are over their bound, never
    // `newest` nor any newer one.
    void trim(std::int64_t newest);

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
