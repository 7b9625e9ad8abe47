#pragma once
// The service endpoint: turns one posted SOAP request into the operation's
// response envelope, or into a fault.
#include "provider/sms_provider.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrik::sandbox {

struct SoapReply {
    int status = 200;       // 200, or 500 with a fault
    std::string body;       // UTF-8 SOAP envelope, "text/xml; charset=utf-8"
    std::string operation;  // for the log; empty when none was recognised
};

class SoapEndpoint {
public:
    SoapEndpoint(SmsProvider& provider, std::string serviceNs);

    // soapAction: the SOAPAction header, no value when the request had none.
    // An empty or absent action is taken from the Body; any other must be the
    // operation's action, with or without its double quotes.
    SoapReply handle(std::string_view body, const std::optional<std::string>& soapAction) const;

    static const std::vector<std::string>& operationNames();

private:
    SmsProvider& provider_;
    std::string serviceNs_;
};

}  // namespace tavrik::sandbox
