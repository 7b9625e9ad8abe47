#include "soap/exchange_log.h"

#include <algorithm>
#include <cstdint>

namespace tavrik::sandbox {
namespace {

std::size_t bytesOf(const Exchange& exchange) {
    std::size_t bytes = 256 + exchange.request.size() + exchange.response.size() + exchange.outcome.size();
    for (const auto& [name, value] : exchange.fields) bytes += name.size() + value.size() + 64;
    return bytes;
}

void cut(std::string& text) {
    if (text.size() > keptExchangeText) {
        text.resize(keptExchangeText);
        text += "\n[cut at " + std::to_string(keptExchangeText) + " bytes]";
        // The cut text gives back what the whole one held.
        text.shrink_to_fit();
    }
}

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

std::int64_t ExchangeLog::add(Exchange exchange) {
    cut(exchange.request);
    cut(exchange.response);
    for (auto& field : exchange.fields) cut(field.second);
    const auto bytes = static_cast<std::int64_t>(bytesOf(exchange));
    const std::int64_t id = nextId_.fetch_add(1);
    exchange.id = id;
    // What leaves the slot is freed after its lock is let go: a send's
    // holds a field per recipient.
    std::optional<Exchange> forgotten;
    {
        Slot& slot = slotOf(id);
        std::lock_guard lock(slot.mutex);
        // Cleared or trimmed before it came, or a newer one already in its
        // slot (its writer came first): this one is forgotten at once.
        const bool stale = id < oldest_.load() || (slot.exchange && slot.exchange->id > id);
        if (stale) {
            forgotten = std::move(exchange);
        } else {
            if (slot.exchange) {
                forgotten = std::move(slot.exchange);
                bytes_ -= slot.bytes;
            }
            slot.exchange = std::move(exchange);
            slot.bytes = bytes;
            bytes_ += bytes;
        }
    }
    ++version_;
    if (bytes_.load() > mostBytes_) trim(id);
    return id;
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
        std::optional<Exchange> forgotten;
        Slot& slot = slotOf(oldest);
        std::lock_guard lock(slot.mutex);
        if (slot.exchange && slot.exchange->id == oldest) {
            forgotten = std::move(slot.exchange);
            slot.exchange.reset();
            bytes_ -= slot.bytes;
            slot.bytes = 0;
        }
    }
}

std::optional<Exchange> ExchangeLog::find(std::int64_t id) const {
    if (id < oldestKept() || id >= nextId_.load()) return std::nullopt;
    const Slot& slot = slotOf(id);
    std::lock_guard lock(slot.mutex);
    if (!slot.exchange || slot.exchange->id != id) return std::nullopt;
    return slot.exchange;
}

std::optional<Exchange> ExchangeLog::findBySentId(std::int64_t tavId) const {
    std::optional<Exchange> found;
    visit([&](const Exchange& exchange) {
        if (std::find(exchange.tavIds.begin(), exchange.tavIds.end(), tavId) == exchange.tavIds.end()) return true;
        found = exchange;
        return false;
    });
    return found;
}

void ExchangeLog::visit(const std::function<bool(const Exchange&)>& visit) const {
    const std::int64_t oldest = std::max<std::int64_t>(oldestKept(), 1);
    for (std::int64_t id = nextId_.load() - 1; id >= oldest; --id) {
        const Slot& slot = slotOf(id);
        std::lock_guard lock(slot.mutex);
        if (slot.exchange && slot.exchange->id == id && !visit(*slot.exchange)) return;
    }
}

void ExchangeLog::clear() {
    // Every identifier given so far is forgotten, also one whose exchange
    // is still on its way to its slot.
    const std::int64_t next = nextId_.load();
    for (std::int64_t oldest = oldest_.load(); oldest < next && !oldest_.compare_exchange_weak(oldest, next);) {}
    for (Slot& slot : slots_) {
        std::optional<Exchange> forgotten;
        std::lock_guard lock(slot.mutex);
        if (slot.exchange && slot.exchange->id < next) {
            forgotten = std::move(slot.exchange);
            slot.exchange.reset();
            bytes_ -= slot.bytes;
            slot.bytes = 0;
        }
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
