#pragma once
// The service endpoint: turns one posted SOAP request into the operation's
// response envelope, or into a fault.
#include "provider/sms_provider.h"
#include "soap/fault_plan.h"
#include "soap/response.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrik::sandbox {

struct SoapReply {
    int status = 200;       // 200, or 500 with a fault (503 when a fault is armed so)
    std::string body;       // UTF-8 SOAP envelope, "text/xml; charset=utf-8"
    std::string operation;  // for the log; empty when none was recognised
    // For the exchange list: the user name given, the request's values
    // (password hidden), how it ended, and what a send gave.
    std::string account;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string outcome = "ok";
    bool refused = false;
    std::vector<std::int64_t> tavIds;
    // An armed fault that met the call; the server carries out its delay,
    // drip or lost answer.
    std::optional<InjectedFault> fault;
    // From handleHeld: not 0 when the answer may leave only once the change
    // so numbered is on disk (SoapEndpoint::whenDurable).
    std::uint64_t durableAt = 0;
};

class SoapEndpoint {
public:
    SoapEndpoint(SmsProvider& provider, std::string serviceNs);

    // soapAction: the SOAPAction header, no value when the request had none.
    // An empty or absent action is taken from the Body; any other must be the
    // operation's action, with or without its double quotes.
    // Returns once what the answer reports is on disk.
    SoapReply handle(std::string_view body, const std::optional<std::string>& soapAction) const;
    // The same without waiting for the disk: the reply's durableAt says what
    // its answer waits for before it leaves, so that no thread is held
    // while a send's commit is made.
    SoapReply handleHeld(std::string_view body, const std::optional<std::string>& soapAction) const;
    // Calls `ready` once durableAt is on disk, on the thread that committed
    // it (at once when it is).
    void whenDurable(std::uint64_t durableAt, std::function<void()> ready) const {
        provider_.whenDurable(durableAt, std::move(ready));
    }

    static const std::vector<std::string>& operationNames();

    // Whether answering a call with this SOAPAction may wait on the disk or
    // on a lock held across a write: true for a call that changes a store
    // kept in a file, and for one whose operation the action does not name;
    // not for a send, whose answer handleHeld holds without a thread.
    bool mayWait(const std::optional<std::string>& soapAction) const;
    bool storeOnDisk() const { return provider_.storeOnDisk(); }

    // Armed faults are asked once per call; without a plan there are none.
    void setFaultPlan(FaultPlan* faults) { faults_ = faults; }

private:
    // Answers the call as the fault says instead, when it takes the call's
    // place; false when the call goes on (a delay, a drip, a lost answer).
    bool answerFault(const InjectedFault& fault, const std::string& operation, SoapReply& reply) const;

    FaultPlan* faults_ = nullptr;
    SmsProvider& provider_;
    std::string serviceNs_;
    // What every operation's SOAPAction begins with.
    std::string actionPrefix_;
    ResponseNamespace responseNs_;
};

}  // namespace tavrik::sandbox
