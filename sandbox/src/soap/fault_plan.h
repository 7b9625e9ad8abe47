#pragma once
// Faults an integrator arms to test retries and resumption: for one account
// or every request, for the next N requests or a share of them. The endpoint
// asks the plan once per parsed call; the server layer carries out what
// concerns the wire (a delay, a dripped body, a dropped answer).
#include "contract/enum_literals.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tavrik::sandbox {

enum class FaultKind {
    Delay,         // answer after a pause
    Drip,          // send the answer's bytes spread over a time
    DropAnswer,    // do the call (a send is recorded), then close without answering
    Status500,     // HTTP 500 with a fault, nothing done
    Status503,     // HTTP 503 with a fault, nothing done
    MalformedXml,  // HTTP 200 with a cut-off document, nothing done
    Verdict,       // a send refused with the chosen verdict, nothing recorded
};

std::string_view faultKindName(FaultKind kind);
std::optional<FaultKind> parseFaultKind(std::string_view name);

struct FaultRule {
    std::int64_t id = 0;
    std::optional<std::string> account;  // none: every request
    FaultKind kind = FaultKind::Status500;
    // The next N requests it meets, or, without a count, this share of them
    // (1 to 100 percent) until disarmed.
    std::optional<std::int64_t> remaining;
    int sharePercent = 100;
    std::chrono::milliseconds duration{0};  // Delay and Drip
    SmsReturn verdict = SmsReturn::UnknownError;
    std::int64_t touched = 0;  // requests it has changed so far
};

// What a rule does to one request, as the endpoint passes it on.
struct InjectedFault {
    std::int64_t ruleId = 0;
    FaultKind kind = FaultKind::Status500;
    std::chrono::milliseconds duration{0};
    SmsReturn verdict = SmsReturn::UnknownError;
    // For the exchange list: "Status503 (rule 2)", say.
    std::string description() const;
};

class FaultPlan {
public:
    FaultPlan();
    // Gives the rule with its identifier.
    FaultRule arm(FaultRule rule);
    bool disarm(std::int64_t id);
    void disarmAll();
    std::vector<FaultRule> rules() const;
    // The fault for a call of `account`, counted against its rule; the
    // first armed rule that applies wins. A verdict applies to sends only.
    std::optional<InjectedFault> take(const std::string& account, bool isSend);
    // Moves with every change, for the page's change tag.
    std::uint64_t version() const;

private:
    mutable std::mutex mutex_;
    std::vector<FaultRule> rules_;
    std::int64_t nextId_ = 1;
    std::uint64_t version_ = 0;
    std::mt19937 random_;
};

}  // namespace tavrik::sandbox
