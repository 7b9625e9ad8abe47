#pragma once
// The requests the load benchmarks post: SOAP envelopes of the demo account.
#include <string>

namespace tavrik::bench {

struct Request {
    std::string operation;  // its SOAPAction's last part
    std::string body;
};

// GetCredit of the demo account.
Request creditRequest();
// GroupSms of the demo account to 100 recipients, one part each.
Request groupRequest();

}  // namespace tavrik::bench
