#include "soap/exchange_log.h"

#include <algorithm>
#include <cstdint>

namespace tavrik::sandbox {
namespace {

bool nameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

}  // namespace

ExchangeLog::ExchangeLog(std::size_t mostExchanges, std::size_t mostBytes)
        : slots_(std::max<std::size_t>(mostExchanges, 1)),
          mostBytes_(static_cast<std::int64_t>(std::min<std::size_t>(mostBytes, INT64_MAX))) {}

ExchangeLog::Slot& ExchangeLog::slotOf(std::int64_t id) const {
    return slots_[static_cast<std::size_t>(id) % slots_.size()];
}

std::int64_t ExchangeLog::oldestKept() const {
    const std::int64_t byCount = nextId_.load() - static_cast<std::int64_t>(slots_.size());
    return std::max(oldest_.load(), byCount);
}

std::int64_t ExchangeLog::add(const ExchangeParts& exchange) {
    const std::size_t counted = PackedExchange::countedBytes(exchange);
    const std::int64_t id = nextId_.fetch_add(1);
    {
        Slot& slot = slotOf(id);
        std::lock_guard lock(slot.mutex);
        // Cleared or trimmed before it came, or a newer one already in its
        // slot (its writer came first): this one is forgotten at once.
        const bool stale = id < oldest_.load() || slot.exchange.id() > id;
        if (!stale) {
            // The slot's buffer is used again while the bytes counted for
            // the new exchange cover it; what it holds is counted either way.
            slot.exchange.assign(id, exchange, counted);
            const auto bytes = static_cast<std::int64_t>(std::max(counted, slot.exchange.held()));
            bytes_ += bytes - slot.bytes;
            slot.bytes = bytes;
        }
    }
    ++version_;
    if (bytes_.load() > mostBytes_) trim(id);
    return id;
}

PackedExchange::Buffer ExchangeLog::forget(Slot& slot) {
    bytes_ -= slot.bytes;
    slot.bytes = 0;
    return slot.exchange.release();
}

void ExchangeLog::trim(std::int64_t newest) {
    while (bytes_.load() > mostBytes_) {
        std::int64_t oldest = oldest_.load();
        const std::int64_t byCount = newest - static_cast<std::int64_t>(slots_.size()) + 1;
        if (oldest < byCount) {
            // Those below were pushed out by count: start from the first kept.
            oldest_.compare_exchange_weak(oldest, byCount);
            continue;
        }
        if (oldest >= newest) return;
        if (!oldest_.compare_exchange_weak(oldest, oldest + 1)) continue;
        PackedExchange::Buffer forgotten;
        {
            Slot& slot = slotOf(oldest);
            std::lock_guard lock(slot.mutex);
            if (slot.exchange.id() == oldest) forgotten = forget(slot);
        }
        // Once the bytes bound the log, each exchange added forgets one:
        // its buffer goes to the slot of the next identifier to be given, so
        // that its writer neither allocates nor frees.
        if (forgotten.bytes) {
            Slot& next = slotOf(nextId_.load());
            std::lock_guard lock(next.mutex);
            next.exchange.adopt(forgotten);
        }
    }
}

std::optional<Exchange> ExchangeLog::find(std::int64_t id) const {
    if (id < oldestKept() || id >= nextId_.load()) return std::nullopt;
    const Slot& slot = slotOf(id);
    std::lock_guard lock(slot.mutex);
    if (slot.exchange.empty() || slot.exchange.id() != id) return std::nullopt;
    Exchange found;
    slot.exchange.unpack(found);
    return found;
}

std::optional<Exchange> ExchangeLog::findBySentId(std::int64_t tavId) const {
    const std::int64_t oldest = std::max<std::int64_t>(oldestKept(), 1);
    for (std::int64_t id = nextId_.load() - 1; id >= oldest; --id) {
        const Slot& slot = slotOf(id);
        std::lock_guard lock(slot.mutex);
        if (slot.exchange.id() != id || !slot.exchange.gave(tavId)) continue;
        Exchange found;
        slot.exchange.unpack(found);
        return found;
    }
    return std::nullopt;
}

void ExchangeLog::visit(const std::function<bool(const Exchange&)>& visit) const {
    const std::int64_t oldest = std::max<std::int64_t>(oldestKept(), 1);
    // One copy for the whole walk: each exchange is read back into the
    // memory the one before it left.
    Exchange exchange;
    for (std::int64_t id = nextId_.load() - 1; id >= oldest; --id) {
        {
            const Slot& slot = slotOf(id);
            std::lock_guard lock(slot.mutex);
            if (slot.exchange.id() != id) continue;
            slot.exchange.unpack(exchange);
        }
        if (!visit(exchange)) return;
    }
}

void ExchangeLog::clear() {
    // Every identifier given so far is forgotten, also one whose exchange
    // is still on its way to its slot.
    const std::int64_t next = nextId_.load();
    for (std::int64_t oldest = oldest_.load(); oldest < next && !oldest_.compare_exchange_weak(oldest, next);) {}
    for (Slot& slot : slots_) {
        PackedExchange::Buffer forgotten;
        std::lock_guard lock(slot.mutex);
        // A buffer handed on to an empty slot goes too.
        if (slot.exchange.id() < next) forgotten = forget(slot);
    }
    ++version_;
}

std::uint64_t ExchangeLog::version() const { return version_.load(); }

std::string hidePasswords(std::string_view xml) {
    std::string out;
    appendHidingPasswords(out, xml);
    return out;
}

void appendHidingPasswords(std::string& out, std::string_view xml) {
    constexpr std::string_view name = "Password";
    std::size_t copied = 0;
    for (std::size_t at = xml.find(name); at != std::string_view::npos; at = xml.find(name, at + 1)) {
        // An element's start tag: '<' then an optional prefix and ':'.
        std::size_t start = at;
        if (start > 0 && xml[start - 1] == ':') {
            --start;
            while (start > 0 && nameCharacter(xml[start - 1])) --start;
        }
        if (start == 0 || xml[start - 1] != '<') continue;
        const std::size_t after = at + name.size();
        if (after >= xml.size() || !(xml[after] == '>' || xml[after] == ' ' || xml[after] == '\t' ||
                                     xml[after] == '\n' || xml[after] == '\r' || xml[after] == '/'))
            continue;
        const std::size_t tagEnd = xml.find('>', after);
        if (tagEnd == std::string_view::npos) break;
        if (xml[tagEnd - 1] == '/') continue;  // empty element
        std::size_t contentEnd = xml.find("</", tagEnd + 1);
        if (contentEnd == std::string_view::npos) contentEnd = xml.size();
        out.append(xml.substr(copied, tagEnd + 1 - copied));
        out += "***";
        copied = contentEnd;
        at = contentEnd;
    }
    out.append(xml.substr(copied));
}

}  // namespace tavrik::sandbox
