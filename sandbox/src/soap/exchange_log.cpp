#include "soap/exchange_log.h"

#include <algorithm>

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
        : mostExchanges_(std::max<std::size_t>(mostExchanges, 1)), mostBytes_(mostBytes) {}

std::int64_t ExchangeLog::add(Exchange exchange) {
    cut(exchange.request);
    cut(exchange.response);
    for (auto& field : exchange.fields) cut(field.second);
    // The exchanges pushed out are freed after the lock is let go: a send's
    // holds a field per recipient, and every request waits on this lock.
    std::vector<Exchange> forgotten;
    std::lock_guard lock(mutex_);
    exchange.id = nextId_++;
    bytes_ += bytesOf(exchange);
    kept_.push_back(std::move(exchange));
    while (kept_.size() > 1 && (kept_.size() > mostExchanges_ || bytes_ > mostBytes_)) {
        bytes_ -= bytesOf(kept_.front());
        forgotten.push_back(std::move(kept_.front()));
        kept_.pop_front();
    }
    ++version_;
    return kept_.back().id;
}

std::optional<Exchange> ExchangeLog::find(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    const auto found =
        std::lower_bound(kept_.begin(), kept_.end(), id, [](const Exchange& e, std::int64_t i) { return e.id < i; });
    if (found == kept_.end() || found->id != id) return std::nullopt;
    return *found;
}

std::optional<Exchange> ExchangeLog::findBySentId(std::int64_t tavId) const {
    std::lock_guard lock(mutex_);
    for (auto at = kept_.rbegin(); at != kept_.rend(); ++at)
        if (std::find(at->tavIds.begin(), at->tavIds.end(), tavId) != at->tavIds.end()) return *at;
    return std::nullopt;
}

void ExchangeLog::visit(const std::function<bool(const Exchange&)>& visit) const {
    std::lock_guard lock(mutex_);
    for (auto at = kept_.rbegin(); at != kept_.rend(); ++at)
        if (!visit(*at)) return;
}

void ExchangeLog::clear() {
    std::lock_guard lock(mutex_);
    kept_.clear();
    bytes_ = 0;
    ++version_;
}

std::uint64_t ExchangeLog::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

std::string hidePasswords(std::string_view xml) {
    constexpr std::string_view name = "Password";
    std::string out;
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
    return out;
}

}  // namespace tavrik::sandbox
