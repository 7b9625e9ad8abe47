/*
 * Keeps the armed fault rules in the order they were armed and gives a call the first that applies
 * to it. A rule that passes a call over leaves it to the next. Rules, random generator and version
 * are used under one mutex, and a pick raises the version just as arming does.
 */
#include "soap/fault_plan.h"

#include <algorithm>
#include <array>

namespace tavrik::sandbox {
namespace {

// Indexed by the enumerator's value in both directions, so the order must match FaultKind.
constexpr std::array<std::string_view, 7> kindNames{"Delay",     "Drip",         "DropAnswer", "Status500",
                                                    "Status503", "MalformedXml", "Verdict"};

}  // namespace

std::string_view faultKindName(FaultKind kind) { return kindNames.at(static_cast<std::size_t>(kind)); }

std::optional<FaultKind> parseFaultKind(std::string_view name) {
    for (std::size_t i = 0; i < kindNames.size(); ++i)
        if (kindNames[i] == name) return static_cast<FaultKind>(i);
    return std::nullopt;
}

std::string InjectedFault::description() const {
    std::string text(faultKindName(kind));
    if (kind == FaultKind::Verdict) text += " " + std::string(literalName(verdict));
    if (kind == FaultKind::Delay || kind == FaultKind::Drip) text += " " + std::to_string(duration.count()) + " ms";
    return text + " (rule " + std::to_string(ruleId) + ")";
}

FaultPlan::FaultPlan() : random_(std::random_device{}()) {}

FaultRule FaultPlan::arm(FaultRule rule) {
    std::lock_guard lock(mutex_);
    rule.id = nextId_++;
    rule.touched = 0;
    rules_.push_back(rule);
    ++version_;
    return rule;
}

bool FaultPlan::disarm(std::int64_t id) {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(rules_.begin(), rules_.end(), [&](const FaultRule& r) { return r.id == id; });
    if (found == rules_.end()) return false;
    rules_.erase(found);
    ++version_;
    return true;
}

void FaultPlan::disarmAll() {
    std::lock_guard lock(mutex_);
    rules_.clear();
    ++version_;
}

std::vector<FaultRule> FaultPlan::rules() const {
    std::lock_guard lock(mutex_);
    return rules_;
}

std::optional<InjectedFault> FaultPlan::take(const std::string& account, bool isSend) {
    std::lock_guard lock(mutex_);
    for (auto rule = rules_.begin(); rule != rules_.end(); ++rule) {
        if (rule->account && *rule->account != account) continue;
        if (rule->kind == FaultKind::Verdict && !isSend) continue;
        // The share counts only for rules without a remaining count. At 30 percent, draws 1 to 30
        // fire and 31 to 100 pass on to the next rule.
        if (!rule->remaining && rule->sharePercent < 100 &&
            std::uniform_int_distribution<int>(1, 100)(random_) > rule->sharePercent)
            continue;
        const InjectedFault fault{rule->id, rule->kind, rule->duration, rule->verdict};
        ++rule->touched;
        // Erasing ends the rule's life, so the fault was copied first and the loop is left at
        // once. A remaining count of 1 drops to 0 here and the rule goes.
        if (rule->remaining && --*rule->remaining <= 0) rules_.erase(rule);
        ++version_;
        return fault;
    }
    return std::nullopt;
}

std::uint64_t FaultPlan::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

}  // namespace tavrik::sandbox
